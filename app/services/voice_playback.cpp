/*
 * Answers the bubbles' player interface with log lines and an idle state. No signal is emitted and
 * no state is kept, so repeated calls change nothing.
 */
#include "services/voice_playback.h"

#include <QtCore/QLoggingCategory>

namespace velmina {

Q_LOGGING_CATEGORY(lcVoicePlayback, "voice.playback")

VoiceItemState StandInVoicePlayback::itemState(const QString &) const { return {}; }

QCoro::Task<std::optional<QString>> StandInVoicePlayback::playItem(BubbleVoiceItem item)
{
    qCInfo(lcVoicePlayback).noquote() << "play requested (no player yet):" << item.id << (item.voice ? "voice" : "music");
    // None means no error text, so the caller sees the request as accepted.
    co_return std::nullopt;
}

void StandInVoicePlayback::seek(qint64 ms) { qCInfo(lcVoicePlayback) << "seek requested (no player yet):" << ms; }

void StandInVoicePlayback::cycleSpeed() { qCInfo(lcVoicePlayback) << "speed change requested (no player yet)"; }

} // namespace velmina
