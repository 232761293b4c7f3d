/*
 * Puts the application state behind the session interface that the gate works with. Most methods
 * only forward to one part of the state, such as its session, calls, chats or sending, and keep no
 * data here, so each answer is as fresh as the state itself. The state is held by reference and
 * must outlive this object. Real work is done only in the account snapshot, the chat list search,
 * the security version request and the group call lookup.
 */
#include "ui/gate/gate_session.h"

#include "api/velmina_api.h"
#include "state/settings/cloud_disk.h"
#include "state/settings/external_sign_in.h"
#include "state/chat_actions/chat_actions.h"
#include "state/chats/chats_state.h"
#include "state/sending/sending_state.h"
#include "services/call_services.h"
#include "state/calls/calls_state.h"
#include "state/session/session_state.h"
#include "storage/external_auth_pending_store.h"
#include "utils/async.h"

#include <stdexcept>

namespace velmina {

AppStateGateSession::AppStateGateSession(AppState &state, QObject *parent)
    : GateSession(parent)
    , m_state(state)
{
    // Signals are linked to signals: the gate hears of a change in the same moment the state
    // reports it, with no filtering or delay here.
    connect(&state, &AppState::changed, this, &GateSession::changed);
    // Only administrative bans of chats are published there, once per ban.
    connect(&state, &AppState::realtimeEvent, this, &GateSession::banNotice);
}

SessionTuple AppStateGateSession::tuple() const
{
    // The user may be null before sign-in: accountId is then empty and authenticated is false. A
    // user without a token gives an accountId with authenticated still false, so the id alone does
    // not prove a usable session.
    const UserPtr &user = m_state.currentUser();
    return SessionTuple{
        .accountId = user ? std::optional(user->id) : std::nullopt,
        .authenticated = user && m_state.sessionToken().has_value(),
        .completed = m_state.session().restoreCompleted(),
        .failed = m_state.session().restoreFailed(),
        .restricted = m_state.session().accountRestriction().has_value(),
    };
}

// Reads sessionReady, which is asked separately from the restoreCompleted and restoreFailed flags
// that tuple() reports.
bool AppStateGateSession::restoreAuthenticated() const { return m_state.session().sessionReady(); }
bool AppStateGateSession::hasAccessToken() const { return m_state.sessionToken().has_value(); }
QString AppStateGateSession::currentUserId() const { return m_state.currentUserId(); }
int AppStateGateSession::unreadChatsCount() const { return m_state.chats().unreadChatsCount(); }
CallPhase AppStateGateSession::callPhase() const { return m_state.calls().callPhase(); }
std::optional<QString> AppStateGateSession::callSessionId() const { return m_state.calls().callSessionId(); }
ChatPtr AppStateGateSession::chatById(const QString &chatId) const { return m_state.chats().chatById(chatId); }

bool AppStateGateSession::isInChatList(const QString &chatId) const
{
    // The list is kept in a local for the whole loop. The search is linear and steps over null
    // entries, so a chat missing from the sorted list gives false even if chatById could still
    // find it.
    const auto sorted = m_state.chats().sortedChats();
    for (const ChatPtr &chat : *sorted)
        if (chat && chat->id == chatId)
            return true;
    return false;
}

// One chat's record from the server, merged into the list.
QCoro::Task<> AppStateGateSession::loadChatInfo(QString chatId)
{
    co_await m_state.chatActions().loadChatInfo(chatId);
}

QCoro::Task<> AppStateGateSession::initialize() { return m_state.session().initialize(); }
// Returns at once: the work runs detached, so the caller can neither wait for it nor learn how it
// ended.
void AppStateGateSession::markBackground() { spawnDetached(m_state.session().onAppLeftForeground()); }
QCoro::Task<> AppStateGateSession::onAppResumed(bool brief) { return m_state.session().onAppResumed(brief); }
QCoro::Task<> AppStateGateSession::onLifecycleResume() { return m_state.session().onLifecycleResume(); }

QCoro::Task<std::optional<QString>> AppStateGateSession::takePendingSecret(QString key)
{
    return m_state.session().takePendingSecret(std::move(key));
}

QCoro::Task<std::optional<Json>> AppStateGateSession::externalAuthPendingRecord(QString provider)
{
    return m_state.externalSignIn().externalAuthPendingRecord(std::move(provider));
}

QCoro::Task<> AppStateGateSession::onYandexDiskConnected(QUrl link)
{
    return m_state.cloudDisk().onYandexDiskConnected(std::move(link));
}

QCoro::Task<std::optional<qint64>> AppStateGateSession::accountSecuritySetupVersion()
{
    // isResponse is tested first, so response() is read only when there is one. A request without
    // a response, or with a status such as 401, throws instead of returning an empty value, which
    // lets the caller tell a failed request from an answer.
    auto request = m_state.api().get(QStringLiteral("/account-security"));
    const HttpResult result = co_await std::move(request);
    if (!result.isResponse() || result.response().status != 200)
        throw std::runtime_error("the account security status is not available");
    co_return readInt(result.response().body, {"setupVersion"});
}

// A notification's reply takes the message road like a typed one.
QCoro::Task<std::optional<QString>> AppStateGateSession::sendMessage(QString accountId, QString chatId, QString text,
                                                                      std::optional<QString> replyTo)
{
    // The arguments are this coroutine's own parameters, so they stay alive in its frame until the
    // send has finished.
    QCoro::Task<std::optional<QString>> sending =
        m_state.sending().sendNotificationReply(accountId, chatId, text, replyTo);
    co_return co_await std::move(sending);
}

void AppStateGateSession::onIncomingCallOffer(NotificationCall call)
{
    // A call without an offer is passed on with an empty JSON object, so the callee gets an object
    // either way.
    m_state.calls().onIncomingCallOffer(call.callSessionId, call.chatId, call.peer, call.callerAvatar, call.callerName,
                                        call.video, call.offer.value_or(Json::object()));
}

void AppStateGateSession::requestPendingOffer() { m_state.calls().requestPendingOffer(); }
void AppStateGateSession::markCallConnected() { m_state.calls().expandMinimizedCall(); }

QCoro::Task<std::optional<QString>> AppStateGateSession::acceptIncomingCall()
{
    return m_state.calls().acceptIncomingCall();
}

QCoro::Task<> AppStateGateSession::acceptCallWithOffer(NotificationCall call)
{
    // The order differs from onIncomingCallOffer: peer and chat come first here, and the session
    // id follows the offer. Several of these are strings, so check the order when editing.
    auto accepting = m_state.calls().acceptCallWithOffer(call.peer, call.chatId, call.offer.value_or(Json::object()),
                                                         call.callSessionId, call.video);
    co_await std::move(accepting);
}

void AppStateGateSession::acceptCallFromNotification(NotificationCall call)
{
    // Passes no offer, unlike acceptCallWithOffer, and gives the caller no task to wait on.
    m_state.calls().acceptCallFromNotification(call.peer, call.chatId, call.callSessionId);
}

void AppStateGateSession::clearPendingCallAccept(std::optional<QString> callSessionId, QString chatId, QString peer)
{
    m_state.calls().clearPendingCallAccept(callSessionId, chatId, peer);
}

QCoro::Task<> AppStateGateSession::endCallFromScreen() { return m_state.calls().endCallFromScreen(); }
QCoro::Task<> AppStateGateSession::declineRingingCall() { return m_state.calls().declineRingingCall(); }

// A decline pressed in a notification with its own ids: "call_reject" over
// the socket when it is connected and "/calls/reject" in every case.
QCoro::Task<> AppStateGateSession::rejectIncomingCall(NotificationCall call, QString reason)
{
    return m_state.calls().rejectIncomingCall(call.callSessionId, call.chatId, reason, call.peer);
}

// The chat's call as the server describes it now; none when it has none.
QCoro::Task<std::optional<LiveSessionState>> AppStateGateSession::refreshGroupCall(QString chatId)
{
    GroupCallService &calls = m_state.groupCalls();
    auto asking = calls.refreshChatCall(chatId);
    // The refresh has to finish before the service is read below, or the answer would describe the
    // earlier state. Any value it returns ends the lookup with none.
    if (co_await std::move(asking))
        co_return std::nullopt;
    std::optional<Json> call = calls.activeCallForChat(chatId);
    // The current call is a second source, used only when it belongs to this chat. Asked for chat
    // A with no active call listed, a current call in A is taken, while one in B leaves the result
    // empty.
    if (!call && calls.currentCall() && readText(*calls.currentCall(), {"chatId"}) == chatId)
        call = calls.currentCall();
    if (!call)
        co_return std::nullopt;
    co_return LiveSessionState{readText(*call, {"status"}), readText(*call, {"id"})};
}

// Filled in by the broadcast area.

QCoro::Task<std::optional<LiveSessionState>> AppStateGateSession::broadcastForChat(QString)
{
    co_return std::nullopt;
}

} // namespace velmina
