// How the server ends a session, restricts an account for a time or bans an
// account, a bot, a group or a channel: the forced sign-out on this device,
// unauthorised answers, a socket whose token expired, the restriction with
// its countdown on the server's clock, entity bans and the small
// account-level socket events.

#include "state/session/session_state.h"
#include "state/wait_guard.h"
#include "state/calls/calls_state.h"

#include "state/chats/chats_state.h"
#include "state/media/media_state.h"
#include "state/sending/sending_state.h"

#include "l10n/tr.h"
#include "models/message.h"
#include "services/contact_book_sync.h"
#include "storage/indexed_message_store.h"
#include "api/velmina_api.h"
#include "utils/async.h"
#include "utils/windows_log.h"

#include <QtCore/QMetaMethod>

namespace velmina {

namespace {

constexpr Duration kRestrictionTick = std::chrono::seconds(1);
constexpr Duration kSecurityStatusRetry = std::chrono::seconds(5);

// How long the end of a socket session waits for the socket of the new token.
constexpr Duration kSocketAfterRefreshWait = std::chrono::seconds(4);

// The entity id of a ban payload ("entityId", else "chatId", "_id", "id").
QString entityIdOf(const Json &payload)
{
    const Json *value = field(payload, {"entityId", "chatId", "_id", "id"});
    return value ? textForm(*value).trimmed() : QString();
}

bool hasParticipant(const Chat &chat, const QString &userId)
{
    return std::any_of(chat.participants.begin(), chat.participants.end(),
        [&](const UserPtr &user) { return user && user->id == userId; });
}

bool hasBotPeer(const Chat &chat, const QString &ownId)
{
    return std::any_of(chat.participants.begin(), chat.participants.end(),
        [&](const UserPtr &user) { return user && user->id != ownId && user->isBot; });
}

std::int64_t nowUtcMicros(const Clock &clock)
{
    return clock.nowMicros();
}

} // namespace

// ---- the forced sign-out and unauthorised answers

QCoro::Task<> SessionState::forceSignOut(std::optional<QString> reason)
{
    // Why and from where the device was signed out; the reason is a fixed
    // text, never a server's word.
    WindowsLog::write(QStringLiteral("session: forced sign-out ") + reason.value_or(QString()));
    // The sign-out ends the session noted here: that is its point.
    const WaitGuard noted = guard();
    // A sign-out already under way is joined rather than started twice. The later caller's reason
    // then reaches only the log, since the running clearSessionLocally has its own.
    if (m_forceSignOutFuture) {
        const SharedTask<bool> running = *m_forceSignOutFuture;
        QCoro::Task<bool> joined = running.result();
        co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(joined));
        co_return;
    }
    const SharedTask<bool> run(completing(clearSessionLocally(std::move(reason))));
    m_forceSignOutFuture = run;
    QCoro::Task<> flight = awaitFlight(&SessionState::m_forceSignOutFuture, run);
    co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(flight));
}

// Tries to renew the token and picks one of three ends: a failed refresh that may still succeed
// later schedules a reconnect, a terminal failure or a lost token or user signs the device out,
// and a renewed token gets a new socket in place of the old one.
QCoro::Task<> SessionState::onSessionEnded(const VelminaSocket *socket)
{
    const WaitGuard noted = guard();
    QCoro::Task<bool> refreshing = api().refreshSession();
    const bool refreshed = co_await noted.waitFor(std::move(refreshing));
    if (!refreshed && !api().hasTerminalAuthFailure()) {
        scheduleSocketReconnect(kSocketDownDelay);
        co_return;
    }
    if (!refreshed || !state().sessionToken() || !state().currentUser()) {
        QCoro::Task<> signOut = forceSignOut(l10n::tr("Сеанс завершён. Войдите снова."));
        // The sign-out ends the session noted here: that is its point.
        co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(signOut));
        co_return;
    }
    // Compared by address only: an event from a socket that has already been replaced, or a null
    // one, must not take the current socket down.
    if (socket && state().m_socket.get() == socket) {
        const std::shared_ptr<VelminaSocket> old = detachSocket();
        QCoro::Task<> closing = old->disconnect();
        co_await noted.waitFor(std::move(closing));
    }
    // The new socket's creation runs on; this caller waits its own limit.
    QCoro::Task<WaitResult> creation = waitAtMost(clock(), kSocketAfterRefreshWait, ensureSocketConnected());
    co_await noted.waitFor(std::move(creation));
}

