/*
 * Starts, joins, ends and leaves channel broadcasts, applies their socket events and gathers their
 * state for the UI. ChannelBroadcastService holds the broadcast itself, while CallsState holds the
 * gate shared with other live sessions and receives the descriptor of the running one. Starting
 * and joining keep one order: test the gate, prepare, test again, do the work, mark the session
 * active, hand over the descriptor, notify listeners. A WaitGuard tells an answer for the same
 * account from one that lands after a switch. Actions the user takes return none on success and a
 * text on refusal.
 */
#include "state/broadcasts/broadcasts_state.h"

#include "l10n/tr.h"
#include "services/channel_broadcast_service.h"
#include "services/group_call_service.h"
#include "state/calls/calls_state.h"
#include "state/chats/chats_state.h"
#include "state/contacts/contacts_state.h"
#include "utils/async.h"

namespace velmina {

namespace {

QString liveBusyText() { return l10n::tr(QStringLiteral("Сначала завершите текущий звонок или трансляцию")); }
// The kind passed to CallsState for marking, describing, ending and releasing a session.
// ChannelBroadcastScreenState::endingText spells the same value as a literal, so the two must
// change together.
const QString kBroadcastKind = QStringLiteral("broadcast");

} // namespace

BroadcastsState::BroadcastsState(AppState &state)
    : StateArea(state)
{
}

ChannelBroadcastService &BroadcastsState::service() const { return state().channelBroadcasts(); }

QCoro::Task<std::optional<QString>> BroadcastsState::startChannelBroadcast(QString chatId, QString mediaMode, QString title)
{
    const WaitGuard noted = guard();
    CallsState &calls = state().calls();
    // Only the exact mode `video` passes true; any other mode string passes false.
    auto access = calls.ensureCallMediaAccess(mediaMode == QLatin1String("video"));
    if (std::optional<QString> denied = co_await noted.waitFor(std::move(access)))
        co_return denied;
    // Looked up after the wait for media access, so the type and the admin right are judged as
    // they stand now. An unknown chat gets the same refusal as one that is not a channel.
    const ChatPtr chat = state().chats().chatById(chatId);
    if (!chat || chat->type != QLatin1String("channel"))
        co_return l10n::tr(QStringLiteral("Трансляции доступны только в каналах"));
    // Tested before the gate, so a user without the right is told so even while another call is
    // running.
    if (!state().chats().isChannelAdmin(chat.get()))
        co_return l10n::tr(QStringLiteral("Начинать трансляцию могут только владелец и администраторы канала"));
    if (!calls.liveGateOpen())
        co_return liveBusyText();
    auto preparing = calls.prepareLiveAction();
    if (std::optional<QString> refused = co_await noted.waitFor(std::move(preparing)))
        co_return refused;
    // The gate is tested again because the wait above gives other code time to go live; without
    // this a second session could start beside the first.
    if (!calls.liveGateOpen())
        co_return liveBusyText();
    // A start that lands after a switch still has a broadcast to give back,
    // so its wait goes on; the switch is then told apart by hand.
    auto starting = service().start(chatId, mediaMode, title);
    std::optional<QString> result = co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(starting));
    if (!noted.holds()) {
        // Another account now: the broadcast it went on is not its to keep.
        spawnDetached(service().disconnect(true));
        // The disconnect is detached because this coroutine ends here. The throw keeps the result
        // of the old account's start from reaching the caller as a normal answer.
        throw StaleAnswer();
    }
    if (result)
        co_return result;
    // This refers into the service, so it is read only up to the next wait; the descriptor takes
    // what it needs before then.
    const std::optional<ChannelBroadcast> &broadcast = service().currentBroadcast();
    const QString id = broadcast ? broadcast->id : QString();
    calls.markLiveSessionActive(kBroadcastKind, id);
    LiveSessionDescriptor descriptor;
    descriptor.active = true;
    descriptor.startedAt = broadcast ? std::optional(broadcast->startedAt) : std::nullopt;
    // The session is named after the chat; the `title` argument goes only to the service.
    descriptor.title = state().chats().chatTitle(state().chats().chatById(chatId).get());
    descriptor.canEnd = service().isHost();
    descriptor.sessionId = id;
    descriptor.kind = kBroadcastKind;
    // Set outright for the one who starts, whereas joining and accepting an invite ask the service
    // whether it is publishing.
    descriptor.capturesMedia = true;
    descriptor.mediaMode = mediaMode;
    auto handing = calls.liveSessionDescriptor(std::move(descriptor));
    co_await noted.waitFor(std::move(handing));
    state().notifyListeners();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> BroadcastsState::joinChannelBroadcast(QString broadcastId)
{
    ChannelBroadcastService &broadcasts = service();
    // Tested before the gate, so joining the broadcast one is already in succeeds whatever the
    // gate says.
    if (broadcasts.joined() && broadcasts.currentBroadcast() && broadcasts.currentBroadcast()->id == broadcastId)
        co_return std::nullopt;
    CallsState &calls = state().calls();
    if (!calls.liveGateOpen())
        co_return liveBusyText();
    const WaitGuard noted = guard();
    auto preparing = calls.prepareLiveAction();
    if (std::optional<QString> refused = co_await noted.waitFor(std::move(preparing)))
        co_return refused;
    // The socket's wait may have let something else go live.
    if (broadcasts.joined() && broadcasts.currentBroadcast() && broadcasts.currentBroadcast()->id == broadcastId)
        co_return std::nullopt;
    // Reached only when the wait did not end in this same broadcast; a gate closed by now belongs
    // to something else.
    if (!calls.liveGateOpen())
        co_return liveBusyText();
    // A join that lands after a switch still has a session to give back,
    // so its wait goes on; the switch is then told apart by hand.
    auto joining = broadcasts.join(broadcastId);
    std::optional<QString> result = co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(joining));
    if (!noted.holds()) {
        // Gives back the session that the join may have opened for the previous account, without
        // holding up the throw.
        spawnDetached(broadcasts.disconnect(true));
        throw StaleAnswer();
    }
    if (result)
        co_return result;
    const std::optional<ChannelBroadcast> &broadcast = broadcasts.currentBroadcast();
    // Falls back to the id that was asked for, so the session is marked under an id even when the
    // service holds no broadcast after the join.
    const QString id = broadcast ? broadcast->id : broadcastId;
    calls.markLiveSessionActive(kBroadcastKind, id);
    // The chat may be unknown on this device, for example when the broadcast was opened by its id
    // alone; the descriptor then gets a general title.
    const ChatPtr chat = broadcast ? state().chats().chatById(broadcast->chatId) : nullptr;
    LiveSessionDescriptor descriptor;
    descriptor.active = true;
    descriptor.startedAt = broadcast ? std::optional(broadcast->startedAt) : std::nullopt;
    descriptor.title = chat ? state().chats().chatTitle(chat.get()) : l10n::tr(QStringLiteral("Трансляция в Velmina"));
    descriptor.canEnd = broadcasts.isHost();
    descriptor.sessionId = id;
    descriptor.kind = kBroadcastKind;
    // A viewer who only watches captures nothing, so this comes from the service.
    descriptor.capturesMedia = broadcasts.publishing();
    descriptor.mediaMode = broadcast ? broadcast->mediaMode : QStringLiteral("audio");
    auto handing = calls.liveSessionDescriptor(std::move(descriptor));
    co_await noted.waitFor(std::move(handing));
    // Runs beside the join, which does not wait for it. The lambda captures nothing and takes its
    // values as parameters: parameters are kept in the coroutine's frame, while captures would die
    // with the temporary lambda at the end of this statement. The guard is passed by value for the
    // same reason.
    spawnDetached([](CallsState &live, WaitGuard ending) -> QCoro::Task<> {
        auto carrying = live.endLiveSession();
        co_await ending.waitFor(std::move(carrying));
    }(calls, noted));
    state().notifyListeners();
    co_return std::nullopt;
}

