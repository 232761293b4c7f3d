// Creation with the parts' seams, first attachment, the opening step, the
// chat switch and disposal.

#include "ui/chat/chat_detail_screen_state.h"

#include "state/app_state.h"
#include "state/broadcasts/broadcasts_state.h"
#include "state/calls/calls_state.h"
#include "state/chats/chats_state.h"
#include "state/messages/messages_state.h"
#include "storage/local_chat_options.h"
#include "ui/chat/message_row_facts.h"
#include "ui/message_list/chat_viewport.h"
#include "offline/undo_send_queue.h"
#include "utils/async.h"

namespace velmina {
namespace {

// Turns the shared entrance into a task without a value, the form handed to waitAtMost; the
// entrance's own bool is dropped.
QCoro::Task<> slideIn(SharedTask<bool> entrance)
{
    auto result = entrance.result();
    co_await std::move(result);
}

// The pane's slide-in, waited for at most the limit; a time-out is no error.
QCoro::Task<bool> entranceWait(Clock &clock, Duration limit, SharedTask<bool> entrance)
{
    auto waiting = waitAtMost(clock, limit, slideIn(std::move(entrance)));
    co_await std::move(waiting);
    // True comes back whether the entrance finished or the limit ran out, so the value does not
    // tell the two apart.
    co_return true;
}

// A part's dependencies with the account's chat options the state reads.
template <typename PartDeps>
PartDeps withOptions(PartDeps deps, LocalChatOptions *options)
{
    // The dependencies came in by value, so only this copy gets the options and the set kept in
    // m_deps stays as it was given.
    deps.options = options;
    return deps;
}

} // namespace

// The parts are built from m_deps and m_state because the parameters have been moved from. Each
// part receives lambdas that look up the other parts when called, not when made; that is how
// m_composing can be given seams that use m_history and m_panels, which come after it in the list.
// Such a seam must not be called before those parts exist.
ChatDetailScreenState::ChatDetailScreenState(ChatDetailScreenParams params, ChatDetailScreenDeps deps, QObject *parent)
    : QObject(parent)
    , m_params(std::move(params))
    , m_deps(std::move(deps))
    , m_state(m_deps.state)
    , m_viewport(m_deps.history.viewport)
    , m_composing(m_state, composerSeams())
    , m_history(m_state, m_deps.history, historySeams())
    , m_recording(m_state, withOptions(m_deps.recording, m_deps.options), recordingSeams())
    , m_panels(m_state, panelsSeams())
    , m_attachments(m_state, withOptions(m_deps.attachments, m_deps.options),
                    attachmentsSeams())
{
    const qint64 now = m_state.clock().nowMicros();
    m_openedAt = now;
    // The count is added as a bare number to a microsecond clock reading, so kSuppressArrivals has
    // to be a duration in microseconds.
    m_suppressPendingUntil = now + kSuppressArrivals.count();
    // The listener holds a plain this, so dispose() replaces it with an empty one.
    m_viewport.setScrollListener([this] { m_history.onScroll(); });
    pickEmptyChatGreeting();
    m_composing.openWith(m_params.forwardMessages, m_params.forwardComment);
    // The screen reads the shared state again whenever it notifies, unless
    // the notification is only about other chats' messages.
    connect(&m_state, &AppState::changed, this, [this] {
        if (m_state.lastChange().covers(m_params.chatId))
            Q_EMIT changed();
    });
    // The queue is optional. Its signal and those of the parts go through rebuild(), which stays
    // silent once the screen is disposed.
    if (UndoSendQueue *queue = m_state.undoSendQueue()) {
        connect(queue, &UndoSendQueue::changed, this, [this] { rebuild(); });
    }
    connect(&m_composing, &ChatPageComposer::changed, this, [this] { rebuild(); });
    connect(&m_history, &ChatPageHistory::changed, this, [this] { rebuild(); });
    connect(&m_recording, &ChatPageRecording::changed, this, [this] { rebuild(); });
    connect(&m_panels, &ChatPagePanels::changed, this, [this] { rebuild(); });
}

void ChatDetailScreenState::showSnack(ChatSnack snack)
{
    if (!m_disposed)
        Q_EMIT snackRequested(snack);
}

bool ChatDetailScreenState::readOption(ChatOption option) const
{
    const QString userId = m_state.currentUserId();
    // Without a signed-in user the flag is read with no scope, rather than under an empty user id.
    const std::optional<QString> scope = userId.isEmpty() ? std::nullopt : std::optional<QString>(userId);
    return m_deps.options ? m_deps.options->readFlag(scope, option) : chatOptionDefault(option);
}

void ChatDetailScreenState::closeComposerPanels()
{
    if (!m_disposed)
        m_panels.closeAll();
}

ChatPageComposer::Seams ChatDetailScreenState::composerSeams()
{
    // The fields are named in the order the struct declares them, as C++ requires. The lambdas
    // read m_params.chatId at each call, so after setParams() the same seams answer for the new
    // chat and the part need not be built again.
    return {.chatId = [this] { return m_params.chatId; },
            .chat = [this] { return currentChat(); },
            .messages = [this] { return chatMessagesOf(m_state, m_params.chatId); },
            .option = [this](ChatOption option) { return readOption(option); },
            .panelsOpen = [this] { return m_panels.anyOpen(); },
            .stickerPanelOpen = [this] { return m_panels.stickerPanelOpen(); },
            .shutPanels =
                [this] {
                    m_panels.setStickerPanelOpen(false);
                    m_panels.setBotKeyboardOpen(false);
                },
            .focusComposer = [this](bool focus) { Q_EMIT composerFocusRequested(focus); },
            .afterLayout = [this](std::function<void()> step) { afterLayout(std::move(step)); },
            .scrollToEnd = [this] { m_history.scrollToBottom(true); },
            .prepareImage =
                [this](QString path, QString fileName, bool strip, bool explicitStrip) {
                    return m_attachments.prepareImageForSend(std::move(path), std::move(fileName), strip,
                                                             explicitStrip);
                },
            .stripPhotoMetadataByDefault = [this] { return m_attachments.stripPhotoMetadataByDefault(); },
            .followAlbum = [this] { m_attachments.scrollAfterMediaSend(true); },
            .securityCheck = [this] { return m_attachments.showSecurityCheckSheet(); },
            .snack = [this](const ChatSnack &snack) { showSnack(snack); }};
}

ChatPageHistory::Seams ChatDetailScreenState::historySeams()
{
    return {.chatId = [this] { return m_params.chatId; },
            .noteCurrent =
                [this]() -> std::function<bool()> {
                    // The guard is taken when the part calls noteCurrent, and compared when the
                    // part calls the function it got back, usually after a wait. The weak pointer
                    // has to be tested first, because stillCurrent() already reads members of the
                    // screen.
                    return [this, self = std::weak_ptr<bool>(m_alive), guard = noteGuard()] {
                        return !self.expired() && stillCurrent(guard);
                    };
                },
            .messages = [this] { return chatMessagesOf(m_state, m_params.chatId); },
            .lastShown = [this] { return m_lastMessages; },
            .itemPlace = [this](const QString &messageId) -> std::optional<ChatPageHistory::ItemPlace> {
                // There is no cache after a chat switch until one is built again, so a place can
                // be missing even for a message that exists.
                if (!m_presentationCache)
                    return std::nullopt;
                const int index = m_presentationCache->itemIndexOf(messageId);
                if (index < 0)
                    return std::nullopt;
                const std::vector<MessageListItem> &items = m_presentationCache->items;
                ChatPageHistory::ItemPlace place{.index = index, .count = static_cast<int>(items.size())};
                // The row key is filled only for an item that carries a message. With five items,
                // index 4 gives a place with count 5 and that message's key; an index of 5 would
                // fail the bound and leave the key unset.
                if (index < place.count && items[static_cast<std::size_t>(index)].message)
                    place.rowKey = stableMessageKey(*items[static_cast<std::size_t>(index)].message);
                return place;
            },
            .afterLayout = [this](std::function<void()> step) { afterLayout(std::move(step)); },
            .snack = [this](const QString &text) { Q_EMIT snack(text); }};
}

ChatPageRecording::Seams ChatDetailScreenState::recordingSeams()
{
    return {.chatId = [this] { return m_params.chatId; },
            .assistantChat =
                [this] {
                    const ChatPtr chat = currentChat();
                    return chat && chat->type == u"velmina_ai";
                },
            .stopTyping = [this] { flushTypingStop(); },
            .sendSnapshot = [this] { return takeSendSnapshot(); },
            .sendTargetCurrent = [this](const ComposerSendSnapshot &snapshot) { return isSendTargetCurrent(snapshot); },
            .replySent = [this](const std::optional<Json> &reply) { m_composing.closeReplyIfStill(reply); },
            .followSent =
                [this](const ComposerSendSnapshot &snapshot, bool stillAtEnd) {
                    // The position is tested twice. A user who has scrolled up at this point is
                    // left alone. After the layout the new row may itself have pushed the list off
                    // its end: with stillAtEnd false the list scrolls down all the same, with
                    // stillAtEnd true it scrolls only if it is at the bottom even then.
                    if (!m_history.isAtBottom())
                        return;
                    afterLayout([this, snapshot, stillAtEnd] {
                        if (isSendTargetCurrent(snapshot) && (!stillAtEnd || m_history.isAtBottom()))
                            m_history.scrollToBottom(true);
                    });
                },
            .insertText = [this](const QString &text) { insertComposerText(text); },
            .snack = [this](const QString &text) { showSnack({.text = text}); }};
}

ChatPagePanels::Seams ChatDetailScreenState::panelsSeams()
{
    return {.chatId = [this] { return m_params.chatId; },
            .stopTyping = [this] { flushTypingStop(); },
            .focusComposer = [this](bool focus) { Q_EMIT composerFocusRequested(focus); },
            .afterLayout = [this](std::function<void()> step) { afterLayout(std::move(step)); },
            .sendSnapshot = [this] { return takeSendSnapshot(); },
            .sendTargetCurrent = [this](const ComposerSendSnapshot &snapshot) { return isSendTargetCurrent(snapshot); },
            .replySent = [this](const std::optional<Json> &reply) { m_composing.closeReplyIfStill(reply); },
            .mayWrite =
                [this] {
                    const ChatPtr chat = currentChat();
                    // The local notes are writable without asking the chat list; for another chat,
                    // one the list does not know counts as not writable.
                    return m_params.chatId == QLatin1String("local_notes") ||
                           (chat && m_state.chats().canSendToChat(chat.get()));
                },
            .scrollToEnd = [this] { m_history.scrollToBottom(true); },
            .snack = [this](const QString &text) { showSnack({.text = text}); }};
}

ChatPageAttachments::Seams ChatDetailScreenState::attachmentsSeams()
{
    return {.chatId = [this] { return m_params.chatId; },
            .chat = [this] { return currentChat(); },
            .sendSnapshot = [this] { return takeSendSnapshot(); },
            .sendTargetCurrent = [this](const ComposerSendSnapshot &snapshot) { return isSendTargetCurrent(snapshot); },
            .clearComposer = [this](const ComposerSendSnapshot &snapshot) { clearComposerAfterMediaSend(snapshot); },
            .replyTo = [this] { return m_composing.replyTo(); },
            .clearReply = [this] { clearReply(); },
            .option = [this](ChatOption option) { return readOption(option); },
            .atBottom = [this] { return m_history.isAtBottom(); },
            .scrollToBottom = [this] { m_history.scrollToBottom(true); },
            .afterLayout = [this](std::function<void()> step) { afterLayout(std::move(step)); },
            .snack = [this](const ChatSnack &snack) { showSnack(snack); }};
}

// Members are still alive while the destructor's body runs, so the parts can be disposed in order
// here. After an earlier dispose() this does nothing.
ChatDetailScreenState::~ChatDetailScreenState() { dispose(); }

// Looked up anew at each call and null when the list does not know the chat, so callers test the
// result.
ChatPtr ChatDetailScreenState::currentChat() const { return m_state.chats().chatById(m_params.chatId); }

ChatDetailScreenState::Guard ChatDetailScreenState::noteGuard() const
{
    return ChatPageGuard::note(m_state, m_params.chatId);
}

bool ChatDetailScreenState::stillCurrent(const Guard &guard) const
{
    // This reads members, so a coroutine that resumes must first see that its weak copy of m_alive
    // has not expired, and only then ask here.
    return !m_disposed && guard.holds(m_state, m_params.chatId);
}

void ChatDetailScreenState::rebuild()
{
    if (!m_disposed)
        Q_EMIT changed();
}

void ChatDetailScreenState::afterLayout(std::function<void()> step)
{
    // A step may capture a plain this, because it is skipped once dispose() has dropped m_alive. A
    // chat switch does not cancel it, though: a step meant for one chat has to check its own
    // snapshot or guard, as followSent does.
    m_viewport.afterNextLayout([self = std::weak_ptr<bool>(m_alive), step = std::move(step)] {
        if (!self.expired())
            step();
    });
}

void ChatDetailScreenState::attach()
{
    if (m_attached || m_disposed)
        return;
    m_attached = true;
    // Opening the chat marks it read: its unread count is noted first, for
    // the first load's unread marks.
    const ChatPtr known = m_state.chats().chatById(m_params.chatId);
    // loadChatData() takes this number back and uses the larger of it and the list's count at that
    // time. With 7 unread here and 0 in the list after the chat became active, the opening still
    // works with 7.
    m_history.noteUnreadAtAttach(known ? known->unreadCount : 0);
    m_state.messages().setActiveChat(m_params.chatId);
    // Read again after the chat became active, so the snapshot holds what the list has now.
    // loadChatData() asks the server to describe an unknown chat only if this is null too.
    m_chatSnapshot = m_state.chats().chatById(m_params.chatId);
    afterLayout([this] { spawnDetached(open()); });
}

QCoro::Task<> ChatDetailScreenState::open()
{
    if (m_disposed)
        co_return;
    // Two checks are needed after the wait: the weak pointer covers a screen that is gone, the
    // guard one that lives on with another chat or user.
    const std::weak_ptr<bool> self = m_alive;
    const Guard guard = noteGuard();
    // The draft is restored alongside the loading, so neither waits for the other.
    spawnDetached(restoreStoredDraft());
    std::optional<SharedTask<bool>> entrance;
    // With no entrance, or one already finished, the optional stays empty and the history has
    // nothing to wait for.
    if (m_deps.entrance && !m_deps.entrance->isDone())
        entrance.emplace(entranceWait(m_state.clock(), kEntranceLimit, *m_deps.entrance));
    auto loading = loadChatData(entrance);
    co_await std::move(loading);
    if (self.expired() || !stillCurrent(guard))
        co_return;
    // A channel's live broadcast becomes known; the group call service
    // joins here with the calls area.
    const ChatPtr chat = currentChat();
    if (chat && chat->type == u"channel")
        spawnDetached(m_state.broadcasts().broadcastForChat(guard.chatId));
}

void ChatDetailScreenState::setParams(ChatDetailScreenParams params)
{
    if (m_disposed)
        return;
    if (params.chatId == m_params.chatId) {
        // The same chat: the opener's other values change nothing here.
        return;
    }
    // Copied before m_params is replaced, because the parts and the message state must be told
    // which chat is being left.
    const QString oldChatId = m_params.chatId;
    // A recording belongs to the chat it was made in: it ends unsent.
    m_recording.abandon();
    // From here on the chatId seams answer with the new chat. The recording is abandoned above,
    // while they still name the chat it was made in.
    m_params = std::move(params);
    pickEmptyChatGreeting();

    m_history.leaveChat(oldChatId);
    m_localUploads.clear();

    m_lastMessages.reset();
    m_sawMessages = false;
    // Until the cache is built again, itemPlace finds no rows, so no index from the old chat's
    // list can be used in the new one.
    m_presentationCache.reset();
    m_openedAt = m_state.clock().nowMicros();
    m_playlistRevisionSeen.reset();
    m_mediaWarmupKey.reset();

    m_composing.leaveChat(oldChatId);

    m_state.messages().clearActiveChat(oldChatId);
    m_state.messages().setActiveChat(m_params.chatId);
    m_chatSnapshot = m_state.chats().chatById(m_params.chatId);

    m_panels.setBotKeyboardOpen(true);
    m_panels.setStickerPanelOpen(false);
    m_attachPanelOpen = false;
    m_botInfoLoaded = false;
    m_isBotChat = false;
    m_botOwnedByMe = false;
    // A chat counts as started until loadBotInfo() finds otherwise, the same value it sets for a
    // chat without a bot.
    m_botStarted = true;
    m_botDescription.clear();
    // startBot() returns at once while this is set, so a start still under way in the old chat
    // must not block one in the new chat.
    m_startingBot = false;
    m_composing.enterChat(m_params.forwardMessages, m_params.forwardComment);
    rebuild();
}

// The parts are disposed while m_disposed is still false and m_alive still set, so seams they call
// on the way out keep working. Setting either earlier would silence those calls.
void ChatDetailScreenState::dispose()
{
    if (m_disposed)
        return;
    // A running jump ends unreached; the list's position is remembered.
    m_history.dispose();
    flushTypingStop();
    // A running recording stops with the screen; nothing is sent.
    m_recording.dispose();
    m_panels.dispose();
    m_attachments.dispose();
    // The composer's text stays the chat's draft.
    m_composing.dispose();
    // The app's state may have been disposed before the screen, and is then left untouched.
    if (!m_state.isDisposed())
        m_state.messages().clearActiveChat(m_params.chatId);
    m_viewport.setScrollListener({});
    m_disposed = true;
    // Expires the weak copies held by waiting coroutines and queued layout steps, which then end
    // without touching the screen.
    m_alive.reset();
    m_timers.clear();
}

// Each call undoes one layer and returns true if there was one. With a text selection, an open
// panel and selected messages, the first call ends the text selection, the second closes the
// panels, the third ends the message selection, and a fourth returns false.
bool ChatDetailScreenState::consumeBackForSelection()
{
    if (m_disposed)
        return false;
    if (m_textSelectMessageId) {
        m_textSelectMessageId.reset();
        rebuild();
        return true;
    }
    if (m_panels.anyOpen()) {
        m_panels.setStickerPanelOpen(false);
        m_panels.setBotKeyboardOpen(false);
        m_attachPanelOpen = false;
        rebuild();
        return true;
    }
    if (m_messageSelection.active()) {
        Q_EMIT composerFocusRequested(false);
        m_messageSelection.end();
        rebuild();
        return true;
    }
    return false;
}

bool ChatDetailScreenState::mayCloseOnBack() const
{
    // Tests the same three layers that consumeBackForSelection() undoes; a layer added to one
    // belongs in the other, or back would close the page over it or do nothing.
    return !m_textSelectMessageId && !m_messageSelection.active() && !m_panels.anyOpen();
}

void ChatDetailScreenState::handleBack(const std::function<void()> &closePage)
{
    // The opener's own handler takes precedence even while a selection or panel is open.
    if (m_params.onBack) {
        m_params.onBack();
    } else if (mayCloseOnBack()) {
        // Closing the page may destroy this screen, so nothing is read after the call.
        if (closePage)
            closePage();
    } else {
        consumeBackForSelection();
    }
}

} // namespace velmina
