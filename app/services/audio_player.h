#pragma once

// One audio source at a time over the system's player (`NativeAudio`): its
// state, position, duration and end as signals. The voice playback
// controller owns one; a local preview may make its own.

#include "platform/native_audio.h"
#include "utils/clock.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <memory>
#include <stdexcept>
#include <variant>

#include <qcoro/qcorotask.h>

namespace velmina {

enum class PlayerState { playing, paused, stopped, completed, disposed };

struct DeviceFileSource {
    QString path;
};

struct BytesSource {
    QByteArray bytes;
    QString mimeType;
};

using AudioSource = std::variant<DeviceFileSource, BytesSource>;

// The media could not be opened (or its bytes not written).
class AudioOpenError : public std::runtime_error {
public:
    AudioOpenError();
};

class AudioPlayer : public QObject {
    Q_OBJECT
public:
    static constexpr Duration kPositionInterval = std::chrono::milliseconds(200);

    // Bytes sources are written into `tempDir` (the app's own temp folder).
    AudioPlayer(NativeAudio &native, Clock &clock, QString tempDir, QObject *parent = nullptr);
    ~AudioPlayer() override;

    // On return the player is paused at the start and the duration known;
    // throws AudioOpenError. A newer source makes an older one's preparation
    // end without effect: false then (and when disposed).
    QCoro::Task<bool> setSource(AudioSource source);
    // Resumes only a source that took effect, never a newer one.
    QCoro::Task<> play(AudioSource source);
    void resume();
    void pause();
    void stop();
    QCoro::Task<> seek(Duration position);
    void setPlaybackRate(double rate);
    void setVolume(double volume);
    void dispose();

    PlayerState state() const { return m_state; }
    Duration duration() const { return m_duration; }
    double volume() const { return m_volume; }
    double rate() const { return m_rate; }
    bool disposed() const { return m_disposed; }
    // The file written for the present bytes source, empty without one.
    QString temporaryFile() const { return m_temporaryFile; }

    // "ogg", "webm", "wav", "mp3" or "m4a" for a MIME type.
    static QString extensionForMime(const QString &mimeType);

Q_SIGNALS:
    void playerStateChanged(velmina::PlayerState state);
    void positionChanged(qint64 positionMs);
    void durationChanged(qint64 durationMs);
    void playerComplete();

private:
    QString prepareSource(const AudioSource &source);
    void release();
    void setState(PlayerState state);
    void emitPosition();
    void onNativeState(const NativeAudioPlayer *bound, NativeAudioPlayer::State state);

    NativeAudio &m_native;
    Clock &m_clock;
    QString m_tempDir;
    std::unique_ptr<NativeAudioPlayer> m_player;
    Timer m_positionTimer;
    QString m_temporaryFile;
    bool m_disposed = false;
    double m_volume = 1.0;
    double m_rate = 1.0;
    Duration m_duration = Duration::zero();
    PlayerState m_state = PlayerState::stopped;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
