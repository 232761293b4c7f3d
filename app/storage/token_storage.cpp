/*
 * Keeps session tokens and other named values in several places and reads back whichever copy
 * answers. Plain values go to the vault fronts and replace older fallback preferences; replicated
 * values also get an encrypted copy in the preferences, sealed with a recovery key that itself
 * lives in the vault. A write succeeds once one copy is stored and otherwise raises the first
 * failure, while a delete goes through all its steps before it raises. Store reads and writes have
 * a time limit, so a stalled vault delays the caller by seconds. The clock, the preferences and
 * the recovery-key lock come from the shared context.
 */
#include "storage/token_storage.h"

#include "config/preferences.h"
#include "utils/aes_gcm.h"
#include "utils/async.h"
#include "utils/json.h"
#include "utils/secure_random.h"
#include "utils/storage_errors.h"

#include <QtCore/QCryptographicHash>
#include <exception>
#include <memory>

#ifndef VELMINA_LEGACY_RECOVERY_PASSPHRASE
#error "VELMINA_LEGACY_RECOVERY_PASSPHRASE must come from the build settings"
#endif

namespace velmina {

const QString TokenStorage::kTokenKey = QStringLiteral("velmina_jwt");
const QString TokenStorage::kLegacyTokenKey = QStringLiteral("token");
const QString TokenStorage::kRecoveryKeyKey = QStringLiteral("velmina_recovery_key_v3");
const QString TokenStorage::kActiveRefreshKey = QStringLiteral("active_refresh_token_v1");
const QString TokenStorage::kCopyPrefix = QStringLiteral("velmina_encrypted_recovery_v2_");
// The code below reads and removes preferences under this prefix but writes none; they are a
// source to move values out of.
const QString TokenStorage::kFallbackPrefix = QStringLiteral("velmina_fallback_");

namespace {

// Joined with the entry name as associated data, so a copy sealed for one name does not open under
// another.
const QString kSealLabel = QStringLiteral("velmina.vault.v2:");
constexpr int kMinCopyPayload = kGcmNonceBytes + kGcmTagBytes + 1;

// Keeps the first of several failures, to raise once all steps have run.
struct FirstError {
    std::exception_ptr error;
    // A null pointer changes nothing, so callers can pass on the error of a step that succeeded.
    void keep(std::exception_ptr e)
    {
        if (!error)
            error = std::move(e);
    }
    void rethrowIfAny() const
    {
        if (error)
            std::rethrow_exception(error);
    }
};

// Turns a task with a result into one without, the form waitAtMost() is given here. The slot is
// shared because the task can outlast the wait: a late answer still has somewhere to go.
template <typename T>
QCoro::Task<> fillSlot(QCoro::Task<T> task, std::shared_ptr<std::optional<T>> slot)
{
    slot->emplace(co_await std::move(task));
}

void raiseOutcome(const WaitResult &result)
{
    if (result.outcome == WaitOutcome::TimedOut)
        throw TimeoutError(QStringLiteral("The secure store did not answer within 3 s"));
    if (result.outcome == WaitOutcome::Failed)
        std::rethrow_exception(result.error);
}

// A store access that session start-up waits on: at most 3 s. A late answer
// is dropped, the work itself runs on.
template <typename T>
QCoro::Task<T> limited(Clock &clock, QCoro::Task<T> task)
{
    auto slot = std::make_shared<std::optional<T>>();
    raiseOutcome(co_await waitAtMost(clock, TokenStorage::kStoreLimit, fillSlot(std::move(task), slot)));
    co_return std::move(**slot);
}

QCoro::Task<> limited(Clock &clock, QCoro::Task<> task)
{
    raiseOutcome(co_await waitAtMost(clock, TokenStorage::kStoreLimit, std::move(task)));
}

// Awaits a task that is already running; its failure goes to `failure`.
QCoro::Task<> settle(QCoro::Task<> task, FirstError &failure)
{
    try {
        co_await std::move(task);
    } catch (...) {
        failure.keep(std::current_exception());
    }
}

// Empty stored text counts as absent, so a blank copy does not stop the search for a good one.
std::optional<QString> nonEmpty(std::optional<QString> text)
{
    if (text && text->isEmpty())
        return std::nullopt;
    return text;
}

QByteArray sealAssociatedData(const QString &name) { return (kSealLabel + name).toUtf8(); }

} // namespace

// ---- TokenStorageContext ----

TokenStorageContext::TokenStorageContext(SecureStorageInterface &vault, Preferences *preferences, Clock &clock,
                                         QString legacyPassphrase)
    : m_vault(vault)
    , m_preferences(preferences)
    , m_clock(clock)
    , m_legacyPassphrase(std::move(legacyPassphrase))
{
}

TokenStorageContext::~TokenStorageContext()
{
    if (m_legacyKey)
        wipe(*m_legacyKey);
}

QString TokenStorageContext::builtLegacyPassphrase()
{
    return QStringLiteral(VELMINA_LEGACY_RECOVERY_PASSPHRASE);
}

// The hash is made once and kept; each caller gets a deep copy because openRecoveryCopy() wipes
// the key it used, which must not reach the kept one.
std::optional<QByteArray> TokenStorageContext::legacyRecoveryKey()
{
    if (m_legacyPassphrase.isEmpty())
        return std::nullopt;
    if (!m_legacyKey)
        m_legacyKey = QCryptographicHash::hash(m_legacyPassphrase.toUtf8(), QCryptographicHash::Sha256);
    return deepCopy(*m_legacyKey);
}

// ---- TokenStorage ----

TokenStorage::TokenStorage(TokenStorageContext &context)
    : m_context(context)
    , m_primary(StartupSnapshotStorage::primary(context.vault()))
    , m_backup(StartupSnapshotStorage::backup(context.vault()))
    , m_legacy(StartupSnapshotStorage::legacy(context.vault()))
{
}

// Null until the preferences are loaded. Reads then find nothing there and removals are skipped,
// while saveRecoveryCopy() raises an error.
Preferences *TokenStorage::preferencesOrNull() const
{
    Preferences *preferences = m_context.preferences();
    return preferences && preferences->isLoaded() ? preferences : nullptr;
}

QCoro::Task<std::optional<QString>> TokenStorage::readSlot(StartupSnapshotStorage store, QString key)
{
    co_return nonEmpty(co_await limited(m_context.clock(), store.read(std::move(key))));
}

QCoro::Task<> TokenStorage::writeLimited(StartupSnapshotStorage store, QString key, QString value)
{
    co_await limited(m_context.clock(), store.write(std::move(key), std::move(value)));
}

void TokenStorage::noteApiOrigin(Preferences &preferences) const
{
    const QString origin = m_context.apiOrigin();
    if (!origin.isEmpty())
        preferences.setString(QStringLiteral("velmina_api_origin"), origin);
}

// Takes the first non-empty token from the primary, backup and legacy places, then from the two
// fallback preferences. A fallback token is written to the stores before it is returned, so a
// failure of all of them reaches the caller instead of the token.
QCoro::Task<std::optional<QString>> TokenStorage::readToken()
{
    const QString fallbackJwt = kFallbackPrefix + kTokenKey;
    const QString fallbackToken = kFallbackPrefix + kLegacyTokenKey;
    FirstError failure;
    std::optional<QString> token;
    const std::pair<StartupSnapshotStorage *, QString> sources[] = {
        {&m_primary, kTokenKey}, {&m_backup, kTokenKey}, {&m_legacy, kLegacyTokenKey}};
    for (const auto &[store, key] : sources) {
        try {
            token = co_await readSlot(*store, key);
        } catch (...) {
            failure.keep(std::current_exception());
        }
        if (token)
            break;
    }

    Preferences *preferences = preferencesOrNull();
    if (!token) {
        std::optional<QString> fallback;
        if (preferences) {
            fallback = nonEmpty(preferences->getString(fallbackJwt));
            if (!fallback)
                fallback = nonEmpty(preferences->getString(fallbackToken));
        }
        if (!fallback) {
            // With nothing found, an earlier failure is raised, so a store that did not answer is
            // not mistaken for one without a token.
            failure.rethrowIfAny();
            co_return std::nullopt;
        }
        co_await writeToken(*fallback);
        co_return fallback;
    }
    if (preferences) {
        noteApiOrigin(*preferences);
        // A store holds the token now; a stale fallback left here would come back once the stores
        // are empty.
        preferences->remove(fallbackJwt);
        preferences->remove(fallbackToken);
    }
    co_return token;
}

// Writes one target after another, each with its own limit, so three stalled ones take about 9 s.
// One success is enough, and the fallbacks are removed after it; removing them earlier could lose
// the last copy.
QCoro::Task<> TokenStorage::writeToken(QString token)
{
    FirstError failure;
    int stored = 0;
    const std::pair<StartupSnapshotStorage *, QString> targets[] = {
        {&m_primary, kTokenKey}, {&m_backup, kTokenKey}, {&m_legacy, kLegacyTokenKey}};
    for (const auto &[store, key] : targets) {
        try {
            co_await writeLimited(*store, key, token);
            ++stored;
        } catch (...) {
            failure.keep(std::current_exception());
        }
    }
    if (stored == 0)
        failure.rethrowIfAny();
    if (Preferences *preferences = preferencesOrNull()) {
        noteApiOrigin(*preferences);
        preferences->remove(kFallbackPrefix + kTokenKey);
        preferences->remove(kFallbackPrefix + kLegacyTokenKey);
    }
}

// The removals go to the fronts directly and have no time limit, unlike reads and writes.
QCoro::Task<> TokenStorage::deleteToken()
{
    // Started together; the first failure is raised once all have ended.
    QCoro::Task<> primary = m_primary.remove(kTokenKey);
    QCoro::Task<> backup = m_backup.remove(kTokenKey);
    QCoro::Task<> legacy = m_legacy.remove(kLegacyTokenKey);
    FirstError failure;
    co_await settle(std::move(primary), failure);
    co_await settle(std::move(backup), failure);
    co_await settle(std::move(legacy), failure);
    // Done even when a removal failed, since readToken() would otherwise restore the token from a
    // fallback.
    if (Preferences *preferences = preferencesOrNull()) {
        preferences->remove(kFallbackPrefix + kTokenKey);
        preferences->remove(kFallbackPrefix + kLegacyTokenKey);
    }
    failure.rethrowIfAny();
}

// Works like readToken() without the legacy place. Example: the primary times out, the backup is
// empty and no fallback exists, so the caller gets the timeout and not an absent value.
QCoro::Task<std::optional<QString>> TokenStorage::readValue(QString key)
{
    FirstError failure;
    std::optional<QString> value;
    for (StartupSnapshotStorage *store : {&m_primary, &m_backup}) {
        try {
            value = co_await readSlot(*store, key);
        } catch (...) {
            failure.keep(std::current_exception());
        }
        if (value)
            break;
    }
    Preferences *preferences = preferencesOrNull();
    const QString fallbackKey = kFallbackPrefix + key;
    if (value) {
        if (preferences)
            preferences->remove(fallbackKey);
        co_return value;
    }
    const std::optional<QString> fallback = preferences ? nonEmpty(preferences->getString(fallbackKey)) : std::nullopt;
    if (!fallback) {
        failure.rethrowIfAny();
        co_return std::nullopt;
    }
    co_await writeValue(key, *fallback);
    co_return fallback;
}

// Reports instead of throwing, with a count of 0 to 2, because writeReplicated() may still succeed
// through its encrypted copy when both stores fail.
QCoro::Task<TokenStorage::StoreWrites> TokenStorage::writeToBothStores(QString key, QString value)
{
    StoreWrites result;
    for (StartupSnapshotStorage *store : {&m_primary, &m_backup}) {
        try {
            co_await writeLimited(*store, key, value);
            ++result.stored;
        } catch (...) {
            if (!result.firstError)
                result.firstError = std::current_exception();
        }
    }
    co_return result;
}

QCoro::Task<> TokenStorage::writeValue(QString key, QString value)
{
    QCoro::Task<StoreWrites> writes = writeToBothStores(key, value);
    const StoreWrites written = co_await writes;
    FirstError failure;
    failure.keep(written.firstError);
    int stored = written.stored;
    if (stored == 0)
        failure.rethrowIfAny();
    if (Preferences *preferences = preferencesOrNull())
        preferences->remove(kFallbackPrefix + key);
}

// Removes the plain copies and the fallback, not an encrypted copy made by writeReplicated();
// deleteActiveRefreshToken() clears that for its own key.
QCoro::Task<> TokenStorage::deleteValue(QString key)
{
    QCoro::Task<> primary = m_primary.remove(key);
    QCoro::Task<> backup = m_backup.remove(key);
    FirstError failure;
    co_await settle(std::move(primary), failure);
    co_await settle(std::move(backup), failure);
    if (Preferences *preferences = preferencesOrNull())
        preferences->remove(kFallbackPrefix + key);
    failure.rethrowIfAny();
}

// Collects every copy that can be read and returns the newest. They can differ because a
// replicated write counts as done with a single copy stored, which leaves older text in the other
// places.
QCoro::Task<std::optional<QString>> TokenStorage::readNewest(QString key)
{
    // The three reads run at the same time; each failure is caught on its own.
    auto primary = readSlot(m_primary, key);
    auto backup = readSlot(m_backup, key);
    auto copy = readRecoveryCopy(key);
    FirstError failure;
    QStringList candidates;
    // Order matters for ties: newestTokenRecord() keeps the earlier candidate, so the primary wins
    // over an equally ranked encrypted copy.
    for (auto *task : {&primary, &backup, &copy}) {
        try {
            if (auto value = nonEmpty(co_await std::move(*task)))
                candidates.append(*value);
        } catch (...) {
            failure.keep(std::current_exception());
        }
    }
    if (candidates.isEmpty()) {
        failure.rethrowIfAny();
        co_return std::nullopt;
    }
    const QString newest = newestTokenRecord(candidates);

    // A copy in the older sealing is sealed anew with the recovery key.
    const QString copyKey = kCopyPrefix + key;
    const auto isLegacyCopy = [this, &copyKey] {
        Preferences *preferences = preferencesOrNull();
        return preferences && preferences->getString(copyKey).value_or(QString()).startsWith(QLatin1String("v1."));
    };
    if (isLegacyCopy()) {
        co_await writeReplicated(key, newest);
        // Still in the old form, so no new copy was set, but writeReplicated() returned and a
        // store must hold the value. The pointer is not null, as isLegacyCopy() has just used it.
        if (isLegacyCopy())
            preferencesOrNull()->remove(copyKey);
    }
    co_return newest;
}

QCoro::Task<> TokenStorage::writeReplicated(QString key, QString value)
{
    QCoro::Task<StoreWrites> writes = writeToBothStores(key, value);
    const StoreWrites written = co_await writes;
    FirstError failure;
    failure.keep(written.firstError);
    int stored = written.stored;
    try {
        co_await saveRecoveryCopy(key, value);
        ++stored;
    } catch (...) {
        failure.keep(std::current_exception());
    }
    if (stored == 0)
        failure.rethrowIfAny();
}

QCoro::Task<> TokenStorage::deleteActiveRefreshToken()
{
    QCoro::Task<> primary = m_primary.remove(kActiveRefreshKey);
    QCoro::Task<> backup = m_backup.remove(kActiveRefreshKey);
    FirstError failure;
    Preferences *preferences = preferencesOrNull();
    // Read before the copy is cleared; afterwards the answer would be no and the wait for the disk
    // would be skipped.
    const bool hadCopy = preferences && preferences->contains(kCopyPrefix + kActiveRefreshKey);
    try {
        clearRecoveryRefreshToken();
    } catch (...) {
        failure.keep(std::current_exception());
    }
    co_await settle(std::move(primary), failure);
    co_await settle(std::move(backup), failure);
    // A copy still on the disk would bring the session back at the next start.
    if (hadCopy) {
        QCoro::Task<std::optional<QString>> written = preferences->flushed();
        if (const std::optional<QString> error = co_await std::move(written))
            failure.keep(std::make_exception_ptr(FileSystemError(*error, preferences->filePath())));
    }
    failure.rethrowIfAny();
}

// Returns the key that seals the encrypted copies, or absent when none exists and create is not
// set. With create set it returns a key or throws, which saveRecoveryCopy() relies on.
QCoro::Task<std::optional<QByteArray>> TokenStorage::recoveryKey(bool create)
{
    // One call at a time across the process: two callers that both find no
    // key must not make two.
    auto turn = co_await m_context.recoveryKeyLock().lock();

    FirstError failure;
    QStringList found;
    for (StartupSnapshotStorage *store : {&m_primary, &m_backup}) {
        try {
            if (auto value = co_await readSlot(*store, kRecoveryKeyKey); value && !found.contains(*value))
                found.append(*value);
        } catch (...) {
            failure.keep(std::current_exception());
        }
    }
    // Nothing here tells which key sealed the existing copies, so neither is used.
    if (found.size() > 1)
        throw StateError(QStringLiteral("Conflicting recovery keys"));
    if (found.size() == 1) {
        auto decoded = QByteArray::fromBase64Encoding(found.first().toLatin1(),
                                                      QByteArray::Base64UrlEncoding
                                                          | QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded || decoded.decoded.size() != kAesKeyBytes) {
            if (decoded)
                wipe(decoded.decoded);
            throw FormatError(QStringLiteral("Invalid recovery key"));
        }
        co_return std::move(decoded.decoded);
    }
    // A front that failed may hold a key. Making another could overwrite it, and copies sealed
    // with the first could no longer be opened.
    failure.rethrowIfAny();
    if (!create)
        co_return std::nullopt;

    QByteArray key = secureRandomBytes(kAesKeyBytes);
    const QString encoded = QString::fromLatin1(key.toBase64(QByteArray::Base64UrlEncoding));
    int stored = 0;
    for (StartupSnapshotStorage *store : {&m_primary, &m_backup}) {
        try {
            co_await writeLimited(*store, kRecoveryKeyKey, encoded);
            ++stored;
        } catch (...) {
            failure.keep(std::current_exception());
        }
    }
    // A copy sealed with a key that no store kept could not be opened at the next start, so the
    // key is wiped and not returned.
    if (stored == 0) {
        wipe(key);
        failure.rethrowIfAny();
        throw StateError(QStringLiteral("Recovery key was not saved"));
    }
    co_return key;
}

// Raises when the preferences are missing or the disk write fails, so that writeReplicated() does
// not count a copy that was not kept.
QCoro::Task<> TokenStorage::saveRecoveryCopy(QString name, QString value)
{
    Preferences *preferences = preferencesOrNull();
    if (!preferences)
        throw StateError(QStringLiteral("Preferences are unavailable"));
    QByteArray key = *co_await recoveryKey(true);
    WipeOnExit wipeKey{&key};
    preferences->setString(kCopyPrefix + name, sealRecoveryValue(value, key, name));
    // The copy counts once it is on the disk: the answer of the set itself
    // is only an earlier write's, and the file is written after this turn.
    QCoro::Task<std::optional<QString>> written = preferences->flushed();
    if (const std::optional<QString> error = co_await std::move(written))
        throw FileSystemError(*error, preferences->filePath());
}

// No copy gives absent, while a copy that cannot be opened throws; readNewest() notes that failure
// and goes on with the other copies.
QCoro::Task<std::optional<QString>> TokenStorage::readRecoveryCopy(QString name)
{
    Preferences *preferences = preferencesOrNull();
    if (!preferences)
        co_return std::nullopt;
    const auto text = nonEmpty(preferences->getString(kCopyPrefix + name));
    if (!text)
        co_return std::nullopt;
    co_return nonEmpty(co_await openRecoveryCopy(*text, name));
}

// Reads "v1." or "v2." followed by URL-safe base64 of nonce, ciphertext and tag, the layout
// sealRecoveryValue() writes for "v2.".
QCoro::Task<QString> TokenStorage::openRecoveryCopy(QString text, QString name)
{
    const bool legacy = text.startsWith(QLatin1String("v1."));
    if (!legacy && !text.startsWith(QLatin1String("v2.")))
        throw FormatError(QStringLiteral("Unsupported recovery vault version"));
    auto payload = QByteArray::fromBase64Encoding(
        text.mid(3).toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!payload)
        throw FormatError(QStringLiteral("Recovery vault payload is not base64"));
    if (payload.decoded.size() < kMinCopyPayload)
        throw FormatError(QStringLiteral("Recovery vault payload is too short"));

    QByteArray key;
    // Stays empty for a "v1." copy, which is not bound to its name.
    QByteArray associatedData;
    if (legacy) {
        // Without the pass phrase of the build such a copy cannot be opened:
        // it fails as a wrong key would.
        key = m_context.legacyRecoveryKey().value_or(QByteArray());
    } else {
        auto stored = co_await recoveryKey(false);
        if (!stored)
            throw StateError(QStringLiteral("Recovery key is unavailable"));
        key = std::move(*stored);
        associatedData = sealAssociatedData(name);
    }
    WipeOnExit wipeKey{&key};
    auto plain = aesGcmDecrypt(key, payload.decoded.first(kGcmNonceBytes), payload.decoded.sliced(kGcmNonceBytes), associatedData);
    if (!plain)
        throw AuthenticationError();
    const QString value = QString::fromUtf8(*plain);
    wipe(*plain);
    co_return value;
}

void TokenStorage::clearRecoveryRefreshToken()
{
    if (Preferences *preferences = preferencesOrNull()) {
        if (auto error = preferences->remove(kCopyPrefix + kActiveRefreshKey))
            throw FileSystemError(*error, preferences->filePath());
    }
}

// An array ranks by its length with revision 0; an object by its revision, with -1 accounts when
// it has no list; anything else gets -2 for both. So [a, b] gives 2 accounts at revision 0, and
// {"revision": 5, "accounts": [a]} gives 1 account at revision 5. Texts that are not JSON all rank
// equal.
TokenStorage::Rank TokenStorage::rankCandidate(const QString &text)
{
    const auto json = parseJson(text.toUtf8());
    if (json && json->is_array())
        return {static_cast<qint64>(json->size()), 0};
    if (json && json->is_object()) {
        const Json *accounts = readArray(*json, {"accounts"});
        return {accounts ? static_cast<qint64>(accounts->size()) : -1, readInt(*json, {"revision"}).value_or(0)};
    }
    return {-2, -2};
}

// A new nonce is drawn for each copy because the recovery key is shared by all of them, and GCM
// must not see a nonce twice under one key. The name goes into the associated data, so
// openRecoveryCopy() needs the same one.
QString sealRecoveryValue(const QString &value, const QByteArray &key, const QString &name)
{
    const QByteArray nonce = secureRandomBytes(kGcmNonceBytes);
    QByteArray plain = value.toUtf8();
    WipeOnExit wipePlain{&plain};
    const QByteArray sealed = nonce + aesGcmEncrypt(key, nonce, plain, sealAssociatedData(name));
    return QStringLiteral("v2.") + QString::fromLatin1(sealed.toBase64(QByteArray::Base64UrlEncoding));
}

// The higher revision wins, and the number of accounts decides between equal revisions: revision 4
// with 1 account beats revision 3 with 5. On a full tie the earlier candidate stays. An empty list
// gives an empty text.
QString newestTokenRecord(const QStringList &candidates)
{
    qsizetype best = 0;
    TokenStorage::Rank bestRank = TokenStorage::rankCandidate(candidates.value(0));
    for (qsizetype i = 1; i < candidates.size(); ++i) {
        const TokenStorage::Rank rank = TokenStorage::rankCandidate(candidates[i]);
        if (rank.revision > bestRank.revision
            || (rank.revision == bestRank.revision && rank.accounts > bestRank.accounts)) {
            best = i;
            bestRank = rank;
        }
    }
    return candidates.value(best);
}

} // namespace velmina
