// A text longer than two messages held as a plain-text file above the
// composer: normalised, counted and encoded on a worker, written to the
// app's own temporary folder, and dropped again when the composer changed
// while it was prepared.

#include "ui/chat/chat_page_composer.h"

#include "l10n/tr.h"
#include "models/message_markup.h"
#include "state/app_state.h"
#include "state/wait_guard.h"
#include "ui/chat/chat_draft_access.h"
#include "utils/async.h"
#include "utils/worker.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRandomGenerator>

#include <stdexcept>

namespace velmina {
namespace {

// What the worker hands back in one piece. The count starts at 1 because a text without a break is
// still one line, and a trailing break adds one more: "a\nb\n" gives 3.
struct LongTextPayload {
    QByteArray bytes;
    qint64 lines = 1;
    QString text;
};

// Pure: runs on a worker and shares nothing with the UI loop.
LongTextPayload prepareLongTextPayload(const QString &raw)
{
    LongTextPayload payload;
    payload.text = MessageMarkup::normalizeText(raw);
    const QString &text = payload.text;
    // LF, CR and CR LF count as one break each: in "a\r\nb\rc" the CR at index 1 takes the LF at 2
    // with it, the CR at 4 stands alone, and the result is 3 lines.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('\n')) {
            ++payload.lines;
        } else if (text[i] == QLatin1Char('\r')) {
            ++payload.lines;
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i; // CR LF is one break
        }
    }
    // The byte length can exceed text.size(): a Cyrillic letter is one unit there and two bytes
    // here, which is why the pending file keeps both numbers.
    payload.bytes = text.toUtf8();
    return payload;
}

// Created exclusively under a name nobody can guess, in the app's own
// owner-only temporary folder: another local user can neither read the
// text nor plant a file or link where it is written.
QString writeLongTextFile(const QString &folder, const QByteArray &bytes)
{
    if (folder.isEmpty())
        throw std::runtime_error("no temporary folder");
    quint64 random[2];
    QRandomGenerator::system()->fillRange(random);
    const QString name = QStringLiteral("vl_long_message_") +
                         QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(random), sizeof random).toHex()) +
                         QStringLiteral(".txt");
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw std::runtime_error("the temporary file cannot be created");
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // flush() is part of the test because write() may only fill QFile's buffer, so a full disk can
    // first show when the buffer goes out. A short write fails too, and the partial file is
    // removed before the throw.
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    if (!written) {
        QFile::remove(path);
        throw std::runtime_error("the temporary file cannot be written");
    }
    return path;
}

} // namespace

