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
#include <algorithm>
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

// The room a kept copy takes beyond the length its record had last time:
// a save after one more id hidden or one more chat fits without growing.
constexpr qint64 kKeptRoomToSpare = qint64(4) << 10;

} // namespace

// A record's text, made once (by the writer's thread, or by a reader that
// came first), or read from its file whenever asked for. A long text the
// writer made as it wrote it is not kept: it is made again if read before
// its file holds it, and read from the file after.
struct RecordFiles::Text {
    struct FromFile {
        QString path;
    };
    explicit Text(MakeText how)
        : make(std::move(how))
    {
    }
    explicit Text(QByteArray ready)
        : made(true)
        , bytes(std::move(ready))
    {
    }
    explicit Text(FromFile file)
        : path(std::move(file.path))
    {
    }
    QByteArray get()
    {
        if (!path.isEmpty())
            return readWholeFile(path).value_or(QByteArray());
        const std::lock_guard lock(mutex);
        if (!made)
            keep(wholeText(make));
        return bytes;
    }
    // Hands the text to the writer's sink; `expected` is about how long it
    // will be (negative when nothing says).
    void writeTo(TextSink &sink, qsizetype expected)
    {
        if (!path.isEmpty())
            return sink.add(get());
        const std::lock_guard lock(mutex);
        if (made)
            return sink.add(bytes);
        KeepingSink keeping(sink, expected);
        make(keeping);
        if (keeping.kept) {
            keeping.kept->squeeze(); // in place: the room it did not use goes back
            keep(std::move(*keeping.kept));
        } else
            streamed = true;
    }
    // Long enough to be read from its file instead, once that holds it.
    bool worthReleasing()
    {
        const std::lock_guard lock(mutex);
        return path.isEmpty() && (streamed || (made && bytes.size() >= kKeptInMemoryBelow));
    }
    bool holdsBytes()
    {
        const std::lock_guard lock(mutex);
        return made;
    }
    // About how long a record's new text will be, on the writer's thread:
    // a record's saves are about as long as each other. The text it
    // replaces, else the file this write replaces; negative when neither
    // says.
    static qsizetype expectedLength(Text *older, const QString &path)
    {
        if (older) {
            const std::lock_guard lock(older->mutex);
            if (older->made)
                return older->bytes.size();
        }
        const QFileInfo file(path);
        return file.exists() ? qsizetype(file.size()) : -1;
    }

    std::mutex mutex;
    MakeText make;
    bool made = false;
    bool streamed = false; // written as made, not kept
    QByteArray bytes;
    const QString path; // set: read from this file, never kept

private:
    // Passes the pieces on, keeping a copy while the text is short.
    class KeepingSink final : public TextSink {
    public:
        KeepingSink(TextSink &to, qsizetype expected)
            : m_to(to)
        {
            // The room for the text, taken at once: grown as it came, a copy
            // of half a megabyte into pages touched for the first time was one
            // step of a millisecond on the writer's thread. The record's length
            // last time says how much, with a little to spare, so that a record
            // of a few bytes does not take the longest kept text's megabyte;
            // without a length known, the copy grows as the text comes. What
            // the text does not fill is given back once it is whole.
            if (expected >= 0)
                kept->reserve(std::min(expected + expected / 8 + kKeptRoomToSpare, kKeptInMemoryBelow));
        }
        using TextSink::add;
        void add(std::string_view piece) override
        {
            if (kept && kept->size() + qsizetype(piece.size()) < kKeptInMemoryBelow)
                kept->append(piece.data(), qsizetype(piece.size()));
            else
                kept.reset();
            m_to.add(piece);
        }
        std::optional<QByteArray> kept = QByteArray();

    private:
        TextSink &m_to;
    };
    void keep(QByteArray text)
    {
        bytes = std::move(text);
        made = true;
        make = {};
    }
};

RecordFiles::RecordFiles(QString folder, Preferences *legacy, QObject *parent, FileWriteQueue *writer)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_legacy(legacy)
    , m_writer(writer ? *writer : FileWriteQueue::shared())
{
}

RecordFiles::~RecordFiles() { flushNow(); }

namespace {

QString fileNameOf(const QString &key)
{
    return QString::fromLatin1(key.toUtf8().toBase64(QByteArray::Base64UrlEncoding));
}

QString changeFilePrefixOf(const QString &key) { return fileNameOf(key) + QStringLiteral(".changes-"); }

} // namespace

QString RecordFiles::filePathOf(const QString &key) const
{
    if (m_folder.isEmpty())
        return {};
    return m_folder + QLatin1Char('/') + fileNameOf(key) + QStringLiteral(".json");
}

QString RecordFiles::changeFilePathOf(const QString &key, quint64 number) const
{
    return m_folder + QLatin1Char('/') + changeFilePrefixOf(key) + QString::number(number);
}

RecordFiles::Entry &RecordFiles::changesEntryOf(const QString &key)
{
    Entry &entry = m_entries[key];
    if (entry.changesKnown)
        return entry;
    entry.changesKnown = true;
    if (m_folder.isEmpty())
        return entry;
    const QString prefix = changeFilePrefixOf(key);
    std::vector<quint64> numbers;
    for (const QString &name : QDir(m_folder).entryList({prefix + QLatin1Char('*')}, QDir::Files)) {
        bool ok = false;
        const quint64 number = QStringView(name).mid(prefix.size()).toULongLong(&ok);
        if (ok && number > 0)
            numbers.push_back(number);
    }
    std::sort(numbers.begin(), numbers.end());
    for (const quint64 number : numbers) {
        const QString path = changeFilePathOf(key, number);
        m_writer.flush(path); // an earlier store's changes land first
        const QByteArray bytes = readWholeFile(path).value_or(QByteArray());
        // A line a crash cut short has no line break: it is left out.
        for (qsizetype start = 0, end; (end = bytes.indexOf('\n', start)) >= 0; start = end + 1)
            if (end > start)
                entry.changes.push_back(bytes.mid(start, end - start));
        entry.changeFiles.push_back(number);
    }
    // Never appended to again: its last line may be cut short.
    if (!numbers.empty())
        entry.nextChangeFile = numbers.back() + 1;
    return entry;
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
                           : std::make_shared<Text>(MakeText([path](TextSink &sink) {
                                 sink.add(readWholeFile(path).value_or(QByteArray()));
                             }));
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
    setLater(key, wholeAsPieces(std::move(produce)));
}

