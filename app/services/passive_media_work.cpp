/*
 * Runs a bounded set of background media jobs and rations a bounded set of decoder leases, both
 * sized by counts read again whenever a decision is made. A job passes from admit() to pump() to
 * runJob(), which pumps again when the job ends, so each finished job pulls in the next. Leases
 * are records in the pool's list, and a lease counts only while that list still holds that very
 * object. Giving one back queues the released() signal, on which each budget drains its own
 * waiters into the pool. Callbacks may call back in, so the lists are mostly updated before a
 * callback runs.
 */
#include "services/passive_media_work.h"

#include <QtCore/QMetaObject>

namespace velmina {

namespace {

// An empty reader counts as 1; a reading of 0 also becomes 1 and 12 becomes 8, so a limit never
// stops all work.
int clampedCount(const std::function<int()> &read) { return std::clamp(read ? read() : 1, 1, 8); }

} // namespace

PassiveMediaWorkQueue::PassiveMediaWorkQueue(std::function<int()> concurrency)
    : m_concurrency(std::move(concurrency))
{
}

PassiveMediaWorkQueue::~PassiveMediaWorkQueue()
{
    *m_alive = false;
    // Whoever still waits learns there will be no result.
    for (const auto &job : std::exchange(m_jobs, {}))
        job->drop();
}

bool PassiveMediaWorkQueue::wanted(const Job &job) const { return !job.isWanted || job.isWanted(); }

bool PassiveMediaWorkQueue::admit(const std::shared_ptr<Job> &job, bool priority)
{
    if (!wanted(*job))
        return false;
    if (static_cast<int>(m_jobs.size()) >= kMaxWaiting) {
        // Work for views that went away makes room first.
        std::vector<std::shared_ptr<Job>> unwanted;
        // Collected first and erased afterwards, because erasing inside this loop would invalidate
        // its iterators. With 48 waiting and 3 unwanted, 45 stay and the new job displaces nobody.
        for (const auto &waiting : m_jobs)
            if (!wanted(*waiting))
                unwanted.push_back(waiting);
        for (const auto &gone : unwanted) {
            m_jobs.erase(std::find(m_jobs.begin(), m_jobs.end(), gone));
            gone->drop();
        }
        if (static_cast<int>(m_jobs.size()) >= kMaxWaiting) {
            if (!priority)
                return false;
            // Priority jobs enter at the front, so the back is the newest ordinary job or, when
            // only priority jobs wait, the oldest of those.
            const std::shared_ptr<Job> displaced = m_jobs.back();
            m_jobs.pop_back();
            displaced->drop();
        }
    }
    if (priority)
        m_jobs.push_front(job);
    else
        m_jobs.push_back(job);
    // The job may start, and even finish, inside this call, before run() begins to wait for it.
    pump();
    return true;
}

void PassiveMediaWorkQueue::pump()
{
    // A lowered limit stops no running job; it only holds back new starts until enough have ended.
    while (m_running < clampedCount(m_concurrency) && !m_jobs.empty()) {
        const std::shared_ptr<Job> job = m_jobs.front();
        m_jobs.pop_front();
        if (!wanted(*job)) {
            job->drop();
            continue;
        }
        // Counted before the start, since a job that never suspends reaches the decrement in
        // runJob() within the next call.
        ++m_running;
        spawnDetached(runJob(job));
    }
}

QCoro::Task<> PassiveMediaWorkQueue::runJob(std::shared_ptr<Job> job)
{
    // The queue can be destroyed while the job runs. This weak pointer expires with it, and no
    // member may be touched after the wait until it has been checked.
    const std::weak_ptr<bool> alive = m_alive;
    auto work = job->start();
    co_await std::move(work);
    if (!alive.lock())
        co_return;
    --m_running;
    pump();
}

// ---- leases

bool PassiveVideoLease::isHeld() const
{
    if (!m_pool)
        return false;
    for (const auto &[key, lease] : m_pool->m_held)
        if (key == m_key)
            return lease.get() == this;
    return false;
}

void PassiveVideoLease::release()
{
    if (m_pool && isHeld())
        m_pool->releaseLease(*this);
}

PassiveVideoLeasePool::PassiveVideoLeasePool(std::function<int()> limit, QObject *parent)
    : QObject(parent)
    , m_limit(std::move(limit))
{
}

int PassiveVideoLeasePool::limit() const { return clampedCount(m_limit); }

PassiveVideoLeasePtr PassiveVideoLeasePool::tryAcquire(const void *key, std::function<QCoro::Task<>()> onRevoke,
                                                       std::function<bool()> isBusy)
{
    for (const auto &[owner, lease] : m_held)
        if (owner == key)
            return lease; // its callbacks stay as they were
    // The limit may have dropped below the number held: with 4 leases out and a limit of 2, new
    // owners are refused until only 1 is left.
    if (length() >= limit())
        return nullptr;
    auto lease = std::make_shared<PassiveVideoLease>(*this, key, std::move(onRevoke), std::move(isBusy));
    m_held.emplace_back(key, lease);
    return lease;
}

QCoro::Task<PassiveVideoLeasePtr> PassiveVideoLeasePool::acquire(const void *key, bool preempt,
                                                                 std::function<QCoro::Task<>()> onRevoke,
                                                                 std::function<bool()> isBusy)
{
    // The callbacks are passed as copies because a full pool needs them again for the preempting
    // lease below.
    if (PassiveVideoLeasePtr lease = tryAcquire(key, onRevoke, isBusy))
        co_return lease;
    if (!preempt)
        co_return PassiveVideoLeasePtr();
    // Entries stand in issue order, so the longest-held lease that is not busy is taken; an owner
    // without isBusy counts as not busy.
    const auto victim = std::find_if(m_held.begin(), m_held.end(), [](const auto &entry) {
        return !entry.second->m_isBusy || !entry.second->m_isBusy();
    });
    if (victim == m_held.end())
        co_return PassiveVideoLeasePtr();
    const PassiveVideoLeasePtr taken = victim->second;
    m_held.erase(victim);
    // The slot is refilled before the wait below, so nobody else can claim it meanwhile and the
    // old lease already reports itself as not held.
    auto lease = std::make_shared<PassiveVideoLease>(*this, key, std::move(onRevoke), std::move(isBusy));
    m_held.emplace_back(key, lease);
    if (taken->m_onRevoke) {
        try {
            auto revoke = taken->m_onRevoke();
            co_await std::move(revoke);
        } catch (...) {
            // The old owner's trouble is not the new owner's.
        }
    }
    co_return lease;
}

void PassiveVideoLeasePool::releaseLease(const PassiveVideoLease &lease)
{
    const auto entry =
        std::find_if(m_held.begin(), m_held.end(), [&](const auto &held) { return held.second.get() == &lease; });
    if (entry == m_held.end())
        return;
    m_held.erase(entry);
    scheduleNotify();
}

void PassiveVideoLeasePool::scheduleNotify()
{
    if (std::exchange(m_notifyScheduled, true))
        return;
    // After the event in hand: a release made by a listener never re-enters
    // the listeners.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the signal, so that a release made by a listener schedules another
            // round.
            m_notifyScheduled = false;
            Q_EMIT released();
        },
        Qt::QueuedConnection);
}

