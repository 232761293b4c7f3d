/*
 * Answers token lookups from a map held under hashed keys, asking the injected reader only when a
 * key has no entry, and updates that map after the injected writer has succeeded.
 */
#include "storage/trusted_device_store.h"

#include <QtCore/QCryptographicHash>

namespace velmina {

TrustedDeviceStore::TrustedDeviceStore(Reader read, Writer write)
    : m_read(std::move(read))
    , m_write(std::move(write))
{
}

QString TrustedDeviceStore::keyFor(const QString &identifier)
{
    const QByteArray digest = QCryptographicHash::hash(identifier.trimmed().toLower().toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("trusted_device_v1_") + QString::fromLatin1(digest.toHex());
}

QCoro::Task<std::optional<QString>> TrustedDeviceStore::read(QString identifier)
{
    const QString key = keyFor(identifier);
    if (const auto cached = m_cache.constFind(key); cached != m_cache.constEnd())
        co_return *cached;
    std::optional<QString> value;
    try {
        value = co_await m_read(key);
    } catch (...) {
        co_return std::nullopt;
    }
    // An absent token is remembered too, as an empty optional, so the next lookup skips the
    // reader.
    m_cache.insert(key, value);
    co_return value;
}

QCoro::Task<> TrustedDeviceStore::save(QString userId, QString email, QString token)
{
    QStringList keys{keyFor(userId)};
    if (!email.isEmpty())
        keys.append(keyFor(email));
    for (const QString &key : keys) {
        // When the e-mail write throws, the user id entry is already stored and cached.
        co_await m_write(key, token);
        m_cache.insert(key, token);
    }
}

} // namespace velmina
