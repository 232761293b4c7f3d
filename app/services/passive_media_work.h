#pragma once

// Media work nobody asked for explicitly (poster frames, thumbnails, silent
// previews, reactions and stickers that play while on screen) must not
// swamp the UI loop or the video decoders. `PassiveMediaWorkQueue` runs at
// most a few such jobs at once, keeps a bounded number waiting and forgets
// jobs whose requester scrolled away; `PassiveVideoLeasePool` bounds the
// decoders open for passive playback, and `PassiveDecoderBudget` queues the
// views that wait for one. Everything runs on the UI loop; nothing locks.

#include "utils/async.h"
#include "utils/completion.h"

#include <QtCore/QObject>
#include <algorithm>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmina {

class PassiveMediaWorkQueue {
public:
    static constexpr int kMaxWaiting = 48;

    // `concurrency` is read afresh at every start (a change of performance
    // mode takes effect at the next one), held within 1..8.
    explicit PassiveMediaWorkQueue(std::function<int()> concurrency);
    ~PassiveMediaWorkQueue();
    PassiveMediaWorkQueue(const PassiveMediaWorkQueue &) = delete;
    PassiveMediaWorkQueue &operator=(const PassiveMediaWorkQueue &) = delete;

    // The task's value or error; none when the job was refused or dropped
    // because nobody wanted it any more (none is no result, not a failure).
    // A priority job (one the user started) goes to the front and, when the
    // queue is full, displaces the job at the back.
    template <typename T>
    QCoro::Task<std::optional<T>> run(std::function<QCoro::Task<T>()> task, std::function<bool()> isWanted,
                                      bool priority = false)
    {
        auto done = std::make_shared<Completion<Outcome<T>>>();
        auto job = std::make_shared<Job>();
        job->isWanted = std::move(isWanted);
        job->drop = [done] { done->complete(Outcome<T>{}); };
        job->start = [task = std::move(task), done]() -> QCoro::Task<> {
            Outcome<T> outcome;
            try {
                auto work = task();
                outcome.value.emplace(co_await std::move(work));
            } catch (...) {
                outcome.error = std::current_exception();
            }
            done->complete(std::move(outcome));
        };
        if (!admit(job, priority))
            co_return std::nullopt;
        auto waiting = done->wait();
        Outcome<T> outcome = co_await std::move(waiting);
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        co_return std::move(outcome.value);
    }

    int waiting() const { return static_cast<int>(m_jobs.size()); }
    int running() const { return m_running; }

private:
    template <typename T>
    struct Outcome {
        std::optional<T> value;
        std::exception_ptr error;
    };
    struct Job {
        std::function<bool()> isWanted;
        std::function<void()> drop;
        std::function<QCoro::Task<>()> start;
    };
    bool wanted(const Job &job) const;
    // Queues the job; false when it was not wanted or refused.
    bool admit(const std::shared_ptr<Job> &job, bool priority);
    void pump();
    QCoro::Task<> runJob(std::shared_ptr<Job> job);

    std::function<int()> m_concurrency;
    std::deque<std::shared_ptr<Job>> m_jobs;
    int m_running = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

class PassiveVideoLeasePool;

// The right of one owner to keep a video decoder open.
class PassiveVideoLease {
public:
    PassiveVideoLease(PassiveVideoLeasePool &pool, const void *key, std::function<QCoro::Task<>()> onRevoke,
                      std::function<bool()> isBusy)
        : m_pool(&pool)
        , m_key(key)
        , m_onRevoke(std::move(onRevoke))
        , m_isBusy(std::move(isBusy))
    {
    }
    const void *key() const { return m_key; }
    // The pool's lease of this owner is this very one.
    bool isHeld() const;
    // Gives the lease back when it is still held; a stale lease (released,
    // or taken away) never removes the newer lease its owner got since.
    void release();

private:
    friend class PassiveVideoLeasePool;
    PassiveVideoLeasePool *m_pool;
    const void *m_key;
    std::function<QCoro::Task<>()> m_onRevoke;
    std::function<bool()> m_isBusy;
};

using PassiveVideoLeasePtr = std::shared_ptr<PassiveVideoLease>;

class PassiveVideoLeasePool : public QObject {
    Q_OBJECT
public:
    // `limit` is read at every acquisition, held within 1..8.
    explicit PassiveVideoLeasePool(std::function<int()> limit, QObject *parent = nullptr);

    // The owner's lease, else a new one while there is room, else none.
    PassiveVideoLeasePtr tryAcquire(const void *key, std::function<QCoro::Task<>()> onRevoke,
                                    std::function<bool()> isBusy);
    // With `preempt` and a full pool, takes the lease of the first owner
    // that is not busy, issues the new one, then tells the old owner and
    // waits for it (its errors are ignored). None when every owner is busy.
    QCoro::Task<PassiveVideoLeasePtr> acquire(const void *key, bool preempt, std::function<QCoro::Task<>()> onRevoke,
                                              std::function<bool()> isBusy);
    int length() const { return static_cast<int>(m_held.size()); }
    int limit() const;

Q_SIGNALS:
    // After releases, once per handled event of the UI loop however many
    // there were in it.
    void released();

private:
    friend class PassiveVideoLease;
    void releaseLease(const PassiveVideoLease &lease);
    void scheduleNotify();

    std::function<int()> m_limit;
    std::vector<std::pair<const void *, PassiveVideoLeasePtr>> m_held; // issue order
    bool m_notifyScheduled = false;
};

// A waiting list in front of the pool for one kind of passive player (the
// live reaction chips, the video stickers): a view that finds the pool full
// waits its turn and is handed a lease when one comes free.
class PassiveDecoderBudget : public QObject {
    Q_OBJECT
public:
    struct Owner {
        // The owner must not be interrupted now (a video load in flight).
        std::function<bool()> isBusy;
        // The lease was taken away: the owner stops decoding.
        std::function<QCoro::Task<>()> onRevoke;
        // Still shown and wanting to play; a waiter that says no is dropped.
        std::function<bool()> wantsToPlay;
        // A lease came free for the waiting owner: it may start now.
        std::function<void()> granted;
    };

    explicit PassiveDecoderBudget(PassiveVideoLeasePool &pool, QObject *parent = nullptr);

    // True when the owner holds a lease afterwards; false when it was put on
    // the waiting list (asking again moves it to the back).
    bool acquire(const void *key, Owner owner);
    // Gives the owner's lease back, takes it off the list and hands free
    // leases to the waiters, oldest first.
    void release(const void *key);
    // An owner whose lease was taken away and that should still play waits
    // for the next free lease.
    void requeue(const void *key);
    bool holds(const void *key) const;
    std::vector<const void *> waiters() const;

private:
    void drain();

    PassiveVideoLeasePool &m_pool;
    std::vector<std::pair<const void *, PassiveVideoLeasePtr>> m_leases;
    std::vector<std::pair<const void *, Owner>> m_waiters; // oldest first
    std::vector<std::pair<const void *, Owner>> m_owners;
};

} // namespace velmina
