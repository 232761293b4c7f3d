/*
 * Answers the voice strip's questions from public fields that a test sets directly. Closing it
 * through stopAndClear drops the current item and emits changed(), while the other controls change
 * nothing.
 */
#pragma once

// A voice player for the header's strip: a current item playing at 0:09
// until it is closed.

#include "services/voice_playback.h"

namespace velmina::testing {

class FakeVoiceStrip final : public VoicePlaybackStrip {
public:
    bool current = true;
    bool playing = true;
    qint64 position = 9'000, duration = 0;
    int stops = 0;
    bool hasCurrentItem() const override { return current; }
    bool fullPlayerOpen() const override { return false; }
    bool isPlaying() const override { return playing; }
    QString currentTitle() const override { return QStringLiteral("Голосовое от Бориса"); }
    qint64 positionMs() const override { return position; }
    qint64 durationMs() const override { return duration; }
    int speedIndex() const override { return 2; }
    QCoro::Task<std::optional<QString>> togglePlayPause() override { co_return std::nullopt; }
    void cycleSpeed() override {}
    void stopAndClear() override
    {
        ++stops;
        // Cleared before the signal, so a slot run directly by changed() already sees
        // hasCurrentItem() as false.
        current = false;
        Q_EMIT changed();
    }
    void openFullPlayer() override {}
};

} // namespace velmina::testing
