// Which area takes each application event of the socket: one table, bound
// in its order on every new socket; the socket's callbacks keep only the
// connection's own events (session_socket.cpp). Each row reads its
// payload with the socket's readers (api/velmina_socket_events.h) and hands
// the typed value to its area. Names without a handler are owned by areas
// not built yet (gifts, channel broadcasts, group calls, bot
// callbacks); they and every event no row names reach the table, which logs
// each such name once. Events reach the table only while their socket is
// current.

#include "state/session/session_state.h"

#include "api/velmina_socket_events.h"
#include "state/activity/activity_state.h"
#include "services/channel_broadcast_service.h"
#include "state/broadcasts/broadcasts_state.h"
#include "state/calls/calls_state.h"
#include "state/chat_states/chat_states.h"
#include "state/chats/chats_state.h"
#include "state/folders/chat_folders_state.h"
#include "state/messages/messages_state.h"
#include "state/notifications/message_notifications.h"
#include "state/posts/posts_events.h"
#include "state/sending/sending_state.h"
#include "state/session/socket_event_routes.h"
#include "state/message_actions/message_actions.h"
#include "state/stories/stories_state.h"
#include "state/gifts/gifts_state.h"
#include "state/wallpapers/chat_wallpapers.h"
#include "utils/async.h"