// onOversizedPaste() and sendComposer() raise m_preparingLongText before starting this. The text
// comes by value, so it lives in the coroutine's frame across the wait whatever happens to the
// caller's string.
QCoro::Task<> ChatPageComposer::prepareLongTextFile(QString text, bool fromPaste)
{
    const std::weak_ptr<bool> self = m_alive;
    const Guard guard = noteGuard();
    const QString before = m_composer.text();
    std::optional<QString> path;
    try {
        auto work = [text] { return prepareLongTextPayload(text); };
        QCoro::Task<LongTextPayload> preparing = runOnWorker<LongTextPayload>(std::move(work));
        const LongTextPayload payload = co_await std::move(preparing);
        // The composer may be destroyed during the wait, so the token is tested before any member
        // is touched.
        if (self.expired())
            co_return;
        if (!stillCurrent(guard)) {
            // Another chat is open now: the pasted text stays its own chat's
            // draft (a typed one went there with the switch), never a file here.
            if (fromPaste && !payload.text.isEmpty() && sameStateAndUser(guard))
                chat_drafts::set(m_state, guard.chatId, payload.text);
            m_preparingLongText = false;
            recheckLongTextAfterLayout();
            co_return;
        }
        if (payload.text.isEmpty()) {
            m_preparingLongText = false;
            recheckLongTextAfterLayout();
            co_return;
        }
        // Nothing suspends from here on, so the guard tested above still holds while the composer
        // is switched over. The path is kept outside the try so that the catch can delete the file
        // if a later step throws.
        path = writeLongTextFile(m_state.paths().tempDir(), payload.bytes);

        // A paste is not in the composer, so the composer must be exactly as it was at the start.
        // A typed text is in it, so its normalised form must still equal the prepared one.
        const bool applies = !m_disposed && !m_pendingLongTextFile && !m_editingMessage &&
                             (fromPaste ? m_composer.text() == before
                                        : MessageMarkup::normalizeText(m_composer.text()) == payload.text);
        if (!applies) {
            // The text changed meanwhile: the current one is converted afresh.
            QFile::remove(*path);
            m_preparingLongText = false;
            recheckLongTextAfterLayout();
            co_return;
        }
        PendingLongTextFile file{
            .path = path,
            .fileName = l10n::trFormat(QStringLiteral("Сообщение ({0} {1}).txt"),
                                       {payload.lines, l10n::lineCountWord(payload.lines)}),
            .bytes = payload.bytes,
            .byteLength = payload.bytes.size(),
            .characterCount = payload.text.size()};

        m_clearingComposer = true;
        m_composer.setText(QString());
        m_clearingComposer = false;
        // The draft is emptied with the field, or the chat would hold the text twice: in the file
        // and as a draft.
        chat_drafts::set(m_state, chatId(), QString());
        m_pendingLongTextFile = std::move(file);
        m_composerHasText = false;
        // sendLongTextFile() passes neither a timer nor a date, so both are dropped here instead
        // of seeming to apply to the file.
        m_selfDestructSeconds.reset();
        m_scheduledAt.reset();
        rebuild();
        focusComposer(true);
        showSnack({.text = l10n::tr(QStringLiteral("Текст превышает лимит двух сообщений. Он подготовлен как файл — "
                                                   "добавьте подпись при необходимости и отправьте.")),
                   .replaceCurrent = true,
                   .shownFor = std::chrono::seconds(5)});
        m_preparingLongText = false;
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        if (self.expired())
            co_return;
        // The exception may have come while the field was being emptied, with the flag still
        // raised.
        m_clearingComposer = false;
        rememberLongTextFailure(text);
        if (path)
            QFile::remove(*path);
        if (stillCurrent(guard))
            showSnack({.text = l10n::tr(QStringLiteral("Не удалось подготовить большое сообщение как файл")),
                       .untilDismissed = true,
                       .actionLabel = l10n::tr(QStringLiteral("Повторить")),
                       .action = [this, self, text] {
                           if (self.expired())
                               return;
                           m_longTextFailedTexts.removeAll(text);
                           onTextChanged();
                       }});
        m_preparingLongText = false;
    }
}

void ChatPageComposer::rememberLongTextFailure(const QString &text)
{
    // Removing before appending keeps each text once and moves a repeated failure to the newest
    // end, so the limit drops the oldest first.
    m_longTextFailedTexts.removeAll(text);
    m_longTextFailedTexts.append(text);
    while (m_longTextFailedTexts.size() > kLongTextFailuresKept)
        m_longTextFailedTexts.removeFirst();
}

// Callers lower m_preparingLongText first, so the text now in the composer is examined as if just
// changed. A text within the limit needs no new pass.
void ChatPageComposer::recheckLongTextAfterLayout()
{
    if (m_disposed || m_pendingLongTextFile || m_editingMessage || m_composer.text().size() <= kLongTextLimit)
        return;
    afterLayout([this] { onTextChanged(); });
}

void ChatPageComposer::onOversizedPaste(const QString &text)
{
    if (m_disposed)
        return;
    if (m_editingMessage) {
        showSnack({.text = l10n::tr(QStringLiteral("Слишком длинный текст для изменения сообщения")),
                   .replaceCurrent = true});
        return;
    }
    if (m_preparingLongText || m_pendingLongTextFile)
        return; // dropped
    // Raised before the coroutine starts, so a second paste during the work is turned away by the
    // test above.
    m_preparingLongText = true;
    spawnDetached(prepareLongTextFile(text, true));
}

void ChatPageComposer::removePendingLongTextFile()
{
    if (!m_pendingLongTextFile)
        return;
    // The member is emptied before rebuild(), which therefore finds no file to show; the path
    // survives in the local for the deletion.
    const std::optional<QString> path = std::exchange(m_pendingLongTextFile, std::nullopt)->path;
    rebuild();
    if (path)
        QFile::remove(*path);
}

} // namespace velmina