// Ending and leaving differ only in the LiveSessionTermination they pass. Both go through
// CallsState rather than straight to the service, and an absent id is handed on as it is.
QCoro::Task<std::optional<QString>> BroadcastsState::endBroadcast(std::optional<QString> broadcastId)
{
    // Ending undoes the broadcast's own session: it goes on whatever changed.
    const WaitGuard noted = guard();
    auto ending = state().calls().terminateLiveSession(kBroadcastKind, LiveSessionTermination::end, std::move(broadcastId));
    co_return co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(ending));
}

QCoro::Task<std::optional<QString>> BroadcastsState::leaveBroadcastLiveSession(std::optional<QString> broadcastId)
{
    // Leaving undoes the broadcast's own session: it goes on whatever changed.
    const WaitGuard noted = guard();
    auto leaving =
        state().calls().terminateLiveSession(kBroadcastKind, LiveSessionTermination::leave, std::move(broadcastId));
    co_return co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(leaving));
}

// Moves a viewer with a pending invite onto the stage. It checks, waits for the live session to be
// released, checks again and only then accepts, since the call or the invite can change during the
// wait.
QCoro::Task<std::optional<QString>> BroadcastsState::acceptStageInvite()
{
    CallsState &calls = state().calls();
    ChannelBroadcastService &broadcasts = service();
    // The call phase and the group room are tested directly, not liveGateOpen as in start and
    // join: the invite belongs to a broadcast that is already the current one here.
    if (calls.callPhase() != CallPhase::idle || state().groupCalls().isRoomConnected())
        co_return liveBusyText();
    // A reference into the service, not a guard as `noted` is in the other methods; the guard here
    // is `asked`.
    const std::optional<ChannelBroadcast> &noted = broadcasts.currentBroadcast();
    if (!noted || !noted->isLive() || !broadcasts.hasPendingInvite())
        co_return l10n::tr(QStringLiteral("Приглашение на сцену недействительно"));
    // Copied because the reference shows whatever the service holds later. If broadcast A was
    // current and B has taken its place after the wait, the comparison with this copy fails and
    // the invite is refused.
    const QString broadcastId = noted->id;
    const WaitGuard asked = guard();
    auto releasing = calls.awaitLiveSessionRelease();
    co_await asked.waitFor(std::move(releasing));
    const auto &current = broadcasts.currentBroadcast();
    if (calls.callPhase() != CallPhase::idle || state().groupCalls().isRoomConnected() || !current
        || current->id != broadcastId || !broadcasts.hasPendingInvite())
        co_return l10n::tr(QStringLiteral("Состояние звонка или приглашения изменилось. Откройте его заново."));
    auto accepting = broadcasts.acceptInvite();
    std::optional<QString> result = co_await asked.waitFor(std::move(accepting));
    if (result)
        co_return result;
    // Read anew after accepting, with the id noted earlier as the fallback.
    const std::optional<ChannelBroadcast> &broadcast = broadcasts.currentBroadcast();
    calls.markLiveSessionActive(kBroadcastKind, broadcast ? broadcast->id : broadcastId);
    LiveSessionDescriptor descriptor;
    descriptor.active = true;
    descriptor.startedAt = broadcast ? std::optional(broadcast->startedAt) : std::nullopt;
    descriptor.canEnd = broadcasts.isHost();
    descriptor.sessionId = broadcast ? broadcast->id : broadcastId;
    descriptor.kind = kBroadcastKind;
    // Asked after the accept, so it tells whether this device now publishes.
    descriptor.capturesMedia = broadcasts.publishing();
    descriptor.mediaMode = broadcast ? broadcast->mediaMode : QStringLiteral("audio");
    auto handing = calls.liveSessionDescriptor(std::move(descriptor));
    co_await asked.waitFor(std::move(handing));
    state().notifyListeners();
    co_return std::nullopt;
}

