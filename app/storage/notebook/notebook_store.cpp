/*
 * Keeps one account's notebook in memory and on disk. A change from saveEntry, importBundle or
 * removeEntry goes into mutate, which waits for its turn and for the load, edits a copy of the
 * book, has writeBook put it on disk and only then swaps it in. Disk work for the book runs on a
 * worker, in lambdas that hold their own copies of what they need. Code that uses members after a
 * wait first checks a weak token, since the store may be gone by then.
 */
#include "storage/notebook/notebook_store.h"

#include "l10n/tr.h"
#include "utils/clock.h"
#include "utils/file_copy.h"
#include "utils/storage_errors.h"
#include "utils/worker.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <unordered_set>

namespace velmina {

namespace {

const QString kBookFile = QStringLiteral("book.json");

void throwOnFileError(const std::optional<QString> &error, const QString &path)
{
    if (error)
        throw FileSystemError(*error, path);
}

// What load brings back from the worker; `entries` stays unset when there is no book file, unlike
// a file that holds no entries.
struct LoadedBook {
    std::optional<NotebookEntries> entries;
    bool protectedMark = false;
    bool pending = false;
};

} // namespace

NotebookStore::NotebookStore(NotebookStoreDeps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
    , m_loading([this] { return load(); })
{
    if (m_deps.accountId.isEmpty())
        throw StateError(l10n::tr(QStringLiteral("Требуется аккаунт")));
    m_owner = notebookOwner(m_deps.accountId);
    m_directory = QDir(m_deps.documentsDir).filePath(QStringLiteral("notebooks/") + m_owner);
}

NotebookStore::~NotebookStore() { *m_alive = false; }

Json NotebookStore::newEntry(const NotebookEntryFields &fields) const
{
    return notebookEntryMap(newId(), m_deps.clock.nowMillis(), fields);
}

QCoro::Task<> NotebookStore::ready()
{
    co_await m_loading.get();
}

QCoro::Task<bool> NotebookStore::load()
{
    const std::weak_ptr<bool> token = m_alive;
    auto read = [directory = m_directory, owner = m_owner]() -> LoadedBook {
        if (!QDir().mkpath(directory))
            throw FileSystemError(QStringLiteral("Cannot create the notebook folder"), directory);
        LoadedBook book;
        const QString path = QDir(directory).filePath(kBookFile);
        if (QFile::exists(path)) {
            const std::optional<QByteArray> bytes = readWholeFile(path);
            if (!bytes)
                throw FileSystemError(QStringLiteral("Cannot read the book"), path);
            // A book that breaks a rule throws here, before m_entries or m_loaded change. mutate
            // waits for the load too, so a rejected book is not overwritten by an empty one.
            book.entries = decodeNotebookBook(*bytes, owner);
        }
        book.protectedMark = QFile::exists(QDir(directory).filePath(QStringLiteral("protected")));
        book.pending = QFile::exists(QDir(directory).filePath(QStringLiteral("pending")));
        return book;
    };
    LoadedBook book = co_await runOnWorker<LoadedBook>(std::move(read));
    if (!alive(token))
        co_return false;
    // Either sign is enough, the mark file or a stored password; the secret storage is asked only
    // when the mark is absent.
    bool isProtected = book.protectedMark;
    if (!isProtected) {
        const std::optional<QString> password = co_await m_deps.secrets.readValue(passwordKey());
        if (!alive(token))
            co_return false;
        isProtected = password.has_value();
    }
    if (book.entries)
        m_entries = std::make_shared<const NotebookEntries>(std::move(*book.entries));
    m_protected = isProtected;
    m_loaded = true;
    if (book.pending)
        schedulePublish(true);
    Q_EMIT changed();
    co_return true;
}

QCoro::Task<> NotebookStore::writeBook(std::shared_ptr<const NotebookEntries> next)
{
    auto write = [next = std::move(next), directory = m_directory, owner = m_owner, files = m_deps.files]() {
        const QByteArray bytes = encodeNotebookBook(*next, owner);
        const QDir folder(directory);
        if (!QDir().mkpath(directory))
            throw FileSystemError(QStringLiteral("Cannot create the notebook folder"), directory);
        const QString book = folder.filePath(kBookFile);
        const QString side = book + QStringLiteral(".tmp");
        // The new text goes to a side file first, so a failure before the final replace leaves
        // book.json as it was. If only the replace fails, the next load finds the mark and
        // schedules a copy of the unchanged book.
        throwOnFileError(writeFileSynced(side, bytes, *files), side);
        // Before the book changes, so that a crash between the two still
        // leaves the copy outside the app due.
        const QString pending = folder.filePath(QStringLiteral("pending"));
        throwOnFileError(writeFileSynced(pending, QByteArrayLiteral("1"), *files), pending);
        throwOnFileError(replaceFile(side, book, *files), book);
        return true;
    };
    co_await runOnWorker<bool>(std::move(write));
}

QCoro::Task<> NotebookStore::mutate(Change change)
{
    const std::weak_ptr<bool> token = m_alive;
    // Keeps the mutex alive for this step even if the store is destroyed meanwhile; `turn` is
    // declared later and so is released first.
    const std::shared_ptr<AsyncMutex> writes = m_writes;
    const AsyncMutex::Guard turn = co_await writes->lock();
    if (!alive(token))
        co_return;
    co_await ready();
    if (!alive(token))
        co_return;
    // Copied after the lock and the load, so it includes the changes queued earlier. If the change
    // or the write throws, the copy is dropped, m_entries stays as it was and the next caller gets
    // the lock.
    auto next = std::make_shared<NotebookEntries>(*m_entries);
    change(*next);
    co_await writeBook(next);
    if (!alive(token))
        co_return;
    // Freeing a long book's map is the worker's, not the UI thread's.
    startOnWorker(*QThreadPool::globalInstance(), [replaced = std::exchange(m_entries, std::move(next))] {});
    schedulePublish(true);
    Q_EMIT changed();
}

QCoro::Task<> NotebookStore::saveEntry(Json entry)
{
    entry["updated"] = m_deps.clock.nowMillis();
    // The checks run inside the change, against the book at its turn, since the parent may have
    // been removed while this save waited.
    Change change = [entry = std::move(entry)](NotebookEntries &book) {
        const std::string id = entry.value("id", std::string());
        const auto parent = entry.find("parent");
        if (parent != entry.end() && parent->is_string()) {
            std::string at = parent->get<std::string>();
            if (!book.find(at))
                throw StateError(l10n::tr(QStringLiteral("Папка удалена")));
            // Walks up from the new parent. Moving A under C, where C lies in B and B in A, visits
            // C, then B, then meets A and throws. `seen` makes a loop that does not include the
            // entry throw as well, instead of running forever.
            std::unordered_set<std::string> seen;
            while (true) {
                if (at == id || !seen.insert(at).second)
                    throw FormatError(l10n::tr(QStringLiteral("Нельзя переместить запись внутрь себя")));
                const Json *above = book.find(at);
                if (!above || !(*above)["parent"].is_string())
                    break;
                at = (*above)["parent"].get<std::string>();
            }
        }
        book.put(entry);
    };
    co_await mutate(std::move(change));
}

QCoro::Task<> NotebookStore::importBundle(Json entry)
{
    // The id is looked up at the change's turn, so of two queued imports with one id the first
    // stays.
    Change change = [entry = std::move(entry)](NotebookEntries &book) {
        if (!book.find(entry.value("id", std::string())))
            book.put(entry);
    };
    co_await mutate(std::move(change));
}

QCoro::Task<> NotebookStore::removeEntry(QString id)
{
    Change change = [id, &clock = m_deps.clock](NotebookEntries &book) {
        const std::string removedId = toStd(id);
        const Json *removed = book.find(removedId);
        // Copied out now, because `removed` points into the book and the put or remove below may
        // free that entry.
        const Json parent = removed && removed->contains("parent") ? (*removed)["parent"] : Json(nullptr);
        const qint64 now = clock.nowMillis();
        if (id.startsWith(QLatin1String("legacy-"))) {
            Json marker = notebookEntryMap(id, now);
            marker["hidden"] = true;
            book.put(std::move(marker));
        } else {
            book.remove(id);
        }
        // Collected first and put afterwards, because put changes the list being looped over. With
        // C in F and F in G, removing F gives C the parent G; with F at the top level C gets null.
        std::vector<Json> lifted;
        for (const NotebookEntries::Entry &entry : book.values()) {
            const auto above = entry->find("parent");
            if (above != entry->end() && above->is_string() && above->get<std::string>() == removedId) {
                Json child = *entry;
                child["parent"] = parent;
                child["updated"] = now;
                lifted.push_back(std::move(child));
            }
        }
        for (Json &child : lifted)
            book.put(std::move(child));
    };
    co_await mutate(std::move(change));
}

QString NotebookStore::assetFile(const QString &key) const
{
    if (!isNotebookAssetKey(toStd(key)))
        throw FormatError(l10n::tr(QStringLiteral("Некорректное имя")));
    return QDir(m_directory).filePath(key);
}

QCoro::Task<Json> NotebookStore::importAssetFile(QString file, QString name, bool image)
{
    // "Photo.JPG" is stored under a new UUID plus ".jpg". The original name survives only in the
    // returned object, which the caller has to save in an entry.
    const QString key = newId() + notebookAssetExtension(name);
    auto copy = [file, target = assetFile(key), directory = m_directory]() {
        return QDir().mkpath(directory) && copyFileInPieces(file, target);
    };
    if (!co_await runOnWorker<bool>(std::move(copy)))
        throw FileSystemError(QStringLiteral("Cannot copy the attachment"), file);
    Json asset = Json::object();
    asset["key"] = toStd(key);
    asset["name"] = toStd(name);
    asset["image"] = image;
    co_return asset;
}

QCoro::Task<> NotebookStore::deleteAssetIfUnused(QString key)
{
    const QString path = assetFile(key);
    const std::weak_ptr<bool> token = m_alive;
    const std::shared_ptr<AsyncMutex> copies = m_copies;
    const std::shared_ptr<AsyncMutex> writes = m_writes;
    // Whatever either queue holds now may still name the file.
    {
        // Taking the lock and dropping it at once waits for the work queued ahead without holding
        // up what comes later.
        const AsyncMutex::Guard copied = co_await copies->lock();
    }
    {
        const AsyncMutex::Guard written = co_await writes->lock();
    }
    if (!alive(token))
        co_return;
    // Nothing waits between this check and the removal, so no queued change can swap the book in
    // between.
    if (notebookAssetKeys(m_entries->values()).contains(key))
        co_return;
    QFile::remove(path);
}

QCoro::Task<> NotebookStore::writeMark(QString name, bool present)
{
    auto write = [path = QDir(m_directory).filePath(name), directory = m_directory, present, files = m_deps.files]() {
        // load looks only at whether a mark exists, so clearing one means deleting its file; a
        // file already gone counts as done.
        if (!present) {
            if (QFile::exists(path) && !QFile::remove(path))
                throw FileSystemError(QStringLiteral("Cannot delete the mark"), path);
            return true;
        }
        QDir().mkpath(directory);
        throwOnFileError(writeFileSynced(path, QByteArrayLiteral("1"), *files), path);
        return true;
    };
    co_await runOnWorker<bool>(std::move(write));
}

} // namespace velmina
