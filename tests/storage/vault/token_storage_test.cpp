#include "config/preferences.h"
#include "storage/token_storage.h"
#include "storage/windows_vault.h"
#include "support/fake_clock.h"
#include "support/test_support.h"
#include "utils/aes_gcm.h"
#include "utils/atomic_file.h"
#include "utils/file_write_queue.h"
#include "utils/secure_random.h"
#include "utils/storage_errors.h"
#include "vault_fakes.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>

#include <condition_variable>
#include <mutex>

#include <gtest/gtest.h>

using namespace velmina;
using namespace velmina::testing;

namespace {

const QString kPassphrase = QStringLiteral("test.label.of.the.legacy.recovery.copies|00000000-0000-0000-0000-000000000000");
const QString kAccounts = QStringLiteral("saved_accounts_v1");

QString s(const char *text) { return QString::fromUtf8(text); }

QString jwt(const char *payload)
{
    const auto part = [](const QByteArray &bytes) {
        return QString::fromLatin1(
            bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    };
    return part(R"({"alg":"HS256"})") + '.' + part(payload) + QStringLiteral(".signature");
}

// A "v1." copy as older installations wrote it: the pass phrase's SHA-256 as
// key, no associated data.
QString legacyCopy(const QString &value, const QString &passphrase)
{
    const QByteArray key = QCryptographicHash::hash(passphrase.toUtf8(), QCryptographicHash::Sha256);
    const QByteArray nonce = secureRandomBytes(kGcmNonceBytes);
    const QByteArray sealed = nonce + aesGcmEncrypt(key, nonce, value.toUtf8(), {});
    return QStringLiteral("v1.") + QString::fromLatin1(sealed.toBase64(QByteArray::Base64UrlEncoding));
}

class TokenStorageTest : public ::testing::Test {
protected:
    TempDir dir;
    FakeClock clock;
    FakeDataProtection protection;
    WindowsVault vault{dir.file(QStringLiteral("data")), protection, clock};
    Preferences preferences{dir.file(QStringLiteral("preferences.json"))};
    TokenStorageContext context{vault, &preferences, clock, kPassphrase};
    TokenStorage storage{context};

    void SetUp() override { preferences.load(); }

    std::optional<QString> stored(const QString &key) { return runTask(vault.read(key)); }
    QString copyOf(const QString &name)
    {
        return preferences.getString(TokenStorage::kCopyPrefix + name).value_or(QString());
    }
};

// ---- Access token ----

TEST_F(TokenStorageTest, TokenOnlyUnderLegacyIsReadWithoutWriting)
{
    runTask(vault.write(QStringLiteral("token"), QStringLiteral("T")));
    const int saves = protection.protectCalls;
    EXPECT_EQ(runTask(storage.readToken()), QStringLiteral("T"));
    EXPECT_EQ(protection.protectCalls, saves);
}

TEST_F(TokenStorageTest, PlainFallbackMovesIntoTheVault)
{
    preferences.setString(QStringLiteral("velmina_fallback_velmina_jwt"), QStringLiteral("J"));
    preferences.setString(QStringLiteral("velmina_fallback_token"), QStringLiteral("T"));

    EXPECT_EQ(runTask(storage.readToken()), QStringLiteral("J"));
    EXPECT_EQ(stored(QStringLiteral("velmina_jwt")), QStringLiteral("J"));
    EXPECT_EQ(stored(QStringLiteral("token")), QStringLiteral("J"));
    EXPECT_FALSE(preferences.contains(QStringLiteral("velmina_fallback_velmina_jwt")));
    EXPECT_FALSE(preferences.contains(QStringLiteral("velmina_fallback_token")));
}

TEST_F(TokenStorageTest, TokenInTheVaultWinsAndClearsThePlainFallback)
{
    runTask(vault.write(QStringLiteral("velmina_jwt"), QStringLiteral("V")));
    preferences.setString(QStringLiteral("velmina_fallback_token"), QStringLiteral("T"));
    EXPECT_EQ(runTask(storage.readToken()), QStringLiteral("V"));
    EXPECT_FALSE(preferences.contains(QStringLiteral("velmina_fallback_token")));
}

TEST_F(TokenStorageTest, AStoredTokenNotesTheOriginItBelongsTo)
{
    const QString key = QStringLiteral("velmina_api_origin");
    runTask(storage.writeToken(QStringLiteral("V")));
    EXPECT_FALSE(preferences.contains(key)) << "nothing to note without an origin source";
    context.setApiOriginSource([] { return QStringLiteral("https://a.example"); });
    runTask(storage.writeToken(QStringLiteral("V")));
    EXPECT_EQ(preferences.getString(key), QStringLiteral("https://a.example"));
    context.setApiOriginSource([] { return QStringLiteral("https://b.example"); });
    EXPECT_EQ(runTask(storage.readToken()), QStringLiteral("V"));
    EXPECT_EQ(preferences.getString(key), QStringLiteral("https://b.example"));
}

TEST_F(TokenStorageTest, StalledVaultTimesOutAfterThreeSecondsPerSource)
{
    SlowStore stalled(vault, clock, 0ms);
    stalled.hangReads = true;
    TokenStorageContext stalledContext(stalled, &preferences, clock, kPassphrase);
    TokenStorage stalledStorage(stalledContext);

    auto read = track(stalledStorage.readToken());
    clock.advance(9s - 1ms);
    EXPECT_FALSE(read->done);
    clock.advance(1ms);
    ASSERT_TRUE(read->done);
    EXPECT_THROW(std::rethrow_exception(read->error), TimeoutError);
}

TEST_F(TokenStorageTest, WriteTokenFailsOnlyWhenNoCopyIsStored)
{
    preferences.setString(QStringLiteral("velmina_fallback_token"), QStringLiteral("old"));
    protection.failProtect = true;
    EXPECT_THROW(runTask(storage.writeToken(QStringLiteral("T"))), FileSystemError);
    EXPECT_TRUE(preferences.contains(QStringLiteral("velmina_fallback_token")));

    protection.failProtect = false;
    runTask(storage.writeToken(QStringLiteral("T")));
    EXPECT_EQ(stored(QStringLiteral("velmina_jwt")), QStringLiteral("T"));
    EXPECT_EQ(stored(QStringLiteral("token")), QStringLiteral("T"));
    EXPECT_FALSE(preferences.contains(QStringLiteral("velmina_fallback_token")));

    runTask(storage.deleteToken());
    EXPECT_EQ(stored(QStringLiteral("velmina_jwt")), std::nullopt);
    EXPECT_EQ(stored(QStringLiteral("token")), std::nullopt);
}

// ---- Values with a plain fallback ----

TEST_F(TokenStorageTest, ValueFallbackIsMovedWrittenOverAndDeleted)
{
    const QString fallback = QStringLiteral("velmina_fallback_cached_user_json");
    preferences.setString(fallback, QStringLiteral("{}"));
    EXPECT_EQ(runTask(storage.readValue(QStringLiteral("cached_user_json"))), QStringLiteral("{}"));
    EXPECT_EQ(stored(QStringLiteral("cached_user_json")), QStringLiteral("{}"));
    EXPECT_FALSE(preferences.contains(fallback));

    preferences.setString(fallback, QStringLiteral("stale"));
    runTask(storage.writeValue(QStringLiteral("cached_user_json"), QStringLiteral("{\"id\":1}")));
    EXPECT_FALSE(preferences.contains(fallback));
    EXPECT_EQ(runTask(storage.readValue(QStringLiteral("cached_user_json"))), QStringLiteral("{\"id\":1}"));

    preferences.setString(fallback, QStringLiteral("stale"));
    runTask(storage.deleteValue(QStringLiteral("cached_user_json")));
    EXPECT_EQ(stored(QStringLiteral("cached_user_json")), std::nullopt);
    EXPECT_FALSE(preferences.contains(fallback));
    EXPECT_EQ(runTask(storage.readValue(QStringLiteral("cached_user_json"))), std::nullopt);
}

// ---- Recovery key and sealed copies ----

TEST_F(TokenStorageTest, RecoveryKeyIsNotMadeWhenNotAskedFor)
{
    EXPECT_EQ(runTask(storage.recoveryKey(false)), std::nullopt);
    EXPECT_EQ(protection.protectCalls, 0);

    const auto key = runTask(storage.recoveryKey(true));
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 32);
    const auto text = stored(QStringLiteral("velmina_recovery_key_v3"));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->size(), 44);
    EXPECT_EQ(QByteArray::fromBase64(text->toLatin1(), QByteArray::Base64UrlEncoding), *key);
    EXPECT_EQ(runTask(storage.recoveryKey(false)), key);
}