QCoro::Task<std::optional<QString>> BroadcastsState::setBroadcastMediaMode(QString mediaMode)
{
    const WaitGuard noted = guard();
    auto changing = service().changeMediaMode(mediaMode);
    std::optional<QString> result = co_await noted.waitFor(std::move(changing));
    if (result)
        co_return result;
    const std::optional<ChannelBroadcast> &broadcast = service().currentBroadcast();
    LiveSessionDescriptor descriptor;
    descriptor.active = true;
    descriptor.capturesMedia = service().publishing();
    // Read back from the service rather than taken from the argument, so the descriptor names the
    // mode the service reports after the change.
    descriptor.mediaMode = service().currentMediaMode();
    descriptor.kind = kBroadcastKind;
    descriptor.sessionId = broadcast ? broadcast->id : QString();
    auto handing = state().calls().liveSessionDescriptor(std::move(descriptor));
    co_await noted.waitFor(std::move(handing));
    co_return std::nullopt;
}

QCoro::Task<> BroadcastsState::broadcastForChat(QString chatId)
{
    // A blank chat id or a signed-out user ends the call with no request and no notification.
    const QString id = chatId.trimmed();
    if (id.isEmpty() || state().currentUserId().isEmpty())
        co_return;
    // Has to come before the fetch, so that the services are configured when the request goes out.
    state().calls().configureCallServices();
    const WaitGuard noted = guard();
    auto fetching = service().fetchForChat(id);
    co_await noted.waitFor(std::move(fetching));
    state().notifyListeners();
}