// ---- decoder budget

PassiveDecoderBudget::PassiveDecoderBudget(PassiveVideoLeasePool &pool, QObject *parent)
    : QObject(parent)
    , m_pool(pool)
{
    connect(&m_pool, &PassiveVideoLeasePool::released, this, &PassiveDecoderBudget::drain);
}

namespace {

template <typename List>
auto findKey(List &list, const void *key)
{
    return std::find_if(list.begin(), list.end(), [key](const auto &entry) { return entry.first == key; });
}

} // namespace

bool PassiveDecoderBudget::holds(const void *key) const
{
    const auto entry = findKey(m_leases, key);
    // An entry can outlive its lease when the pool preempts it, so the lease itself is asked.
    return entry != m_leases.end() && entry->second->isHeld();
}

bool PassiveDecoderBudget::acquire(const void *key, Owner owner)
{
    if (const auto known = findKey(m_owners, key); known != m_owners.end())
        known->second = owner;
    else
        m_owners.emplace_back(key, owner);
    if (holds(key))
        return true;
    // Removing the old place keeps one entry per key.
    if (const auto waiting = findKey(m_waiters, key); waiting != m_waiters.end())
        m_waiters.erase(waiting);
    if (PassiveVideoLeasePtr lease = m_pool.tryAcquire(key, owner.onRevoke, owner.isBusy)) {
        if (const auto stale = findKey(m_leases, key); stale != m_leases.end())
            stale->second = lease;
        else
            m_leases.emplace_back(key, lease);
        return true;
    }
    m_waiters.emplace_back(key, std::move(owner));
    return false;
}

void PassiveDecoderBudget::release(const void *key)
{
    if (const auto entry = findKey(m_leases, key); entry != m_leases.end()) {
        const PassiveVideoLeasePtr lease = entry->second;
        m_leases.erase(entry);
        lease->release();
    }
    // The key must leave both lists before the drain, or it could be handed the very slot it just
    // gave up.
    if (const auto waiting = findKey(m_waiters, key); waiting != m_waiters.end())
        m_waiters.erase(waiting);
    if (const auto known = findKey(m_owners, key); known != m_owners.end())
        m_owners.erase(known);
    drain();
}

void PassiveDecoderBudget::requeue(const void *key)
{
    const auto known = findKey(m_owners, key);
    // A key that was released, or never asked, has no stored callbacks and is ignored.
    if (known == m_owners.end() || findKey(m_waiters, key) != m_waiters.end())
        return;
    m_waiters.push_back(*known);
}

std::vector<const void *> PassiveDecoderBudget::waiters() const
{
    std::vector<const void *> keys;
    for (const auto &[key, owner] : m_waiters)
        keys.push_back(key);
    return keys;
}

void PassiveDecoderBudget::drain()
{
    // The callbacks below may acquire or release and so change the list; the walk uses a copy and
    // looks each key up again.
    const auto snapshot = m_waiters;
    for (const auto &[key, owner] : snapshot) {
        const auto waiting = findKey(m_waiters, key);
        if (waiting == m_waiters.end())
            continue;
        if (owner.wantsToPlay && !owner.wantsToPlay()) {
            m_waiters.erase(waiting);
            continue;
        }
        PassiveVideoLeasePtr lease = m_pool.tryAcquire(key, owner.onRevoke, owner.isBusy);
        // The pool is full: the remaining waiters keep their order for the next drain.
        if (!lease)
            return;
        m_waiters.erase(waiting);
        if (const auto stale = findKey(m_leases, key); stale != m_leases.end())
            stale->second = lease;
        else
            m_leases.emplace_back(key, lease);
        // Called last, so holds() is already true for the owner inside its callback.
        if (owner.granted)
            owner.granted();
    }
}

} // namespace velmina
