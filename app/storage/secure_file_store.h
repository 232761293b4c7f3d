#pragma once

#include "utils/async_mutex.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QString>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace velmina {

class SecureStorageInterface;

// The error of the secure cache files; its message is one of the fixed texts
// below ("Invalid secure cache key", "secure cache key is missing", ...).
class SecureFileStoreException : public std::runtime_error {
public:
    explicit SecureFileStoreException(const QString &message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromStdString(what()); }
};

// Cached data encrypted at rest: each entry (a scope, the account, and a
// name) is one file "secure_cache/<digest>.bin" in the cache folder,
// AES-256-GCM under a key of its own that lives in the vault. The file is
// "VSC1", a 12-byte nonce, then ciphertext and tag; the associated data binds
// it to its entry. Encryption runs on a worker thread, never on the UI loop;
// keys, nonces and plaintext copies are wiped once used.
class SecureFileStore {
public:
    static constexpr qint64 kMaxPayload = 64LL * 1024 * 1024;
    static constexpr qint64 kMinFile = 32;
    static constexpr qint64 kMaxFile = kMaxPayload + 1024;
    static const QByteArray kMagic; // "VSC1"

    // `keys`: the store of the entry keys (the vault). `cacheDir`: the
    // application cache folder; empty means none can be found.
    SecureFileStore(SecureStorageInterface &keys, QString cacheDir);

    // The entry's file; its folder exists afterwards.
    QString fileFor(const QString &scope, const QString &name) const;
    static QString digest(const QString &scope, const QString &name);
    static QString keyName(const QString &scope, const QString &name);
    static QByteArray associatedData(const QString &scope, const QString &name);

    // The entry's 32-byte key, created when missing and `create` is set.
    QCoro::Task<std::optional<QByteArray>> loadKey(QString scope, QString name, bool create);
    // AES-GCM on a worker thread: ciphertext and tag when encrypting, the
    // plaintext when decrypting. Throws AuthenticationError when the tag
    // does not verify. The worker wipes its copies of every input.
    static QCoro::Task<QByteArray> crypt(QByteArray associatedData, bool encrypt, QByteArray input, QByteArray key,
                                         QByteArray nonce);

    // Completes when the file is on disk. Writes of one entry run one after
    // another (two at once would each make a key, and the file of one would
    // be left with the key of the other).
    QCoro::Task<> write(QString scope, QString name, QByteArray bytes);
    // The decrypted bytes, or absent when no file of the entry exists.
    QCoro::Task<std::optional<QByteArray>> read(QString scope, QString name);

    // For the owner that goes away while work it started is still on a
    // worker thread: the key store may be gone with it, so from now on
    // writes do nothing and reads find nothing.
    void close() { m_closed = true; }

private:
    QCoro::Task<> writeEntry(QString scope, QString name, QByteArray bytes);
    QCoro::Task<QByteArray> decryptFile(QString path, QByteArray associatedData, QByteArray key);

    SecureStorageInterface &m_keys;
    QString m_cacheDir;
    QHash<QString, std::shared_ptr<AsyncMutex>> m_writeLocks;
    bool m_closed = false;
};

} // namespace velmina
