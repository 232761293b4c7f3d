#include "storage/record_files.h"
#include "utils/async.h"

#include "config/preferences.h"
#include "utils/atomic_file.h"
#include "utils/file_write_queue.h"
#include "utils/memory_trim.h"
#include "utils/worker.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QThreadPool>
#include <atomic>
#include <mutex>
#include <utility>

namespace velmina {

namespace {

// A record at least this long is not kept in memory once its file holds
// it: it is read from the file again when asked for. The chat list of a
// large account is tens of megabytes, read once at a start and written at
// each save; holding its text beside the list it was made of was a fifth of
// such an account's private memory.
constexpr qint64 kKeptInMemoryBelow = qint64(1) << 20;

} // namespace

// A record's text, made once (by the writer's thread, or by a reader that
// came first), or read from its file whenever asked for.
struct RecordFiles::Text {
    struct FromFile {
        QString path;
    };
    explicit Text(Produce make)
        : produce(std::move(make))
    {
    }
    explicit Text(QByteArray ready)
        : bytes(std::move(ready))
    {
        std::call_once(once, [this] { made = true; });
    }
    explicit Text(FromFile file)
        : path(std::move(file.path))
    {
    }
    QByteArray get()
    {
        if (!path.isEmpty())
            return readWholeFile(path).value_or(QByteArray());
        std::call_once(once, [this] {
            bytes = produce();
            produce = {};
            made = true;
        });
        return bytes;
    }
    // Made, and long enough to be read from its file instead.
    bool worthReleasing() const { return path.isEmpty() && made && bytes.size() >= kKeptInMemoryBelow; }

