#include "offline/message_outbox_store.h"

#include "utils/atomic_file.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QPromise>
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

ReadResult readNow(const QString &path, const QString &accountId)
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

[[noreturn]] void fail(const QString &message) { throw MessageOutboxError(message.toStdString()); }

} // namespace

MessageOutboxStore::MessageOutboxStore(const AppPaths &paths, QThreadPool *pool)
    : m_folder(QDir(paths.dataDir()).filePath(QStringLiteral("message_outbox")))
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
        if (previous)
            co_await previous->done.future();
        co_await action(path);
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

QCoro::Task<std::vector<Json>> MessageOutboxStore::readRecords(QString path, QString accountId)
{
    ReadResult result = co_await QtConcurrent::run(m_pool, [path, accountId] { return readNow(path, accountId); });
    if (result.error)
        fail(*result.error);
    co_return std::move(result.records);
}

QCoro::Task<> MessageOutboxStore::writeRecords(QString path, QString accountId, std::vector<Json> records)
{
    const std::optional<QString> error = co_await QtConcurrent::run(
        m_pool, [path, accountId, records = std::move(records)] { return writeNow(path, accountId, records); });
    if (error)
        fail(*error);
}

QCoro::Task<> MessageOutboxStore::upsert(QString accountId, Json record)
{
    co_await runExclusive(accountId, [this, accountId, record](QString path) -> QCoro::Task<> {
        const QString tempId = textOf(record, "tempId");
        if (textOf(record, "accountId") != accountId || tempId.isEmpty())
            fail(QString::fromLatin1(kInvalidRecord));
        std::vector<Json> records = co_await readRecords(path, accountId);
        Json copy = record;
        std::optional<Json> firstCreatedAt;
        std::erase_if(records, [&](const Json &existing) {
            if (textOf(existing, "tempId") != tempId)
                return false;
            if (const Json *createdAt = field(existing, "createdAt"); createdAt && !firstCreatedAt)
                firstCreatedAt = *createdAt;
            return true;
        });
        if (firstCreatedAt)
            copy["createdAt"] = *firstCreatedAt;
        records.push_back(std::move(copy));
        co_await writeRecords(path, accountId, std::move(records));
    });
}

QCoro::Task<> MessageOutboxStore::remove(QString accountId, std::function<bool(const Json &)> test)
{
    co_await runExclusive(accountId, [this, accountId, test](QString path) -> QCoro::Task<> {
        std::vector<Json> records = co_await readRecords(path, accountId);
        std::erase_if(records, test);
        co_await writeRecords(path, accountId, std::move(records));
    });
}

QCoro::Task<std::vector<Json>> MessageOutboxStore::load(QString accountId)
{
    std::vector<Json> records;
    co_await runExclusive(accountId, [this, accountId, &records](QString path) -> QCoro::Task<> {
        records = co_await readRecords(path, accountId);
    });
    co_return records;
}

} // namespace velmina