// ---- the account restriction

void SessionState::noteServerTime(const Json &payload)
{
    if (!payload.is_object())
        return;
    // The offset is server time minus device time: a server at 12:00:10 and a device at 12:00:00
    // give plus ten seconds. A payload without a readable serverTime keeps the last known offset.
    if (const std::optional<DateTimeUs> serverTime = readDateTime(payload, {"serverTime"}))
        m_serverClockOffsetMicros = serverTime->micros - nowUtcMicros(clock());
}

std::int64_t SessionState::serverNowMicros() const
{
    return nowUtcMicros(clock()) + m_serverClockOffsetMicros;
}

// Stores the restriction, ends a call in progress and starts the countdown. Callers may pass the
// bare restriction or an object that wraps it under "restriction".
void SessionState::applyAccountRestriction(const Json &payload)
{
    if (!payload.is_object() || state().isDisposed())
        return;
    Json restriction = payload;
    if (const Json *inner = readObject(payload, {"restriction"}))
        restriction = *inner;
    // Without a readable end there is nothing to count down, so the payload is dropped and a
    // restriction already held stays as it was.
    if (!readDateTime(restriction, {"expiresAt"}))
        return;
    noteServerTime(restriction);
    m_accountRestriction = restriction;
    m_accountWarningVisible = false;
    if (state().calls().callPhase() != CallPhase::idle)
        spawnDetached(state().calls().finishCall(l10n::tr("Аккаунт временно ограничен"), std::nullopt));
    // The field also holds the retry set by loadSecurityStatus, so this tick takes the place of a
    // waiting retry as well as of an earlier tick.
    m_restrictionTimer = clock().repeating(kRestrictionTick, [this] { onRestrictionTick(); });
    state().notifyListeners();
}

void SessionState::onRestrictionTick()
{
    if (state().isDisposed() || !m_accountRestriction)
        return;
    state().notifyListeners();
    // Reaching zero does not lift the restriction. It stays, and sends stay held, until
    // loadSecurityStatus or onAccountRestored clears it.
    if (restrictionRemaining() == Duration::zero()) {
        // Emptied before the request, because loadSecurityStatus sets its retry only when no timer
        // is held.
        m_restrictionTimer.reset();
        spawnDetached(loadSecurityStatus());
    }
}

// Measured on the server's clock, so a wrong device clock does not shift the end. With an end at
// 12:05:00, a device at 12:00:00 and an offset of plus ten seconds, 4 minutes 50 are left. A past
// or unreadable end, like no restriction, gives zero and not a negative value.
Duration SessionState::restrictionRemaining() const
{
    if (!m_accountRestriction)
        return Duration::zero();
    const std::optional<DateTimeUs> end = readDateTime(*m_accountRestriction, {"expiresAt"});
    if (!end)
        return Duration::zero();
    const std::int64_t left = end->micros - serverNowMicros();
    return left > 0 ? std::chrono::duration_cast<Duration>(std::chrono::microseconds(left)) : Duration::zero();
}

void SessionState::clearAccountRestriction()
{
    if (!m_accountRestriction)
        return;
    m_accountRestriction.reset();
    m_restrictionTimer.reset();
    state().notifyListeners();
}

// Sends wait for two reasons: a known restriction, or a status request of the present session
// still unanswered. A marker left by an earlier session holds nothing, as its generation no longer
// matches.
bool SessionState::sendsHeld() const
{
    return m_accountRestriction.has_value() || m_securityStatusLoadGeneration == state().sessionGeneration();
}

void SessionState::releaseHeldSends()
{
    if (sendsHeld())
        return;
    state().media().resumePendingUploadsNow();
    spawnDetached(state().sending().flushOutbox());
}

