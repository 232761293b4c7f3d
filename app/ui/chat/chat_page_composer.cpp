// The composer's text as it changes: the send guard, the long-text check,
// whether the composer holds text, the draft 500 ms after the last change,
// the typing activity and the draft preview; the focus, send snapshots, the
// chat's stored draft and the composer's part of a chat switch.

#include "ui/chat/chat_page_composer.h"

#include "models/message_markup.h"
#include "state/activity/activity_state.h"
#include "state/app_state.h"
#include "storage/local_chat_options.h"
#include "offline/undo_send_queue.h"
#include "ui/chat/chat_draft_access.h"
#include "utils/async.h"

#include <QtCore/QFile>

namespace velmina {
namespace {

// A change of the text leads to onTextChanged, which updates the send guard, the long-text check,
// the has-text flag, the draft timer and the typing activity, in that order. m_lastComposerText
// holds the text already handled; code that sets it before setText fills the field without a draft
// save or a typing signal. Work that waits notes a snapshot of account, chat, text and edit target
// and compares it before acting. On a chat switch leaveChat must run before enterChat, because it
// still needs the old text and edit state.
const QString kLocalNotes = QStringLiteral("local_notes");

} // namespace

ChatPageComposer::ChatPageComposer(AppState &state, Seams seams, QObject *parent)
    : QObject(parent)
    , m_state(state)
    , m_seams(std::move(seams))
{
    connect(&m_composer, &AnimatedEmojiTextEditingController::changed, this, [this] { onTextChanged(); });
    if (UndoSendQueue *queue = m_state.undoSendQueue())
        connect(queue, &UndoSendQueue::failureChanged, this, [this] { onUndoFailure(); });
}

// dispose() returns at once if the page has already called it. Otherwise it still asks the seams
// for the chat and stores the draft, so the AppState and whatever the seams use must outlive this
// object.
ChatPageComposer::~ChatPageComposer() { dispose(); }

void ChatPageComposer::openWith(std::vector<MessagePtr> forward, const QString &comment)
{
    m_forwardDraft = std::move(forward);
    // Set before setText, because onTextChanged starts no long-text file, draft save or typing
    // during a forward session.
    m_forwardSession = !m_forwardDraft.empty();
    if (m_forwardSession)
        m_composer.setText(comment);
}

void ChatPageComposer::leaveChat(const QString &chatId)
{
    // Typing ends in the chat left (the page already names the next one);
    // the pending draft save is the switch's.
    endTyping(chatId);
    // The draft timer asks for chatId() when it fires, and by then that is the next chat. It is
    // stopped first, and the text is stored at once under the chat left.
    cancelTimers();
    saveDraftOf(chatId);
}

void ChatPageComposer::enterChat(std::vector<MessagePtr> forward, const QString &comment)
{
    m_editingMessage.reset();
    m_editingBaseText.clear();
    m_draftBeforeEdit.reset();
    // savingEdit() compares this count with m_savingEditGeneration. Raising the one and clearing
    // the other ends the busy state, so a save begun in the chat left does not block the new
    // input.
    ++m_editGeneration;
    m_savingEditGeneration.reset();
    m_replyTo.reset();

    m_forwardDraft = std::move(forward);
    m_forwardSession = !m_forwardDraft.empty();
    m_forwardBusy = false;
    // The new chat's composer text is no change to save as its draft.
    const QString opening = m_forwardSession ? comment : QString();
    m_lastComposerText = opening;
    m_composer.setText(opening);

    afterLayout([this] { spawnDetached(restoreStoredDraft()); });
}

void ChatPageComposer::dispose()
{
    if (m_disposed)
        return;
    cancelTimers();
    saveDraftOf(chatId());
    m_disposed = true;
    // Waiting coroutines such as restoreStoredDraft hold only a weak reference to this; they find
    // it expired when they resume and stop before touching a member.
    m_alive.reset();
}

ChatPageComposer::Guard ChatPageComposer::noteGuard() const { return ChatPageGuard::note(m_state, chatId()); }

bool ChatPageComposer::stillCurrent(const Guard &guard) const { return !m_disposed && guard.holds(m_state, chatId()); }

void ChatPageComposer::rebuild()
{
    if (!m_disposed)
        Q_EMIT changed();
}

void ChatPageComposer::showSnack(ChatSnack snack)
{
    if (!m_disposed)
        m_seams.snack(snack);
}

void ChatPageComposer::clearAfterMediaSend(const ComposerSendSnapshot &snapshot)
{
    if (!isComposerUnchanged(snapshot))
        return;
    // The check above covers the text and the edit target but not the reply. Comparing ids keeps a
    // reply that was opened to another message during the send.
    if (m_replyTo && snapshot.replyTo && replyTargetId(m_replyTo) == replyTargetId(snapshot.replyTo)) {
        m_replyTo.reset();
        rebuild();
    }
    if (!m_composer.text().isEmpty())
        m_composer.setText(QString());
}

void ChatPageComposer::onTextChanged()
{
    const QString text = m_composer.text();
    // Noted ahead of the early returns below, so the guard also learns of changes in a forward
    // session or while editing.
    m_sendGuard.noteComposerText(text);

    // The raw length goes first: most texts are never normalised here.
    if (!m_forwardSession && !m_clearingComposer && !m_preparingLongText && !m_pendingLongTextFile &&
        !m_editingMessage && text.size() > kLongTextLimit && !m_longTextFailedTexts.contains(text) &&
        MessageMarkup::normalizeText(text).size() > kLongTextLimit) {
        // Set before the coroutine starts, so a further change cannot start a second preparation.
        // The limit itself still fits: 4000 normalised characters stay in the composer, 4001
        // become a file. A raw 4100 that normalises to 3990 stays too.
        m_preparingLongText = true;
        spawnDetached(prepareLongTextFile(text));
    }

    const bool hasText = !text.trimmed().isEmpty();
    // Only the step between empty and not empty rebuilds the page, not each keystroke. Text of
    // nothing but spaces counts as empty.
    if (!m_disposed && hasText != m_composerHasText) {
        m_composerHasText = hasText;
        if (!hasText) {
            // The next message's options live only while there is text.
            const bool hadFocus = m_composerFocused;
            m_selfDestructSeconds.reset();
            m_scheduledAt.reset();
            if (hadFocus)
                afterLayout([this] {
                    // Focus is asked for only if the input had it before the text emptied and has
                    // lost it by the time of the layout.
                    if (!m_composerFocused)
                        focusComposer(true);
                });
        }
        rebuild();
    }

    if (m_disposed || m_state.isDisposed() || m_forwardSession)
        return;
    if (text == m_lastComposerText)
        return;
    m_lastComposerText = text;

    if (!m_editingMessage) {
        // A new timer takes the place of the running one: changes at 0, 200 and 400 ms give one
        // save at 900 ms. The callback checks editing and forwarding again, since either may have
        // begun during the delay and the field would then hold no draft.
        m_draftSaveTimer = m_state.clock().singleShot(kDraftSaveDelay, [this] {
            m_draftSaveTimer.reset();
            if (!m_disposed && !m_editingMessage && !m_forwardSession)
                chat_drafts::set(m_state, chatId(), m_composer.text(), false);
        });
    }

    if (chatId() == kLocalNotes)
        return;
    if (!hasText) {
        m_typingPreviewTimer.reset();
        m_typingStopTimer.reset();
        flushTypingStop();
        return;
    }
    // The start timer only limits repeats. Changes at 0, 300, 700 and 1100 ms announce typing at 0
    // and 1100; the stop timer restarts with each change and ends typing at 3600.
    if (!m_typingActive || !m_typingStartTimer) {
        m_state.activity().emitChatActivity(chatId(), true);
        m_typingActive = true;
        m_typingStartTimer = m_state.clock().singleShot(kTypingRepeat, [this] { m_typingStartTimer.reset(); });
    }
    m_typingStopTimer = m_state.clock().singleShot(kTypingStop, [this] { flushTypingStop(); });
    if (m_state.activity().canShareTypingPreview(chatId())) {
        // One preview per burst: a running delay is not pushed back.
        if (!m_typingPreviewTimer)
            m_typingPreviewTimer =
                m_state.clock().singleShot(kTypingPreviewDelay, [this] { onTypingPreviewDue(); });
    } else {
        m_typingPreviewTimer.reset();
    }
}

void ChatPageComposer::onTypingPreviewDue()
{
    m_typingPreviewTimer.reset();
    if (m_disposed || m_state.isDisposed() || !m_typingActive ||
        !m_state.activity().canShareTypingPreview(chatId()) || m_seams.stickerPanelOpen())
        return;
    // Read when the delay ends, so the preview also carries what was typed during those 600 ms.
    const QString text = m_composer.text();
    if (!text.trimmed().isEmpty())
        m_state.activity().emitTypingPreview(chatId(), text);
}

void ChatPageComposer::flushTypingStop() { endTyping(chatId()); }

void ChatPageComposer::endTyping(const QString &chatId)
{
    m_typingStopTimer.reset();
    m_typingStartTimer.reset();
    m_typingPreviewTimer.reset();
    // The timers are dropped in any case, but the end of typing is announced only if
    // m_typingActive shows that a start went out; the notes announce neither.
    if (chatId == kLocalNotes || !m_typingActive)
        return;
    m_typingActive = false;
    if (m_state.isDisposed())
        return;
    m_state.activity().emitChatActivity(chatId, false);
    // An empty preview tells a private peer that the draft is gone.
    m_state.activity().emitTypingPreview(chatId, QString());
}

void ChatPageComposer::cancelTimers()
{
    m_typingStartTimer.reset();
    m_typingStopTimer.reset();
    m_typingPreviewTimer.reset();
    m_draftSaveTimer.reset();
}

void ChatPageComposer::onFocusChanged(bool focused, bool closesPanels)
{
    if (m_disposed)
        return;
    // An input that already has the focus still counts as a change when a panel is open, so the
    // panel closes and the page rebuilds.
    const bool closePanels = focused && closesPanels && m_seams.panelsOpen();
    if (focused == m_composerFocused && !closePanels)
        return;
    m_composerFocused = focused;
    if (closePanels) {
        m_seams.shutPanels();
    }
    rebuild();
    if (closePanels && !m_state.isDisposed())
        m_state.activity().emitChatActivity(chatId(), false);
}

void ChatPageComposer::insertText(const QString &text)
{
    if (m_disposed)
        return;
    m_composer.setText(text);
}

ComposerSendSnapshot ChatPageComposer::takeSendSnapshot() const
{
    return {.lease = m_sendGuard.lease(m_state.currentUserId(), chatId()),
            .replyTo = m_replyTo,
            .editingMessageId = m_editingMessage ? std::optional<QString>(m_editingMessage->id) : std::nullopt,
            .text = m_composer.text()};
}

bool ChatPageComposer::isSendTargetCurrent(const ComposerSendSnapshot &snapshot) const
{
    return !m_disposed && !m_state.isDisposed() && snapshot.lease.accountId == m_state.currentUserId() &&
           snapshot.lease.chatId == chatId();
}

bool ChatPageComposer::isComposerUnchanged(const ComposerSendSnapshot &snapshot) const
{
    const std::optional<QString> editing =
        m_editingMessage ? std::optional<QString>(m_editingMessage->id) : std::nullopt;
    // Stricter than the target check alone: a send may still finish for its chat after the user
    // typed on, but it may clear the composer only while this holds.
    return isSendTargetCurrent(snapshot) &&
           m_sendGuard.holds(snapshot.lease, m_state.currentUserId(), chatId()) &&
           editing == snapshot.editingMessageId;
}

void ChatPageComposer::insertEmoji(const QString &emoji)
{
    if (m_disposed)
        return;
    m_composer.insertEmoji(emoji);
}

void ChatPageComposer::dropPendingLongText()
{
    const std::optional<PendingLongTextFile> file = std::exchange(m_pendingLongTextFile, std::nullopt);
    if (file && file->path)
        QFile::remove(*file->path); // a failure leaves a temporary file, nothing more
}

void ChatPageComposer::saveDraftOf(const QString &chatId)
{
    // The long text held as a file is the draft.
    std::optional<QString> longText;
    // Copied out before dropPendingLongText, which discards the bytes along with the temporary
    // file.
    if (m_pendingLongTextFile)
        longText = QString::fromUtf8(m_pendingLongTextFile->bytes);
    dropPendingLongText();
    // While editing, the field holds the message's text, and in a forward session the comment;
    // neither may replace the chat's draft.
    const bool keep = !m_editingMessage && !m_forwardSession;
    if (keep && !m_state.isDisposed()) {
        // The fullest text wins: the held file's, then the full text behind a shortened composer,
        // then what the field shows.
        const QString text = longText ? *longText : m_expandedComposerText.value_or(m_composer.text());
        chat_drafts::set(m_state, chatId, text);
    }
    m_expandedComposerText.reset();
}

QCoro::Task<> ChatPageComposer::restoreStoredDraft()
{
    if (m_disposed || m_forwardSession)
        co_return;
    const std::weak_ptr<bool> self = m_alive;
    const Guard guard = noteGuard();
    const ComposerSendSnapshot snapshot = takeSendSnapshot();
    auto loading = chat_drafts::load(m_state);
    co_await std::move(loading);
    // Loading takes time, so the draft goes in only if page, account and chat are the same and the
    // composer is still untouched and empty. Otherwise it would overwrite what the user has typed.
    if (self.expired() || !stillCurrent(guard) || !isComposerUnchanged(snapshot) || m_editingMessage ||
        !m_composer.text().isEmpty())
        co_return;
    const std::optional<QString> draft = chat_drafts::of(m_state, guard.chatId);
    if (draft && !draft->trimmed().isEmpty()) {
        // Already the last text handled: restoring is neither saved again
        // nor announced as typing.
        m_lastComposerText = *draft;
        m_composer.setText(*draft);
    }
}

} // namespace velmina
