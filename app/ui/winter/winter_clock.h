#pragma once

// The one time source of every moving winter effect: seconds that advance
// only while some effect listens and the app is in front, at the frame rate
// the performance settings allow. Effects listen to `fast` (every frame) or
// `slow` (every third frame, for garlands).

#include "utils/clock.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <functional>
#include <memory>
#include <optional>

namespace velmina {

class AppLifecycle;
class PerformanceSettings;
class WinterClock;

// One callback per requested frame with a monotonic stamp.
class FrameScheduler {
public:
    virtual ~FrameScheduler() = default;
    virtual void requestFrame(std::function<void(Duration stamp)> onFrame) = 0;
};

// Frames paced to the frame interval, as a display's refresh would: every
// request waiting at a frame is answered together, stamped by the clock,
// and the next frame comes no sooner than an interval after the last. A
// game that asks again from each frame runs at the frame rate, not as fast
// as the event loop turns.
class EventLoopFrameScheduler final : public FrameScheduler {
public:
    EventLoopFrameScheduler(Clock &clock, std::function<Duration()> interval)
        : m_clock(clock), m_interval(std::move(interval))
    {
    }
    void requestFrame(std::function<void(Duration stamp)> onFrame) override;

private:
    void frame();

    Clock &m_clock;
    std::function<Duration()> m_interval;
    std::vector<std::function<void(Duration)>> m_waiting;
    std::optional<Duration> m_lastFrame;
    // The pending frame goes with the scheduler: one asked for just before
    // the app ends never lands on it.
    Timer m_next;
};

class WinterBeat : public QObject {
    Q_OBJECT
public:
    // Listening starts the clock; the last handle gone stops it.
    class Listener {
    public:
        Listener(WinterBeat &beat, std::function<void(double)> onBeat);
        ~Listener();
        Listener(const Listener &) = delete;
        Listener &operator=(const Listener &) = delete;

    private:
        // A listener may outlive the clock (the root view's children go
        // after it); it then has nothing to let go of.
        QPointer<WinterBeat> m_beat;
        QMetaObject::Connection m_connection;
    };

    explicit WinterBeat(WinterClock &clock) : m_clock(clock) {}
    double value() const { return m_value; }
    std::unique_ptr<Listener> listen(std::function<void(double)> onBeat);

Q_SIGNALS:
    void beat(double seconds);

private:
    friend class WinterClock;
    void set(double value);

    WinterClock &m_clock;
    double m_value = 0;
    int m_listeners = 0;
};

class WinterClock : public QObject {
    Q_OBJECT
public:
    struct Deps {
        Clock &clock;
        FrameScheduler &frames;
        PerformanceSettings *performance = nullptr;
        AppLifecycle *lifecycle = nullptr;
        // Run when the app goes to the background: caches worth dropping.
        std::function<void()> onHidden = {};
    };
    explicit WinterClock(Deps deps, QObject *parent = nullptr);
    ~WinterClock() override;

    WinterBeat &fast() { return m_fast; }
    WinterBeat &slow() { return m_slow; }
    double time() const { return m_time; }
    // The clock the winter effects' own timers run on.
    Clock &source() const { return m_deps.clock; }
    // The frames it follows, for effects that step on every frame themselves.
    FrameScheduler &frames() const { return m_deps.frames; }
    bool ticking() const { return m_timer != nullptr; }
    Duration interval() const { return m_interval; }
    // A listener of either beat came (+1) or went (-1); the beats' own.
    void retain(int delta);

private:
    void start();
    void stop();
    void tick();
    void onFrame(Duration stamp);
    void lifecycleChanged();
    Duration frameInterval() const;

    Deps m_deps;
    WinterBeat m_fast{*this};
    WinterBeat m_slow{*this};
    Timer m_timer;
    Duration m_interval{0};
    std::optional<Duration> m_last;
    double m_time = 0;
    long long m_frames = 0;
    int m_users = 0;
    bool m_frameRequested = false;
    bool m_active = true;
    // Frames requested before a stop land in a clock that may be gone.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The time a winter picture shows: the running clock while it animates, else
// a frozen time (2.4 s until it has once moved, then where it stopped).
class WinterTime : public QObject {
    Q_OBJECT
public:
    WinterTime(WinterClock &clock, bool animate, QObject *parent = nullptr);
    void setAnimate(bool animate);
    bool animates() const { return m_listener != nullptr; }
    double value() const;

Q_SIGNALS:
    void changed();

private:
    WinterClock &m_clock;
    std::unique_ptr<WinterBeat::Listener> m_listener;
    double m_frozen = 2.4;
};

} // namespace velmina
