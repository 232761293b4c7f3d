// The two device secrets kept in the vault: the phone device secret and the
// refresh recovery key of the registration identity.

#include "config/preferences.h"
#include "offline/drafts/drafts_fakes.h"
#include "storage/phone_device_secret.h"
#include "storage/registration_identity_service.h"
#include "support/fake_clock.h"
#include "support/test_support.h"
#include "utils/storage_errors.h"
#include "storage/vault/vault_fakes.h"

#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

using namespace velmina;
using namespace velmina::testing;
using namespace std::chrono_literals;

namespace {

bool isLowerHexKey(const QString &text)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(QStringLiteral("[a-f0-9]{64}"))).match(text).hasMatch();
}

// Advances the clock in small steps until every tracked call has ended.
template <typename... Tracked>
void advanceUntilDone(FakeClock &clock, const Tracked &...calls)
{
    for (int i = 0; i < 100 && !(calls->done && ...); ++i)
        clock.advance(10ms);
}

// The same where a key's sealed copy goes into the preferences: that copy is
// answered once its file is on the disk, which a worker thread writes beside
// the clock, so each step also waits for what the preferences have queued.
template <typename... Tracked>
void advanceUntilDone(FakeClock &clock, Preferences &preferences, const Tracked &...calls)
{
    for (int i = 0; i < 100 && !(calls->done && ...); ++i) {
        clock.advance(10ms);
        runTask(preferences.flushed());
    }
}

// ---- phone device secret ----

TEST(PhoneDeviceSecret, AWellFormedStoredSecretIsUsedAsItIs)
{
    MemoryVault vault;
    const QString stored = QString(43, QLatin1Char('a')).replace(0, 2, QStringLiteral("Z-"));
    vault.values.insert(PhoneDeviceSecret::kKey, stored);
    PhoneDeviceSecret secret(vault);

    EXPECT_EQ(runTask(secret.value()), stored);
    EXPECT_EQ(vault.writes, 0);
    EXPECT_EQ(runTask(secret.value()), stored);
    EXPECT_EQ(vault.reads, 1); // kept after the first load
}

TEST(PhoneDeviceSecret, AMalformedStoredSecretIsReplacedByANewOne)
{
    for (const QString &stored : {QString(42, QLatin1Char('a')), QString(44, QLatin1Char('a')),
                                  QString(42, QLatin1Char('a')) + QLatin1Char('='), QString()}) {
        MemoryVault vault;
        vault.values.insert(PhoneDeviceSecret::kKey, stored);
        PhoneDeviceSecret secret(vault);

        const QString value = runTask(secret.value());
        EXPECT_EQ(value.size(), 43) << stored.toStdString();
        EXPECT_TRUE(PhoneDeviceSecret::isWellFormed(value));
        EXPECT_EQ(vault.values.value(PhoneDeviceSecret::kKey), value);
    }
    // Two devices never share one.
    MemoryVault first;
    MemoryVault second;
    PhoneDeviceSecret a(first);
    PhoneDeviceSecret b(second);
    EXPECT_NE(runTask(a.value()), runTask(b.value()));
}

TEST(PhoneDeviceSecret, ConcurrentCallersShareOneLoadAndAFailedLoadIsNotKept)
{
    FakeClock clock;
    MemoryVault memory;
    SlowStore slow(memory, clock, 10ms);
    PhoneDeviceSecret secret(slow);

    memory.failReads = true;
    auto failed = track(secret.value());
    advanceUntilDone(clock, failed);
    ASSERT_TRUE(failed->done);
    EXPECT_THROW(std::rethrow_exception(failed->error), FileSystemError);

    memory.failReads = false;
    auto first = track(secret.value());
    auto second = track(secret.value());
    advanceUntilDone(clock, first, second);
    ASSERT_TRUE(first->done && second->done);
    ASSERT_TRUE(first->value && second->value);
    EXPECT_EQ(*first->value, *second->value);
    EXPECT_EQ(slow.writtenKeys, QStringList{PhoneDeviceSecret::kKey});
}

// ---- registration identity ----

class RegistrationIdentityTest : public ::testing::Test {
protected:
    void SetUp() override { preferences.load(); }

