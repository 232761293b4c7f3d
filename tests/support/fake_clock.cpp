/*
 * Keeps the waiting callbacks in one map, sorted by deadline and then by a running number, and
 * runs them only from within advance. A timer handle and the map share an entry, whose active flag
 * tells the handle whether there is still something to cancel.
 */
#include "support/fake_clock.h"

namespace velmina::testing {

struct FakeClock::Entry {
    std::function<void()> callback;
    Duration interval{0};
    bool repeat = false;
    bool active = true;
    Key key;
};

class FakeTimer final : public TimerHandle {
public:
    FakeTimer(FakeClock &clock, std::shared_ptr<FakeClock::Entry> entry)
        : m_clock(clock)
        , m_entry(std::move(entry))
    {
    }
    ~FakeTimer() override { cancel(); }
    void cancel() override
    {
        // An inactive entry returns before the clock is touched, which matters when the handle
        // outlives the clock.
        if (!m_entry->active)
            return;
        m_entry->active = false;
        m_clock.m_entries.erase(m_entry->key);
    }
    bool isActive() const override { return m_entry->active; }

private:
    FakeClock &m_clock;
    std::shared_ptr<FakeClock::Entry> m_entry;
};

FakeClock::FakeClock(std::int64_t startMicros)
    : m_wallStart(startMicros)
{
}

FakeClock::Key FakeClock::schedule(Duration due, std::shared_ptr<Entry> entry)
{
    Key key{due, m_sequence++};
    entry->key = key;
    m_entries.emplace(key, std::move(entry));
    return key;
}

Timer FakeClock::singleShot(Duration delay, std::function<void()> callback)
{
    auto entry = std::make_shared<Entry>();
    entry->callback = std::move(callback);
    schedule(m_elapsed + std::max(delay, Duration::zero()), entry);
    return std::make_unique<FakeTimer>(*this, entry);
}

FakeClock::~FakeClock()
{
    cancelWaits(true);
    for (const auto &[key, entry] : m_entries)
        entry->active = false;
}

Timer FakeClock::repeating(Duration interval, std::function<void()> callback)
{
    auto entry = std::make_shared<Entry>();
    entry->callback = std::move(callback);
    // At least one tick, because a repeat of zero would come due again at the same moment and
    // advance would not end.
    entry->interval = std::max(interval, Duration(1));
    entry->repeat = true;
    schedule(m_elapsed + entry->interval, entry);
    return std::make_unique<FakeTimer>(*this, entry);
}

void FakeClock::advance(Duration by)
{
    const Duration target = m_elapsed + by;
    while (!m_entries.empty() && m_entries.begin()->first.first <= target) {
        // Taken out before the callback runs, so the callback may set or cancel timers freely.
        auto node = m_entries.extract(m_entries.begin());
        std::shared_ptr<Entry> entry = std::move(node.mapped());
        m_elapsed = std::max(m_elapsed, node.key().first);
        if (entry->repeat)
            schedule(m_elapsed + entry->interval, entry);
        else
            entry->active = false;
        auto callback = entry->callback; // the callback may cancel or drop its timer
        callback();
    }
    m_elapsed = target;
}

} // namespace velmina::testing
