#include "utils/clock.h"

#include "utils/error_report.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <coroutine>
#include <optional>
#include <vector>

namespace velmina {

QDateTime Clock::nowLocal() const
{
    return QDateTime::fromMSecsSinceEpoch(nowMillis()).toLocalTime();
}

namespace {

// What a sleeping coroutine keeps in its own frame: g++ 12 may copy or
// destroy an awaiter more than once, so the awaiter owns nothing.
struct SleepState {
    Timer timer;
    std::coroutine_handle<> handle;
    bool cancelled = false;
    std::optional<ClockWait> registration;
};

struct SleepAwaiter {
    Clock &clock;
    Duration delay;
    SleepState *sleep;

    bool await_ready() const noexcept { return delay <= Duration::zero(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        SleepState *s = sleep;
        s->handle = handle;
        s->registration.emplace(clock, [s] {
            s->cancelled = true;
            s->timer.reset();
            s->handle.resume();
        });
        s->timer = clock.singleShot(delay, [s] {
            s->registration.reset();
            s->handle.resume();
        });
    }
    void await_resume() noexcept {}
};

class QtTimerHandle final : public TimerHandle {
public:
    QtTimerHandle(Duration interval, bool repeat, std::function<void()> callback)
        : m_callback(std::move(callback))
    {
        m_timer.setSingleShot(!repeat);
        m_timer.setTimerType(Qt::PreciseTimer);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(interval).count();
        m_timer.setInterval(static_cast<int>(std::max<std::int64_t>(0, ms)));
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            // The callback may destroy this handle; keep our own copy alive.
            auto callback = m_callback;
            // An error escaping a timer would cross the event loop and end
            // the process unlogged: it goes to the start-up guard instead,
            // and the app runs on.
            try {
                callback();
            } catch (...) {
                reportUncaught(std::current_exception());
            }
        });
        m_timer.start();
    }
    void cancel() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
    std::function<void()> m_callback;
};

} // namespace

QCoro::Task<> Clock::sleep(Duration delay)
{
    {
        const std::lock_guard lock(m_waitsLock);
        if (m_ended)
            throw WaitCancelled();
    }
    SleepState state;
    co_await SleepAwaiter{*this, delay, &state};
    if (state.cancelled)
        throw WaitCancelled();
}

ClockWait::ClockWait(Clock &clock, std::function<void()> onCancel)
    : m_clock(&clock)
    , m_onCancel(std::move(onCancel))
{
    clock.link(this);
}

ClockWait::~ClockWait()
{
    if (m_clock)
        m_clock->unlink(this);
}

void Clock::link(ClockWait *wait)
{
    const std::lock_guard lock(m_waitsLock);
    wait->m_next = m_waits;
    if (m_waits)
        m_waits->m_prev = wait;
    m_waits = wait;
}

void Clock::unlink(ClockWait *wait)
{
    const std::lock_guard lock(m_waitsLock);
    if (wait->m_prev)
        wait->m_prev->m_next = wait->m_next;
    else if (m_waits == wait)
        m_waits = wait->m_next;
    if (wait->m_next)
        wait->m_next->m_prev = wait->m_prev;
    wait->m_prev = wait->m_next = nullptr;
    wait->m_clock = nullptr;
}

void Clock::cancelWaits(bool forGood)
{
    // Only the waits there now: one that starts while these unwind is left
    // to run (or, for good, ends at once).
    std::vector<ClockWait *> waits;
    {
        const std::lock_guard lock(m_waitsLock);
        m_ended = m_ended || forGood;
        for (ClockWait *w = m_waits; w; w = w->m_next)
            waits.push_back(w);
    }
    for (ClockWait *wait : waits) {
        {
            // An earlier cancellation may have freed this one with its frame.
            const std::lock_guard lock(m_waitsLock);
            bool linked = false;
            for (ClockWait *w = m_waits; w && !linked; w = w->m_next)
                linked = w == wait;
            if (!linked)
                continue;
        }
        unlink(wait);
        // The callback may free the wait with its frame: take it out first.
        const std::function<void()> onCancel = std::move(wait->m_onCancel);
        if (onCancel)
            onCancel();
    }
}

std::int64_t SystemClock::nowMicros() const
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

Duration SystemClock::monotonic() const
{
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch());
}

Timer SystemClock::singleShot(Duration delay, std::function<void()> callback)
{
    return std::make_unique<QtTimerHandle>(delay, false, std::move(callback));
}

Timer SystemClock::repeating(Duration interval, std::function<void()> callback)
{
    return std::make_unique<QtTimerHandle>(interval, true, std::move(callback));
}

} // namespace velmina
