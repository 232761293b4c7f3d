#pragma once

// One playable voice message or audio file, and the texts shown for it.

// The JSON library is more than moc can read; the screens that moc reads
// only name these records.
#ifndef Q_MOC_RUN
#include "utils/json.h"
#endif

#include <QtCore/QString>
#include <optional>
#include <vector>

namespace velmina {

struct VoicePlaybackItem {
    QString id;
    QString url;
    std::optional<QString> durationLabel;
    std::optional<QString> title;
    std::optional<QString> artist;
    std::optional<QString> senderName;
    std::optional<QString> senderAvatar;
    std::optional<QString> chatId;
    std::optional<QString> chatTitle;
    std::optional<QString> chatAvatar;
    std::optional<QString> artworkUrl;
    bool isVoice = false;
    bool isMusic = false;
    // Loudness samples of a voice message; not stored.
    std::optional<std::vector<double>> waveform;
    // The file is this client's own record: only such an item may play a
    // "file://" URL (one from the wire never names a file here).
    bool trustedLocalPath = false;

    Json toJson() const;
    static VoicePlaybackItem fromJson(const Json &json);

    // The cleaned title, else "Голосовое сообщение" / "Аудиозапись".
    QString titleLabel() const;
    // The cleaned artist, the sender, the chat, else "Голосовое сообщение" /
    // "Velmina".
    QString artistLabel() const;

    friend bool operator==(const VoicePlaybackItem &, const VoicePlaybackItem &) = default;
};

// A file name or tag made readable: its audio ending, download sites' names
// and bit rates removed, underscores made blanks.
QString cleanTrackTitle(const QString &raw);

// Minutes and seconds, each at least two digits, of 0..359 999 s.
QString formatVoiceDurationLabel(qint64 seconds);

// "m:ss" of a bubble's label in seconds; none for anything else.
std::optional<qint64> parseDurationLabel(const QString &label);

} // namespace velmina
