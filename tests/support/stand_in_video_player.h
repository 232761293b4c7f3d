#pragma once

// A video player for tests, where the offscreen media pipeline never
// prerolls a file: it plays and pauses on demand at position 0, and the
// test decides what opening a source does (`ready` or `fail`).

#include "platform/video_player.h"

namespace velmina::testing {

class StandInVideoPlayer : public VideoPlayer {
public:
    explicit StandInVideoPlayer(qint64 durationMs) : m_duration(durationMs) {}

    bool playing = false;
    void play() override
    {
        playing = true;
        Q_EMIT playingChanged(true);
    }
    void pause() override
    {
        playing = false;
        Q_EMIT playingChanged(false);
    }
    void seek(qint64) override {}
    qint64 position() const override { return 0; }
    qint64 duration() const override { return m_duration; }
    bool isPlaying() const override { return playing; }

protected:
    void ready() { Q_EMIT durationChanged(m_duration); }
    void fail(const QString &why) { Q_EMIT failed(why); }

private:
    qint64 m_duration;
};

} // namespace velmina::testing
