#pragma once

// The lazy creation of one expensive, disposable media object (a player
// that is made and then initialised asynchronously): it is created at most
// once however many callers ask while it is prepared, every caller waits
// for the same preparation, and an object that finishes preparing after
// its holder was disposed is released rather than handed out. On the UI
// loop only; the pending preparation is what serialises callers.

#include "utils/async.h"
#include "utils/shared_task.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <qcoro/qcorotask.h>

namespace velmina {

template <typename T>
class AsyncMediaPreparation {
public:
    using Handle = std::shared_ptr<T>;
    using Release = std::function<QCoro::Task<>(Handle)>;

    explicit AsyncMediaPreparation(Release release)
        : m_release(std::move(release))
    {
    }
    AsyncMediaPreparation(const AsyncMediaPreparation &) = delete;
    AsyncMediaPreparation &operator=(const AsyncMediaPreparation &) = delete;
    ~AsyncMediaPreparation() { *m_alive = false; }

    // The prepared object; none after disposal. A failing `prepare`
    // releases the half-made object and fails every caller that waited;
    // the next load tries again.
    QCoro::Task<Handle> load(std::function<Handle()> create, std::function<QCoro::Task<>(Handle)> prepare)
    {
        if (m_disposed)
            co_return Handle();
        if (m_value)
            co_return copyOf(m_value);
        if (!m_pending)
            m_pending.emplace(run(std::move(create), std::move(prepare)));
        const SharedTask<Handle> pending = *m_pending;
        const std::weak_ptr<bool> alive = m_alive;
        Handle result;
        try {
            auto waiting = pending.result();
            result = co_await std::move(waiting);
        } catch (...) {
            if (alive.lock() && m_pending && m_pending->sameRun(pending))
                m_pending.reset();
            throw;
        }
        if (alive.lock() && m_pending && m_pending->sameRun(pending))
            m_pending.reset();
        co_return result;
    }

    // Marks the holder disposed and releases the held object; a preparation
    // still running releases its own when it ends.
    QCoro::Task<> dispose()
    {
        m_disposed = true;
        if (Handle held = std::exchange(m_value, nullptr)) {
            auto release = m_release(std::move(held));
            co_await std::move(release);
        }
    }

    bool isDisposed() const { return m_disposed; }
    const Handle &value() const { return m_value; }

private:
    QCoro::Task<Handle> run(std::function<Handle()> create, std::function<QCoro::Task<>(Handle)> prepare)
    {
        // The holder may go while this runs: what it needs is copied here.
        const std::weak_ptr<bool> alive = m_alive;
        const Release release = m_release;
        Handle object = create();
        std::exception_ptr failure;
        try {
            auto preparing = prepare(object);
            co_await std::move(preparing);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            auto releasing = release(object);
            co_await std::move(releasing);
            std::rethrow_exception(failure);
        }
        if (!alive.lock() || m_disposed) {
            auto releasing = release(std::move(object));
            co_await std::move(releasing);
            co_return Handle();
        }
        m_value = object;
        co_return object;
    }

    Release m_release;
    std::optional<SharedTask<Handle>> m_pending;
    Handle m_value;
    bool m_disposed = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
