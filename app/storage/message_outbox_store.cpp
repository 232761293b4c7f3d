#include "storage/message_outbox_store.h"

#include "utils/atomic_file.h"

#include "utils/worker.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QPromise>
#include <QtCore/QSet>
#include <QtCore/QThreadPool>
#include <memory>
#include <optional>

#include <qcoro/qcorofuture.h>

namespace velmina {

namespace {

const char *const kInvalidQueue = "Invalid outgoing message queue";
const char *const kInvalidRecord = "Outgoing message owner or id is missing";

// One operation's turn on a file: finished when the operation has ended,
// whether it succeeded or not.
struct Turn {
    QPromise<void> done;
};

// The last operation started on each file, shared by every store of the
// process so that two stores never write one file at the same time. Only
// the UI event loop touches it.
QHash<QString, std::shared_ptr<Turn>> &turnsByFile()
{
    static QHash<QString, std::shared_ptr<Turn>> turns;
    return turns;
}

QString textOf(const Json &object, std::string_view key)
{
    const Json *value = field(object, key);
    return value ? textForm(*value) : QString();
}

struct ReadResult {
    std::vector<Json> records;
    std::optional<QString> error;
};

ReadResult readFile(const QString &path, const QString &accountId)
{
    if (!QFileInfo::exists(path))
        return {};
    const std::optional<QByteArray> bytes = readWholeFile(path);
    if (!bytes)
        return {.records = {}, .error = QStringLiteral("cannot read %1").arg(path)};
    const std::optional<Json> queue = parseJson(*bytes);
    const Json *items = queue ? readArray(*queue, {"items"}) : nullptr;
    if (!items || textOf(*queue, "accountId") != accountId)
        return {.records = {}, .error = QString::fromLatin1(kInvalidQueue)};
    ReadResult result;
    for (const Json &item : *items)
        if (item.is_object() && textOf(item, "accountId") == accountId
            && !textOf(item, "tempId").isEmpty())
            result.records.push_back(item);
    return result;
}

std::optional<QString> writeNow(const QString &path, const QString &accountId, const std::vector<Json> &records)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("cannot create %1").arg(QFileInfo(path).absolutePath());
    Json queue = Json::object();
    queue["version"] = 1;
    queue["accountId"] = toStd(accountId);
    queue["items"] = Json(records);
    const std::string text = dumpJson(queue);
    return writeFileAtomic(path, QByteArray::fromStdString(text), QStringLiteral(".pending"));
}

// The account's file, with the one an older install left in the Documents
// folder taken in first: its records whose temporary id the file does not
// hold yet are added, the result is written, and only then is the old file
// deleted, so a crash at any point loses nothing. An old file that cannot be
// read is left where it is.
ReadResult readNow(const QString &path, const QString &legacyPath, const QString &accountId)
{
    ReadResult current = readFile(path, accountId);
    if (current.error || legacyPath.isEmpty() || !QFileInfo::exists(legacyPath))
        return current;
    ReadResult legacy = readFile(legacyPath, accountId);
    if (legacy.error)
        return current;
    QSet<QString> held;
    for (const Json &record : current.records)
        held.insert(textOf(record, "tempId"));
    for (Json &record : legacy.records)
        if (!held.contains(textOf(record, "tempId")))
            current.records.push_back(std::move(record));
    if (const std::optional<QString> error = writeNow(path, accountId, current.records))
        return {.records = {}, .error = error};
    QFile::remove(legacyPath);
    return current;
}

[[noreturn]] void fail(const QString &message) { throw MessageOutboxError(message.toStdString()); }

QCoro::Task<std::vector<Json>> collectRecords(QCoro::Task<> running, std::shared_ptr<std::vector<Json>> records)
{
    co_await std::move(running);
    std::vector<Json> result = std::move(*records);
    co_return result;
}

// Where an operation works, copied into it when it starts: the store may be
// destroyed while the operation waits for its turn or for the disk, and
// nothing of the store may be read after that.
struct Place {
    QString legacyFolder; // empty when there is no Documents folder
    QThreadPool *pool;
};

// The coroutines below keep to one shape on purpose: no lambda inside a
// coroutine captures its parameters, and every awaited value is a named
// variable. g++ 12 mishandles both (parameters captured from the caller's
// copy, awaited temporaries destroyed twice).

// The workers' jobs, made outside the coroutines for that reason.
auto readJob(QString path, QString legacyPath, QString accountId)
{
    return [path, legacyPath, accountId] { return readNow(path, legacyPath, accountId); };
}

auto writeJob(QString path, QString accountId, std::vector<Json> records)
{
    return [path, accountId, records = std::move(records)] { return writeNow(path, accountId, records); };
}

QCoro::Task<std::vector<Json>> readRecords(Place place, QString path, QString accountId)
{
    const QString legacyPath =
        place.legacyFolder.isEmpty() ? QString() : QDir(place.legacyFolder).filePath(QFileInfo(path).fileName());
    auto job = readJob(path, legacyPath, accountId);
    QCoro::Task<ReadResult> reading = runOnWorker<ReadResult>(*place.pool, std::move(job));
    ReadResult result = co_await std::move(reading);
    if (result.error)
        fail(*result.error);
    std::vector<Json> records = std::move(result.records);
    co_return records;
}

QCoro::Task<> writeRecords(Place place, QString path, QString accountId, std::vector<Json> records)
{
    auto job = writeJob(path, accountId, std::move(records));
    QCoro::Task<std::optional<QString>> writing = runOnWorker<std::optional<QString>>(*place.pool, std::move(job));
    const std::optional<QString> error = co_await std::move(writing);
    if (error)
        fail(*error);
}

QCoro::Task<> upsertInTurn(Place place, QString path, QString accountId, Json record)
{
    const QString tempId = textOf(record, "tempId");
    if (textOf(record, "accountId") != accountId || tempId.isEmpty())
        fail(QString::fromLatin1(kInvalidRecord));
    QCoro::Task<std::vector<Json>> reading = readRecords(place, path, accountId);
    std::vector<Json> records = co_await std::move(reading);

    std::vector<Json> kept;
    kept.reserve(records.size() + 1);
    std::optional<Json> firstCreatedAt;
    for (Json &existing : records) {
        if (textOf(existing, "tempId") != tempId) {
            kept.push_back(std::move(existing));
            continue;
        }
        const Json *createdAt = field(existing, "createdAt");
        if (createdAt && !firstCreatedAt)
            firstCreatedAt = *createdAt;
    }
    kept.push_back(record);
    if (firstCreatedAt)
        kept.back()["createdAt"] = *firstCreatedAt;

    QCoro::Task<> writing = writeRecords(place, path, accountId, std::move(kept));
    co_await std::move(writing);
}

QCoro::Task<> removeInTurn(Place place, QString path, QString accountId, std::function<bool(const Json &)> test)
{
    QCoro::Task<std::vector<Json>> reading = readRecords(place, path, accountId);
    std::vector<Json> records = co_await std::move(reading);
    std::erase_if(records, test);
    QCoro::Task<> writing = writeRecords(place, path, accountId, std::move(records));
    co_await std::move(writing);
}

QCoro::Task<> loadInTurn(Place place, QString path, QString accountId, std::shared_ptr<std::vector<Json>> into)
{
    QCoro::Task<std::vector<Json>> reading = readRecords(place, path, accountId);
    *into = co_await std::move(reading);
}

} // namespace

