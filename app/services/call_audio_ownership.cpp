/*
 * Records who holds the call audio and runs the registered pause handlers on a claim. The owner is
 * entered before the wait for the next turn, so hasOwners() is already true during it, and an
 * unclaim in that gap keeps the handlers from running.
 */
#include "services/call_audio_ownership.h"

#include "utils/async.h"

#include <algorithm>

namespace velmina {

CallAudioOwnership::CallAudioOwnership() = default;

CallAudioOwnership::~CallAudioOwnership()
{
    *m_alive = false;
}

void CallAudioOwnership::addPauseHandler(const void *key, PauseHandler handler)
{
    const bool known = std::any_of(m_pauseHandlers.begin(), m_pauseHandlers.end(),
                                   [key](const auto &entry) { return entry.first == key; });
    if (!known)
        m_pauseHandlers.emplace_back(key, std::move(handler));
}

void CallAudioOwnership::removePauseHandler(const void *key)
{
    std::erase_if(m_pauseHandlers, [key](const auto &entry) { return entry.first == key; });
}

QCoro::Task<> CallAudioOwnership::claim(const void *owner)
{
    m_owners.insert(owner);
    const std::shared_ptr<bool> alive = m_alive;
    auto turning = nextTurn();
    co_await std::move(turning);
    // The object may be gone after the wait, so the copied flag is tested before any member is
    // touched.
    if (!*alive || !m_owners.contains(owner))
        co_return;
    // A copy: a handler may register or remove handlers while it runs.
    const auto handlers = m_pauseHandlers;
    std::vector<QCoro::Task<>> running;
    running.reserve(handlers.size());
    for (const auto &entry : handlers)
        running.push_back(entry.second());
    auto all = whenAll(std::move(running));
    co_await std::move(all);
}

void CallAudioOwnership::unclaim(const void *owner)
{
    // Owners form a set, not a count: one unclaim ends repeated claims by the same owner.
    m_owners.erase(owner);
}

} // namespace velmina
