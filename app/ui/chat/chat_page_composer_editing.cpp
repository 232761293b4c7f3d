// Besides plain sends the composer replies to a message, edits one of the
// user's own messages and forwards a draft of messages with a comment. A
// save or forward that finishes after the user moved on changes nothing:
// edits carry a generation, forwards a send snapshot.

#include "ui/chat/chat_page_composer.h"

#include "l10n/tr.h"
#include "models/message_markup.h"
#include "state/app_state.h"
#include "state/media/media_state.h"
#include "state/messages/messages_state.h"
#include "state/previews/message_previews.h"
#include "state/sending/sending_state.h"
#include "state/wait_guard.h"
#include "ui/chat/chat_draft_access.h"
#include "utils/async.h"

namespace velmina {

namespace {

// The most of a selected fragment a reply quotes, in code points.
constexpr qsizetype kReplyFragmentLimit = 512;

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. editedMediaMessage() uses it to tell media from other message types.
const QStringList &mediaTypes()
{
    static const QStringList types{QStringLiteral("image"), QStringLiteral("video"), QStringLiteral("file"),
                                   QStringLiteral("audio"), QStringLiteral("voice")};
    return types;
}

} // namespace

// ---- replies ------------------------------------------------------------------------

void ChatPageComposer::startReply(const Json &message)
{
    if (m_disposed)
        return;
    m_replyTo = message;
    rebuild();
    // An already focused composer is left alone; startEditing(), by contrast, asks for focus every
    // time.
    if (!m_composerFocused)
        focusComposer(true);
}

// The message is taken by value, so the fragment is written into this copy alone. replyPreview()
// later finds it under the same key and shows it in place of the general preview.
void ChatPageComposer::replyWithFragment(Json message, const QString &fragment)
{
    const QString normalized = MessageMarkup::normalizeText(fragment);
    // Cutting by code point keeps surrogate pairs whole. A fragment of 600 emoji outside the basic
    // plane takes 1200 UTF-16 units but counts as 600 points, and is cut to 512 points, or 1024
    // units.
    const QList<uint> points = normalized.toUcs4();
    message["localReplyFragment"] =
        toStd(points.size() > kReplyFragmentLimit
                  ? QString::fromUcs4(reinterpret_cast<const char32_t *>(points.constData()), kReplyFragmentLimit)
                  : normalized);
    startReply(message);
}

void ChatPageComposer::clearReply()
{
    // A send under way keeps the reply it took.
    if (m_disposed || !m_replyTo)
        return;
    m_replyTo.reset();
    rebuild();
}

// Compares the reply by content, so a different one chosen in the meantime stays open. If either
// side is empty, nothing happens.
void ChatPageComposer::closeReplyIfStill(const std::optional<Json> &reply)
{
    if (m_replyTo && reply && *m_replyTo == *reply) {
        m_replyTo.reset();
        rebuild();
    }
}

// Gives no title during a forward session, though the reply itself stays set. A sender that is
// missing, is not an object or has no username falls back to the generic word for a message.
std::optional<QString> ChatPageComposer::replyTitle() const
{
    if (!m_replyTo || !m_replyTo->is_object() || m_forwardSession)
        return std::nullopt;
    QString name;
    if (const Json *sender = field(*m_replyTo, "sender"); sender && sender->is_object())
        name = readText(*sender, {"username"});
    return l10n::trFormat(QStringLiteral("В ответ {0}"),
                          {name.isEmpty() ? l10n::tr(QStringLiteral("Сообщение")) : name});
}

std::optional<QString> ChatPageComposer::replyPreview() const
{
    if (!m_replyTo || !m_replyTo->is_object())
        return std::nullopt;
    if (const std::optional<QString> fragment = readOptionalText(*m_replyTo, {"localReplyFragment"}))
        return fragment;
    return m_state.previews().messagePreview(&*m_replyTo);
}

// ---- editing ------------------------------------------------------------------------

void ChatPageComposer::startEditing(const MessagePtr &message)
{
    if (m_disposed || !message || message->id.isEmpty())
        return;
    // A new generation outdates any save still waiting, even when the same message is opened
    // again.
    ++m_editGeneration;
    // Read before the composer's text is replaced below, because cancelEditing() puts this draft
    // back.
    m_draftBeforeEdit = chat_drafts::of(m_state, chatId());
    m_editingMessage = message;
    m_editingBaseText = message->content.value_or(QString());
    rebuild();
    m_composer.setText(m_editingBaseText);
    focusComposer(true);
}

// Also the normal end of an edit: saveEditing() calls it after a successful save and when there is
// nothing to save.
void ChatPageComposer::cancelEditing()
{
    if (m_disposed)
        return;
    ++m_editGeneration;
    // Copied out before the reset below empties the field it comes from.
    const QString draft = m_draftBeforeEdit.value_or(QString());
    m_editingMessage.reset();
    m_editingBaseText.clear();
    m_draftBeforeEdit.reset();
    rebuild();
    // The draft from before editing comes back, not what was typed since.
    m_lastComposerText = draft;
    m_composer.setText(draft);
}

bool ChatPageComposer::editLastOwnMessage()
{
    if (m_disposed || m_state.isDisposed())
        return false;
    const QString me = m_state.currentUserId();
    if (me.isEmpty())
        return false;
    const auto messages = m_seams.messages();
    // The time decides, not the position in the list: with times 5, 9 and 9 the first 9 is chosen.
    MessagePtr newest;
    for (const MessagePtr &message : messages ? *messages : std::vector<MessagePtr>{}) {
        if (!message || !message->sender || message->sender->id != me || message->type != u"text" ||
            message->content.value_or(QString()).trimmed().isEmpty() || message->deletedForEveryone ||
            message->destroyed)
            continue;
        // The first stays; a later one replaces it only when strictly newer.
        if (!newest || message->createdAt.micros > newest->createdAt.micros)
            newest = message;
    }
    if (!newest)
        return false;
    startEditing(newest);
    return true;
}

// Looks the message up again by id, so its type is judged from the current list and not from the
// copy taken when editing began. Null means no edit is open, the message has left the list or it
// is not media.
MessagePtr ChatPageComposer::editedMediaMessage() const
{
    if (!m_editingMessage)
        return nullptr;
    const auto messages = m_seams.messages();
    for (const MessagePtr &message : messages ? *messages : std::vector<MessagePtr>{})
        if (message && message->id == m_editingMessage->id)
            return mediaTypes().contains(message->type) ? message : nullptr;
    return nullptr;
}

QCoro::Task<> ChatPageComposer::sendFromInput()
{
    if (m_editingMessage)
        co_await saveEditing();
    else
        co_await send();
}

QCoro::Task<> ChatPageComposer::saveEditing()
{
    if (m_disposed || !m_editingMessage)
        co_return;
    const QString id = m_editingMessage->id;
    const int generation = m_editGeneration;
    // Refuses a second save of the same edit while the first is waiting. An edit started since has
    // another generation and may save at once.
    if (m_savingEditGeneration == generation)
        co_return;
    const QString text = m_composer.text().trimmed();
    // An emptied or unchanged edit leaves the message as it was.
    if (text.isEmpty() || text == m_editingBaseText) {
        cancelEditing();
        co_return;
    }
    const QString userId = m_state.currentUserId();
    const std::weak_ptr<bool> self = m_alive;
    m_savingEditGeneration = generation;
    rebuild();
    std::optional<QString> error;
    bool stale = false;
    try {
        QCoro::Task<std::optional<QString>> editing = m_state.media().editMessage(id, text);
        error = co_await std::move(editing);
    } catch (const StaleAnswer &) {
        stale = true;
    } catch (...) {
        error = l10n::tr(QStringLiteral("Не удалось сохранить изменения. Попробуйте ещё раз."));
    }
    // The weak pointer is tested first because m_disposed is itself a member and must not be read
    // once the composer is gone.
    if (self.expired() || m_disposed)
        co_return;
    // A newer edit may have stored its own generation here. If the save of edit 4 ends while edit
    // 5 is saving, the marker holds 5 and must stay.
    if (m_savingEditGeneration == generation) {
        m_savingEditGeneration.reset();
        rebuild();
    }
    // The session changed under the save: nothing to tell.
    if (stale)
        co_return;
    // A save that finishes after the user left or restarted editing changes nothing.
    if (m_editGeneration != generation || !m_editingMessage || m_editingMessage->id != id ||
        m_state.currentUserId() != userId)
        co_return;
    // On a refusal the edit stays open with the typed text, so the user can try again.
    if (error) {
        showSnack({.text = *error});
        co_return;
    }
    if (m_composer.text().trimmed() == text) {
        cancelEditing();
    } else {
        // The user typed on: the saved text is the new base.
        m_editingBaseText = text;
        rebuild();
    }
}

// ---- the forward draft --------------------------------------------------------------

void ChatPageComposer::openForwardDraft(std::vector<MessagePtr> messages)
{
    if (m_disposed || messages.empty())
        return;
    m_forwardDraft = std::move(messages);
    m_forwardSession = true;
    rebuild();
}

void ChatPageComposer::closeForwardDraft()
{
    if (m_disposed)
        return;
    m_composer.setText(QString());
    m_forwardDraft.clear();
    m_forwardSession = false;
    m_forwardBusy = false;
    rebuild();
    // Runs detached, so this method does not wait for the stored draft to be restored.
    spawnDetached(restoreStoredDraft());
}

// Forwards one message at a time from the front and removes each once it is accepted, so after a
// refusal the draft holds just what is still to go and another call continues from there.
QCoro::Task<> ChatPageComposer::sendForwardDraft()
{
    if (m_disposed || m_forwardBusy || m_forwardDraft.empty())
        co_return;
    const ComposerSendSnapshot snapshot = takeSendSnapshot();
    // The raw text is kept beside the normalized comment to detect, after the waits, whether the
    // user has typed since.
    const QString noted = m_composer.text();
    const QString comment = MessageMarkup::normalizeText(noted).trimmed();
    if (comment.size() > kForwardCommentLimit) {
        showSnack({.text = l10n::tr(QStringLiteral("Комментарий к пересылке не может быть длиннее 1000 символов"))});
        co_return;
    }
    const std::weak_ptr<bool> self = m_alive;
    m_forwardBusy = true;
    rebuild();
    int forwarded = 0;
    std::optional<QString> error;
    try {
        while (!m_forwardDraft.empty()) {
            if (!isSendTargetCurrent(snapshot))
                break;
            // Held across the wait so the front of the draft can be compared with the message that
            // was sent.
            const MessagePtr first = m_forwardDraft.front();
            // With three messages and the second refused, the first has taken the comment,
            // forwarded is 1 and two remain. The next call counts from 0 again, so a comment typed
            // by then goes with the second message.
            QCoro::Task<std::optional<QString>> forwarding = m_state.media().forwardMessage(
                forwarded == 0 ? comment : QString(), first ? first->toJson() : Json::object(), snapshot.lease.chatId);
            const std::optional<QString> answer = co_await std::move(forwarding);
            if (self.expired() || !isSendTargetCurrent(snapshot))
                co_return;
            if (answer) {
                error = answer;
                break;
            }
            // The draft may have changed during the wait; erasing blindly could drop a message
            // that was never forwarded.
            if (!m_forwardDraft.empty() && m_forwardDraft.front() == first)
                m_forwardDraft.erase(m_forwardDraft.begin());
            ++forwarded;
            rebuild();
        }
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        if (self.expired())
            co_return;
        error = l10n::tr(QStringLiteral("Не удалось переслать сообщение"));
    }
    if (self.expired() || !isSendTargetCurrent(snapshot))
        co_return;
    m_forwardBusy = false;
    rebuild();
    if (m_forwardDraft.empty()) {
        closeForwardDraft();
        // Scrolling waits for the layout, since closing the draft has just changed the composer.
        afterLayout([this] { m_seams.scrollToEnd(); });
    } else if (forwarded > 0 && m_composer.text() == noted) {
        // The comment went with the first message.
        m_composer.setText(QString());
    }
    if (error)
        showSnack({.text = forwarded > 0
                               ? l10n::trFormat(QStringLiteral("Переслано {0}. {1}"), {forwarded, *error})
                               : *error});
}

// ---- the composer area's height -----------------------------------------------------

bool ChatPageComposer::reportHeight(double height)
{
    // Small changes do not move the stored height, so they add up: from 48.0, a report of 48.4 is
    // ignored, but 48.6 is then taken because it is compared with 48.0.
    if (m_disposed || std::abs(height - m_composerHeight) <= 0.5)
        return false;
    m_composerHeight = height;
    // The rebuild depends on open panels, but the result does not: true means the stored height
    // changed.
    if (m_seams.panelsOpen())
        rebuild();
    return true;
}

} // namespace velmina
