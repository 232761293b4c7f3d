#pragma once

#include "utils/atomic_file.h"
#include "utils/text_sink.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace velmina {

// The one writer of the files whose writes must not hold the UI loop: a
// thread of its own takes the queued files one at a time, in the order they
// were first queued, and writes each crash-safely (writeFileAtomic). A file
// queued again before the thread reached it keeps its place and takes the
// newer contents, so a burst of saves costs one write and an older contents
// never lands after a newer one. Appends to a file queued meanwhile join
// into one. The thread shares its core with the UI loop: a text is written
// as it is made, in short steps with the core given back between them
// (ThreadPace), so that a save of tens of megabytes never holds the loop
// for a scheduler's tick.
class FileWriteQueue {
public:
    // Makes the contents on the writer thread: it must read only what it
    // owns (a copy, shared immutable values). A long text is better made
    // a piece at a time (MakeText), which the writer writes as it comes.
    using Produce = std::function<QByteArray()>;
    // Told on the thread of its context, in the order the writes were
    // queued, once the contents (or newer ones) are on the disk; the error
    // text when they could not be written. A context flushes its files
    // before it goes (a queued call to it is dropped then, never one sent
    // to it after it went); without one, the call goes to the application.
    using Done = std::function<void(const std::optional<QString> &error)>;

    explicit FileWriteQueue(FileLayer &layer = FileLayer::system());
    // Writes what is queued, then stops the thread.
    ~FileWriteQueue();
    FileWriteQueue(const FileWriteQueue &) = delete;
    FileWriteQueue &operator=(const FileWriteQueue &) = delete;

    void write(const QString &path, Produce produce, QObject *context = nullptr, Done done = {});
    void write(const QString &path, MakeText make, QObject *context = nullptr, Done done = {});
    // As write, but it lands after everything queued before it, also when it
    // takes the place of a write of the file still waiting: for a file whose
    // contents take in what other files held until then.
    void writeBehind(const QString &path, Produce produce, QObject *context = nullptr, Done done = {});
    void writeBehind(const QString &path, MakeText make, QObject *context = nullptr, Done done = {});
    // Appends the bytes to the file (after any write queued before) and
    // flushes them to the disk (appendFileSynced).
    void append(const QString &path, QByteArray bytes, QObject *context = nullptr, Done done = {});
    // Removes the file (after any write queued before); `keep` is dropped
    // on the writer's thread (what the file held).
    void remove(const QString &path, QObject *context = nullptr, Done done = {}, std::function<void()> keep = {});

    // A store that keeps its changes back until the end of its turn says so
    // here, so that a flush of the file submits them first; it releases the
    // hold when it submits. Both on the thread flushes are called from.
    void holdBack(const QString &path, const void *owner, std::function<void()> submit);
    void release(const QString &path, const void *owner);

    // Block until everything queued so far (or for `path`) is on the disk:
    // the exit, and a reader that is about to read the file itself. Changes
    // held back are submitted first.
    void flush();
    void flush(const QString &path);
    // Flushes, then ends the writer thread while the process still runs
    // normally (on Windows a thread left to the process's end is killed
    // before the libraries detach, and a process can then hang in its exit).
    // Anything queued later is written at once on the caller's thread.
    void stop();

    // The process's writer, for the stores built without one of their own.
    static FileWriteQueue &shared();

private:
    // A waiter is told through a bell on its context's thread; without a
    // context or an application, on the writer's thread.
    struct Told;
    struct Waiter {
        std::shared_ptr<Told> told;
        Done done; // only without a bell
    };
    static Waiter waiterFor(QObject *context, Done done);
    struct Job {
        bool removal = false;
        MakeText make; // empty: the file is only appended to
        QByteArray appended; // after the write or removal
        std::vector<Waiter> waiters;
    };
    static Job writeJob(MakeText make, QObject *context, Done done);

    void enqueue(const QString &path, Job job, bool behind = false);
    // Writes (or removes) one file and tells its waiters.
    void runJob(const QString &path, Job job);
    void submitHeld(const QString *path);
    void run();

    FileLayer &m_layer;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_settled;
    std::deque<QString> m_order;
    QHash<QString, Job> m_pending;
    QHash<QString, QHash<const void *, std::function<void()>>> m_held;
    std::vector<MakeText> m_dropped;
    QString m_inFlight;
    bool m_busy = false;
    bool m_stopping = false;
    bool m_stopped = false;
    std::thread m_thread;
};

} // namespace velmina