    std::once_flag once;
    std::atomic<bool> made = false;
    Produce produce;
    QByteArray bytes;
    const QString path; // set: read from this file, never kept
};

RecordFiles::RecordFiles(QString folder, Preferences *legacy, QObject *parent, FileWriteQueue *writer)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_legacy(legacy)
    , m_writer(writer ? *writer : FileWriteQueue::shared())
{
}

RecordFiles::~RecordFiles() { flushNow(); }

QString RecordFiles::filePathOf(const QString &key) const
{
    if (m_folder.isEmpty())
        return {};
    return m_folder + QLatin1Char('/') + QString::fromLatin1(key.toUtf8().toBase64(QByteArray::Base64UrlEncoding)) +
           QStringLiteral(".json");
}

RecordFiles::Entry &RecordFiles::entryOf(const QString &key)
{
    Entry &entry = m_entries[key];
    if (entry.known)
        return entry;
    entry.known = true;
    const QString path = filePathOf(key);
    if (!path.isEmpty()) {
        m_writer.flush(path); // an earlier store's write of it lands first
        if (std::optional<QByteArray> bytes = readWholeFile(path)) {
            entry.text = std::make_shared<Text>(std::move(*bytes));
            return entry;
        }
    }
    if (m_legacy)
        if (const std::optional<Json> older = m_legacy->value(key)) {
            // Kept as a text, or (by older builds) as the JSON itself.
            entry.text = std::make_shared<Text>(QByteArray::fromStdString(
                older->is_string() ? older->get_ref<const std::string &>() : dumpJson(*older)));
            queueWrite(key, entry.text, nullptr);
        }
    return entry;
}

std::optional<QByteArray> RecordFiles::getBytes(const QString &key)
{
    const Entry &entry = entryOf(key);
    if (!entry.text)
        return std::nullopt;
    return entry.text->get();
}

RecordFiles::Reader RecordFiles::readerOf(const QString &key)
{
    Entry &entry = m_entries[key];
    const QString path = filePathOf(key);
    if (!entry.known && !path.isEmpty()) {
        m_writer.flush(path); // an earlier store's write of it lands first
        if (const QFileInfo file(path); file.exists()) {
            // Read once, by the first to ask: the reader, or a get here; a
            // long one is read from its file each time and never kept.
            entry.known = true;
            entry.text = file.size() >= kKeptInMemoryBelow
                           ? std::make_shared<Text>(Text::FromFile{path})
                           : std::make_shared<Text>(Produce([path] { return readWholeFile(path).value_or(QByteArray()); }));
        }
    }
    std::shared_ptr<Text> text = entryOf(key).text;
    return [text = std::move(text)]() -> std::optional<QByteArray> {
        if (!text)
            return std::nullopt;
        return text->get();
    };
}

std::optional<QString> RecordFiles::getString(const QString &key)
{
    const std::optional<QByteArray> bytes = getBytes(key);
    if (!bytes)
        return std::nullopt;
    return QString::fromUtf8(*bytes);
}

void RecordFiles::setString(const QString &key, const QString &text)
{
    Entry &entry = m_entries[key];
    entry.known = true;
    std::shared_ptr<Text> older = std::exchange(entry.text, std::make_shared<Text>(text.toUtf8()));
    queueWrite(key, entry.text, std::move(older));
}

void RecordFiles::setLater(const QString &key, Produce produce)
{
    Entry &entry = m_entries[key];
    entry.known = true;
    std::shared_ptr<Text> older = std::exchange(entry.text, std::make_shared<Text>(std::move(produce)));
    queueWrite(key, entry.text, std::move(older));
}

void RecordFiles::remove(const QString &key)
{
    Entry &entry = m_entries[key];
    entry.known = true;
    std::shared_ptr<Text> older = std::move(entry.text);
    queueWrite(key, nullptr, std::move(older));
}

void RecordFiles::queueWrite(const QString &key, std::shared_ptr<Text> text, std::shared_ptr<Text> older)
{
    const QString path = filePathOf(key);
    if (path.isEmpty())
        return; // kept in memory only
    if (!m_folderMade)
        m_folderMade = QDir().mkpath(m_folder);
    const quint64 number = ++m_submitted;
    // The older copy leaves the preferences once the file holds the record
    // (or its removal is on the disk), never before.
    auto done = [this, number, key, kept = std::weak_ptr<Text>(text)](const std::optional<QString> &error) {
        if (!error && m_legacy && m_legacy->contains(key))
            m_legacy->remove(key);
        if (!error)
            releaseWritten(key, kept.lock());
        written(number, error);
    };
    // The text it replaces (tens of megabytes for a large chat list) is
    // freed on the writer's thread, not in the loop.
    if (!text)
        m_writer.remove(path, this, std::move(done), [older = std::move(older)] {});
    else
        m_writer.write(
            path, [text = std::move(text), older = std::move(older)] { return text->get(); }, this, std::move(done));
}

void RecordFiles::releaseWritten(const QString &key, std::shared_ptr<Text> text)
{
    const auto entry = m_entries.find(key);
    if (!text || entry == m_entries.end() || entry->text != text || !text->worthReleasing())
        return;
    entry->text = std::make_shared<Text>(Text::FromFile{filePathOf(key)});
    // Tens of megabytes are freed, and given back to the system, off the loop.
    startOnWorker(*QThreadPool::globalInstance(), [text = std::move(text)]() mutable {
        text.reset();
        returnFreedMemory();
    });
}

void RecordFiles::written(quint64 number, const std::optional<QString> &error)
{
    m_written = std::max(m_written, number);
    if (error)
        m_writeError = error;
    else if (m_written >= m_submitted)
        m_writeError.reset();
    auto waiters = std::move(m_flushWaiters);
    m_flushWaiters.clear();
    for (auto &[through, waiter] : waiters) {
        if (through <= m_written)
            waiter->complete(m_writeError);
        else
            m_flushWaiters.emplace_back(through, std::move(waiter));
    }
}

QCoro::Task<std::optional<QString>> RecordFiles::flushed()
{
    if (m_written >= m_submitted)
        co_return copyOf(m_writeError);
    auto waiter = std::make_shared<Completion<std::optional<QString>>>();
    m_flushWaiters.emplace_back(m_submitted, waiter);
    auto wait = waiter->wait();
    co_return co_await std::move(wait);
}

void RecordFiles::flushNow()
{
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it)
        if (const QString path = filePathOf(it.key()); !path.isEmpty())
            m_writer.flush(path);
}

} // namespace velmina
