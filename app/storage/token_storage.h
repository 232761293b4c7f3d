#pragma once

#include <exception>

#include "storage/auth_token_record.h"
#include "storage/startup_snapshot_storage.h"
#include "utils/async_mutex.h"
#include "utils/clock.h"

#include <QtCore/QByteArray>
#include <QtCore/QStringList>
#include <functional>
#include <optional>

namespace velmina {

class Preferences;

// What every TokenStorage of the process shares: the vault, the preferences,
// the clock of the time limits, the lock that keeps two callers from making
// two recovery keys, and the legacy key of "v1." copies. Made once by the
// start-up and handed on.
class TokenStorageContext {
public:
    // `preferences` may be null (not available). `legacyPassphrase` opens
    // "v1." copies; empty means they cannot be opened.
    TokenStorageContext(SecureStorageInterface &vault, Preferences *preferences, Clock &clock,
                        QString legacyPassphrase = builtLegacyPassphrase());
    ~TokenStorageContext();
    TokenStorageContext(const TokenStorageContext &) = delete;
    TokenStorageContext &operator=(const TokenStorageContext &) = delete;

    // The pass phrase set when the program was built.
    static QString builtLegacyPassphrase();

    SecureStorageInterface &vault() { return m_vault; }
    Preferences *preferences() const { return m_preferences; }
    Clock &clock() { return m_clock; }
    AsyncMutex &recoveryKeyLock() { return m_recoveryKeyLock; }
    // The API origin that a stored token belongs to, noted beside it in the
    // preferences as "velmina_api_origin"; unset: nothing is noted.
    void setApiOriginSource(std::function<QString()> source) { m_apiOrigin = std::move(source); }
    QString apiOrigin() const { return m_apiOrigin ? m_apiOrigin() : QString(); }
    // SHA-256 of the pass phrase, made at first use; absent without one.
    std::optional<QByteArray> legacyRecoveryKey();

private:
    SecureStorageInterface &m_vault;
    Preferences *m_preferences;
    Clock &m_clock;
    AsyncMutex m_recoveryKeyLock;
    QString m_legacyPassphrase;
    std::function<QString()> m_apiOrigin;
    std::optional<QByteArray> m_legacyKey;
};

// The session secrets of the signed-in account in the vault's "primary",
// "backup" and "legacy" stores, and sealed recovery copies of the important
// ones in the preferences, so a session survives the loss of one copy.
// Holds no state of its own: make one wherever needed.
class TokenStorage {
public:
    static constexpr auto kStoreLimit = std::chrono::seconds(3);

    static const QString kTokenKey;           // "velmina_jwt"
    static const QString kLegacyTokenKey;     // "token"
    static const QString kRecoveryKeyKey;     // "velmina_recovery_key_v3"
    static const QString kActiveRefreshKey;   // "active_refresh_token_v1"
    static const QString kCopyPrefix;         // "velmina_encrypted_recovery_v2_"
    static const QString kFallbackPrefix;     // "velmina_fallback_"

    explicit TokenStorage(TokenStorageContext &context);

    // The access token: "primary", then "backup" ("velmina_jwt"), then
    // "legacy" ("token"); an old plain preference is moved into the vault.
    QCoro::Task<std::optional<QString>> readToken();
    // Completes when at least one of the three copies is stored.
    QCoro::Task<> writeToken(QString token);
    QCoro::Task<> deleteToken();

    // One key through one store, at most 3 s; an empty text is absent.
    QCoro::Task<std::optional<QString>> readSlot(StartupSnapshotStorage store, QString key);
    // The preferences store, or null when it is not available.
    Preferences *preferencesOrNull() const;

    // The vault copy of a key ("primary", else "backup"), moving an old plain
    // preference "velmina_fallback_" + key into the vault.
    QCoro::Task<std::optional<QString>> readValue(QString key);
    // Both vault copies; fails only when both fail.
    QCoro::Task<> writeValue(QString key, QString value);
    QCoro::Task<> deleteValue(QString key);

    // The newest of the "primary", "backup" and sealed copies of a key.
    QCoro::Task<std::optional<QString>> readNewest(QString key);
    // Both vault copies and the sealed copy; ends once each is stored or has
    // failed (the copy once on the disk); fails only when all three fail.
    QCoro::Task<> writeReplicated(QString key, QString value);
    // Ends once the record and its sealed copy are gone, the copy from the
    // disk too.
    QCoro::Task<> deleteActiveRefreshToken();

    // The 32-byte recovery key, created when absent and `create` is set.
    // One call at a time across the process.
    QCoro::Task<std::optional<QByteArray>> recoveryKey(bool create);
    // Ends once the sealed copy is on the disk; fails with the disk's error.
    QCoro::Task<> saveRecoveryCopy(QString name, QString value);
    // The sealed copy of `name` in the preferences, opened; absent when there
    // is none.
    QCoro::Task<std::optional<QString>> readRecoveryCopy(QString name);
    QCoro::Task<QString> openRecoveryCopy(QString text, QString name);
    void clearRecoveryRefreshToken();

    // (account count, revision): of a JSON object the length of its
    // "accounts" (-1 without) and its "revision" (0 when absent or not an
    // integer); of a JSON array its length and 0; anything else (-2, -2).
    struct Rank {
        qint64 accounts = 0;
        qint64 revision = 0;
        friend bool operator==(const Rank &, const Rank &) = default;
    };
    static Rank rankCandidate(const QString &text);

private:
    void noteApiOrigin(Preferences &preferences) const;
    QCoro::Task<> writeLimited(StartupSnapshotStorage store, QString key, QString value);
    // Writes the value to "primary" and "backup"; how many took it and the
    // first failure.
    struct StoreWrites {
        int stored = 0;
        std::exception_ptr firstError;
    };
    QCoro::Task<StoreWrites> writeToBothStores(QString key, QString value);

    TokenStorageContext &m_context;
    StartupSnapshotStorage m_primary;
    StartupSnapshotStorage m_backup;
    StartupSnapshotStorage m_legacy;
};

// "v2." and the URL-safe base64 of nonce, ciphertext and tag of `value`
// under `key`, bound to `name`.
QString sealRecoveryValue(const QString &value, const QByteArray &key, const QString &name);

// The newest of a non-empty list of candidates: the highest revision, then
// the most accounts, then the earliest.
QString newestTokenRecord(const QStringList &candidates);

} // namespace velmina