void RecordFiles::setLater(const QString &key, MakeText make)
{
    Entry &entry = m_entries[key];
    entry.known = true;
    std::shared_ptr<Text> older = std::exchange(entry.text, std::make_shared<Text>(std::move(make)));
    queueWrite(key, entry.text, std::move(older));
}

void RecordFiles::remove(const QString &key)
{
    Entry &entry = m_entries[key];
    entry.known = true;
    std::shared_ptr<Text> older = std::move(entry.text);
    queueWrite(key, nullptr, std::move(older));
}

const std::vector<QByteArray> &RecordFiles::changesOf(const QString &key) { return changesEntryOf(key).changes; }

void RecordFiles::appendChange(const QString &key, const QByteArray &line)
{
    Entry &entry = changesEntryOf(key);
    entry.changes.push_back(line);
    if (m_folder.isEmpty())
        return; // kept in memory only
    if (!m_folderMade)
        m_folderMade = QDir().mkpath(m_folder);
    if (entry.changeFiles.empty() || entry.changeFiles.back() != entry.nextChangeFile)
        entry.changeFiles.push_back(entry.nextChangeFile);
    const quint64 number = ++m_submitted;
    m_unwritten.insert(number);
    m_writer.append(changeFilePathOf(key, entry.nextChangeFile), line + '\n', this,
                    [this, number](const std::optional<QString> &error) { written(number, error); });
}

void RecordFiles::queueWrite(const QString &key, std::shared_ptr<Text> text, std::shared_ptr<Text> older)
{
    // The new text takes in every change made so far: later ones go to a
    // new file, and the older files go once the text is on the disk.
    Entry &entry = changesEntryOf(key);
    entry.changes.clear();
    std::vector<quint64> takenIn = entry.changeFiles;
    if (!takenIn.empty())
        entry.nextChangeFile = takenIn.back() + 1;
    const QString path = filePathOf(key);
    if (path.isEmpty())
        return; // kept in memory only
    if (!m_folderMade)
        m_folderMade = QDir().mkpath(m_folder);
    const quint64 number = ++m_submitted;
    m_unwritten.insert(number);
    // The older copy leaves the preferences once the file holds the record
    // (or its removal is on the disk), never before.
    auto done = [this, number, key, kept = std::weak_ptr<Text>(text), takenIn](const std::optional<QString> &error) {
        if (!error && m_legacy && m_legacy->contains(key))
            m_legacy->remove(key);
        if (!error) {
            releaseWritten(key, kept.lock());
            removeChangeFiles(key, takenIn);
        }
        written(number, error);
    };
    // The text it replaces (tens of megabytes for a large chat list) is
    // freed on the writer's thread, not in the loop.
    if (!text)
        m_writer.remove(path, this, std::move(done), [older = std::move(older)] {});
    else if (takenIn.empty())
        m_writer.write(path,
                       MakeText([text = std::move(text), older = std::move(older), path](TextSink &sink) {
                           text->writeTo(sink, Text::expectedLength(older.get(), path));
                       }),
                       this, std::move(done));
    else // after the changes it takes in, which must never land after it
        m_writer.writeBehind(
            path,
            [text = std::move(text), older = std::move(older), path](TextSink &sink) {
                text->writeTo(sink, Text::expectedLength(older.get(), path));
            },
            this, std::move(done));
}

void RecordFiles::removeChangeFiles(const QString &key, const std::vector<quint64> &numbers)
{
    std::vector<quint64> &files = m_entries[key].changeFiles;
    for (const quint64 number : numbers) {
        const auto it = std::find(files.begin(), files.end(), number);
        if (it == files.end())
            continue; // removed by a later write's callback
        files.erase(it);
        m_writer.remove(changeFilePathOf(key, number));
    }
}

void RecordFiles::releaseWritten(const QString &key, std::shared_ptr<Text> text)
{
    const auto entry = m_entries.find(key);
    if (!text || entry == m_entries.end() || entry->text != text || !text->worthReleasing())
        return;
    entry->text = std::make_shared<Text>(Text::FromFile{filePathOf(key)});
    // Tens of megabytes (or what made them) are freed, and given back to the
    // system, off the loop.
    const bool heldBytes = text->holdsBytes();
    startOnWorker(*QThreadPool::globalInstance(), [text = std::move(text), heldBytes]() mutable {
        text.reset();
        if (heldBytes)
            returnFreedMemory();
    });
}

void RecordFiles::written(quint64 number, const std::optional<QString> &error)
{
    // Writes of different files land in the order the writer reaches them,
    // not the order they were asked for: every change up to m_written is on
    // the disk only once none of them waits.
    m_unwritten.erase(number);
    m_written = m_unwritten.empty() ? m_submitted : *m_unwritten.begin() - 1;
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
    for (auto it = m_entries.cbegin(); it != m_entries.cend(); ++it) {
        const QString path = filePathOf(it.key());
        if (path.isEmpty())
            continue;
        for (const quint64 number : it->changeFiles)
            m_writer.flush(changeFilePathOf(it.key(), number));
        m_writer.flush(path);
    }
}

} // namespace velmina