// Collects the values the broadcast UI draws into one object. The chat fields and the admin flag
// follow `chatId`, while the broadcast fields describe whatever the service currently holds.
BroadcastUiSnapshot BroadcastsState::broadcastUiSnapshot(const QString &chatId, const QString &broadcastId) const
{
    const ChannelBroadcastService &broadcasts = service();
    const ChatPtr chat = state().chats().chatById(chatId);
    BroadcastUiSnapshot snapshot;
    if (const UserPtr &user = state().currentUser()) {
        snapshot.userId = user->id;
        snapshot.currentUser = user;
    }
    snapshot.contactBookUsers = state().chats().contactBookUsers();
    snapshot.blockedUsers = state().contacts().blockedUsers();
    // For an unknown chat these fields keep their defaults, and isChannelAdmin below is asked
    // about a null chat.
    if (chat) {
        snapshot.chatName = chat->name;
        snapshot.chatType = chat->type;
        snapshot.chatAvatar = chat->avatar;
    }
    snapshot.isChannelAdmin = state().chats().isChannelAdmin(chat.get());
    // Asked for the id that was passed in, which need not be the id of the service's current
    // broadcast.
    snapshot.terminating = state().calls().isLiveSessionTerminating(kBroadcastKind, broadcastId);
    snapshot.currentBroadcast = broadcasts.currentBroadcast();
    // The live viewer count replaces the one in the snapshot's copy; the service's own broadcast
    // is not changed.
    if (snapshot.currentBroadcast)
        snapshot.currentBroadcast->viewerCount = broadcasts.currentViewerCount();
    snapshot.visiblePoll = broadcasts.visiblePoll();
    snapshot.joinRequestUser = broadcasts.joinRequestUser();
    snapshot.joined = broadcasts.joined();
    snapshot.publishing = broadcasts.publishing();
    snapshot.muted = broadcasts.muted();
    snapshot.cameraEnabled = broadcasts.cameraEnabled();
    snapshot.busy = broadcasts.busy();
    snapshot.notice = broadcasts.notice();
    snapshot.audioOutput = broadcasts.audioOutput();
    snapshot.connectionQuality = broadcasts.connectionQuality();
    snapshot.roundTripMs = broadcasts.roundTripMs();
    snapshot.viewerGrowthPercent = broadcasts.viewerGrowthPercent();
    snapshot.comments = broadcasts.comments();
    snapshot.reactions = broadcasts.reactions();
    snapshot.commentBanned = broadcasts.isCommentBanned();
    return snapshot;
}

// ---- events

void BroadcastsState::applyBroadcastState(const Json &payload)
{
    service().applyBroadcastPayload(payload);
    state().notifyListeners();
}

void BroadcastsState::onBroadcastUpdated(const Json &payload)
{
    if (!payload.is_object())
        return;
    ChannelBroadcastService &broadcasts = service();
    // Parsed to check the ids and choose the path; the full update below still works from the raw
    // payload.
    const ChannelBroadcast broadcast = ChannelBroadcast::fromJson(payload, clock());
    if (broadcast.id.isEmpty() || broadcast.chatId.isEmpty())
        return;
    const auto &current = broadcasts.currentBroadcast();
    // A viewer-scoped update of the live broadcast the user is in replaces only the chat's entry,
    // leaving the joined state out of it. If the same payload says the broadcast is no longer
    // live, it is applied in full, so the ending still arrives.
    if (readText(payload, {"stateScope"}) == QLatin1String("viewer") && broadcasts.joined() && current
        && current->id == broadcast.id && broadcast.isLive())
        broadcasts.replaceChatEntry(broadcast);
    else
        broadcasts.applyBroadcastPayload(payload);
    state().notifyListeners();
}

void BroadcastsState::onBroadcastKicked(const Json &payload)
{
    ChannelBroadcastService &broadcasts = service();
    const auto &current = broadcasts.currentBroadcast();
    // An event for another broadcast, or one that comes when none is current, is ignored.
    if (!current || !payload.is_object() || readText(payload, {"broadcastId"}) != current->id)
        return;
    // Copied because `current` refers into the service, whose contents the calls below may change.
    const QString id = current->id;
    broadcasts.setNotice(l10n::tr(QStringLiteral("Администратор ограничил доступ к трансляции")));
    // Released through CallsState, where the session was marked active, and detached because an
    // event handler cannot wait.
    spawnDetached(state().calls().releaseLiveSession(kBroadcastKind, id));
}

void BroadcastsState::onRemovedFromStage(const Json &payload)
{
    ChannelBroadcastService &broadcasts = service();
    const auto &current = broadcasts.currentBroadcast();
    if (!current || !payload.is_object() || readText(payload, {"broadcastId"}) != current->id)
        return;
    // Unlike a kick, this releases no session: only the local media stops and the publishing flag
    // falls, so the user stays in the broadcast as a viewer.
    broadcasts.stopLocalMedia();
    broadcasts.setPublishing(false);
}

} // namespace velmina
