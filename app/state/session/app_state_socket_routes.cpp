// Which area takes each application event of the socket: one table, bound
// in its order on every new socket. The core events (messages, reads,
// typing …) arrive already read through the socket's callbacks
// (app_state_socket.cpp). Names without a handler are owned by areas not
// built yet (gifts, calls, channel broadcasts, group calls, bot callbacks):
// they stay bound so the server's events reach the table, which logs
// each such name once. Events reach the table only while their socket is
// current.

#include "state/app_state.h"
#include "state/calls/calls_standin.h"

#include "state/chat_states/chat_states.h"
#include "state/chats/chats_state.h"
#include "state/folders/chat_folders_state.h"
#include "state/notifications/message_notifications.h"
#include "state/sending/sending_state.h"
#include "state/session/socket_event_routes.h"
#include "state/wallpapers/chat_wallpapers.h"
#include "utils/async.h"

namespace velmina {

SocketEventRoutes &AppState::socketRoutes()
{
    if (m_socketRoutes)
        return *m_socketRoutes;
    m_socketRoutes = std::make_unique<SocketEventRoutes>();
    SocketEventRoutes &table = *m_socketRoutes;
    const auto to = [&](const char *event, SocketEventRoutes::Handler handler) {
        table.add(QString::fromLatin1(event), std::move(handler));
    };
    const auto waiting = [&](std::initializer_list<const char *> events) {
        for (const char *event : events)
            table.add(QString::fromLatin1(event));
    };
    // the session
    to("security:account_restricted", [this](const Json &p) { applyAccountRestriction(p); });
    to("entity:banned", [this](const Json &p) { applyEntityBan(p); });
    to("entity:status", [this](const Json &p) { onEntityStatus(p); });
    to("security:account_restored", [this](const Json &p) { onAccountRestored(m_socket.get(), p); });
    to("security:behavior_warning", [this](const Json &) { onBehaviorWarning(); });
    to("support:access_changed", [this](const Json &p) { onSupportAccessChanged(p); });
    to("duo_status:changed", [this](const Json &) { onDuoStatusChanged(); });
    to("contact_book_changed", [this](const Json &) { onContactBookChanged(); });
    // chat states, notifications, sending, chats, folders, chat themes
    to("chat_personal_state", [this](const Json &p) { m_chatStatesArea->onPersonal(p); });
    to("chat_auto_delete", [this](const Json &p) { m_chatStatesArea->onAutoDelete(p); });
    to("quiet_hours", [this](const Json &p) { m_notificationsArea->quietHours().onRemote(p); });
    to("captcha_required", [this](const Json &p) { m_sendingArea->recordCaptchaChallenge(p); });
    to("captcha_error", [this](const Json &p) { m_sendingArea->onCaptchaError(p); });
    to("captcha_success", [this](const Json &) { m_sendingArea->onCaptchaSuccess(); });
    to("poll_vote_update", [this](const Json &p) { m_chatsArea->onPollVoteUpdate(p); });
    to("checklist_update", [this](const Json &p) { m_chatsArea->onChecklistUpdate(p); });
    to("chat_folders_updated", [this](const Json &p) { m_foldersArea->onChatFoldersUpdated(p); });
    for (const char *event : {"theme:proposal_received", "theme:accepted", "theme:rejected", "theme:update"})
        to(event, [this](const Json &p) { m_wallpapersArea->applyChatThemeState(p); });
    // areas not built yet
    waiting({"gift_received", "gifts_changed", "gift_sent"});
    waiting({"call_offer", "call_answer", "ice_candidate", "call_rejected_by_partner", "call_canceled_incoming",
             "call_force_end", "call_ended_by_partner", "call_ended_elsewhere", "call_answered_elsewhere",
             "call_accept_confirmed", "call_error", "call_video_state"});
    waiting({"channel_broadcast:updated", "channel_broadcast:state", "channel_broadcast:ended",
             "channel_broadcast:invited", "channel_broadcast:viewer_joined", "channel_broadcast:viewer_left",
             "channel_broadcast:signal", "channel_broadcast:force_mute", "channel_broadcast:media_permission",
             "channel_broadcast:go_live", "channel_broadcast:go_backstage", "channel_broadcast:control_state",
             "channel_broadcast:interactive_state", "channel_broadcast:removed_from_stage",
             "channel_broadcast:kicked", "channel_broadcast:media_changed", "channel_broadcast:hand_raised",
             "channel_broadcast:comment", "channel_broadcast:reaction", "channel_broadcast:comment_permission"});
    waiting({"group_call:updated", "group_call:state", "group_call:ended", "group_call:kicked",
             "group_call:media_command"});
    waiting({"callback_query_delivered", "callback_query_error", "bot_callback_answer"});
    return table;
}

void AppState::onSocketEvent(const QString &event, const Json &payload)
{
    socketRoutes().route(event, payload);
}

void AppState::bindSocketEvents()
{
    if (!m_socket)
        return;
    VelminaSocket &socket = *m_socket;
    m_callsArea->configureCallServices();
    for (const SocketEventRoutes::Route &route : socketRoutes().routes()) {
        const QString event = route.event;
        socket.on(event, makeSocketHandler([this, event](const Json &payload) { onSocketEvent(event, payload); }));
    }
    // The session's own: a sign-out told by the socket that delivers it.
    const VelminaSocket *delivering = &socket;
    socket.on(QStringLiteral("force_logout"),
              makeSocketHandler([this, delivering](const Json &) { spawnDetached(onForceLogout(delivering)); }));
    // With every handler bound, so the offer's answer finds its own.
    socket.emitWithoutAck(QStringLiteral("get_pending_offer"));
}

} // namespace velmina