QCoro::Task<> SessionState::loadSecurityStatus()
{
    if (!state().sessionToken() || !state().currentUser() || state().isDisposed())
        co_return;
    const qint64 generation = state().sessionGeneration();
    if (m_securityStatusLoadGeneration == generation)
        co_return;
    m_securityStatusLoadGeneration = generation;
    // A late answer leaves the marker: it names a generation that is over.
    const WaitGuard noted = guard();
    QCoro::Task<ResultMap> call = api().getRestrictionStatus();
    std::optional<ResultMap> answered;
    try {
        answered = co_await noted.waitFor(std::move(call));
    } catch (const StaleAnswer &) {
        // A stale answer belongs to a session that is over, so it must end the coroutine here and
        // not be taken for a failed request, which would go on to release sends.
        throw;
    } catch (...) {
        // A failed ask, like a refused one, leaves the restriction as known.
    }
    if (m_securityStatusLoadGeneration == generation)
        m_securityStatusLoadGeneration.reset();
    if (!answered || !answered->success()) {
        // Unknown is not restricted: what waited for the answer goes.
        releaseHeldSends();
        // One retry while a restriction waits for its end to be confirmed.
        if (m_accountRestriction && !m_restrictionTimer) {
            m_restrictionTimer = clock().singleShot(kSecurityStatusRetry, [this] {
                // Emptied first, so that another failure finds no timer and can set the next
                // retry. While the server stays out of reach, the question is thus repeated five
                // seconds after each failure.
                m_restrictionTimer.reset();
                spawnDetached(loadSecurityStatus());
            });
        }
        co_return;
    }
    const Json &body = answered->json();
    // Read from the whole answer, since only the inner restriction is passed on and a serverTime
    // beside it would be missed.
    noteServerTime(body);
    const Json *restriction = readObject(body, {"restriction"});
    if (readFlag(body, {"restricted"}) && restriction)
        applyAccountRestriction(*restriction);
    else
        clearAccountRestriction();
    // Set after the restriction is applied, because applyAccountRestriction turns the warning off
    // and the answer has the last word.
    m_accountWarningVisible = readFlag(body, {"behaviorWarning"});
    if (const Json *rating = field(body, "securityRating"); rating && rating->is_number())
        m_accountCenter["rating"] = static_cast<qint64>(std::llround(rating->get<double>()));
    state().notifyListeners();
    releaseHeldSends();
}

// ---- entity bans

QString SessionState::entityBanRecord(const Json &payload) const
{
    // The key reads owner:type:id, for example u1:group:g5. The owner comes first so that two
    // accounts used on one device do not share their records; missing parts become "anonymous",
    // "entity" and "unknown".
    const QString owner = state().currentUser() ? state().currentUser()->id : QStringLiteral("anonymous");
    const QString type = payload.is_object() ? readText(payload, {"entityType"}).trimmed() : QString();
    const QString id = payload.is_object() ? entityIdOf(payload) : QString();
    return owner + u':' + (type.isEmpty() ? QStringLiteral("entity") : type) + u':'
        + (id.isEmpty() ? QStringLiteral("unknown") : id);
}