TEST_F(TokenStorageTest, StoredRecoveryKeyOfTheWrongSizeIsRefused)
{
    runTask(vault.write(QStringLiteral("velmina_recovery_key_v3"),
                        QString::fromLatin1(QByteArray(16, 'k').toBase64(QByteArray::Base64UrlEncoding))));
    auto read = track(storage.recoveryKey(true));
    ASSERT_TRUE(read->done);
    EXPECT_EQ(errorText(read->error), QStringLiteral("Invalid recovery key"));
}

// Two callers that find no key at the same time: the process-wide lock lets
// only the first make one; the second finds it.
TEST_F(TokenStorageTest, ConcurrentFirstCopiesShareOneRecoveryKey)
{
    SlowStore slow(vault, clock, 1ms);
    TokenStorageContext slowContext(slow, &preferences, clock, kPassphrase);
    TokenStorage first(slowContext);
    TokenStorage second(slowContext);

    auto a = track(first.saveRecoveryCopy(kAccounts, QStringLiteral("accounts")));
    auto b = track(second.saveRecoveryCopy(QStringLiteral("active_refresh_token_v1"), QStringLiteral("record")));
    for (int step = 0; step < 100 && !(a->done && b->done); ++step)
        clock.advance(1ms);
    // Each copy is kept once the preferences file is on the disk.
    ASSERT_TRUE(processEventsUntil([&] { return a->done && b->done; }));
    ASSERT_FALSE(a->error);
    ASSERT_FALSE(b->error);
    EXPECT_EQ(slow.writtenKeys.count(QStringLiteral("velmina_recovery_key_v3")), 2); // primary and backup, once

    auto openA = track(storage.openRecoveryCopy(copyOf(kAccounts), kAccounts));
    auto openB = track(storage.readRecoveryCopy(QStringLiteral("active_refresh_token_v1")));
    ASSERT_TRUE(openA->done && openB->done);
    EXPECT_EQ(openA->value, std::optional<QString>(QStringLiteral("accounts")));
    EXPECT_EQ(openB->value, std::optional<std::optional<QString>>(QStringLiteral("record")));
}