MessageOutboxStore::MessageOutboxStore(const AppPaths &paths, QThreadPool *pool)
    : m_folder(QDir(paths.dataDir()).filePath(QStringLiteral("message_outbox")))
    , m_legacyFolder(paths.documentsDir().isEmpty()
                         ? QString()
                         : QDir(paths.documentsDir()).filePath(QStringLiteral("message_outbox")))
    , m_pool(pool ? pool : QThreadPool::globalInstance())
{
}

QString MessageOutboxStore::fileFor(const QString &accountId) const
{
    if (accountId.isEmpty())
        throw std::invalid_argument("accountId");
    const QByteArray name = accountId.toUtf8().toBase64(QByteArray::Base64UrlEncoding);
    return QDir(m_folder).filePath(QString::fromLatin1(name) + QStringLiteral(".json"));
}

QCoro::Task<> MessageOutboxStore::runExclusive(QString accountId, std::function<QCoro::Task<>(QString path)> action)
{
    const QString path = fileFor(accountId);
    auto &turns = turnsByFile();
    const std::shared_ptr<Turn> previous = turns.value(path);
    const auto mine = std::make_shared<Turn>();
    mine->done.start();
    turns.insert(path, mine);

    std::exception_ptr error;
    try {
        if (previous) {
            QFuture<void> previousDone = previous->done.future();
            co_await previousDone;
        }
        QCoro::Task<> running = action(path);
        co_await std::move(running);
    } catch (...) {
        error = std::current_exception();
    }
    // Look the table up again: it may have been rehashed while we waited.
    auto &table = turnsByFile();
    if (const auto entry = table.constFind(path); entry != table.cend() && *entry == mine)
        table.erase(entry);
    mine->done.finish();
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<> MessageOutboxStore::upsert(QString accountId, Json record)
{
    return runExclusive(accountId, [place = Place{m_legacyFolder, m_pool}, accountId, record](QString path) {
        return upsertInTurn(place, std::move(path), accountId, record);
    });
}

QCoro::Task<> MessageOutboxStore::remove(QString accountId, std::function<bool(const Json &)> test)
{
    return runExclusive(accountId, [place = Place{m_legacyFolder, m_pool}, accountId, test](QString path) {
        return removeInTurn(place, std::move(path), accountId, test);
    });
}

QCoro::Task<std::vector<Json>> MessageOutboxStore::load(QString accountId)
{
    auto records = std::make_shared<std::vector<Json>>();
    QCoro::Task<> running = runExclusive(accountId, [place = Place{m_legacyFolder, m_pool}, accountId, records](QString path) {
        return loadInTurn(place, std::move(path), accountId, records);
    });
    return collectRecords(std::move(running), records);
}

} // namespace velmina
