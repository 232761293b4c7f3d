// The send action: duplicate protection and the undo window, the quote of a
// replied fragment, at most two parts (a longer text becomes a file), the
// immediate, scheduled and file sends, and the composer given back whatever
// could not go while the user has not typed meanwhile.

#include "ui/chat/chat_page_composer.h"

#include "l10n/tr.h"
#include "models/message_markup.h"
#include "offline/chat_drafts.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/sending/sending_state.h"
#include "state/wait_guard.h"
#include "storage/local_chat_options.h"
#include "utils/split_message_text.h"

#include <QtCore/QFile>

namespace velmina {

// The reply's selected fragment as "> " lines and a blank line, before the text.
QString quotedReplyBody(const std::optional<Json> &reply, const QString &text)
{
    const std::optional<QString> fragment =
        reply && reply->is_object() ? readOptionalText(*reply, {"localReplyFragment"}) : std::nullopt;
    if (!fragment)
        return text;
    QStringList lines = fragment->split(QLatin1Char('\n'));
    for (QString &line : lines)
        line.prepend(QStringLiteral("> "));
    return lines.join(QLatin1Char('\n')) + QStringLiteral("\n\n") + text;
}

namespace {

// The parts not yet sent when the person left the chat (or the screen)
// while an earlier one was on its way: typed text, so it becomes the
// chat's draft, before whatever the draft held by then. The screen itself
// may be gone: only the state is touched.
void keepUnsentAsDraft(AppState &state, const std::weak_ptr<bool> &stateAlive, const ComposerSendLease &lease,
                       const QString &rest)
{
    if (stateAlive.expired() || state.isDisposed() || rest.trimmed().isEmpty())
        return;
    ChatDrafts &drafts = state.chatDrafts();
    const QString draft = drafts.draft(lease.accountId, lease.chatId).value_or(QString());
    const QString joined = draft.trimmed().isEmpty() ? rest : rest + QLatin1Char('\n') + draft;
    if (drafts.setDraft(lease.accountId, lease.chatId, joined))
        state.notifyListeners();
}

} // namespace

QCoro::Task<> ChatPageComposer::send(std::optional<QString> aiInputType)
{
    if (m_disposed)
        co_return;
    // Photos attached in the expanded composer go instead, as an album with
    // the text as its caption.
    if (!m_editingMessage && !m_forwardSession && !attachedPhotosForAccount().isEmpty()) {
        co_await sendAttachedAlbum();
        co_return;
    }
    const ComposerSendSnapshot snapshot = takeSendSnapshot();
    const QString trimmed = m_composer.text().trimmed();
    const ChatPtr chat = m_seams.chat();
    if (trimmed.isEmpty() || m_forwardSession || m_editingMessage || m_scheduledAt || m_pendingLongTextFile ||
        aiInputType || !m_state.chats().canSendToChat(chat.get())) {
        co_await sendComposer(aiInputType);
        co_return;
    }
    const QStringList record{snapshot.lease.accountId, snapshot.lease.chatId, replyTargetId(snapshot.replyTo), trimmed};
    const bool undo = m_seams.option(ChatOption::undoSend);
    if (!undo && !m_seams.option(ChatOption::protectDuplicateSends)) {
        co_await sendComposer(aiInputType);
        co_return;
    }
    if (m_sendsInFlight.contains(record)) {
        // With the undo window the queue absorbs it; a second tap says nothing.
        if (!undo)
            showSnack({.text = l10n::tr(QStringLiteral("Это сообщение уже отправляется"))});
        co_return;
    }
    m_sendsInFlight.insert(record);
    if (undo && queueUndoSend(snapshot)) {
        m_sendsInFlight.remove(record);
        co_return;
    }
    const std::weak_ptr<bool> self = m_alive;
    std::exception_ptr failure;
    try {
        co_await sendComposer(aiInputType);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self.expired())
        m_sendsInFlight.remove(record);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<> ChatPageComposer::sendComposer(std::optional<QString> aiInputType)
{
    if (m_disposed)
        co_return;
    const std::weak_ptr<bool> self = m_alive;
    if (!m_state.chats().canSendToChat(m_seams.chat().get())) {
        showSnack({.text = l10n::tr(
                       QStringLiteral("Вы не можете писать этому пользователю: он добавил вас в чёрный список"))});
        co_return;
    }
    // In a forward session the text is the forward's comment.
    if (m_forwardSession) {
        co_await sendForwardDraft();
        co_return;
    }
    flushTypingStop();

    const QString text = MessageMarkup::normalizeText(m_composer.text());
    const QString trimmed = text.trimmed();
    const std::optional<PendingLongTextFile> file = m_pendingLongTextFile;
    if (trimmed.isEmpty() && !file)
        co_return;
    if (m_preparingLongText && !file) {
        showSnack({.text = l10n::tr(QStringLiteral("Подготавливаем текстовый файл…"))});
        co_return;
    }
    if (file && trimmed.size() > kCaptionLimit) {
        showSnack({.text = l10n::tr(QStringLiteral("Подпись к файлу не может быть длиннее 2000 символов"))});
        co_return;
    }
    const bool quoted = !file && !m_scheduledAt && m_replyTo && m_replyTo->is_object() &&
                        readOptionalText(*m_replyTo, {"localReplyFragment"}).has_value();
    const QString body = quoted ? quotedReplyBody(m_replyTo, text) : text;
    const QStringList parts = file ? QStringList() : splitMessageText(body);
    if (parts.size() > 2) {
        // The reply target stays for the file's send.
        m_preparingLongText = true;
        co_await prepareLongTextFile(text);
        co_return;
    }

    const QString replyId = replyTargetId(m_replyTo);
    const std::optional<Json> reply = m_replyTo;
    const std::optional<qint64> selfDestruct = m_selfDestructSeconds;
    const std::optional<QDateTime> scheduledAt = m_scheduledAt;
    if (m_disposed)
        co_return;

    // Everything one-shot is cleared before the first request; it comes back
    // only with a failure the user has not typed over.
    m_replyTo.reset();
    m_pendingLongTextFile.reset();
    m_selfDestructSeconds.reset();
    m_scheduledAt.reset();
    m_composerHasText = false;
    rebuild();
    m_composer.setText(QString());
    const ComposerSendSnapshot snapshot = takeSendSnapshot();
    if (!m_composerFocused)
        focusComposer(true);
    afterLayout([this] { m_seams.scrollToEnd(); });
    const QString chatId = snapshot.lease.chatId;
    // Outlive a screen left while a part is on its way.
    AppState &app = m_state;
    const std::weak_ptr<bool> appAlive = m_state.aliveToken();

    if (file) {
        co_await sendLongTextFile(*file, trimmed, replyId, reply, snapshot);
        co_return;
    }

    if (scheduledAt) {
        for (qsizetype i = 0; i < parts.size(); ++i) {
            if (self.expired() || !isSendTargetCurrent(snapshot)) {
                if (i > 0)
                    keepUnsentAsDraft(app, appAlive, snapshot.lease, parts.mid(i).join(QLatin1Char('\n')));
                co_return;
            }
            QCoro::Task<std::optional<QString>> scheduling =
                m_state.sending().scheduleMessage(chatId, parts[i], scheduledAt->addMSecs(i), selfDestruct);
            const std::optional<QString> error = co_await std::move(scheduling);
            if (self.expired()) {
                if (!error)
                    keepUnsentAsDraft(app, appAlive, snapshot.lease, parts.mid(i + 1).join(QLatin1Char('\n')));
                co_return;
            }
            if (!error)
                continue;
            if (isComposerUnchanged(snapshot)) {
                m_composer.setText(parts.mid(i).join(QLatin1Char('\n')));
                m_selfDestructSeconds = selfDestruct;
                m_scheduledAt = scheduledAt;
                m_composerHasText = !m_composer.text().trimmed().isEmpty();
                rebuild();
            }
            showSnack({.text = *error});
            co_return;
        }
        const QString when = scheduledAt->toString(QStringLiteral("dd.MM HH:mm"));
        showSnack({.text = parts.size() == 1
                               ? l10n::trFormat(QStringLiteral("Запланировано на {0}"), {when})
                               : l10n::trFormat(QStringLiteral("Запланировано 2 части на {0}"), {when})});
        co_return;
    }

    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (self.expired() || !isSendTargetCurrent(snapshot)) {
            if (i > 0)
                keepUnsentAsDraft(app, appAlive, snapshot.lease, parts.mid(i).join(QLatin1Char('\n')));
            co_return;
        }
        std::optional<Json> meta;
        if (i == 0 && aiInputType)
            meta = Json{{"aiInputType", aiInputType->toStdString()}};
        QCoro::Task<SendOutcome> sending = m_state.sending().sendText(
            chatId, parts[i], i == 0 && !replyId.isEmpty() ? std::optional<QString>(replyId) : std::nullopt,
            selfDestruct, meta);
        const SendOutcome outcome = co_await std::move(sending);
        if (self.expired()) {
            if (outcome.sent())
                keepUnsentAsDraft(app, appAlive, snapshot.lease, parts.mid(i + 1).join(QLatin1Char('\n')));
            co_return;
        }
        if (outcome.sent())
            continue;
        const QString restored = i == 0 && quoted ? text : parts.mid(i).join(QLatin1Char('\n'));
        if (isComposerUnchanged(snapshot)) {
            m_composer.setText(restored);
            m_selfDestructSeconds = selfDestruct;
            // Only the first part carried the reply.
            if (i == 0)
                m_replyTo = reply;
            m_composerHasText = !m_composer.text().trimmed().isEmpty();
            rebuild();
        }
        if (outcome.kind == SendErrorKind::SecurityCheck && m_state.sending().captchaChallenge()) {
            co_await m_seams.securityCheck();
            co_return;
        }
        showSnack({.text = outcome.text});
        co_return;
    }
}

QCoro::Task<> ChatPageComposer::sendLongTextFile(PendingLongTextFile file, QString text, QString replyId,
                                                      std::optional<Json> reply, ComposerSendSnapshot snapshot)
{
    const std::weak_ptr<bool> self = m_alive;
    // The bytes are held in memory, so they are uploaded directly; the
    // temporary file only outlives a failed send.
    std::optional<QString> url;
    try {
        QCoro::Task<std::optional<QString>> upload = m_state.sending().uploadFile(file.bytes, file.fileName);
        url = co_await std::move(upload);
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        url.reset();
    }
    if (self.expired())
        co_return;
    std::optional<QString> error;
    if (url && !url->isEmpty()) {
        if (!isSendTargetCurrent(snapshot))
            co_return;
        SendingState::SendOptions options;
        if (!replyId.isEmpty())
            options.replyToId = replyId;
        options.fileUrl = *url;
        options.fileName = file.fileName;
        options.type = QStringLiteral("file");
        QCoro::Task<std::optional<QString>> sending =
            m_state.sending().sendMessage(snapshot.lease.chatId, text.isEmpty() ? file.fileName : text, options);
        error = co_await std::move(sending);
        if (self.expired())
            co_return;
    } else {
        error = l10n::tr(QStringLiteral("Не удалось загрузить текстовый файл"));
    }
    if (!error) {
        if (file.path)
            QFile::remove(*file.path);
        co_return;
    }
    if (isComposerUnchanged(snapshot)) {
        m_composer.setText(text);
        m_replyTo = reply;
        m_pendingLongTextFile = file;
        m_composerHasText = !text.trimmed().isEmpty();
        rebuild();
    }
    showSnack({.text = *error});
}

} // namespace velmina
