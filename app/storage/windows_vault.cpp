/*
 * Keeps the secrets in memory as a list of key and value pairs and mirrors that list to one
 * protected file. Reads and changes first take the queue lock, then go through load, which fills
 * the list from disk on first use. A change is made on a copy, saved whole and only then swapped
 * in, so the lock has to be held from load to swap. Saving goes through a side file and a backup,
 * and loading falls back on those same two files.
 */
#include "storage/windows_vault.h"

#include "platform/data_protection.h"
#include "utils/aes_gcm.h"
#include "utils/atomic_file.h"
#include "utils/clock.h"
#include "utils/json.h"
#include "utils/storage_errors.h"

#include <QtCore/QDebug>
#include <QtCore/QDir>
#include <QtCore/QFile>

namespace velmina {

namespace {

const QString kFileName = QStringLiteral("secure_storage.dat");
const QString kDamaged = QStringLiteral("The protected storage is damaged");

// Linear search; -1 tells write to append and remove to do nothing.
qsizetype indexOf(const SecureEntries &entries, const QString &key)
{
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries[i].first == key)
            return i;
    }
    return -1;
}

QByteArray encode(const SecureEntries &entries)
{
    Json object = Json::object();
    for (const auto &[key, value] : entries)
        object[toStd(key)] = toStd(value);
    std::string text = dumpJson(object);
    // This is a deep copy, so zeroing the string below leaves the returned bytes intact; save
    // wipes those once they are protected.
    QByteArray bytes(text.data(), static_cast<qsizetype>(text.size()));
    std::fill(text.begin(), text.end(), '\0');
    return bytes;
}

// Throws on anything but a UTF-8 JSON object, which sends load on to the next candidate. Members
// that are not strings are dropped, so the next save leaves them out of the file.
SecureEntries decode(const QByteArray &bytes)
{
    if (!QByteArrayView(bytes).isValidUtf8())
        throw FormatError(QStringLiteral("Malformed UTF-8"));
    const auto json = parseJson(bytes);
    if (!json)
        throw FormatError(QStringLiteral("Invalid JSON"));
    if (!json->is_object())
        throw FormatError(QStringLiteral("Not an object"));
    SecureEntries entries;
    for (const auto &[key, value] : json->items()) {
        if (value.is_string())
            entries.append({toQString(key), toQString(value.get_ref<const std::string &>())});
    }
    return entries;
}

} // namespace

WindowsVault::WindowsVault(QString dataDir, DataProtection &protection, Clock &clock)
    : m_dataDir(std::move(dataDir))
    , m_protection(protection)
    , m_clock(clock)
{
}

QString WindowsVault::filePath() const
{
    return m_dataDir.isEmpty() ? QString() : QDir(m_dataDir).filePath(kFileName);
}

void WindowsVault::requireFolder() const
{
    if (m_dataDir.isEmpty())
        throw FileSystemError(QStringLiteral("The application support folder is unavailable"));
}

QCoro::Task<std::optional<QString>> WindowsVault::read(QString key)
{
    // Held until the coroutine ends, so no change can replace the list while the reference from
    // load is in use.
    auto turn = co_await m_queue.lock();
    const SecureEntries &entries = load();
    const qsizetype at = indexOf(entries, key);
    co_return at < 0 ? std::nullopt : std::optional<QString>(entries[at].second);
}

QCoro::Task<bool> WindowsVault::containsKey(QString key)
{
    auto turn = co_await m_queue.lock();
    co_return indexOf(load(), key) >= 0;
}

QCoro::Task<SecureEntries> WindowsVault::readAll()
{
    auto turn = co_await m_queue.lock();
    co_return load();
}

// The changes are named before they are awaited: g++ 12 destroys a capturing
// lambda written inside a co_await expression twice.
QCoro::Task<> WindowsVault::write(QString key, QString value)
{
    Change change = [key, value](SecureEntries &entries) {
        const qsizetype at = indexOf(entries, key);
        if (at < 0)
            entries.append({key, value});
        else
            entries[at].second = value;
    };
    co_await mutate(std::move(change));
}

