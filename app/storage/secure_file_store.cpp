/*
 * Encrypts each cache entry to a file of its own and reads it back. A write takes its turn on the
 * entry's lock, loads or creates the entry's key in the vault, seals the bytes on a worker thread
 * and swaps the new file in. Its ".tmp" and ".bak" neighbours cover a swap that is interrupted or
 * blocked, and a read tries the same three paths until one opens. The digest of scope and name
 * gives the file name, the vault key and the lock, so it must not change while stored entries
 * exist.
 */
#include "storage/secure_file_store.h"

#include "storage/secure_storage_interface.h"
#include "utils/aes_gcm.h"
#include "utils/atomic_file.h"
#include "utils/secure_random.h"
#include "utils/storage_errors.h"

#include "utils/worker.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <qcoro/qcorofuture.h>

namespace velmina {

const QByteArray SecureFileStore::kMagic = QByteArrayLiteral("VSC1");

namespace {

const QString kKeyPrefix = QStringLiteral("velmina_secure_cache_wrap_v1_");
const QString kInvalidKey = QStringLiteral("Invalid secure cache key");
const QString kAuthFailed = QStringLiteral("secure cache payload authentication failed");
const QString kInvalidFile = QStringLiteral("Invalid encrypted secure cache payload file");

// The one message the crypt worker receives; it owns (and wipes) its bytes.
struct CryptJob {
    QByteArray associatedData;
    bool encrypt = false;
    QByteArray input;
    QByteArray key;
    QByteArray nonce;
};

std::optional<QByteArray> runCryptJob(CryptJob job)
{
    WipeOnExit wipeJob{&job.associatedData, &job.input, &job.key, &job.nonce};
    try {
        if (job.encrypt)
            return aesGcmEncrypt(job.key, job.nonce, job.input, job.associatedData);
        return aesGcmDecrypt(job.key, job.nonce, job.input, job.associatedData);
    } catch (...) {
        // An exception ends as the same empty answer as a tag that does not verify; crypt() turns
        // either into AuthenticationError, for encryption too.
        return std::nullopt;
    }
}

// Accepts 1 byte up to 64 MiB (67108864 bytes), both included; an empty payload is refused on
// write and after decryption.
bool validPayloadSize(qint64 size) { return size >= 1 && size <= SecureFileStore::kMaxPayload; }

} // namespace

SecureFileStore::SecureFileStore(SecureStorageInterface &keys, QString cacheDir)
    : m_keys(keys)
    , m_cacheDir(std::move(cacheDir))
{
}

QString SecureFileStore::digest(const QString &scope, const QString &name)
{
    // The zero byte keeps the two parts apart: ("ab", "c") hashes "ab\0c" and ("a", "bc") hashes
    // "a\0bc". The result is 64 hex digits, so characters that a path cannot hold do not matter.
    QByteArray material = scope.toUtf8();
    material.append('\0');
    material.append(name.toUtf8());
    return QString::fromLatin1(QCryptographicHash::hash(material, QCryptographicHash::Sha256).toHex());
}

QString SecureFileStore::keyName(const QString &scope, const QString &name)
{
    return kKeyPrefix + digest(scope, name);
}

QByteArray SecureFileStore::associatedData(const QString &scope, const QString &name)
{
    // Not stored in the file: a read rebuilds it, and any difference in label, scope or name makes
    // the authentication fail.
    QByteArray data = QByteArrayLiteral("velmina-secure-cache-v1");
    data.append('\0');
    data.append(scope.toUtf8());
    data.append('\0');
    data.append(name.toUtf8());
    return data;
}

QString SecureFileStore::fileFor(const QString &scope, const QString &name) const
{
    if (m_cacheDir.isEmpty())
        throw FileSystemError(QStringLiteral("The application cache folder is unavailable"));
    const QString folder = QDir(m_cacheDir).filePath(QStringLiteral("secure_cache"));
    if (!QDir().mkpath(folder))
        throw FileSystemError(QStringLiteral("Cannot create the folder"), folder);
    return QDir(folder).filePath(digest(scope, name) + QStringLiteral(".bin"));
}

QCoro::Task<std::optional<QByteArray>> SecureFileStore::loadKey(QString scope, QString name, bool create)
{
    const QString vaultKey = keyName(scope, name);
    // A failing vault read is thrown to the caller, so a key that exists but cannot be read at the
    // moment is not replaced by a new one.
    if (const auto stored = co_await m_keys.read(vaultKey)) {
        auto decoded = QByteArray::fromBase64Encoding(stored->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw SecureFileStoreException(kInvalidKey);
        if (decoded.decoded.size() != kAesKeyBytes) {
            wipe(decoded.decoded);
            throw SecureFileStoreException(kInvalidKey);
        }
        co_return std::move(decoded.decoded);
    }
    if (!create)
        co_return std::nullopt;
    QByteArray key = secureRandomBytes(kAesKeyBytes);
    try {
        co_await m_keys.write(vaultKey, QString::fromLatin1(key.toBase64()));
    } catch (...) {
        wipe(key);
        throw;
    }
    co_return key;
}

QCoro::Task<QByteArray> SecureFileStore::crypt(QByteArray associatedData, bool encrypt, QByteArray input,
                                               QByteArray key, QByteArray nonce)
{
    // QByteArray copies share a buffer until one changes, so the job gets deep copies: what the
    // worker wipes is then not in use elsewhere.
    CryptJob job{deepCopy(associatedData), encrypt, deepCopy(input), deepCopy(key), deepCopy(nonce)};
    wipe(key);
    wipe(input);
    // The answer comes back through the worker's hand-over, moved, rather
    // than the future's result store, so the only copy of it is the one
    // wiped later. (The worker's lambda is named first: g++ 12 destroys a
    // capturing lambda written inside a co_await expression twice.)
    auto work = [job = std::move(job)]() mutable { return runCryptJob(std::move(job)); };
    QCoro::Task<std::optional<QByteArray>> running = runOnWorker<std::optional<QByteArray>>(std::move(work));
    std::optional<QByteArray> answer = co_await std::move(running);
    if (!answer)
        throw AuthenticationError();
    co_return std::move(*answer);
}

QCoro::Task<> SecureFileStore::write(QString scope, QString name, QByteArray bytes)
{
    if (m_closed)
        co_return;
    if (!validPayloadSize(bytes.size()))
        throw SecureFileStoreException(QStringLiteral("Invalid secure cache payload size"));
    const QString entry = digest(scope, name);
    // No wait lies between this lookup and the insert, so writers on one thread agree on one
    // mutex. The shared pointer keeps it alive after the map drops it.
    std::shared_ptr<AsyncMutex> lock = m_writeLocks.value(entry);
    if (!lock) {
        lock = std::make_shared<AsyncMutex>();
        m_writeLocks.insert(entry, lock);
    }
    std::exception_ptr failure;
    {
        auto turn = co_await lock->lock();
        // close() may have been called while this write waited for its turn.
        if (m_closed)
            co_return;
        try {
            co_await writeEntry(std::move(scope), std::move(name), std::move(bytes));
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // The next writer of the entry, if any, holds the lock by now.
    if (!lock->isLocked() && m_writeLocks.value(entry) == lock)
        m_writeLocks.remove(entry);
    if (failure)
        std::rethrow_exception(failure);
}

// Expects the caller to hold the entry's lock: the ".tmp" and ".bak" names are fixed per entry,
// and the key may be created here.
QCoro::Task<> SecureFileStore::writeEntry(QString scope, QString name, QByteArray bytes)
{
    const QString path = fileFor(scope, name);
    std::optional<QByteArray> key = co_await loadKey(scope, name, true);
    if (!key)
        throw SecureFileStoreException(QStringLiteral("Unable to create secure cache key"));
    // The key is reused for later writes of the entry, and GCM loses its protection when a nonce
    // repeats under one key, so each write draws a new one.
    QByteArray nonce = secureRandomBytes(kGcmNonceBytes);
    QByteArray aad = associatedData(scope, name);
    QByteArray sealed;
    QByteArray content;
    WipeOnExit wipeAll{&*key, &nonce, &aad, &sealed, &content};

    sealed = co_await crypt(aad, true, deepCopy(bytes), deepCopy(*key), nonce);
    content.reserve(kMagic.size() + nonce.size() + sealed.size());
    content.append(kMagic).append(nonce).append(sealed);

    const QString side = path + QStringLiteral(".tmp");
    const QString backup = path + QStringLiteral(".bak");
    // The old file is untouched until the complete new content is synced beside it; a failure here
    // leaves it as it was.
    if (auto error = writeFileSynced(side, content))
        throw FileSystemError(*error, side);
    if (!replaceFile(side, path))
        co_return;
    // The old file may be held by another program: move it aside and try
    // once more, putting it back when that fails too.
    if (QFile::exists(backup))
        QFile::remove(backup);
    if (QFile::exists(path))
        replaceFile(path, backup);
    const auto retry = replaceFile(side, path);
    if (!retry) {
        if (QFile::exists(backup))
            QFile::remove(backup);
        co_return;
    }
    // The move aside may itself have failed, in which case the old file is still at its path and
    // needs no restoring.
    if (!QFile::exists(path) && QFile::exists(backup))
        replaceFile(backup, path);
    throw FileSystemError(*retry, path);
}

QCoro::Task<std::optional<QByteArray>> SecureFileStore::read(QString scope, QString name)
{
    if (m_closed)
        co_return std::nullopt;
    const QString path = fileFor(scope, name);
    QStringList candidates;
    // A ".tmp" file holds the newer content, so it comes first; one cut short fails its checks and
    // the next candidate is tried. The ".bak" file matters when a swap stopped halfway.
    for (const QString &candidate : {path + QStringLiteral(".tmp"), path, path + QStringLiteral(".bak")}) {
        if (QFile::exists(candidate))
            candidates.append(candidate);
    }
    if (candidates.isEmpty())
        co_return std::nullopt;

    // A new key could not open an existing file, so a missing one is an error here and is not
    // created.
    std::optional<QByteArray> key = co_await loadKey(scope, name, false);
    if (!key)
        throw SecureFileStoreException(QStringLiteral("secure cache key is missing"));
    WipeOnExit wipeKey{&*key};
    const QByteArray aad = associatedData(scope, name);
    std::exception_ptr last;
    for (const QString &candidate : candidates) {
        try {
            co_return co_await decryptFile(candidate, aad, deepCopy(*key));
        } catch (const SecureFileStoreException &) {
            last = std::current_exception();
        } catch (...) {
            throw SecureFileStoreException(kAuthFailed);
        }
    }
    // At least one candidate was tried and each failed pass stored its error, so the pointer is
    // not null.
    std::rethrow_exception(last);
}

QCoro::Task<QByteArray> SecureFileStore::decryptFile(QString path, QByteArray associatedData, QByteArray key)
{
    WipeOnExit wipeInputs{&associatedData, &key};
    const qint64 size = QFileInfo(path).size();
    if (size < kMinFile || size > kMaxFile)
        throw SecureFileStoreException(kInvalidFile);
    std::optional<QByteArray> bytes = readWholeFile(path);
    if (!bytes)
        throw SecureFileStoreException(kAuthFailed);
    QByteArray nonce;
    QByteArray body;
    WipeOnExit wipeCopies{&*bytes, &nonce, &body};
    // The file may have changed since its size was taken. The minimum also guarantees the 16 bytes
    // (4 of magic, 12 of nonce) that the slices below cut off.
    if (bytes->size() < kMinFile || bytes->size() > kMaxFile || !bytes->startsWith(kMagic))
        throw SecureFileStoreException(kInvalidFile);
    nonce = deepCopy(bytes->sliced(kMagic.size(), kGcmNonceBytes));
    body = deepCopy(bytes->sliced(kMagic.size() + kGcmNonceBytes));

    QByteArray plain;
    try {
        plain = co_await crypt(associatedData, false, body, key, nonce);
    } catch (...) {
        throw SecureFileStoreException(kAuthFailed);
    }
    // The file limit leaves 1024 bytes above the payload limit, more than magic, nonce and tag
    // need, so a payload slightly over 64 MiB is caught here.
    if (!validPayloadSize(plain.size())) {
        wipe(plain);
        throw SecureFileStoreException(QStringLiteral("Invalid decrypted secure cache payload size"));
    }
    co_return plain;
}

} // namespace velmina