TEST_F(TokenStorageTest, SealedCopiesOpenOnlyUnderTheirNameAndKey)
{
    const QByteArray key = *runTask(storage.recoveryKey(true));
    const QString sealed = sealRecoveryValue(QStringLiteral("значение"), key, kAccounts);
    EXPECT_TRUE(sealed.startsWith(QStringLiteral("v2.")));
    EXPECT_NE(sealRecoveryValue(QStringLiteral("значение"), key, kAccounts), sealed);
    EXPECT_EQ(runTask(storage.openRecoveryCopy(sealed, kAccounts)), QStringLiteral("значение"));

    const auto payload = [](int bytes) {
        return QStringLiteral("v2.") + QString::fromLatin1(QByteArray(bytes, 'p').toBase64(QByteArray::Base64UrlEncoding));
    };
    struct Case {
        QString text;
        QString name;
        const char *error;
    } cases[] = {
        {sealed, QStringLiteral("active_refresh_token_v1"), "Authentication failed"},
        {payload(28), kAccounts, "Recovery vault payload is too short"},
        {payload(29), kAccounts, "Authentication failed"},
        {QStringLiteral("v3.") + sealed.mid(3), kAccounts, "Unsupported recovery vault version"},
        {sealed.left(sealed.size() - 6) + QStringLiteral("AAAA=="), kAccounts, "Authentication failed"},
    };
    for (const Case &c : cases) {
        auto open = track(storage.openRecoveryCopy(c.text, c.name));
        ASSERT_TRUE(open->done);
        EXPECT_EQ(errorText(open->error), s(c.error)) << c.text.toStdString();
    }

    runTask(vault.remove(QStringLiteral("velmina_recovery_key_v3")));
    auto keyless = track(storage.openRecoveryCopy(sealed, kAccounts));
    EXPECT_EQ(errorText(keyless->error), QStringLiteral("Recovery key is unavailable"));
}

