/*
 * Queues file changes from many callers and carries them out on one thread, merging those for the
 * same path. The public calls build a Job and pass it to enqueue, which keeps it in m_pending and
 * its path in m_order; run takes the front path, and runJob touches the disk and tells the
 * waiters. m_mutex guards the queue, the held submits and the state flags, and is let go while
 * files are written or callbacks run. A path waits in m_order once at most and has its job in
 * m_pending for just as long, so both must change under one lock.
 */
#include "utils/file_write_queue.h"

#include "utils/thread_pace.h"
#include "utils/worker.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMetaObject>
#include <algorithm>
#include <exception>

namespace velmina {

struct FileWriteQueue::Told {
    explicit Told(WorkerBell *bell)
        : line(bell)
    {
    }
    WorkerLine line;
    std::optional<QString> error; // under the line's lock
};

// The bell is a child of the context, and Qt wants a child created in its parent's thread, so a
// call with a callback belongs on the context's thread.
FileWriteQueue::Waiter FileWriteQueue::waiterFor(QObject *context, Done done)
{
    QObject *target = context ? context : QCoreApplication::instance();
    if (!target)
        return {nullptr, std::move(done)};
    // A child of the context, so that it goes with it: what the writer
    // rings after that is dropped.
    auto *bell = new WorkerBell(target);
    auto told = std::make_shared<Told>(bell);
    QObject::connect(bell, &QObject::destroyed, [told] { told->line.hangUp(); });
    QObject::connect(bell, &WorkerBell::rung, bell, [bell, told, done = std::move(done)] {
        std::optional<QString> error;
        {
            // The error is copied and the lock dropped before done runs, so a slow callback, or
            // one that queues more work, does not hold up the writer on this line.
            const std::unique_lock<std::mutex> held = told->line.hold();
            error = told->error;
        }
        bell->deleteLater();
        done(error);
    });
    return {std::move(told), {}};
}

FileWriteQueue::FileWriteQueue(FileLayer &layer)
    : m_layer(layer)
    , m_thread([this] { run(); })
{
}

FileWriteQueue::~FileWriteQueue() { stop(); }

void FileWriteQueue::stop()
{
    flush();
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
    // Set only after the join, so a job that enqueue then runs on its caller's thread never meets
    // the writer on the same file.
    std::lock_guard lock(m_mutex);
    m_stopped = true;
}

FileWriteQueue &FileWriteQueue::shared()
{
    // Never destroyed: stores flush their own files when they go, and a
    // writer joined after main returned could find Qt gone.
    static auto *queue = new FileWriteQueue;
    return *queue;
}

FileWriteQueue::Job FileWriteQueue::writeJob(MakeText make, QObject *context, Done done)
{
    Job job;
    job.make = std::move(make);
    if (done)
        job.waiters.push_back(waiterFor(context, std::move(done)));
    return job;
}

void FileWriteQueue::write(const QString &path, Produce produce, QObject *context, Done done)
{
    write(path, wholeAsPieces(std::move(produce)), context, std::move(done));
}

void FileWriteQueue::writeBehind(const QString &path, Produce produce, QObject *context, Done done)
{
    writeBehind(path, wholeAsPieces(std::move(produce)), context, std::move(done));
}

void FileWriteQueue::write(const QString &path, MakeText make, QObject *context, Done done)
{
    enqueue(path, writeJob(std::move(make), context, std::move(done)));
}

void FileWriteQueue::writeBehind(const QString &path, MakeText make, QObject *context, Done done)
{
    enqueue(path, writeJob(std::move(make), context, std::move(done)), true);
}

void FileWriteQueue::append(const QString &path, QByteArray bytes, QObject *context, Done done)
{
    Job job;
    job.appended = std::move(bytes);
    if (done)
        job.waiters.push_back(waiterFor(context, std::move(done)));
    enqueue(path, std::move(job));
}

void FileWriteQueue::remove(const QString &path, QObject *context, Done done, std::function<void()> keep)
{
    Job job;
    job.removal = true;
    // This wrapper only owns keep. runJob tests removal before make, so it is never called, and
    // what keep holds is freed when runJob clears make.
    job.make = [keep = std::move(keep)](TextSink &) {};
    if (done)
        job.waiters.push_back(waiterFor(context, std::move(done)));
    enqueue(path, std::move(job));
}

void FileWriteQueue::enqueue(const QString &path, Job job, bool behind)
{
    // A superseded job is handed to the thread to be dropped there: what it
    // holds can be large.
    MakeText superseded;
    {
        std::unique_lock lock(m_mutex);
        if (m_stopped) {
            lock.unlock();
            // Unlocked first: the file work can be long, and a callback that queues again would
            // lock m_mutex a second time.
            runJob(path, std::move(job));
            return;
        }
        auto it = m_pending.find(path);
        if (it == m_pending.end()) {
            m_order.push_back(path);
            m_pending.insert(path, std::move(job));
        } else {
            // The older contents are superseded: their waiters are told
            // when the newer ones are written.
            std::vector<Waiter> waiters = std::move(it->waiters);
            for (Waiter &waiter : job.waiters)
                waiters.push_back(std::move(waiter));
            job.waiters = std::move(waiters);
            // A waiting write of "ab" followed by an append of "c" stays one job that writes "ab"
            // and then appends "c". A later write or removal replaces all of it, the appended
            // bytes included.
            if (!job.make && !job.removal) {
                // Only more to append: what waits stays, the bytes join.
                it->appended += job.appended;
                it->waiters = std::move(job.waiters);
            } else {
                superseded = std::move(it->make);
                *it = std::move(job);
                if (superseded)
                    m_dropped.push_back(std::move(superseded));
            }
            if (behind) {
                m_order.erase(std::find(m_order.begin(), m_order.end(), path));
                m_order.push_back(path);
            }
        }
    }
    m_wake.notify_all();
}

void FileWriteQueue::holdBack(const QString &path, const void *owner, std::function<void()> submit)
{
    std::lock_guard lock(m_mutex);
    m_held[path].insert(owner, std::move(submit));
}

void FileWriteQueue::release(const QString &path, const void *owner)
{
    std::lock_guard lock(m_mutex);
    auto it = m_held.find(path);
    if (it == m_held.end())
        return;
    it->remove(owner);
    if (it->isEmpty())
        m_held.erase(it);
}

void FileWriteQueue::submitHeld(const QString *path)
{
    // Copied under the lock and called without it: a submit comes back through release and
    // enqueue, which lock m_mutex themselves, and release changes m_held, which would upset the
    // walk.
    std::vector<std::function<void()>> submits;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_held.begin(); it != m_held.end(); ++it)
            if (!path || it.key() == *path)
                for (const auto &submit : *it)
                    submits.push_back(submit);
    }
    for (const auto &submit : submits)
        submit(); // each releases its own hold
}

