// Group calls of group chats on the state: starting and entering pass the
// live gate (nothing else live) and the live preparation; leaving and ending
// go through the live-session record, so the media stop at once whatever the
// server answers.

#include "state/calls/calls_state.h"

#include "l10n/tr.h"
#include "services/call_services.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/contacts/contacts_state.h"
#include "utils/async.h"

namespace velmina {

// Starting and joining climb the same ladder: media access, live gate, live preparation, then the
// group call service, answering nullopt on success or a text saying why not. Waits go through a
// guard taken on entry, which notices an account switch. Joining also fills the live-session
// record under the kind "group_call", the same kind that leaving, ending and being kicked pass on
// for the teardown. Server payloads go to the service, and the snapshot gathers the resulting
// state for the UI.
QCoro::Task<std::optional<QString>> CallsState::startChatGroupCall(QString chatId)
{
    const WaitGuard noted = guard();
    auto access = ensureCallMediaAccess(false);
    if (std::optional<QString> denied = co_await noted.waitFor(std::move(access)))
        co_return denied;
    const ChatPtr chat = state().chats().chatById(chatId);
    if (!chat || chat->type != QLatin1String("group"))
        co_return l10n::tr(QStringLiteral("Групповые звонки доступны только в группах"));
    if (!liveGateOpen())
        co_return l10n::tr(QStringLiteral("Сначала завершите текущий звонок или трансляцию"));
    auto preparing = prepareLiveAction();
    if (std::optional<QString> refused = co_await noted.waitFor(std::move(preparing)))
        co_return refused;
    auto starting = state().groupCalls().start(chatId);
    co_return co_await noted.waitFor(std::move(starting));
}

// Enters an existing call by its id. The live session is recorded only after the join has
// succeeded, so a refusal at any earlier step leaves no record behind.
QCoro::Task<std::optional<QString>> CallsState::joinGroupCallById(QString callId)
{
    const WaitGuard noted = guard();
    auto access = ensureCallMediaAccess(false);
    if (std::optional<QString> denied = co_await noted.waitFor(std::move(access)))
        co_return denied;
    GroupCallService &calls = state().groupCalls();
    // Asking again for the room already connected succeeds at once. This has to come before the
    // gate, which refuses while something is live.
    if (calls.isRoomConnected() && calls.currentCallId() == callId)
        co_return std::nullopt;
    if (!liveGateOpen())
        co_return l10n::tr(QStringLiteral("Сначала завершите текущий звонок или трансляцию"));
    auto preparing = prepareLiveAction();
    if (std::optional<QString> refused = co_await noted.waitFor(std::move(preparing)))
        co_return refused;
    // A join that lands after a switch still has a room to give back, so
    // its wait goes on; the switch is then told apart by hand.
    auto joining = calls.join(callId);
    std::optional<QString> result = co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(joining));
    // Reached after success and refusal alike, so the switch is checked before the result is read:
    // everything below writes to the state of the account signed in now.
    if (!noted.holds()) {
        // Another account now: the room it joined is not its to keep.
        spawnDetached(calls.disconnect());
        throw StaleAnswer();
    }
    if (result)
        co_return result;
    const Json call = calls.currentCall().value_or(Json::object());
    const QString id = readText(call, {"id"});
    markLiveSessionActive(QStringLiteral("group_call"), id);
    const ChatPtr chat = state().chats().chatById(readText(call, {"chatId"}));
    LiveSessionDescriptor descriptor;
    descriptor.active = true;
    descriptor.startedAt = parseIsoDateTime(readText(call, {"startedAt"}));
    descriptor.title = chat ? state().chats().chatTitle(chat.get()) : l10n::tr(QStringLiteral("Групповой звонок"));
    // Ending is open to the call's owner and to the chat's owner or admins: an admin who joins a
    // call owned by someone else gets true through the second test.
    descriptor.canEnd = readText(call, {"ownerId"}) == state().currentUserId() || state().chats().isChatOwnerOrAdmin(chat.get());
    descriptor.sessionId = id;
    descriptor.kind = QStringLiteral("group_call");
    descriptor.capturesMedia = true;
    // Read once at the join; a camera switched on later does not change this descriptor.
    descriptor.mediaMode = calls.cameraEnabled() ? QStringLiteral("video") : QStringLiteral("audio");
    auto handing = liveSessionDescriptor(std::move(descriptor));
    // Still guarded: if the account changes during this wait, the refresh and the notification
    // below do not run for the new one.
    co_await noted.waitFor(std::move(handing));
    startEndLiveSession();
    state().notifyListeners();
    co_return std::nullopt;
}

// The id is handed on as given, present or not, and the teardown's answer is returned even after
// an account switch.
QCoro::Task<std::optional<QString>> CallsState::leaveGroupCall(std::optional<QString> callId)
{
    // Leaving undoes the call's own session: it goes on whatever changed.
    const WaitGuard noted = guard();
    auto leaving = terminateLiveSession(QStringLiteral("group_call"), LiveSessionTermination::leave, std::move(callId));
    co_return co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(leaving));
}

QCoro::Task<std::optional<QString>> CallsState::endGroupCall(std::optional<QString> callId)
{
    // Ending undoes the call's own session: it goes on whatever changed.
    const WaitGuard noted = guard();
    auto ending = terminateLiveSession(QStringLiteral("group_call"), LiveSessionTermination::end, std::move(callId));
    co_return co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(ending));
}

// The service takes the payload first; listeners notified before that would read the previous call
// state.
void CallsState::applyGroupCallState(const Json &payload)
{
    state().groupCalls().applyCall(payload);
    startEndLiveSession();
    state().notifyListeners();
}

void CallsState::onGroupCallKicked(const Json &payload)
{
    // A payload that is not an object names no call, so the call the service holds now is taken.
    const QString callId = payload.is_object() ? readText(payload, {"callId"}) : state().groupCalls().currentCallId();
    spawnDetached(releaseLiveSession(QStringLiteral("group_call"), callId));
}

// Two sources meet here: the chat fields and the terminating flag follow the given ids, while the
// call, room and device fields describe whichever call the service holds, so callId and
// currentCall may differ.
GroupCallUiSnapshot CallsState::groupCallUiSnapshot(const QString &chatId, const QString &callId) const
{
    const GroupCallService &calls = state().groupCalls();
    const ChatPtr chat = state().chats().chatById(chatId);
    GroupCallUiSnapshot snapshot;
    if (const UserPtr &user = state().currentUser()) {
        snapshot.userId = user->id;
        snapshot.currentUser = user;
    }
    snapshot.contactBookUsers = state().chats().contactBookUsers();
    snapshot.blockedUsers = state().contacts().blockedUsers();
    if (chat) {
        snapshot.chatName = chat->name;
        snapshot.chatType = chat->type;
        snapshot.chatAvatar = chat->avatar;
    }
    snapshot.isChatAdmin = state().chats().isChatOwnerOrAdmin(chat.get());
    snapshot.terminating = isLiveSessionTerminating(QStringLiteral("group_call"), callId);
    snapshot.currentCall = calls.currentCall();
    snapshot.room = calls.room();
    snapshot.roomConnected = calls.isRoomConnected();
    snapshot.joining = calls.joining();
    snapshot.cameraEnabled = calls.cameraEnabled();
    snapshot.microphoneEnabled = calls.microphoneEnabled();
    snapshot.screenShareEnabled = calls.screenShareEnabled();
    snapshot.participants = calls.participants();
    return snapshot;
}

void CallsState::onGroupCallMediaCommand(const Json &payload) { state().groupCalls().applyMediaCommand(payload); }

} // namespace velmina
