/*
 * Gives out the stored secret when it is well formed; otherwise makes a new one, writes it under
 * the same key and gives that out.
 */
#include "storage/phone_device_secret.h"

#include "utils/secure_random.h"

#include <QtCore/QRegularExpression>

namespace velmina {

const QString PhoneDeviceSecret::kKey = QStringLiteral("phone_device_secret_v1");

namespace {

constexpr int kSecretBytes = 32;

} // namespace

PhoneDeviceSecret::PhoneDeviceSecret(SecureStorageInterface &vault)
    : m_store(StartupSnapshotStorage::legacy(vault))
    , m_value([this] { return load(); })
{
}

bool PhoneDeviceSecret::isWellFormed(const QString &text)
{
    // Anchored, so a longer text that merely contains 43 such characters fails. 32 bytes are 256
    // bits, which at 6 bits a character take 43.
    static const QRegularExpression shape(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-]{43}")));
    return shape.match(text).hasMatch();
}

QCoro::Task<QString> PhoneDeviceSecret::load()
{
    QCoro::Task<std::optional<QString>> reading = m_store.read(kKey);
    const std::optional<QString> stored = co_await std::move(reading);
    if (stored && isWellFormed(*stored))
        co_return *stored;
    const QString fresh = QString::fromLatin1(
        secureRandomBytes(kSecretBytes).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    QCoro::Task<> writing = m_store.write(kKey, fresh);
    // The new secret is handed out only after its write has ended.
    co_await std::move(writing);
    co_return fresh;
}

} // namespace velmina