    TempDir dir;
    FakeClock clock;
    MemoryVault vault;
    Preferences preferences{dir.file(QStringLiteral("preferences.json"))};
    TokenStorageContext context{vault, &preferences, clock, QStringLiteral("test passphrase")};
    RegistrationIdentityService service{context};

    bool hasSealedCopy() const { return preferences.contains(TokenStorage::kCopyPrefix + RegistrationIdentityService::kKey); }
};

TEST_F(RegistrationIdentityTest, ANewKeyIsMadeOnceAndKeptEverywhere)
{
    const QString key = runTask(service.recoveryKey());
    EXPECT_TRUE(isLowerHexKey(key)) << key.toStdString();
    // Two version-4 UUIDs of the RFC 4122 variant, without their dashes.
    for (int half : {0, 32}) {
        EXPECT_EQ(key[half + 12], QLatin1Char('4')) << key.toStdString();
        EXPECT_TRUE(QStringLiteral("89ab").contains(key[half + 16])) << key.toStdString();
    }
    EXPECT_EQ(vault.values.value(RegistrationIdentityService::kKey), key);
    EXPECT_TRUE(hasSealedCopy());

    EXPECT_EQ(runTask(service.recoveryKey()), key);
    // A later run of the program reads the same key back.
    RegistrationIdentityService later(context);
    EXPECT_EQ(runTask(later.recoveryKey()), key);
}

TEST_F(RegistrationIdentityTest, AnUpperCaseStoredKeyIsUsedInLowerCaseAndWrittenBack)
{
    const QString upper = QStringLiteral("ABCDEF0123456789").repeated(4);
    vault.values.insert(RegistrationIdentityService::kKey, QStringLiteral("  ") + upper + QStringLiteral("\n"));

    EXPECT_EQ(runTask(service.recoveryKey()), upper.toLower());
    processEventsUntil([&] { return hasSealedCopy(); }, 2000);
    EXPECT_EQ(vault.values.value(RegistrationIdentityService::kKey), upper.toLower());
    EXPECT_TRUE(hasSealedCopy());
}

TEST_F(RegistrationIdentityTest, AKeyLostFromTheDefaultGroupIsFoundInTheSealedCopy)
{
    const QString key = runTask(service.recoveryKey());
    vault.values.remove(RegistrationIdentityService::kKey); // every vault copy: one key space

    RegistrationIdentityService later(context);
    EXPECT_EQ(runTask(later.recoveryKey()), key);
}

TEST_F(RegistrationIdentityTest, AMalformedStoredKeyIsReplaced)
{
    vault.values.insert(RegistrationIdentityService::kKey, QStringLiteral("g").repeated(64));
    const QString key = runTask(service.recoveryKey());
    EXPECT_TRUE(isLowerHexKey(key));
    EXPECT_EQ(vault.values.value(RegistrationIdentityService::kKey), key);
}

TEST_F(RegistrationIdentityTest, TwoCallersAtOnceShareOneLoadAndOneKey)
{
    SlowStore slow(vault, clock, 10ms);
    TokenStorageContext slowContext(slow, &preferences, clock, QStringLiteral("test passphrase"));
    RegistrationIdentityService slowService(slowContext);

    auto first = track(slowService.recoveryKey());
    auto second = track(slowService.recoveryKey());
    EXPECT_FALSE(first->done || second->done);
    advanceUntilDone(clock, preferences, first, second);
    ASSERT_TRUE(first->value && second->value);
    EXPECT_EQ(*first->value, *second->value);
    // One load: the primary, backup and default copies written once each.
    EXPECT_EQ(slow.writtenKeys.count(RegistrationIdentityService::kKey), 3);
}

TEST_F(RegistrationIdentityTest, AStorageThatCanNeitherReadNorWriteFailsTheLoadUntilItRecovers)
{
    vault.failReads = true;
    vault.failWrites = true;
    EXPECT_ANY_THROW(runTask(service.recoveryKey()));

    vault.failReads = false;
    vault.failWrites = false;
    const QString key = runTask(service.recoveryKey());
    EXPECT_TRUE(isLowerHexKey(key));
    EXPECT_EQ(vault.values.value(RegistrationIdentityService::kKey), key);
}

} // namespace
