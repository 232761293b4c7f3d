#include "utils/clock.h"

#include "utils/error_report.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <coroutine>

namespace velmina {

QDateTime Clock::nowLocal() const
{
    return QDateTime::fromMSecsSinceEpoch(nowMillis()).toLocalTime();
}

namespace {

// Holds no owning members: g++ 12 may copy or destroy an awaiter more than
// once, so the timer lives in the coroutine's own frame.
struct SleepAwaiter {
    Clock &clock;
    Duration delay;
    Timer *timer;

    bool await_ready() const noexcept { return delay <= Duration::zero(); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        *timer = clock.singleShot(delay, [handle] { handle.resume(); });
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
    Timer timer;
    co_await SleepAwaiter{*this, delay, &timer};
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
