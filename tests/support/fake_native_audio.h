#pragma once

// A system player the test drives: preparations wait until the test
// settles them, positions are what the test sets, and the end of a media is
// the test's call.

#include "platform/native_audio.h"
#include "utils/completion.h"

#include <QtCore/QString>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace velmina::testing {

class FakeNativeAudio;

class FakeNativeAudioPlayer final : public NativeAudioPlayer {
public:
    explicit FakeNativeAudioPlayer(FakeNativeAudio &owner) : m_owner(owner) {}
    ~FakeNativeAudioPlayer() override;

    void setVolume(double volume) override { this->volume = volume; }
    void setRate(double rate) override { this->rate = rate; }
    void setMedia(const QString &path) override { media = path; }
    QCoro::Task<std::optional<qint64>> prepare() override;
    void setState(State state) override { this->state = state; }
    qint64 positionMs() const override { return position; }
    QCoro::Task<> seek(qint64 positionMs) override
    {
        position = positionMs;
        co_return;
    }
    void setStateListener(std::function<void(State)> listener) override { m_listener = std::move(listener); }

    // The media ends by itself. Like the system's player, the fake goes on
    // with its own work after its listener returned: a listener that deleted
    // it there would crash the real one, so here the test fails.
    void finish()
    {
        state = State::stopped;
        const std::weak_ptr<bool> alive = m_alive;
        if (m_listener)
            m_listener(State::stopped);
        if (alive.expired()) {
            ADD_FAILURE() << "the system player was deleted inside its own signal";
            return;
        }
        ++ends;
    }
    // Settles the preparation: a duration, or none for a media that cannot
    // be opened.
    void settle(std::optional<qint64> durationMs) { m_prepared.complete(durationMs); }
    bool listening() const { return static_cast<bool>(m_listener); }

    QString media;
    double volume = -1;
    double rate = -1;
    State state = State::stopped;
    qint64 position = 0;
    bool released = false;
    int ends = 0;

private:
    FakeNativeAudio &m_owner;
    std::function<void(State)> m_listener;
    Completion<std::optional<qint64>> m_prepared;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class FakeNativeAudio final : public NativeAudio {
public:
    std::unique_ptr<NativeAudioPlayer> createPlayer() override
    {
        auto player = std::make_unique<FakeNativeAudioPlayer>(*this);
        live.push_back(player.get());
        created.push_back(player.get());
        if (autoDuration)
            player->settle(*autoDuration);
        return player;
    }
    bool hasOutputDevice() const override { return false; }

    FakeNativeAudioPlayer *last() const { return live.empty() ? nullptr : live.back(); }

    // Preparations settle at once with this duration; none: the test
    // settles each.
    std::optional<qint64> autoDuration = 60'000;
    std::vector<FakeNativeAudioPlayer *> live;
    std::vector<const void *> created;
};

inline FakeNativeAudioPlayer::~FakeNativeAudioPlayer()
{
    std::erase(m_owner.live, this);
}

inline QCoro::Task<std::optional<qint64>> FakeNativeAudioPlayer::prepare()
{
    auto waiting = m_prepared.wait();
    co_return co_await std::move(waiting);
}

} // namespace velmina::testing
