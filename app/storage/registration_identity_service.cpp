#include "storage/registration_identity_service.h"

#include "utils/async.h"
#include "utils/secure_random.h"

#include <QtCore/QRegularExpression>

namespace velmina {

const QString RegistrationIdentityService::kKey = QStringLiteral("refresh_rotation_recovery_key_v1");

namespace {

bool isRecoveryKey(const QString &text)
{
    static const QRegularExpression shape(QRegularExpression::anchoredPattern(QStringLiteral("[a-fA-F0-9]{64}")));
    return shape.match(text).hasMatch();
}

// Puts the key back into every copy (a lost copy, an upper-case one); the
// caller does not wait, and a failure changes nothing.
QCoro::Task<> writeBack(TokenStorageContext &context, QString key)
{
    TokenStorage storage(context);
    try {
        QCoro::Task<> writing = storage.writeReplicated(RegistrationIdentityService::kKey, key);
        co_await std::move(writing);
    } catch (...) {
    }
}

// A version-4 UUID without its dashes, from the secure random source.
QString randomUuidHex()
{
    QByteArray bytes = secureRandomBytes(16);
    bytes[6] = static_cast<char>((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = static_cast<char>((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
    return QString::fromLatin1(bytes.toHex());
}

QString newRecoveryKey() { return randomUuidHex() + randomUuidHex(); }

} // namespace

RegistrationIdentityService::RegistrationIdentityService(TokenStorageContext &context)
    : m_context(context)
    , m_key([this] { return load(); })
{
}

QCoro::Task<QString> RegistrationIdentityService::load()
{
    TokenStorage storage(m_context);
    StartupSnapshotStorage defaultGroup = StartupSnapshotStorage::legacy(m_context.vault());

    std::optional<QString> stored;
    try {
        // At most 3 s; a store that fails or stalls counts as holding nothing.
        QCoro::Task<std::optional<QString>> reading = storage.readSlot(defaultGroup, kKey);
        stored = co_await std::move(reading);
    } catch (...) {
    }
    if (stored)
        stored = stored->trimmed();
    if (!stored || stored->isEmpty()) {
        try {
            QCoro::Task<std::optional<QString>> reading = storage.readNewest(kKey);
            stored = co_await std::move(reading);
        } catch (...) {
            stored.reset();
        }
    }

    if (stored && isRecoveryKey(*stored)) {
        const QString key = stored->toLower();
        spawnDetached(writeBack(m_context, key));
        co_return key;
    }

    const QString key = newRecoveryKey();
    QCoro::Task<> replicating = storage.writeReplicated(kKey, key);
    co_await std::move(replicating); // a key that cannot be kept is not handed out
    QCoro::Task<> storing = defaultGroup.write(kKey, key);
    QCoro::Task<WaitResult> writing = waitAtMost(m_context.clock(), kStoreLimit, std::move(storing));
    (void)co_await std::move(writing); // the replicated copies already hold it
    co_return key;
}

} // namespace velmina