namespace velmina {

// Builds the table of application events once and connects it to whichever socket is current. A
// payload travels from the socket into `onSocketEvent`, then through the table's `route` to its
// handler, which calls one area, a method of the session itself or the broadcast service. Named
// events and unnamed ones take that same path, since `bindSocketEvents` registers each row and a
// catch-all with the same target. The handlers hold `this` and look areas up through `state()`
// when an event runs, so one table serves successive sockets. Binding comes before the request for
// a pending offer, whose answer needs the handlers.
SocketEventRoutes &SessionState::socketRoutes()
{
    // Later calls return the same rows. Filling the table again for each socket would add every
    // name a second time, and nothing in the rows depends on a particular socket.
    if (m_socketRoutes)
        return *m_socketRoutes;
    m_socketRoutes = std::make_unique<SocketEventRoutes>();
    SocketEventRoutes &table = *m_socketRoutes;
    // Captures by reference, so it is usable only while this function runs. The handlers it stores
    // live on with the table: they may capture `this`, values and string literals, but not `to`,
    // `table` or a loop variable by reference.
    const auto to = [&](const char *event, SocketEventRoutes::Handler handler) {
        table.add(QString::fromLatin1(event), std::move(handler));
    };
    // the chats and messages, first: they are the most frequent
    using namespace socket_events;
    // The qualified call is required: inside this initializer a plain `clock` would already name
    // the new variable. It stays a reference because handlers capture it by reference and run long
    // after this function has returned.
    Clock &clock = StateArea::clock();
    // Two names, one handler. The name is passed to the reader as well, because a handler receives
    // only the payload. Capturing the bare pointer is enough, as a string literal lives for the
    // whole program.
    for (const char *event : {"receive_message", "message"}) {
        to(event, [this, &clock, event](const Json &p) {
            const MessagePtr message = incomingMessage(p, clock, event);
            // A post's comment reaches its thread as a thread event; as a
            // chat's message it would stand among the posts.
            if (!message || message->threadRoot)
                return;
            // Applied before the notification is considered, so `isChatOpen` is asked about the
            // state after the message went in. A message already deleted for everyone is still
            // applied here but raises no notification. The notification runs detached, so the
            // handler does not wait for it.
            state().chats().applyIncomingMessage(message);
            // A message for a chat not open in the visible window may be told.
            if (!message->deletedForEveryone && !state().isChatOpen(message->chatId))
                spawnDetached(state().notifications().showMessageNotification(message));
        });
    }
    to("message_edited", [this, &clock](const Json &p) {
        // The pattern of the rows with a reader: a null or empty result means there is nothing to
        // hand over, and the event ends here without touching any area.
        if (const MessagePtr message = editedMessage(p, clock))
            state().chats().onMessageUpdated(message);
    });
    for (const char *event : {"message_deleted", "message_deleted_for_me"}) {
        to(event, [this](const Json &p) {
            // A deletion may name only the message. The chat id then becomes an empty string
            // rather than stopping the event, so `onMessageDeleted` has to find its way by message
            // id alone.
            if (const auto deleted = deletedMessage(p))
                state().chats().onMessageDeleted(deleted->chatId.value_or(QString()), deleted->messageId);
        });
    }
    to("chat_pinned_update", [this](const Json &p) {
        if (const auto pinned = pinnedMessages(p))
            state().chats().onPinnedMessagesUpdate(pinned->chatId, pinned->entries);
    });
    to("chat_updated", [this](const Json &p) {
        if (const auto chat = updatedChat(p))
            state().chats().onChatUpdatedRealtime(*chat);
    });
    // Presence: "user_status_change" and "user_offline" stamp a missing
    // "lastSeen" with now; "user_online" leaves it absent.
    for (const auto &[event, kind] : {std::pair{"user_status_change", Presence::StatusChange},
             std::pair{"user_online", Presence::Online}, std::pair{"user_offline", Presence::Offline}}) {
        // `kind = kind` copies the value into the handler. The binding itself refers to an element
        // of a temporary list that is gone once the loop ends, so a reference to it would dangle
        // by the time an event arrives.
        to(event, [this, &clock, kind = kind](const Json &p) {
            if (const auto status = userStatus(p, kind, clock))
                state().activity().onUserStatus(status->userId, status->online, status->lastSeen);
        });
    }
    to("action_error", [this](const Json &p) {
        if (const auto message = actionError(p))
            state().sending().onSocketActionError(*message);
    });
    for (const auto &[event, kind] : {std::pair{"user_typing", Activity::Typing},
             std::pair{"user_stopped_typing", Activity::Stopped}, std::pair{"peer_uploading", Activity::Uploading},
             std::pair{"peer_upload_done", Activity::Stopped}, std::pair{"chat:activity", Activity::ChatActivity}}) {
        // `kind` only tells the reader which event came; the area gets `peer->activity`, the
        // reader's own result. Stopped typing and a finished upload are both read as `Stopped`, so
        // five event names give four kinds.
        to(event, [this, kind = kind](const Json &p) {
            if (const auto peer = peerActivity(p, kind))
                state().activity().applyPeerTyping(peer->chatId, peer->userId, peer->activity);
        });
    }
    to("chat_deleted_everyone", [this](const Json &p) {
        if (const auto chatId = deletedForEveryone(p))
            state().chats().onChatDeletedEveryone(*chatId);
    });
    for (const char *event : {"user_typing_preview", "chat:thoughts:update"}) {
        to(event, [this](const Json &p) {
            if (const auto preview = typingPreview(p))
                state().activity().applyPeerTypingPreview(preview->chatId, preview->userId, preview->content);
        });
    }
    to("chat_block_update", [this](const Json &p) {
        if (const auto block = chatBlock(p))
            state().chats().onChatBlockUpdate(block->chatId, block->blockedBy, block->blocked);
    });
    // The payload is ignored: the event is a bare signal, and the stories area is called whatever
    // it contains.
    to("official_story_update", [this](const Json &) { state().stories().onOfficialStoryUpdate(); });
    to("story_update", [this, &clock](const Json &p) {
        if (const auto read = story(p, clock))
            state().stories().onStoryUpdate(*read);
    });
    for (const char *event : {"reaction_update", "message_reaction_update"}) {
        to(event, [this](const Json &p) {
            if (const auto update = reactionUpdate(p))
                state().messages().onReactionUpdate(update->messageId, update->reactions, update->videoReactions);
        });
    }
    to("messages_read_update", [this](const Json &p) {
        if (const auto read = messagesRead(p))
            state().messages().applyMessagesReadUpdate(
                read->chatId, read->userId, read->viewsMap, read->viewer, read->readThroughMessageId);
    });
    // The pinned list arrives with "chat_pinned_update"; these two say
    // nothing more.
    to("message_pinned", [](const Json &) {});
    // The empty handler still matters: it gives the name a row, so the event is bound like the
    // others and does not go to the catch-all as an unknown one.
    to("message_unpinned", [](const Json &) {});
    for (const ThreadEventName &thread : kThreadEvents) {
        // The handler is not told the event's name, so the type belonging to it is copied in when
        // the row is built. An entry added to `kThreadEvents` gets its row from this loop with no
        // further change.
        to(thread.event, [this, type = thread.type](const Json &p) {
            if (const auto event = socket_events::threadEvent(p, type))
                state().chats().onThreadRealtimeEvent(*event);
        });
    }
    to("chat_cleared", [this](const Json &p) {
        if (const auto cleared = chatCleared(p))
            state().chats().onChatCleared(cleared->chatId, cleared->clearedAt);
    });
    // the session
    to("security:account_restricted", [this](const Json &p) { applyAccountRestriction(p); });
    // The session's rows and those below use no reader: the payload is passed on as it came, or
    // dropped. The called method therefore sees missing or unexpected fields itself.
    to("entity:banned", [this](const Json &p) { applyEntityBan(p); });
    to("entity:status", [this](const Json &p) { onEntityStatus(p); });
    // The socket is read when the event runs, not when the row is built. The table outlives a
    // single socket, so a pointer captured here would be stale after a reconnect.
    to("security:account_restored", [this](const Json &p) { onAccountRestored(state().m_socket.get(), p); });
    to("security:behavior_warning", [this](const Json &) { onBehaviorWarning(); });
    to("support:access_changed", [this](const Json &p) { onSupportAccessChanged(p); });
    to("duo_status:changed", [this](const Json &) { onDuoStatusChanged(); });
    to("contact_book_changed", [this](const Json &) { onContactBookChanged(); });
    // chat states, notifications, sending, chats, folders, chat themes
    to("chat_personal_state", [this](const Json &p) { state().chatStates().onPersonal(p); });
    to("chat_auto_delete", [this](const Json &p) { state().chatStates().onAutoDelete(p); });
    to("quiet_hours", [this](const Json &p) { state().notifications().quietHours().onRemote(p); });
    to("captcha_required", [this](const Json &p) { state().sending().recordCaptchaChallenge(p); });
    to("captcha_error", [this](const Json &p) { state().sending().onCaptchaError(p); });
    to("captcha_success", [this](const Json &) { state().sending().onCaptchaSuccess(); });
    to("posts_changed", [this](const Json &p) { state().posts().onPostsChanged(p); });
    to("posts_notification", [this](const Json &p) { state().posts().onPostsNotification(p); });
    to("poll_vote_update", [this](const Json &p) { state().chats().onPollVoteUpdate(p); });
    to("checklist_update", [this](const Json &p) { state().chats().onChecklistUpdate(p); });
    to("chat_folders_updated", [this](const Json &p) { state().folders().onChatFoldersUpdated(p); });
    for (const char *event : {"theme:proposal_received", "theme:accepted", "theme:rejected", "theme:update"})
        to(event, [this](const Json &p) { state().wallpapers().applyChatThemeState(p); });
    // the one-to-one call
    to("call_offer", [this](const Json &p) { state().calls().handleIncomingCallOffer(p); });
    // This and the candidate handler start a task and return without waiting for it. A candidate
    // may therefore be taken up while the task of an earlier answer is still suspended.
    to("call_answer", [this](const Json &p) { spawnDetached(state().calls().handleIncomingCallAnswer(p)); });
    to("ice_candidate", [this](const Json &p) { spawnDetached(state().calls().handleIncomingIceCandidate(p)); });
    to("call_accept_confirmed", [this](const Json &p) { state().calls().onCallAcceptConfirmed(p); });
    to("call_video_state", [this](const Json &p) { state().calls().onCallVideoState(p); });
    to("call_error", [this](const Json &p) { state().calls().onCallError(p); });
    for (const char *event : {"call_rejected_by_partner", "call_canceled_incoming", "call_force_end",
             "call_ended_by_partner", "call_ended_elsewhere", "call_answered_elsewhere"}) {
        // All six names end the call through one method, and the name is the only thing that tells
        // it which ending happened. For example, "call_answered_elsewhere" arrives as that text
        // together with its payload.
        to(event, [this, event](const Json &p) { state().calls().onRemoteCallEnd(QString::fromLatin1(event), p); });
    }
    // group calls
    for (const char *event : {"group_call:state", "group_call:updated", "group_call:ended"})
        to(event, [this](const Json &p) { state().calls().applyGroupCallState(p); });
    to("group_call:kicked", [this](const Json &p) { state().calls().onGroupCallKicked(p); });
    to("group_call:media_command", [this](const Json &p) { state().calls().onGroupCallMediaCommand(p); });
    to("gift_received", [this](const Json &p) { state().gifts().onGiftReceived(p); });
    for (const char *event : {"gifts_changed", "gift_sent"})
        to(event, [this](const Json &) { state().gifts().onGiftsChanged(); });
    // Delivery and failure settle a bot callback through the same call, without the event name, so
    // the two can be told apart only by the payload.
    for (const char *event : {"callback_query_delivered", "callback_query_error"})
        to(event, [this](const Json &p) { state().messageActions().onBotCallbackSettled(p); });
    to("bot_callback_answer", [this](const Json &p) { state().messageActions().onBotCallbackAnswer(p); });
    // channel broadcasts: the state hears these first, the service the rest
    for (const char *event : {"channel_broadcast:state", "channel_broadcast:invited", "channel_broadcast:media_changed",
             "channel_broadcast:ended"})
        to(event, [this](const Json &p) { state().broadcasts().applyBroadcastState(p); });
    to("channel_broadcast:updated", [this](const Json &p) { state().broadcasts().onBroadcastUpdated(p); });
    to("channel_broadcast:kicked", [this](const Json &p) { state().broadcasts().onBroadcastKicked(p); });
    to("channel_broadcast:removed_from_stage", [this](const Json &p) { state().broadcasts().onRemovedFromStage(p); });
    using Handler = void (ChannelBroadcastService::*)(const Json &);
    // Each method listed here must match the alias exactly: non-const, returning void and taking
    // one `const Json &`. One that returns a task would not compile in this list and needs a row
    // of its own.
    const std::pair<const char *, Handler> serviceEvents[] = {
        {"channel_broadcast:viewer_joined", &ChannelBroadcastService::onViewerJoined},
        {"channel_broadcast:viewer_left", &ChannelBroadcastService::onViewerLeft},
        {"channel_broadcast:signal", &ChannelBroadcastService::onSignal},
        {"channel_broadcast:force_mute", &ChannelBroadcastService::onForceMute},
        {"channel_broadcast:media_permission", &ChannelBroadcastService::onMediaPermission},
        {"channel_broadcast:go_live", &ChannelBroadcastService::onGoLive},
        {"channel_broadcast:go_backstage", &ChannelBroadcastService::onGoBackstage},
        {"channel_broadcast:control_state", &ChannelBroadcastService::onControlState},
        {"channel_broadcast:interactive_state", &ChannelBroadcastService::onInteractiveState},
        {"channel_broadcast:hand_raised", &ChannelBroadcastService::onHandRaised},
        {"channel_broadcast:comment", &ChannelBroadcastService::onComment},
        {"channel_broadcast:reaction", &ChannelBroadcastService::onReaction},
        {"channel_broadcast:comment_permission", &ChannelBroadcastService::onCommentPermission},
    };
    // The method pointer is copied into the handler because the array is local to this function.
    // The service is fetched anew for each event.
    for (const auto &[event, handler] : serviceEvents)
        to(event, [this, handler](const Json &p) { (state().channelBroadcasts().*handler)(p); });
    return table;
}

void SessionState::onSocketEvent(const QString &event, const Json &payload)
{
    // Goes through `socketRoutes()` rather than the member, so the table exists even if this is
    // the first use.
    socketRoutes().route(event, payload);
}

void SessionState::bindSocketEvents()
{
    // Without a socket nothing at all happens, including the call setup and the notice to the
    // posts area.
    if (!state().m_socket)
        return;
    VelminaSocket &socket = *state().m_socket;
    // Done before any row is bound and before the pending offer is requested, so a call event
    // cannot reach the calls area through this socket ahead of its setup.
    state().calls().configureCallServices();
    for (const SocketEventRoutes::Route &route : socketRoutes().routes()) {
        const QString event = route.event;
        // The socket's handler carries only its own copy of the name and finds the row again when
        // the event arrives. "call_offer", for example, goes through `onSocketEvent` to the row of
        // that name, so bound and unbound events share one entry point.
        socket.on(event, makeSocketHandler([this, event](const Json &payload) { onSocketEvent(event, payload); }));
    }
    // An event no row names is not dropped unheard: the table logs it.
    socket.onUnbound([this](const QString &event, const Json &payload) { onSocketEvent(event, payload); });
    // With every handler bound, so the offer's answer finds its own.
    socket.emitWithoutAck(QStringLiteral("get_pending_offer"));
    // Comes last, so anything the posts area starts on this socket finds the handlers already in
    // place.
    state().posts().onSocketBound();
}

} // namespace velmina
