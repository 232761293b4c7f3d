/*
 * Turns messages of the notes chat into notebook entries, with one store per account and one save
 * at a time in each store. A save starts from a newly appended note, detached and with its failure
 * logged, or from the import of all stored notes, which counts failures and goes on. Both pass
 * through saveToNotebook, which waits for its turn; runSave then decides whether the message is
 * taken and builds or extends the entry, and assetOf copies the attached file into the store
 * first. One wait guard is handed down through these steps, so the whole save is tied to the
 * moment it began.
 */
#include "state/notebook/notebook_state.h"

#include "config/media_urls.h"
#include "l10n/tr.h"
#include "state/downloads/downloads_state.h"
#include "state/downloads/file_download_service.h"
#include "state/previews/message_previews.h"
#include "state/sending/sending_state.h"
#include "utils/async.h"
#include "utils/windows_log.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>

namespace velmina {

namespace {

QString attachmentUnavailable() { return l10n::tr(QStringLiteral("Недоступное вложение")); }

// Empty for a message that belongs to no album; runSave takes that as a note of its own.
QString albumIdOf(const Message &message)
{
    if (!message.systemMeta || !message.systemMeta->is_object())
        return {};
    return readText(*message.systemMeta, {"mediaGroupId"}).trimmed();
}

bool hasText(const std::optional<QString> &text) { return text && !text->trimmed().isEmpty(); }

// Both paths must be canonical already. The added slash keeps a sibling out: "/n/media2/a" starts
// with "/n/media" but not with "/n/media/".
bool isInside(const QString &file, const QString &folder)
{
    return !file.isEmpty() && !folder.isEmpty() && file.startsWith(folder + QLatin1Char('/'));
}

} // namespace

// m_ownArchive is declared before m_archive and so is made first; the reference then has a channel
// to bind to. An archive passed in stays the caller's and must outlive this state.
NotebookState::NotebookState(AppState &state, NotebookArchiveHost *archive)
    : StateArea(state)
    , m_ownArchive(archive ? nullptr : std::make_unique<NotebookArchiveChannel>(state.messenger()))
    , m_archive(archive ? *archive : *m_ownArchive)
{
}

NotebookState::~NotebookState() = default;

NotebookStore &NotebookState::storeFor(const QString &accountId)
{
    const auto found = m_stores.find(accountId);
    if (found != m_stores.end())
        return *found->second;
    const AppPaths &paths = state().paths();
    auto store = std::make_unique<NotebookStore>(NotebookStoreDeps{accountId, paths.documentsDir(), paths.tempDir(),
                                                                   state().secureStorage(), clock(), m_archive});
    NotebookStore &made = *store;
    // The map holds pointers, so references handed out earlier stay valid as accounts are added,
    // and a store's address can serve as its key in m_saving.
    m_stores.emplace(accountId, std::move(store));
    return made;
}

NotebookStore *NotebookState::currentStore()
{
    const QString user = state().currentUserId();
    return user.isEmpty() ? nullptr : &storeFor(user);
}

Json NotebookState::notebookEntryMap(const NotebookEntryFields &fields) const
{
    return velmina::notebookEntryMap(newNotebookId(), clock().nowMillis(), fields);
}

QCoro::Task<> NotebookState::saveToNotebook(NotebookStore &store, MessagePtr message, QString accountId)
{
    const WaitGuard noted = guard();
    std::shared_ptr<AsyncMutex> &saving = m_saving[&store];
    if (!saving)
        saving = std::make_shared<AsyncMutex>();
    // A copy is held across the waits because the reference points into the hash, where a save for
    // another store may insert and move the elements.
    const std::shared_ptr<AsyncMutex> queue = saving;
    QCoro::Task<AsyncMutex::Guard> turn = queue->turn();
    // Held until runSave has ended, so the next part of an album looks for its entry only after
    // this one has been written.
    const AsyncMutex::Guard held = co_await noted.waitFor(std::move(turn));
    QCoro::Task<> saved = runSave(store, std::move(message), std::move(accountId), noted);
    co_await noted.waitFor(std::move(saved));
}

QCoro::Task<> NotebookState::runSave(NotebookStore &store, MessagePtr message, QString accountId, WaitGuard noted)
{
    // The store has to be loaded before the lookup below, or an entry saved in an earlier run
    // could seem to be missing.
    QCoro::Task<> loading = store.ready();
    co_await noted.waitFor(std::move(loading));
    const QString album = albumIdOf(*message);
    // Message "42" outside an album becomes "legacy-42"; every part of album "7" maps to
    // "legacy-album-7" and so to the same entry.
    const QString id = album.isEmpty() ? QStringLiteral("legacy-") + message->id : QStringLiteral("legacy-album-") + album;
    std::optional<Json> albumEntry;
    if (const Json *existing = store.entry(id)) {
        // Saved before; or removed from the notebook, which left a hidden
        // marker: an album's later parts must not bring it back either.
        if (album.isEmpty() || readFlag(*existing, {"hidden"}))
            co_return;
        // Copied, because the pointer belongs to the store and the entry is needed after further
        // waits.
        albumEntry = *existing;
    }
    if (!message->sender || message->sender->id != accountId)
        co_return;
    // Messages that are deleted or meant to vanish after viewing or a set time get no lasting copy
    // in the notebook.
    if (message->destroyed || message->deletedForEveryone || message->viewDuration.value_or(0) > 0
        || message->selfDestructDuration.value_or(0) > 0)
        co_return;
    // assetOf writes the message id into "source", which is how a part brought over earlier is
    // recognised here.
    if (albumEntry) {
        for (const Json &asset : (*albumEntry)["assets"]) {
            if (readText(asset, {"source"}) == message->id)
                co_return;
        }
    }

    QStringList parts;
    if (hasText(message->content))
        parts << *message->content;
    if (hasText(message->forwardedContent))
        parts << *message->forwardedContent;
    QString text = parts.join(QLatin1Char('\n'));
    // The first line serves as title: "Milk\nBread" gives "Milk". If that line is blank, a label
    // or the file name takes its place.
    QString title = text.section(QLatin1Char('\n'), 0, 0).trimmed();
    const bool image = message->type == QLatin1String("image");
    if (title.isEmpty()) {
        if (image)
            title = album.isEmpty() ? l10n::tr(QStringLiteral("Фото")) : l10n::tr(QStringLiteral("Альбом"));
        else
            title = message->fileName.value_or(QString());
    }
    Json entry = notebookEntryMap({.text = text, .title = title});
    // Replaces the fresh id with the derived one, and the present time with the message's own, so
    // an old note is not dated by its import.
    entry["id"] = toStd(id);
    entry["updated"] = message->createdAt.millis();

    std::optional<Json> asset;
    // The file is copied before any entry is written. If the copy fails, the exception leaves no
    // entry behind and a later import can try the note again.
    if (message->fileUrl && !message->fileUrl->isEmpty()) {
        QCoro::Task<Json> copying = assetOf(store, *message, accountId, noted);
        asset = co_await noted.waitFor(std::move(copying));
        entry["assets"] = Json::array({*asset});
    }

    if (!albumEntry) {
        // With neither text nor file, the one-line preview fills both fields so the entry is not
        // blank.
        if (text.isEmpty() && !asset) {
            const Json stored = message->toJson();
            const QString preview = state().previews().messagePreview(&stored);
            entry["text"] = toStd(preview);
            entry["title"] = toStd(preview);
        }
        QCoro::Task<> adding = store.importBundle(std::move(entry));
        co_await noted.waitFor(std::move(adding));
        co_return;
    }
    Json grown = *albumEntry;
    if (asset)
        grown["assets"].push_back(*asset);
    // The first caption wins: parts with "", "Sea" and "Sun" leave the text "Sea", and the third
    // adds only its file.
    if (readText(grown, {"text"}).trimmed().isEmpty() && !text.trimmed().isEmpty()) {
        grown["text"] = toStd(text);
        grown["title"] = toStd(title);
    }
    QCoro::Task<> saving = store.saveEntry(std::move(grown));
    co_await noted.waitFor(std::move(saving));
}

QCoro::Task<Json> NotebookState::assetOf(NotebookStore &store, const Message &message, QString accountId,
                                         WaitGuard noted)
{
    const MediaUrlContext context = state().mediaUrlContext();
    const QString resolved = resolveMediaUrl(context, *message.fileUrl);
    const QUrl url(resolved);
    QString name = message.fileName.value_or(QString());
    if (name.isEmpty())
        name = url.fileName();
    if (name.isEmpty())
        name = l10n::tr(QStringLiteral("Файл"));
    const bool image = message.type == QLatin1String("image") || message.type == QLatin1String("sticker");

    QString file;
    QString temporary;
    if (url.isLocalFile()) {
        // Only the notes' own media folder: a path in a stored note is never
        // trusted to name anything else on this device.
        const QString canonical = QFileInfo(url.toLocalFile()).canonicalFilePath();
        // Canonical paths have links and ".." resolved, so neither can lead out of the folder
        // unnoticed. A file that does not exist gives an empty path, which isInside rejects.
        const QString media = QFileInfo(state().sending().localNotesMediaDir(accountId)).canonicalFilePath();
        if (!isInside(canonical, media))
            throw FormatError(attachmentUnavailable());
        file = canonical;
    } else {
        // Anything not local is fetched only from the service's own origin and only while the
        // note's account is still signed in.
        if (!noted.holds() || state().currentUserId() != accountId || !isServiceOrigin(context, resolved))
            throw FormatError(attachmentUnavailable());
        FileDownloadService &downloads = state().downloads().service();
        // Asked for every remote attachment, whatever the message type, before a download is
        // started.
        QCoro::Task<std::optional<QString>> looking = downloads.videoNoteCacheFile(resolved, false);
        const std::optional<QString> cached = co_await noted.waitFor(std::move(looking));
        if (cached) {
            file = *cached;
        } else {
            QCoro::Task<QString> fetching = downloads.downloadToPlaybackFile(resolved, name);
            // Only a downloaded copy is noted as temporary; a file found in the cache must survive
            // the removal below.
            temporary = co_await noted.waitFor(std::move(fetching));
            file = temporary;
        }
    }

    std::optional<Json> asset;
    std::exception_ptr failure;
    // The exception is held back so that the temporary file is removed on failure too, then thrown
    // on unchanged.
    try {
        QCoro::Task<Json> copying = store.importAssetFile(file, name, image);
        asset = co_await noted.waitFor(std::move(copying));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!temporary.isEmpty())
        QFile::remove(temporary);
    if (failure)
        std::rethrow_exception(failure);
    // Other types keep the kind the store gave them.
    if (message.type == QLatin1String("sticker"))
        (*asset)["kind"] = "sticker";
    else if (message.type == QLatin1String("voice") || message.type == QLatin1String("audio"))
        (*asset)["kind"] = "voice";
    else if (message.type == QLatin1String("video_note"))
        (*asset)["kind"] = "circle";
    (*asset)["source"] = toStd(message.id);
    co_return std::move(*asset);
}

QCoro::Task<int> NotebookState::importLocalNotesToNotebook(NotebookStore &store)
{
    const WaitGuard noted = guard();
    const QString user = noted.userId();
    // Refuses a store that is not the signed-in account's, so one account's notes cannot land in
    // another's notebook.
    if (user.isEmpty() || &store != &storeFor(user))
        co_return 0;
    QCoro::Task<std::vector<MessagePtr>> reading = state().sending().localNotesStorage(user);
    const std::vector<MessagePtr> notes = co_await noted.waitFor(std::move(reading));
    int failed = 0;
    for (const MessagePtr &note : notes) {
        if (state().currentUserId() != user)
            break;
        try {
            QCoro::Task<> saving = saveToNotebook(store, note, user);
            co_await noted.waitFor(std::move(saving));
        } catch (const StaleAnswer &) {
            // A stale answer ends the whole import; any other failure costs only its own note.
            throw;
        } catch (...) {
            ++failed;
        }
    }
    co_return failed;
}

void NotebookState::onLocalNoteAppended(MessagePtr message)
{
    const QString user = state().currentUserId();
    if (user.isEmpty() || !message || !message->sender || message->sender->id != user)
        return;
    spawnDetached(saveLogged(std::move(message), user));
}

// Runs detached, with no caller to receive an error. Finding the store is inside the try as well,
// so its exception is logged too; a stale answer is dropped silently.
QCoro::Task<> NotebookState::saveLogged(MessagePtr message, QString accountId)
{
    const WaitGuard noted = guard();
    try {
        QCoro::Task<> saving = saveToNotebook(storeFor(accountId), std::move(message), accountId);
        co_await noted.waitFor(std::move(saving));
    } catch (const StaleAnswer &) {
    } catch (const std::exception &error) {
        WindowsLog::write(QStringLiteral("Notebook: a note was not saved: ") + QString::fromUtf8(error.what()));
    }
}

} // namespace velmina
