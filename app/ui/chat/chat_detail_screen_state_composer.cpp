// The composer's text as it changes: the send guard, the long-text check,
// whether the composer holds text, the draft 500 ms after the last change,
// the typing activity and the draft preview; the focus, send snapshots and
// the notices of the screen.

#include "ui/chat/chat_detail_screen_state.h"

#include "models/message_markup.h"
#include "state/activity/activity_state.h"
#include "state/app_state.h"
#include "storage/local_chat_options.h"
#include "ui/chat/chat_draft_access.h"
#include "utils/async.h"

namespace velmina {
namespace {

// The chat id that gets no typing signals. Its draft is still saved.
const QString kLocalNotes = QStringLiteral("local_notes");

} // namespace

void ChatDetailScreenState::showSnack(ChatSnack snack)
{
    if (!m_disposed)
        Q_EMIT snackRequested(snack);
}

// Reads the flag for the current account, or with an empty scope when no account id is set.
// Without an options store the built-in default answers.
bool ChatDetailScreenState::readOption(ChatOption option) const
{
    const QString userId = m_state.currentUserId();
    const std::optional<QString> scope = userId.isEmpty() ? std::nullopt : std::optional<QString>(userId);
    return m_deps.options ? m_deps.options->readFlag(scope, option) : chatOptionDefault(option);
}

QString ChatDetailScreenState::replyIdOf(const std::optional<Json> &reply) const { return replyTargetId(reply); }

// Empties the composer after a media send, but only if it still is what the snapshot saw. A reply
// chosen since then has another id and stays.
void ChatDetailScreenState::clearComposerAfterMediaSend(const ComposerSendSnapshot &snapshot)
{
    if (!isComposerUnchanged(snapshot))
        return;
    if (m_replyTo && snapshot.replyTo && replyIdOf(m_replyTo) == replyIdOf(snapshot.replyTo)) {
        m_replyTo.reset();
        rebuild();
    }
    if (!m_composer.text().isEmpty())
        m_composer.setText(QString());
}

void ChatDetailScreenState::onComposerTextChanged()
{
    const QString text = m_composer.text();
    // Comes before every early return, so the send guard hears of each text, including repeats and
    // changes made in a forward session.
    m_sendGuard.noteComposerText(text);

    // The raw length goes first: most texts are never normalised here.
    if (!m_forwardSession && !m_clearingComposer && !m_preparingLongText && !m_pendingLongTextFile &&
        !m_editingMessage && text.size() > kLongTextLimit && !m_longTextFailedTexts.contains(text) &&
        MessageMarkup::normalizeText(text).size() > kLongTextLimit) {
        m_preparingLongText = true;
        spawnDetached(prepareLongTextFile(text));
    }

    const bool hasText = !text.trimmed().isEmpty();
    // The rebuild happens only when the composer goes from empty to filled or back: "a" to "ab"
    // causes none here. Blanks count as empty.
    if (!m_disposed && hasText != m_composerHasText) {
        m_composerHasText = hasText;
        if (!hasText) {
            // The next message's options live only while there is text.
            const bool hadFocus = m_composerFocused;
            m_selfDestructSeconds.reset();
            m_scheduledAt.reset();
            // Asks for the focus again only if the composer had it before the rebuild and has lost
            // it by the time layout is done.
            if (hadFocus)
                afterLayout([this] {
                    if (!m_composerFocused)
                        Q_EMIT composerFocusRequested(true);
                });
        }
        rebuild();
    }

    if (m_disposed || m_state.isDisposed() || m_forwardSession)
        return;
    // A repeated notice with the same text must not restart the draft and typing timers below.
    if (text == m_lastComposerText)
        return;
    m_lastComposerText = text;

    // While a message is edited, the composer holds that message's text, which must not overwrite
    // the draft. The callback tests this again because an edit can begin during the delay, and it
    // saves the text as it is then.
    if (!m_editingMessage) {
        m_draftSaveTimer = m_state.clock().singleShot(kDraftSaveDelay, [this] {
            m_draftSaveTimer.reset();
            if (!m_disposed && !m_editingMessage && !m_forwardSession)
                chat_drafts::set(m_state, m_params.chatId, m_composer.text(), false);
        });
    }

    if (m_params.chatId == kLocalNotes)
        return;
    if (!hasText) {
        m_typingPreviewTimer.reset();
        m_typingStopTimer.reset();
        flushTypingStop();
        return;
    }
    // The start timer is a throttle and sends nothing itself. Activity goes out on the first
    // change, then again on the first change after kTypingRepeat has run out.
    if (!m_typingActive || !m_typingStartTimer) {
        m_state.activity().emitChatActivity(m_params.chatId, true);
        m_typingActive = true;
        m_typingStartTimer = m_state.clock().singleShot(kTypingRepeat, [this] { m_typingStartTimer.reset(); });
    }
    // Every change replaces this timer, so the stop goes out once kTypingStop passes without one.
    m_typingStopTimer = m_state.clock().singleShot(kTypingStop, [this] { flushTypingStop(); });
    if (m_state.activity().canShareTypingPreview(m_params.chatId)) {
        // One preview per burst: a running delay is not pushed back.
        if (!m_typingPreviewTimer)
            m_typingPreviewTimer =
                m_state.clock().singleShot(kTypingPreviewDelay, [this] { onTypingPreviewDue(); });
    } else {
        m_typingPreviewTimer.reset();
    }
}

// The conditions are tested again because they can change during the delay. The text is read now:
// a timer armed at "h" sends "hello" if that is what the composer holds when it fires.
void ChatDetailScreenState::onTypingPreviewDue()
{
    // Without this reset the next change would find a timer still set and arm no new preview.
    m_typingPreviewTimer.reset();
    if (m_disposed || m_state.isDisposed() || !m_typingActive ||
        !m_state.activity().canShareTypingPreview(m_params.chatId) || m_panels.stickerPanelOpen())
        return;
    const QString text = m_composer.text();
    if (!text.trimmed().isEmpty())
        m_state.activity().emitTypingPreview(m_params.chatId, text);
}

// Called by the stop timer and when the text becomes empty. A second call returns at the flag, so
// the stop is sent once per typing period.
void ChatDetailScreenState::flushTypingStop()
{
    m_typingStopTimer.reset();
    m_typingStartTimer.reset();
    m_typingPreviewTimer.reset();
    if (m_params.chatId == kLocalNotes || !m_typingActive)
        return;
    m_typingActive = false;
    if (m_state.isDisposed())
        return;
    m_state.activity().emitChatActivity(m_params.chatId, false);
    // An empty preview tells a private peer that the draft is gone.
    m_state.activity().emitTypingPreview(m_params.chatId, QString());
}

// Drops the pending work without doing it: no draft is written and no typing stop is sent. A
// caller that needs the stop must use flushTypingStop().
void ChatDetailScreenState::cancelComposerTimers()
{
    m_typingStartTimer.reset();
    m_typingStopTimer.reset();
    m_typingPreviewTimer.reset();
    m_draftSaveTimer.reset();
}

void ChatDetailScreenState::onComposerFocusChanged(bool focused, bool closesPanels)
{
    if (m_disposed)
        return;
    // Panels close only when focus is gained and the caller asks for it. This also gets past the
    // no-change test below when the composer was already focused.
    const bool closePanels = focused && closesPanels && m_panels.anyOpen();
    if (focused == m_composerFocused && !closePanels)
        return;
    m_composerFocused = focused;
    if (closePanels) {
        m_panels.setStickerPanelOpen(false);
        m_panels.setBotKeyboardOpen(false);
    }
    rebuild();
    if (closePanels && !m_state.isDisposed())
        m_state.activity().emitChatActivity(m_params.chatId, false);
}

void ChatDetailScreenState::closeComposerPanels()
{
    if (!m_disposed)
        m_panels.closeAll();
}

// Replaces the whole text; nothing is merged with what was typed.
void ChatDetailScreenState::insertComposerText(const QString &text)
{
    if (m_disposed)
        return;
    m_composer.setText(text);
}

ComposerSendSnapshot ChatDetailScreenState::takeSendSnapshot() const
{
    return {.lease = m_sendGuard.lease(m_state.currentUserId(), m_params.chatId),
            .replyTo = m_replyTo,
            .editingMessageId = m_editingMessage ? std::optional<QString>(m_editingMessage->id) : std::nullopt,
            .text = m_composer.text()};
}

// The weaker of the two snapshot checks: account and chat must match, while the text, reply and
// edit may have changed. Sends that are already under way use it.
bool ChatDetailScreenState::isSendTargetCurrent(const ComposerSendSnapshot &snapshot) const
{
    return !m_disposed && !m_state.isDisposed() && snapshot.lease.accountId == m_state.currentUserId() &&
           snapshot.lease.chatId == m_params.chatId;
}

// Adds the guard's lease and the edited message to the target check. If an edit of "m7" was open
// at the snapshot and has since been closed, the ids differ and this is false. The reply is not
// compared.
bool ChatDetailScreenState::isComposerUnchanged(const ComposerSendSnapshot &snapshot) const
{
    const std::optional<QString> editing =
        m_editingMessage ? std::optional<QString>(m_editingMessage->id) : std::nullopt;
    return isSendTargetCurrent(snapshot) &&
           m_sendGuard.holds(snapshot.lease, m_state.currentUserId(), m_params.chatId) &&
           editing == snapshot.editingMessageId;
}

} // namespace velmina