TEST_F(TokenStorageTest, WriteReplicatedSucceedsWhileAnyCopyIsStored)
{
    runTask(storage.recoveryKey(true));
    protection.failProtect = true; // both vault copies fail; the sealed copy does not
    runTask(storage.writeReplicated(kAccounts, QStringLiteral("[]")));
    EXPECT_EQ(runTask(storage.openRecoveryCopy(copyOf(kAccounts), kAccounts)), QStringLiteral("[]"));

    TempDir other;
    WindowsVault fresh(other.file(QStringLiteral("data")), protection, clock);
    TokenStorageContext freshContext(fresh, &preferences, clock, kPassphrase);
    auto write = track(TokenStorage(freshContext).writeReplicated(kAccounts, QStringLiteral("[]")));
    ASSERT_TRUE(write->done);
    EXPECT_EQ(errorText(write->error), QStringLiteral("The protected storage is damaged"));
}

// The disk of the preferences file: each write waits in its file sync until
// let go, and fails there while the disk refuses.
class HeldDisk final : public FileLayer {
public:
    bool syncFile(QFile &file) override
    {
        std::unique_lock lock(m_mutex);
        m_entered = true;
        m_wake.wait(lock, [&] { return m_open; });
        return !m_refuse && FileLayer::syncFile(file);
    }
    // A write has reached the disk and waits there.
    bool entered()
    {
        std::lock_guard lock(m_mutex);
        return m_entered;
    }
    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_open = false;
        m_entered = false;
    }
    void letGo(bool refuse)
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
            m_refuse = refuse;
        }
        m_wake.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_entered = false;
    bool m_open = false;
    bool m_refuse = false;
};

// Token storage whose preferences file is written to a held disk, with its
// recovery key made.
struct OnHeldDisk {
    TempDir dir;
    FakeClock clock;
    FakeDataProtection protection;
    WindowsVault vault{dir.file(QStringLiteral("data")), protection, clock};
    HeldDisk disk;
    FileWriteQueue writer{disk};
    Preferences preferences{dir.file(QStringLiteral("preferences.json")), nullptr, &writer};
    TokenStorageContext context{vault, &preferences, clock, kPassphrase};
    TokenStorage storage{context};

    OnHeldDisk()
    {
        preferences.load();
        runTask(storage.recoveryKey(true));
    }
    ~OnHeldDisk()
    {
        disk.letGo(false);
        writer.stop();
    }
    // Whether `task` is still waiting once its preferences write is on the
    // held disk and the turn has run out.
    template <typename T> bool waitsForTheDisk(const std::shared_ptr<Tracked<T>> &task)
    {
        EXPECT_TRUE(processEventsUntil([&] { return disk.entered(); }));
        QCoreApplication::processEvents();
        return !task->done;
    }
};

// The sealed copy is the one kept apart from the vault: a replicated write
// answers only once that copy is on the disk, and with the disk's failure
// when no other copy was stored.
TEST(TokenStorageSealedCopy, AReplicatedWriteAnswersOnlyWhenItsCopyIsOnTheDisk)
{
    struct Case {
        const char *name;
        bool vaultFails;
        bool diskRefuses;
        bool fails;
    };
    for (const Case c : {Case{"both stored", false, false, false}, Case{"only the vault stored", false, true, false},
                         Case{"only the copy stored", true, false, false}, Case{"nothing stored", true, true, true}}) {
        SCOPED_TRACE(c.name);
        OnHeldDisk held;
        held.protection.failProtect = c.vaultFails;
        auto write = track(held.storage.writeReplicated(kAccounts, QStringLiteral("[]")));
        EXPECT_TRUE(held.waitsForTheDisk(write)) << "answered before the sealed copy was on the disk";
        held.disk.letGo(c.diskRefuses);
        ASSERT_TRUE(processEventsUntil([&] { return write->done; }));
        EXPECT_EQ(write->error != nullptr, c.fails) << errorText(write->error).toStdString();
    }
}

