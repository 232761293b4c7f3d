#include "support/fake_clock.h"

#include <vector>

namespace velmina::testing {

struct FakeClock::Entry {
    FakeClock *clock = nullptr; // null once the clock is gone
    std::function<void()> callback;
    Duration interval{0};
    bool repeat = false;
    bool active = true;
    Key key;
};

class FakeTimer final : public TimerHandle {
public:
    explicit FakeTimer(std::shared_ptr<FakeClock::Entry> entry)
        : m_entry(std::move(entry))
    {
    }
    ~FakeTimer() override { cancel(); }
    void cancel() override
    {
        if (!m_entry->active)
            return;
        m_entry->active = false;
        if (m_entry->clock)
            m_entry->clock->m_entries.erase(m_entry->key);
    }
    bool isActive() const override { return m_entry->active; }

private:
    std::shared_ptr<FakeClock::Entry> m_entry;
};

FakeClock::FakeClock(std::int64_t startMicros)
    : m_wallStart(startMicros)
{
}

FakeClock::~FakeClock()
{
    m_disposing = true;
    std::vector<Key> pending;
    for (const auto &[key, entry] : m_entries)
        if (!entry->repeat)
            pending.push_back(key);
    for (const Key &key : pending) {
        auto node = m_entries.extract(key);
        if (node.empty())
            continue; // cancelled by an earlier callback
        std::shared_ptr<Entry> entry = std::move(node.mapped());
        m_elapsed = std::max(m_elapsed, key.first);
        entry->active = false;
        auto callback = entry->callback;
        callback();
    }
    for (auto &[key, entry] : m_entries) {
        entry->active = false;
        entry->clock = nullptr;
    }
}

FakeClock::Key FakeClock::schedule(Duration due, std::shared_ptr<Entry> entry)
{
    Key key{due, m_sequence++};
    entry->clock = this;
    entry->key = key;
    m_entries.emplace(key, std::move(entry));
    return key;
}

Timer FakeClock::singleShot(Duration delay, std::function<void()> callback)
{
    auto entry = std::make_shared<Entry>();
    entry->callback = std::move(callback);
    if (m_disposing) {
        entry->active = false;
        return std::make_unique<FakeTimer>(entry);
    }
    schedule(m_elapsed + std::max(delay, Duration::zero()), entry);
    return std::make_unique<FakeTimer>(entry);
}

Timer FakeClock::repeating(Duration interval, std::function<void()> callback)
{
    auto entry = std::make_shared<Entry>();
    entry->callback = std::move(callback);
    entry->interval = std::max(interval, Duration(1));
    entry->repeat = true;
    if (m_disposing) {
        entry->active = false;
        return std::make_unique<FakeTimer>(entry);
    }
    schedule(m_elapsed + entry->interval, entry);
    return std::make_unique<FakeTimer>(entry);
}

void FakeClock::advance(Duration by)
{
    const Duration target = m_elapsed + by;
    while (!m_entries.empty() && m_entries.begin()->first.first <= target) {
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
