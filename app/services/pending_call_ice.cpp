/*
 * Holds call signals that arrive early until the call they belong to can claim them. Candidates
 * queue in arrival order through add, and take later moves the matching ones out, so a stored
 * candidate is handed over at most once. A PendingCallAccept is one remembered choice that matches
 * checks without changing it. Both measure age in microseconds against the clock they are given.
 */
#include "services/pending_call_ice.h"

namespace velmina {

namespace {

std::int64_t micros(Duration d) { return std::chrono::duration_cast<std::chrono::microseconds>(d).count(); }

bool blank(const std::optional<QString> &text) { return !text || text->trimmed().isEmpty(); }

} // namespace

void PendingCallIceBuffer::dropExpired()
{
    const std::int64_t now = m_clock.nowMicros();
    // An entry exactly 20 s old is already gone.
    std::erase_if(m_entries, [&](const Entry &e) { return now - e.atMicros >= micros(kLifetime); });
}

void PendingCallIceBuffer::add(const QString &account, const QString &peer, const QString &chat,
                               const std::optional<QString> &session, const Json &candidate)
{
    if (account.isEmpty() || peer.isEmpty() || chat.isEmpty())
        return;
    dropExpired();
    // Runs after the expired entries are gone, so a fresh candidate is pushed out only when 128
    // live ones are waiting. New entries go to the back, so the front is the oldest.
    if (m_entries.size() >= kCapacity)
        m_entries.pop_front();
    m_entries.push_back(Entry{account, peer, chat, session, candidate, m_clock.nowMicros()});
}

std::vector<Json> PendingCallIceBuffer::take(const QString &account, const QString &chat, const QString &peer,
                                             const std::optional<QString> &session)
{
    dropExpired();
    std::vector<Json> taken;
    std::erase_if(m_entries, [&](const Entry &e) {
        // blank is tested first, so neither optional is dereferenced while empty.
        const bool sameSession = blank(e.session) || blank(session) || *e.session == *session;
        if (e.account != account || e.peer != peer || e.chat != chat || !sameSession)
            return false;
        taken.push_back(e.candidate);
        return true;
    });
    return taken;
}

PendingCallAccept::PendingCallAccept(const Clock &clock, QString user, QString caller, QString chat,
                                     std::optional<QString> session)
    : userId(std::move(user))
    , from(std::move(caller))
    , chatId(std::move(chat))
    , callSessionId(std::move(session))
    , expiresAtMicros(clock.nowMicros() + micros(kLifetime))
{
}

bool PendingCallAccept::matches(const Clock &clock, const QString &user, const std::optional<QString> &session,
                                const QString &chat, const QString &caller) const
{
    if (clock.nowMicros() >= expiresAtMicros)
        return false;
    if (userId.isEmpty() || from.isEmpty() || chatId.isEmpty() || userId != user || from != caller || chatId != chat)
        return false;
    // An accept recorded without a session fits whatever session is asked for; one recorded with a
    // session refuses a call that names none.
    if (blank(callSessionId))
        return true;
    return session && callSessionId->trimmed() == session->trimmed();
}

} // namespace velmina