QCoro::Task<> WindowsVault::remove(QString key)
{
    Change change = [key](SecureEntries &entries) {
        const qsizetype at = indexOf(entries, key);
        if (at >= 0)
            entries.removeAt(at);
    };
    co_await mutate(std::move(change));
}

QCoro::Task<> WindowsVault::mutate(Change change)
{
    auto turn = co_await m_queue.lock();
    const SecureEntries &current = load();
    SecureEntries next = current;
    change(next);
    // Writing the value already stored, or removing an absent key, ends here without touching the
    // disk.
    if (next == current)
        co_return;
    // The new map is kept only once it is on disk: a failed save leaves the
    // old values readable.
    co_await save(next);
    m_entries = std::move(next);
}

QCoro::Task<> WindowsVault::save(const SecureEntries &entries)
{
    requireFolder();
    if (!QDir().mkpath(m_dataDir))
        throw FileSystemError(QStringLiteral("Cannot create the folder"), m_dataDir);

    QByteArray plain = encode(entries);
    std::optional<QByteArray> protectedBytes = m_protection.protect(plain);
    // Wiped before the result is checked, so the plain text is also cleared when protection fails.
    wipe(plain);
    if (!protectedBytes)
        throw FileSystemError(kDamaged);

    const QString path = filePath();
    const QString side = path + QStringLiteral(".tmp");
    const QString backup = path + QStringLiteral(".bak");
    // The main file is not touched until the side file is written, so a failure here leaves the
    // vault as it was.
    if (auto error = writeFileSynced(side, *protectedBytes))
        throw FileSystemError(*error, side);

    // Makes six tries with waits of 40, 80, 160, 320 and 640 ms between them, 1240 ms in all, then
    // throws the last error. Each try renews the backup first, and the replacement is skipped when
    // that copy fails.
    for (int attempt = 0;; ++attempt) {
        std::optional<QString> error;
        if (QFile::exists(path))
            error = copyFileOver(path, backup);
        if (!error)
            error = replaceFile(side, path);
        if (!error)
            co_return;
        if (attempt + 1 >= kSaveAttempts)
            throw FileSystemError(*error, path);
        // Another program (a virus scanner, a backup tool) may hold the file
        // for a moment.
        co_await m_clock.sleep(Duration(kFirstRetryDelay) * (1 << attempt));
    }
}

const SecureEntries &WindowsVault::load()
{
    if (m_entries)
        return *m_entries;
    requireFolder();
    const QString path = filePath();
    // Tried in this order: the main file, the side file that an interrupted save may have left,
    // then the previous contents.
    const QString candidates[] = {path, path + QStringLiteral(".tmp"), path + QStringLiteral(".bak")};
    bool anyFailed = false;
    QString lastError;
    for (const QString &candidate : candidates) {
        if (!QFile::exists(candidate))
            continue;
        try {
            m_entries = readCandidate(candidate);
            return *m_entries;
        } catch (const std::exception &error) {
            anyFailed = true;
            lastError = QString::fromUtf8(error.what());
        }
    }
    if (anyFailed) {
        qWarning().noquote() << QStringLiteral("Protected storage is damaged: ") + lastError;
        // Kept aside rather than deleted, and out of the way of the next
        // save. A missing vault file makes the move fail, which is fine.
        QFile::rename(path, path + QStringLiteral(".damaged-") + QString::number(m_clock.nowMillis()));
    }
    // Reached when no file exists or none could be opened. The empty list is cached like a loaded
    // one, so the next change saves a file holding only that change.
    m_entries = SecureEntries();
    return *m_entries;
}

SecureEntries WindowsVault::readCandidate(const QString &path) const
{
    const auto bytes = readWholeFile(path);
    if (!bytes)
        throw FileSystemError(QStringLiteral("Cannot read the file"), path);
    std::optional<QByteArray> plain = m_protection.unprotect(*bytes);
    if (!plain)
        throw FileSystemError(kDamaged);
    // Declared after the plain bytes, so it clears them before they are destroyed, also when
    // decode throws.
    WipeOnExit wipePlain{&*plain};
    return decode(*plain);
}

} // namespace velmina