void FileWriteQueue::flush()
{
    submitHeld(nullptr);
    std::unique_lock lock(m_mutex);
    // m_order is already empty while the last file is being written, so m_busy has to be checked
    // too.
    m_settled.wait(lock, [&] { return m_order.empty() && !m_busy; });
}

void FileWriteQueue::flush(const QString &path)
{
    submitHeld(&path);
    std::unique_lock lock(m_mutex);
    m_settled.wait(lock, [&] { return !m_pending.contains(path) && !(m_busy && m_inFlight == path); });
}

void FileWriteQueue::run()
{
    for (;;) {
        QString path;
        Job job;
        std::vector<MakeText> dropped;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stopping || !m_order.empty(); });
            // Superseded contents are taken over under the lock but destroyed after it, so that
            // freeing a large text blocks no caller.
            dropped = std::move(m_dropped);
            m_dropped.clear();
            // The order is empty here only when stopping, so what was queued is written before the
            // thread ends.
            if (m_order.empty())
                return;
            path = m_order.front();
            m_order.pop_front();
            job = m_pending.take(path);
            // Once out of m_pending the path would look finished to flush(path); m_inFlight and
            // m_busy, set under the same lock, keep it waiting.
            m_inFlight = path;
            m_busy = true;
        }
        dropped.clear();
        runJob(path, std::move(job));
        {
            std::lock_guard lock(m_mutex);
            m_busy = false;
            m_inFlight.clear();
        }
        m_settled.notify_all();
    }
}

void FileWriteQueue::runJob(const QString &path, Job job)
{
    {
        std::optional<QString> error;
        if (job.removal) {
            if (QFileInfo::exists(path) && !QFile::remove(path))
                error = QStringLiteral("cannot remove %1").arg(path);
        } else if (job.make) {
            // The contents are made by the caller's code, which may throw. An exception leaving
            // the thread function would end the process, so it becomes the waiters' error text.
            try {
                ThreadPace pace;
                error = writeFileAtomic(path, job.make, QStringLiteral(".tmp"), m_layer, pace);
            } catch (const std::exception &failure) {
                error = QString::fromUtf8(failure.what());
            }
        }
        // The bytes are appended only if the write or removal before them succeeded; otherwise
        // they are left out and the waiters get that first error.
        if (!error && !job.appended.isEmpty())
            error = appendFileSynced(path, job.appended, m_layer);
        job.make = {}; // what it holds goes here, not on the caller's thread
        for (Waiter &waiter : job.waiters) {
            if (waiter.told)
                waiter.told->line.ringAfter([&] { waiter.told->error = error; });
            else
                waiter.done(error);
        }
    }
}

} // namespace velmina
