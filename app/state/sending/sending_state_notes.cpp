// The notes chat: notes to oneself, kept on this device only, one file per
// account (documents/local_notes_accounts/<account in base64url>/
// messages.json, media beside it). Every change reads the file afresh and
// replaces it whole, one change after another, so quick notes are all kept.
// A file that cannot be read is never overwritten: a writer stops with an
// error rather than replace the notes with an empty list.

#include "state/sending/sending_state.h"

#include "state/chats/chats_state.h"
#include "state/notebook/notebook_state.h"
#include "storage/indexed_message_store.h"
#include "utils/atomic_file.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <stdexcept>

namespace velmina {

namespace {

const QString kNoAccount = QStringLiteral("Local notes require an account");

QString encodedAccount(const QString &accountId)
{
    return QString::fromLatin1(accountId.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
}

bool sentBy(const MessagePtr &message, const QString &accountId)
{
    return message && message->sender && message->sender->id == accountId;
}

// The file's notes of the account; none when it cannot be read as a list.
std::optional<std::vector<Json>> readList(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<Json> parsed = parseJson(file.readAll());
    if (!parsed || !parsed->is_array())
        return std::nullopt;
    return std::vector<Json>(parsed->begin(), parsed->end());
}

} // namespace

QString SendingState::localNotesAccountDir(const QString &accountId) const
{
    if (accountId.isEmpty())
        throw std::logic_error(kNoAccount.toStdString());
    return state().paths().documentsDir() + QStringLiteral("/local_notes_accounts/") + encodedAccount(accountId);
}

QString SendingState::localNotesMediaDir(const QString &accountId) const
{
    const QString dir = localNotesAccountDir(accountId) + QStringLiteral("/media");
    QDir().mkpath(dir);
    return dir;
}

QCoro::Task<> SendingState::writeLocalNotes(std::vector<MessagePtr> notes, QString accountId)
{
    const QString dir = localNotesAccountDir(accountId);
    if (!QDir().mkpath(dir))
        throw std::runtime_error("The notes folder cannot be made");
    Json list = Json::array();
    for (const MessagePtr &note : notes)
        if (sentBy(note, accountId))
            list.push_back(note->toJson());
    const QString suffix = QStringLiteral(".%1.tmp").arg(clock().nowMicros());
    if (const std::optional<QString> error =
            writeFileAtomic(dir + QStringLiteral("/messages.json"), QByteArray::fromStdString(dumpJson(list)), suffix))
        throw std::runtime_error(error->toStdString());
    co_return;
}

QCoro::Task<std::optional<std::vector<MessagePtr>>> SendingState::readLocalNotes(QString accountId)
{
    if (accountId.isEmpty())
        co_return std::vector<MessagePtr>{};
    const QString dir = localNotesAccountDir(accountId);
    const QString path = dir + QStringLiteral("/messages.json");
    const WaitGuard noted = guard();
    try {
        if (!QFileInfo::exists(path)) {
            // The older layout kept every account's notes in one file; this
            // account's move into its own file once (the old one stays).
            const QString documents = state().paths().documentsDir();
            std::vector<MessagePtr> moved;
            if (QFileInfo::exists(documents + QStringLiteral("/local_notes.json"))) {
                const std::optional<std::vector<Json>> old = readList(documents + QStringLiteral("/local_notes.json"));
                if (!old)
                    co_return std::nullopt;
                const QString oldMedia = QFileInfo(documents + QStringLiteral("/local_notes_media")).canonicalFilePath();
                for (Json entry : *old) {
                    if (!entry.is_object())
                        continue;
                    const MessagePtr parsed = Message::fromJson(entry, clock());
                    if (!sentBy(parsed, accountId))
                        continue;
                    if (const Json *reply = field(entry, "replyTo"); reply && reply->is_object()) {
                        const Json *sender = field(*reply, "sender");
                        const QString replySender = sender && sender->is_object() ? idToString(field(*sender, {"_id", "id"}))
                                                                                  : idToString(sender);
                        if (replySender != accountId)
                            entry["replyTo"] = Json{{"_id", idToString(field(*reply, {"_id", "id"})).toStdString()}};
                    }
                    const QUrl url(readText(entry, {"fileUrl"}));
                    if (url.isLocalFile() && !oldMedia.isEmpty()) {
                        const QString file = QFileInfo(url.toLocalFile()).canonicalFilePath();
                        if (!file.isEmpty() && file.startsWith(oldMedia + QLatin1Char('/'))) {
                            const QString copy = localNotesMediaDir(accountId) + QLatin1Char('/') + QFileInfo(file).fileName();
                            if (!QFileInfo::exists(copy) && !QFile::copy(file, copy))
                                co_return std::nullopt; // tried again on the next read
                            entry["fileUrl"] = QUrl::fromLocalFile(copy).toString().toStdString();
                        }
                    }
                    if (const MessagePtr note = Message::fromJson(entry, clock()))
                        moved.push_back(note);
                }
            }
            // The account's own file, whichever account is shown by now.
            QCoro::Task<> write = writeLocalNotes(moved, accountId);
            co_await noted.waitRegardless(WaitGoesOn::OwnAccount, std::move(write));
        }
        const std::optional<std::vector<Json>> list = readList(path);
        if (!list)
            co_return std::nullopt;
        std::vector<MessagePtr> notes;
        for (const Json &entry : *list)
            if (entry.is_object())
                if (MessagePtr note = Message::fromJson(entry, clock()); sentBy(note, accountId))
                    notes.push_back(std::move(note));
        co_return notes;
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::vector<MessagePtr>> SendingState::localNotesStorage(std::optional<QString> accountId)
{
    // Handed on as it is: the notes are the named account's own, and the
    // caller awaits them through its own guard.
    const WaitGuard noted = guard();
    QCoro::Task<std::optional<std::vector<MessagePtr>>> read = readLocalNotes(accountId.value_or(state().currentUserId()));
    std::optional<std::vector<MessagePtr>> notes = co_await noted.waitRegardless(WaitGoesOn::CallerChecks, std::move(read));
    co_return notes ? std::move(*notes) : std::vector<MessagePtr>{};
}

QCoro::Task<> SendingState::sendToLocalNotes(QString content, SendOptions options)
{
    std::optional<Json> replyTo;
    if (options.replyToId && !options.replyToId->isEmpty()) {
        const MessagePtr replied = state().messageStore().byId(*options.replyToId);
        const std::string id = options.replyToId->toStdString();
        replyTo = replied ? replied->toJson() : Json{{"_id", id}, {"id", id}};
    }
    options.chatId = ChatsState::kLocalNotesId;
    options.content = content;
    Message note = options.note(QStringLiteral("note_") + QString::number(m_ids.nextMicros()), state().currentUser(),
                                DateTimeUs::fromMicros(clock().nowMicros()), replyTo);
    const WaitGuard noted = guard();
    QCoro::Task<> append = appendLocalNote(Message::make(std::move(note)));
    co_await noted.waitFor(std::move(append));
}

QCoro::Task<> SendingState::afterPrevious(std::optional<SharedTask<bool>> previous, WaitGuard noted)
{
    if (!previous)
        co_return;
    try {
        // A change waits for the one before it whatever happened meanwhile:
        // each writes its own account's file, in the order they were asked.
        QCoro::Task<bool> earlier = previous->result();
        co_await noted.waitRegardless(WaitGoesOn::OwnAccount, std::move(earlier));
    } catch (const StaleAnswer &) {
        throw;
    } catch (...) {
        // The previous change's failure was its caller's to report.
    }
}

QCoro::Task<std::vector<MessagePtr>> SendingState::notesForChange(std::optional<SharedTask<bool>> previous,
                                                                  QString accountId)
{
    // The account's own file is read for its change whichever account is
    // shown by now; the change's caller decides whether it is shown.
    const WaitGuard noted = guard();
    QCoro::Task<> turn = afterPrevious(std::move(previous), noted);
    co_await noted.waitRegardless(WaitGoesOn::OwnAccount, std::move(turn));
    QCoro::Task<std::optional<std::vector<MessagePtr>>> read = readLocalNotes(accountId);
    std::optional<std::vector<MessagePtr>> notes = co_await noted.waitRegardless(WaitGoesOn::OwnAccount, std::move(read));
    if (!notes)
        throw std::runtime_error("The notes could not be read; nothing was written");
    co_return std::move(*notes);
}

QCoro::Task<> SendingState::appendLocalNote(MessagePtr message)
{
    if (!message || !message->sender || message->sender->id.isEmpty())
        throw std::logic_error(kNoAccount.toStdString());
    const WaitGuard session = guard();
    const SharedTask<bool> run(completing(runNoteAppend(m_localNotesWrite, message, session)));
    m_localNotesWrite = run;
    QCoro::Task<bool> appended = run.result();
    co_await session.waitFor(std::move(appended));
    // Every road into the notes chat passes here (texts, media, forwards),
    // so this is where a note also becomes an entry of the notebook.
    state().notebook().onLocalNoteAppended(message);
}

QCoro::Task<> SendingState::runNoteAppend(std::optional<SharedTask<bool>> previous, MessagePtr message,
                                          WaitGuard session)
{
    const QString accountId = message->sender->id;
    // The note is kept in its account's file even when another account is
    // shown by the time its turn comes; it is shown only in its session.
    QCoro::Task<std::vector<MessagePtr>> read = notesForChange(std::move(previous), accountId);
    std::vector<MessagePtr> notes = co_await session.waitRegardless(WaitGoesOn::OwnAccount, std::move(read));
    notes.push_back(message);
    QCoro::Task<> write = writeLocalNotes(notes, accountId);
    co_await session.waitFor(std::move(write));
    showNotes(notes);
}

QCoro::Task<> SendingState::changeLocalNote(QString noteId, std::function<MessagePtr(const MessagePtr &)> change)
{
    const WaitGuard session = guard();
    const SharedTask<bool> run(completing(runNoteChange(m_localNotesWrite, noteId, std::move(change), session.userId(), session)));
    m_localNotesWrite = run;
    QCoro::Task<bool> changed = run.result();
    co_await session.waitFor(std::move(changed));
}

QCoro::Task<> SendingState::runNoteChange(std::optional<SharedTask<bool>> previous, QString noteId,
                                          std::function<MessagePtr(const MessagePtr &)> change, QString accountId,
                                          WaitGuard session)
{
    // As for an append: written into its account's file, shown only in its
    // session.
    QCoro::Task<std::vector<MessagePtr>> read = notesForChange(std::move(previous), accountId);
    std::vector<MessagePtr> notes = co_await session.waitRegardless(WaitGoesOn::OwnAccount, std::move(read));
    const auto found = std::find_if(notes.begin(), notes.end(), [&](const MessagePtr &n) { return n->id == noteId; });
    if (found == notes.end())
        co_return; // deleted meanwhile
    *found = change(*found);
    QCoro::Task<> write = writeLocalNotes(notes, accountId);
    co_await session.waitFor(std::move(write));
    showNotes(notes);
}

void SendingState::showNotes(const std::vector<MessagePtr> &notes)
{
    IndexedMessageStore &store = state().messageStore();
    store.removeWhere([](const MessagePtr &m) { return m->chatId == ChatsState::kLocalNotesId; });
    std::vector<MessagePtr> copy = notes;
    store.addAll(std::move(copy));
    store.sort([](const MessagePtr &a, const MessagePtr &b) { return a->createdAt < b->createdAt; });
    ChatsState &chats = state().chats();
    chats.setLocalNotesLastMessage(notes.empty() ? nullptr : notes.back());
    chats.setHistoryLoaded(ChatsState::kLocalNotesId, true);
    chats.ensureLocalNotesChat();
    chats.bumpMessagesVersion({ChatsState::kLocalNotesId});
    state().notifyListeners();
}

QCoro::Task<> SendingState::restoreLocalNotesEntry()
{
    const QString accountId = state().currentUserId();
    if (accountId.isEmpty())
        co_return;
    // A list entry is no reason to write: notes still in the older shared
    // file move on the first read of the notes themselves.
    if (!QFileInfo::exists(localNotesAccountDir(accountId) + QStringLiteral("/messages.json")))
        co_return;
    const WaitGuard session = guard();
    QCoro::Task<std::optional<std::vector<MessagePtr>>> read = readLocalNotes(accountId);
    const std::optional<std::vector<MessagePtr>> notes = co_await session.waitFor(std::move(read));
    // An unreadable file says nothing about the last note: the entry stays.
    if (!notes)
        co_return;
    ChatsState &chats = state().chats();
    chats.setLocalNotesLastMessage(notes->empty() ? nullptr : notes->back());
    chats.ensureLocalNotesChat();
    state().notifyListeners();
}

QCoro::Task<std::optional<int>> SendingState::reloadLocalNotes()
{
    const WaitGuard session = guard();
    QCoro::Task<std::vector<MessagePtr>> read = localNotesStorage(session.userId());
    const std::vector<MessagePtr> notes = co_await session.waitFor(std::move(read));
    showNotes(notes);
    co_return static_cast<int>(notes.size());
}

} // namespace velmina