// A refresh token's copy left on the disk would sign the user back in at the
// next start.
TEST(TokenStorageSealedCopy, ARefreshTokenIsDeletedOnlyOnceItsCopyIsGoneFromTheDisk)
{
    OnHeldDisk held;
    held.disk.letGo(false);
    runTask(held.storage.writeReplicated(TokenStorage::kActiveRefreshKey, QStringLiteral("record")));
    held.disk.hold();
    auto removal = track(held.storage.deleteActiveRefreshToken());
    EXPECT_TRUE(held.waitsForTheDisk(removal));
    held.disk.letGo(true);
    ASSERT_TRUE(processEventsUntil([&] { return removal->done; }));
    EXPECT_NE(removal->error, nullptr);
}

// ---- The newest copy ----

TEST(NewestTokenRecord, RanksByRevisionThenAccountsThenSource)
{
    struct RankCase {
        const char *text;
        qint64 accounts, revision;
    } ranks[] = {
        {R"({"revision":12,"accounts":[1]})", 1, 12},
        {R"({"revision":"7","accounts":[]})", 0, 7},
        {R"({"revision":"x","accounts":{}})", -1, 0},
        {R"({"revision":7.5})", -1, 0},
        {R"([{"token":"a"},{"token":"b"}])", 2, 0},
        {"refresh-token-text", -2, -2},
        {R"("text")", -2, -2},
        {"", -2, -2},
    };
    for (const auto &r : ranks)
        EXPECT_EQ(TokenStorage::rankCandidate(s(r.text)), (TokenStorage::Rank{r.accounts, r.revision})) << r.text;

    struct Case {
        QStringList candidates;
        int expected;
    } cases[] = {
        {{s(R"({"revision":5})"), s(R"({"revision":7})")}, 1},
        {{s(R"({"revision":7,"accounts":[1]})"), s(R"({"revision":7,"accounts":[1,2]})")}, 1},
        {{s(R"({"revision":7,"accounts":[1,2]})"), s(R"({"revision":7,"accounts":[3,4]})")}, 0},
        {{s("abc"), s("def")}, 0},
        {{s(R"({"revision":10,"accounts":[1,2]})"), s(R"({"revision":10,"accounts":[1,2]})"),
          s(R"({"revision":12,"accounts":[1]})")},
         2},
        {{s("bare"), s("[1]")}, 1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(newestTokenRecord(c.candidates), c.candidates[c.expected]) << c.candidates.join(' ').toStdString();
}

TEST_F(TokenStorageTest, ReadNewestPrefersTheNewerSealedCopy)
{
    runTask(storage.recoveryKey(true));
    const QString older = QStringLiteral(R"({"revision":10,"accounts":[1,2]})");
    const QString newer = QStringLiteral(R"({"revision":12,"accounts":[1]})");
    runTask(vault.write(kAccounts, older));
    runTask(storage.saveRecoveryCopy(kAccounts, newer));
    EXPECT_EQ(runTask(storage.readNewest(kAccounts)), newer);

    runTask(storage.saveRecoveryCopy(kAccounts, QStringLiteral(R"({"revision":9})")));
    EXPECT_EQ(runTask(storage.readNewest(kAccounts)), older);
}

TEST_F(TokenStorageTest, ReadNewestWithNothingStoredGivesAbsentOrTheFirstError)
{
    EXPECT_EQ(runTask(storage.readNewest(kAccounts)), std::nullopt);
    preferences.setString(TokenStorage::kCopyPrefix + kAccounts, QStringLiteral("v9.AAAA"));
    auto read = track(storage.readNewest(kAccounts));
    ASSERT_TRUE(read->done);
    EXPECT_EQ(errorText(read->error), QStringLiteral("Unsupported recovery vault version"));
}

// A copy in the older sealing is opened with the build's pass phrase and
// sealed anew with the recovery key.
TEST_F(TokenStorageTest, LegacyCopyIsResealed)
{
    const QString record = QStringLiteral(R"({"revision":3,"accounts":[1]})");
    preferences.setString(TokenStorage::kCopyPrefix + kAccounts, legacyCopy(record, kPassphrase));

    EXPECT_EQ(runTask(storage.readNewest(kAccounts)), record);
    EXPECT_TRUE(copyOf(kAccounts).startsWith(QStringLiteral("v2.")));
    EXPECT_EQ(runTask(storage.openRecoveryCopy(copyOf(kAccounts), kAccounts)), record);
    EXPECT_EQ(stored(kAccounts), record);
}

TEST_F(TokenStorageTest, LegacyCopyWithoutThePassPhraseFallsBackToTheStores)
{
    TokenStorageContext noPassphrase(vault, &preferences, clock, QString());
    TokenStorage plain(noPassphrase);
    const QString inVault = QStringLiteral(R"({"revision":2})");
    runTask(vault.write(kAccounts, inVault));
    preferences.setString(TokenStorage::kCopyPrefix + kAccounts, legacyCopy(QStringLiteral("{}"), kPassphrase));

    EXPECT_EQ(runTask(plain.readNewest(kAccounts)), inVault);
    EXPECT_EQ(runTask(plain.openRecoveryCopy(copyOf(kAccounts), kAccounts)), inVault);
}

TEST_F(TokenStorageTest, DeleteActiveRefreshTokenRemovesTheRecordAndItsCopy)
{
    runTask(storage.writeReplicated(TokenStorage::kActiveRefreshKey, QStringLiteral("r")));
    ASSERT_FALSE(copyOf(TokenStorage::kActiveRefreshKey).isEmpty());
    runTask(storage.deleteActiveRefreshToken());
    EXPECT_EQ(stored(TokenStorage::kActiveRefreshKey), std::nullopt);
    EXPECT_TRUE(copyOf(TokenStorage::kActiveRefreshKey).isEmpty());
    EXPECT_EQ(runTask(storage.readNewest(TokenStorage::kActiveRefreshKey)), std::nullopt);
}

// ---- Records ----

TEST(AuthTokenRecord, EncodesInFixedOrderAndDecodesLeniently)
{
    const AuthTokenRecord record{QStringLiteral("a"), QStringLiteral("r"), QStringLiteral("u1"), 42};
    EXPECT_EQ(record.encode(), QStringLiteral(R"({"revision":42,"userId":"u1","accessToken":"a","refreshToken":"r"})"));
    EXPECT_EQ(AuthTokenRecord::decode(record.encode()), record);

    const QString owned = jwt(R"({"id":"u1"})");
    struct Case {
        std::optional<QString> text;
        std::optional<qint64> revision; // absent: no record
    } cases[] = {
        {s(R"({"revision":"12","userId":"u","accessToken":"opaque","refreshToken":"r"})"), 12},
        {s(R"({"userId":"u","accessToken":"opaque","refreshToken":"r"})"), 0},
        {s(R"({"revision":"x","userId":"u","accessToken":"opaque","refreshToken":"r"})"), 0},
        {s(R"({"userId":"u","accessToken":"opaque","refreshToken":""})"), std::nullopt},
        {s(R"({"userId":"u","accessToken":"opaque"})"), std::nullopt},
        {s(R"({"userId":"","accessToken":"opaque","refreshToken":"r"})"), std::nullopt},
        {QStringLiteral(R"({"userId":"u1","accessToken":"%1","refreshToken":"r"})").arg(owned), 0},
        {QStringLiteral(R"({"userId":"u2","accessToken":"%1","refreshToken":"r"})").arg(owned), std::nullopt},
        {s("[1,2]"), std::nullopt},
        {s("{broken"), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) {
        const auto decoded = AuthTokenRecord::decode(c.text);
        EXPECT_EQ(decoded.has_value(), c.revision.has_value()) << c.text.value_or("<absent>").toStdString();
        if (decoded && c.revision) {
            EXPECT_EQ(decoded->revision, *c.revision);
        }
    }
}

} // namespace