void SessionState::applyEntityBan(const Json &payload)
{
    if (!payload.is_object() || state().isDisposed())
        return;
    Json ban = payload;
    const QString entityId = entityIdOf(ban);
    if (!entityId.isEmpty())
        ban["entityId"] = toStd(entityId);
    QString type = readOptionalText(ban, {"entityType"}).value_or(QStringLiteral("user"));
    const QString ownId = state().currentUserId();
    // What is known of the chat outranks the type in the payload: a loaded group or channel gives
    // its own type, and another chat with a bot in it makes the ban a bot ban.
    if (const ChatPtr chat = entityId.isEmpty() ? nullptr : state().chats().chatById(entityId)) {
        if (chat->type == u"channel" || chat->type == u"group")
            type = chat->type;
        else if (hasBotPeer(*chat, ownId))
            type = QStringLiteral("bot");
    }
    ban["entityType"] = toStd(type);

    // The check for an empty ownId matters when nobody is signed in: an empty entity id would
    // otherwise equal the empty own id.
    if ((type == u"user" || type == u"bot") && !ownId.isEmpty() && entityId == ownId) {
        const auto textOr = [&](const char *key, const QString &fallback) {
            const auto value = readOptionalText(ban, {key});
            return value && !value->trimmed().isEmpty() ? *value : fallback;
        };
        const bool withEnd = field(ban, "expiresAt") != nullptr;
        Json restriction = ban;
        restriction["restrictionType"] = "administrative";
        restriction["source"] = "administration";
        restriction["title"] = toStd(textOr("title", l10n::tr("Аккаунт заблокирован администрацией")));
        restriction["description"] = toStd(textOr("description",
            l10n::tr("Доступ к Velmina ограничен администрацией. Сообщения, звонки и другие действия недоступны.")));
        restriction["reason"] = toStd(textOr("reason", l10n::tr("Иное нарушение")));
        // applyAccountRestriction ignores a restriction without an end, so an endless ban gets a
        // date far in the future.
        restriction["expiresAt"] = withEnd ? ban["expiresAt"] : Json("9999-12-31T23:59:59.999Z");
        restriction["level"] = withEnd ? 12 : 13;
        const Json *support = field(ban, "supportAllowed");
        // Support stays open unless the payload carries a real boolean false; an absent value or
        // the text "false" leaves it allowed.
        restriction["supportAllowed"] = !(support && support->is_boolean() && !support->get<bool>());
        if (!field(ban, "serverTime"))
            restriction["serverTime"] = toStd(formatIsoDateTime(DateTimeUs::fromMicros(nowUtcMicros(clock()))));
        applyAccountRestriction(restriction);
        return;
    }

    QStringList affected;
    if (type == u"group" || type == u"channel") {
        if (!entityId.isEmpty())
            affected.push_back(entityId);
    } else {
        for (const ChatPtr &chat : state().chats().chats())
            if (chat->type == u"private" && hasParticipant(*chat, entityId))
                affected.push_back(chat->id);
    }
    const std::optional<QString> reason = readOptionalText(ban, {"reason"});
    const std::optional<DateTimeUs> until = readDateTime(ban, {"expiresAt"});
    for (const QString &chatId : affected) {
        state().chats().markChatBanned(chatId, reason, until);
        if (state().openChatId() == chatId)
            state().setOpenChatId(std::nullopt);
    }
    state().chats().bumpMessagesVersion();

    if (type != u"user" && type != u"bot") {
        const QString key = entityBanRecord(ban);
        // Announced once per ban, and only when a screen listens.
        if (!m_bannedEntityIds.contains(key)
            && state().isSignalConnected(QMetaMethod::fromSignal(&AppState::realtimeEvent))) {
            // Recorded only when it is announced, so a ban that came while nobody listened can
            // still be announced on its next arrival. The record precedes the signal, so a
            // listener that leads back here finds it.
            m_bannedEntityIds.insert(key);
            Q_EMIT state().realtimeEvent(ban);
        }
    }
    state().notifyListeners();
}

void SessionState::onEntityStatus(const Json &payload)
{
    if (!payload.is_object())
        return;
    if (readFlag(payload, {"isBanned"})) {
        applyEntityBan(payload);
        return;
    }
    m_bannedEntityIds.remove(entityBanRecord(payload));
    spawnDetached(state().chats().refreshChats());
}

// ---- account-level socket events

void SessionState::onAccountRestored(const VelminaSocket *socket, const Json &payload)
{
    noteServerTime(payload);
    clearAccountRestriction();
    // Only an event of the current socket rejoins the open chat; one from a replaced socket still
    // lifts the restriction but joins no room.
    if (state().openChatId() && !state().openChatId()->isEmpty() && socket && socket == state().m_socket.get())
        joinChatRoom(*state().m_socket, *state().openChatId());
    spawnDetached(loadAccountData());
}

void SessionState::onBehaviorWarning()
{
    if (m_accountRestriction)
        return;
    m_accountWarningVisible = true;
    state().notifyListeners();
}

void SessionState::onSupportAccessChanged(const Json &payload)
{
    // The permission is part of the stored restriction, so without one there is nothing to change.
    // A "blocked" of true becomes a supportAllowed of false.
    if (!payload.is_object() || !m_accountRestriction)
        return;
    (*m_accountRestriction)["supportAllowed"] = !readFlag(payload, {"blocked"});
    state().notifyListeners();
}

void SessionState::onDuoStatusChanged()
{
    ++m_duoStatusVersion;
    state().notifyListeners();
}

void SessionState::onContactBookChanged()
{
    state().contactBook().requestSync();
}

} // namespace velmina
