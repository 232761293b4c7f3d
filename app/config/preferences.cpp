/*
 * Keeps the settings as one JSON object in memory and hands snapshots of it to the write queue. A
 * setter changes the object, marks a save as queued and emits changed(); the save runs from the
 * event loop, or earlier through flushed() or flushNow(). Submitted writes carry rising numbers,
 * and the report of a number wakes the waiters it covers. checkSettingsFile() works on the files
 * alone, so it has to run before load() to affect what is read.
 */
#include "config/preferences.h"
#include "utils/async.h"

#include "utils/atomic_file.h"
#include "utils/file_write_queue.h"
#include "utils/windows_log.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

namespace velmina {

namespace {

std::string keyOf(const QString &key) { return key.toStdString(); }

// An array such as [] parses but is still rejected, because load() takes its values from an object
// only.
bool isGoodSettingsFile(const QString &path)
{
    const auto bytes = readWholeFile(path);
    if (!bytes)
        return false;
    const auto json = parseJson(*bytes);
    return json && json->is_object();
}

} // namespace

Preferences::Preferences(QString filePath, QObject *parent, FileWriteQueue *writer)
    : QObject(parent)
    , m_filePath(std::move(filePath))
    , m_writer(writer ? *writer : FileWriteQueue::shared())
{
}

Preferences::~Preferences() { flushNow(); }

void Preferences::load()
{
    // A change still waiting to be saved must reach the file first: the reset below drops the
    // values in memory, and the read would bring back older ones.
    flushNow();
    m_loaded = true;
    m_values = Json::object();
    if (const auto bytes = readWholeFile(m_filePath)) {
        if (auto json = parseJson(*bytes); json && json->is_object())
            m_values = std::move(*json);
    }
}

std::optional<Json> Preferences::value(const QString &key) const
{
    // A stored null reads as absent here, although contains() still answers true for it.
    auto it = m_values.find(keyOf(key));
    if (it == m_values.end() || it->is_null())
        return std::nullopt;
    return *it;
}

std::optional<QString> Preferences::getString(const QString &key) const
{
    auto v = value(key);
    if (!v || !v->is_string())
        return std::nullopt;
    return toQString(v->get_ref<const std::string &>());
}

std::optional<bool> Preferences::getBool(const QString &key) const
{
    auto v = value(key);
    if (!v || !v->is_boolean())
        return std::nullopt;
    return v->get<bool>();
}

std::optional<qint64> Preferences::getInt(const QString &key) const
{
    auto v = value(key);
    // A value stored as 3.0 gives nothing here, while getDouble() accepts both 3 and 3.0.
    if (!v || !v->is_number_integer())
        return std::nullopt;
    return v->get<qint64>();
}

std::optional<double> Preferences::getDouble(const QString &key) const
{
    auto v = value(key);
    if (!v || !v->is_number())
        return std::nullopt;
    return v->get<double>();
}

std::optional<QStringList> Preferences::getStringList(const QString &key) const
{
    auto v = value(key);
    if (!v || !v->is_array())
        return std::nullopt;
    QStringList list;
    for (const auto &element : *v) {
        // One element of another type voids the whole list, so a caller never gets a shortened
        // one.
        if (!element.is_string())
            return std::nullopt;
        list.append(toQString(element.get_ref<const std::string &>()));
    }
    return list;
}

bool Preferences::contains(const QString &key) const
{
    return m_values.contains(keyOf(key));
}

QStringList Preferences::keys() const
{
    QStringList result;
    for (const auto &[key, _] : m_values.items())
        result.append(toQString(key));
    return result;
}

std::optional<QString> Preferences::setValue(const QString &key, Json value)
{
    m_values[keyOf(key)] = std::move(value);
    scheduleSave();
    Q_EMIT changed(key);
    // This reflects writes already reported, not the one just queued; flushed() gives the outcome
    // of that one.
    return m_writeError;
}

std::optional<QString> Preferences::setString(const QString &key, const QString &value)
{
    return setValue(key, value.toStdString());
}

std::optional<QString> Preferences::setBool(const QString &key, bool value) { return setValue(key, value); }
std::optional<QString> Preferences::setInt(const QString &key, qint64 value) { return setValue(key, value); }
std::optional<QString> Preferences::setDouble(const QString &key, double value) { return setValue(key, value); }

std::optional<QString> Preferences::setStringList(const QString &key, const QStringList &value)
{
    Json list = Json::array();
    for (const QString &item : value)
        list.push_back(item.toStdString());
    return setValue(key, std::move(list));
}

std::optional<QString> Preferences::remove(const QString &key)
{
    // Removing an absent key neither saves nor emits changed().
    if (m_values.erase(keyOf(key)) == 0)
        return std::nullopt;
    scheduleSave();
    Q_EMIT changed(key);
    return m_writeError;
}

void Preferences::scheduleSave()
{
    if (m_saveQueued)
        return;
    m_saveQueued = true;
    // Both the queue's callback and the posted call lead to save(); whichever comes first clears
    // the flag and the other returns at once. Three sets in one turn thus give one write holding
    // all three.
    m_writer.holdBack(m_filePath, this, [this] { save(); });
    QMetaObject::invokeMethod(this, [this] { save(); }, Qt::QueuedConnection);
}

void Preferences::save()
{
    if (!m_saveQueued)
        return; // written already by a flush
    m_saveQueued = false;
    m_writer.release(m_filePath, this);
    const quint64 number = ++m_submitted;
    // The lambda captures a copy of the values, so changes made after this point wait for the next
    // write.
    m_writer.write(
        m_filePath, [values = m_values] { return QByteArray::fromStdString(dumpJson(values)); }, this,
        [this, number](const std::optional<QString> &error) { written(number, error); });
}

void Preferences::written(quint64 through, const std::optional<QString> &error)
{
    m_written = std::max(m_written, through);
    m_writeError = error;
    // The list is moved out before the loop, so a waiter added while complete() runs lands in the
    // member list and not in the vector being walked. If write 3 reports, waiters for 2 and 3
    // complete and one for 4 is put back.
    auto waiters = std::move(m_flushWaiters);
    m_flushWaiters.clear();
    for (auto &[number, waiter] : waiters) {
        if (number <= m_written)
            waiter->complete(error);
        else
            m_flushWaiters.emplace_back(number, std::move(waiter));
    }
}

QCoro::Task<std::optional<QString>> Preferences::flushed()
{
    // Submitting first gives the changes of this turn a number to wait for; with nothing
    // outstanding, the last known outcome is answered without waiting.
    save();
    if (m_written >= m_submitted)
        co_return copyOf(m_writeError);
    auto waiter = std::make_shared<Completion<std::optional<QString>>>();
    m_flushWaiters.emplace_back(m_submitted, waiter);
    auto wait = waiter->wait();
    // Only the list holds the completion: preferences that go before the
    // write reports back drop it, and this wait unwinds instead of holding
    // its own frame forever.
    waiter.reset();
    co_return co_await std::move(wait);
}

void Preferences::flushNow()
{
    save();
    m_writer.flush(m_filePath);
}

void checkSettingsFile(const QString &filePath)
{
    if (filePath.isEmpty()) {
        WindowsLog::write(QStringLiteral("Settings check failed: the support folder is unknown"));
        return;
    }
    FileWriteQueue::shared().flush(filePath); // a write of it still queued lands first
    const QString backup = filePath + QStringLiteral(".bak");
    std::optional<QString> error;
    // The backup is overwritten only after the main file has parsed as an object, so a damaged
    // file cannot replace a good copy. When neither file exists, nothing happens and nothing is
    // logged.
    if (isGoodSettingsFile(filePath)) {
        error = copyFileOver(filePath, backup);
    } else if (isGoodSettingsFile(backup)) {
        error = copyFileOver(backup, filePath);
    } else if (QFileInfo::exists(filePath)) {
        const QString damaged = filePath + QStringLiteral(".damaged");
        // QFile::rename() does not overwrite, so an earlier damaged copy has to go first.
        QFile::remove(damaged);
        if (!QFile::rename(filePath, damaged))
            error = QStringLiteral("cannot rename %1").arg(filePath);
    }
    if (error)
        WindowsLog::write(QStringLiteral("Settings check failed: ") + *error);
}

} // namespace velmina
