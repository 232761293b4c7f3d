#pragma once

// Work off the UI loop: a plain request in, one plain result out.

#include <QtCore/QObject>
#include <QtCore/QRunnable>
#include <QtCore/QThreadPool>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <typeinfo>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

namespace velmina {

// The UI side of a line from a worker: it hears `rung` on the thread it
// lives on.
class WorkerBell : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void rung();

private Q_SLOTS:
    void ring() { Q_EMIT rung(); }
};

// How a worker reaches the thread of a bell. What the worker writes inside
// `ringAfter` the bell's side reads inside `hold()` once it has heard the
// bell: the order goes through a lock of ours, one a thread checker can
// prove (Qt's event queue orders it too, but with futexes it cannot see).
// The call is queued by name, so nothing the worker built crosses over. A
// ring after `hangUp` is dropped: the bell's side may have gone.
class WorkerLine {
public:
    explicit WorkerLine(WorkerBell *bell)
        : m_bell(bell)
    {
    }

    template <typename Write>
    void ringAfter(Write write)
    {
        const std::lock_guard<std::mutex> held(m_lock);
        write();
        ring();
    }
    [[nodiscard]] std::unique_lock<std::mutex> hold() { return std::unique_lock<std::mutex>(m_lock); }
    // On the bell's thread, before the bell goes.
    void hangUp();

    // Hangs the line up when the bell's side leaves its scope, however it
    // leaves it.
    class HangUp {
    public:
        explicit HangUp(WorkerLine &line)
            : m_line(line)
        {
        }
        ~HangUp() { m_line.hangUp(); }
        HangUp(const HangUp &) = delete;
        HangUp &operator=(const HangUp &) = delete;

    private:
        WorkerLine &m_line;
    };

private:
    void ring();

    std::mutex m_lock;
    WorkerBell *m_bell = nullptr;
};

// Held while a job is made on the caller's thread and when the worker first
// takes it: what the job carries was written before, in an order a thread
// checker can prove.
std::mutex &workerStartLock();

namespace detail {

template <typename Result, typename Work>
struct WorkerHandover {
    WorkerHandover(WorkerBell *bell, Work work)
        : line(bell)
        , work(std::move(work))
    {
    }
    WorkerLine line;
    std::optional<Work> work;
    std::optional<Result> answer;
    std::exception_ptr failure;
};

template <typename Result, typename Work>
class WorkerJob : public QRunnable {
public:
    explicit WorkerJob(std::shared_ptr<WorkerHandover<Result, Work>> handover)
        : m_handover(std::move(handover))
    {
    }

    void run() override
    {
        std::shared_ptr<WorkerHandover<Result, Work>> handover;
        {
            const std::lock_guard<std::mutex> started(workerStartLock());
            handover = std::move(m_handover);
        }
        std::optional<Result> answer;
        std::exception_ptr failure;
        try {
            answer.emplace((*handover->work)());
        } catch (...) {
            failure = std::current_exception();
        }
        handover->work.reset();
        handover->line.ringAfter([&] {
            handover->answer = std::move(answer);
            handover->failure = failure;
        });
    }

private:
    std::shared_ptr<WorkerHandover<Result, Work>> m_handover;
};

template <typename Work>
class DetachedJob : public QRunnable {
public:
    explicit DetachedJob(Work work)
        : m_work(std::move(work))
    {
    }

    void run() override
    {
        std::optional<Work> work;
        {
            const std::lock_guard<std::mutex> started(workerStartLock());
            work.emplace(std::move(*m_work));
            m_work.reset();
        }
        (*work)();
    }

private:
    std::optional<Work> m_work;
};

} // namespace detail

// Runs `work` on a worker thread for what it does alone: nobody waits for
// it, and it reaches back to no one.
template <typename Work>
void startOnWorker(QThreadPool &pool, Work work)
{
    detail::DetachedJob<Work> *job = nullptr;
    {
        const std::lock_guard<std::mutex> starting(workerStartLock());
        job = new detail::DetachedJob<Work>(std::move(work));
    }
    pool.start(job);
}

// Runs `work` on a worker thread and hands back its answer; an exception of
// the work is thrown here. The answer always arrives through the event loop,
// never inside the caller's own call, even when the work was done at once:
// a caller may be in the middle of a change handler. The work (and what it
// captured) is destroyed on the worker before the answer is handed back, so
// nothing of it is touched on two threads. A caller that stops waiting
// (its task destroyed) leaves the work to end on its own; its answer is
// dropped.
template <typename Result, typename Work>
QCoro::Task<Result> runOnWorker(QThreadPool &pool, Work work)
{
    WorkerBell bell;
    // The work's type names its caller, so that a long turn of the answer's
    // landing is told by what was asked (the UI thread's watch names the
    // receiver).
    bell.setObjectName(QLatin1String(typeid(Work).name()));
    auto handover = std::make_shared<detail::WorkerHandover<Result, Work>>(&bell, std::move(work));
    const WorkerLine::HangUp hangUp(handover->line);
    detail::WorkerJob<Result, Work> *job = nullptr;
    {
        const std::lock_guard<std::mutex> starting(workerStartLock());
        job = new detail::WorkerJob<Result, Work>(handover);
    }
    pool.start(job);
    co_await qCoro(&bell, &WorkerBell::rung);
    const std::unique_lock<std::mutex> held = handover->line.hold();
    if (handover->failure)
        std::rethrow_exception(handover->failure);
    co_return std::move(*handover->answer);
}

// The same on the shared pool.
template <typename Result, typename Work>
QCoro::Task<Result> runOnWorker(Work work)
{
    return runOnWorker<Result>(*QThreadPool::globalInstance(), std::move(work));
}

} // namespace velmina
