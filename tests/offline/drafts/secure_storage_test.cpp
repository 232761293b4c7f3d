/*
 * Checks that secrets end up in the vault alone and that the record of a pending external sign-in
 * is changed only by the flow it belongs to. The first half runs a storage over an in-memory vault
 * and a real preferences file, and follows a secret as a read or write moves it from the file to
 * the vault. The second half puts the pending store on top of such a storage without preferences.
 * The vault's failure switches and counters show what happens when a step fails and whether the
 * device was touched at all. Two tests slow the store down with a fake clock, so that something
 * can happen in the middle of a write.
 */
#include "config/preferences.h"
#include "offline/drafts/drafts_fakes.h"
#include "storage/external_auth_pending_store.h"
#include "storage/secure_storage.h"
#include "support/fake_clock.h"
#include "support/test_support.h"
#include "storage/vault/vault_fakes.h"

#include <gtest/gtest.h>

namespace velmina {
namespace {

using testing::FakeClock;
using testing::MemoryVault;
using testing::runTask;
using testing::TempDir;

const QString kTokenKey = QStringLiteral("bot_api_token:42");

// The storage is built with the vault and the preferences, so both are declared before it and
// outlive it.
class SecureStorageTest : public ::testing::Test {
protected:
    // A storage over preferences that are not loaded reads the vault only, so no secret would be
    // moved without this.
    void SetUp() override { prefs.load(); }
    // What a fresh start reads from the preferences file.
    QByteArray prefsOnDisk() const { return testing::readFile(prefs.filePath()); }

    TempDir dir;
    Preferences prefs{dir.file(QStringLiteral("preferences.json"))};
    MemoryVault vault;
    SecureStorage storage{vault, &prefs};
};

TEST_F(SecureStorageTest, ReadMovesAPreferenceIntoTheVaultOnce)
{
    prefs.setString(kTokenKey, QStringLiteral("secret-1"));
    EXPECT_EQ(runTask(storage.readValue(kTokenKey)), QStringLiteral("secret-1"));
    EXPECT_EQ(vault.values.value(kTokenKey), QStringLiteral("secret-1"));
    EXPECT_FALSE(prefs.contains(kTokenKey));
    // The file is read as soon as the task ends, so the removal has to be on the disk by then, not
    // just in memory.
    EXPECT_FALSE(prefsOnDisk().contains("secret-1"));

    // Later reads come from the vault alone.
    const int writes = vault.writes;
    EXPECT_EQ(runTask(storage.readValue(kTokenKey)), QStringLiteral("secret-1"));
    // A second move would raise the count, so an equal count shows the value was not written to
    // the vault again.
    EXPECT_EQ(vault.writes, writes);
}

// The backup is a second file that can hold the secret, so a move has to clean it as well. The
// other key must survive, which rules out simply deleting the backup.
TEST_F(SecureStorageTest, AMovedSecretDoesNotStayInTheBackupCopy)
{
    prefs.setString(kTokenKey, QStringLiteral("secret-1"));
    prefs.setString(QStringLiteral("other"), QStringLiteral("kept"));
    checkSettingsFile(prefs.filePath()); // the start-up's backup, secret included
    const QString backup = prefs.filePath() + QStringLiteral(".bak");
    // Without this the check after the move would also pass if the backup had never held the
    // secret.
    ASSERT_TRUE(testing::readFile(backup).contains("secret-1"));

    EXPECT_EQ(runTask(storage.readValue(kTokenKey)), QStringLiteral("secret-1"));
    EXPECT_FALSE(testing::readFile(backup).contains("secret-1"));
    EXPECT_TRUE(testing::readFile(backup).contains("kept"));
}

// A vault that refuses the write does not make the read fail: the caller still gets the value. The
// preference is then the only copy, so it must stay until a later read manages the move.
TEST_F(SecureStorageTest, AFailedMoveKeepsThePreferenceForTheNextRead)
{
    prefs.setString(kTokenKey, QStringLiteral("secret-1"));
    vault.failWrites = true;
    EXPECT_EQ(runTask(storage.readValue(kTokenKey)), QStringLiteral("secret-1"));
    EXPECT_TRUE(prefs.contains(kTokenKey));

    vault.failWrites = false;
    EXPECT_EQ(runTask(storage.readValue(kTokenKey)), QStringLiteral("secret-1"));
    EXPECT_FALSE(prefs.contains(kTokenKey));
    EXPECT_EQ(vault.values.value(kTokenKey), QStringLiteral("secret-1"));
}

TEST_F(SecureStorageTest, TheVaultWinsAndAFailingVaultReadCountsAsNotFound)
{
    // Both places hold a value under the same key, and the one in the vault is returned.
    vault.values.insert(kTokenKey, QStringLiteral("in-vault"));
    prefs.setString(kTokenKey, QStringLiteral("in-prefs"));
    EXPECT_EQ(runTask(storage.readValue(kTokenKey)), QStringLiteral("in-vault"));

    // The error thrown by the vault does not reach the caller. The key is in neither place, so the
    // result is the same as for a value never stored.
    vault.failReads = true;
    EXPECT_EQ(runTask(storage.readValue(QStringLiteral("missing"))), std::nullopt);
}

// Preferences that are not loaded and a null pointer are both accepted, and with an empty vault
// the read gives nothing rather than an error.
TEST_F(SecureStorageTest, WithoutLoadedPreferencesOnlyTheVaultIsRead)
{
    Preferences unloaded(dir.file(QStringLiteral("other.json")));
    SecureStorage early(vault, &unloaded);
    SecureStorage none(vault, nullptr);
    EXPECT_EQ(runTask(early.readValue(kTokenKey)), std::nullopt);
    EXPECT_EQ(runTask(none.readValue(kTokenKey)), std::nullopt);
}

// The vault is written first and the preference removed after it, so a refusal in between leaves
// the old value in place. Unlike a failed move during a read, a failed write is passed on to the
// caller, who would otherwise believe the new value was saved.
TEST_F(SecureStorageTest, WriteDropsThePreferenceOnlyOnceTheVaultHasTheValue)
{
    prefs.setString(kTokenKey, QStringLiteral("old"));
    vault.failWrites = true;
    EXPECT_THROW(runTask(storage.writeValue(kTokenKey, QStringLiteral("new"))), FileSystemError);
    EXPECT_TRUE(prefs.contains(kTokenKey));

    vault.failWrites = false;
    runTask(storage.writeValue(kTokenKey, QStringLiteral("new")));
    EXPECT_EQ(vault.values.value(kTokenKey), QStringLiteral("new"));
    EXPECT_FALSE(prefs.contains(kTokenKey));
    EXPECT_FALSE(prefsOnDisk().contains("new"));
}

// Both copies have to go. If the preference stayed, the next read would move it into the vault and
// the deleted secret would be back.
TEST_F(SecureStorageTest, DeleteClearsTheVaultAndThePreference)
{
    vault.values.insert(kTokenKey, QStringLiteral("v"));
    prefs.setString(kTokenKey, QStringLiteral("p"));
    runTask(storage.deleteValue(kTokenKey));
    EXPECT_FALSE(vault.values.contains(kTokenKey));
    EXPECT_FALSE(prefs.contains(kTokenKey));
    EXPECT_EQ(runTask(storage.readValue(kTokenKey)), std::nullopt);
}

// ---- Pending external sign-in ----

const QString kProvider = QStringLiteral("google");
// The key is a fixed prefix followed by the provider, so each provider has one record at most.
const QString kPendingKey = QStringLiteral("external_auth_pending_google");

// The storage gets no preferences here, so the vault is the only place a record can come from.
class ExternalAuthPendingTest : public ::testing::Test {
protected:
    // Puts raw text into the vault, past the pending store, so that broken records can be tried.
    void store(const char *json) { vault.values.insert(kPendingKey, QString::fromUtf8(json)); }

    MemoryVault vault;
    ExternalAuthPendingStore pending{SecureStorage(vault)};
};

TEST_F(ExternalAuthPendingTest, ReadGivesOnlyAJsonObject)
{
    EXPECT_EQ(runTask(pending.read(kProvider)), std::nullopt);
    // All but the first are valid JSON, but only an object counts as a record; the rest read as no
    // record and raise no error.
    for (const char *bad : {"not json", "[1,2]", "\"text\"", "5"}) {
        store(bad);
        EXPECT_EQ(runTask(pending.read(kProvider)), std::nullopt) << bad;
    }
    store(R"({"intentId":"i1","owner":"u1"})");
    const auto record = runTask(pending.read(kProvider));
    ASSERT_TRUE(record);
    EXPECT_EQ((*record)["owner"], "u1");
}

// Each id given must equal the stored one, and an id left out is not compared. With i1 and f1
// stored, i1 alone clears the record, but i1 together with f2 does not. A field that is missing or
// not text never matches, so a stored number 5 differs from the text "5".
TEST_F(ExternalAuthPendingTest, ClearIntentMatchesEveryIdGiven)
{
    const std::optional<QString> none;
    struct Case {
        const char *name;
        const char *stored; // nullptr: no record
        std::optional<QString> intentId;
        std::optional<QString> localFlowId;
        bool cleared;
    };
    const Case cases[] = {
        {"intent matches", R"({"intentId":"i1","localFlowId":"f1"})", QStringLiteral("i1"), none, true},
        {"flow matches", R"({"intentId":"i1","localFlowId":"f1"})", none, QStringLiteral("f1"), true},
        {"both match", R"({"intentId":"i1","localFlowId":"f1"})", QStringLiteral("i1"), QStringLiteral("f1"), true},
        {"intent matches, flow differs", R"({"intentId":"i1","localFlowId":"f1"})", QStringLiteral("i1"),
         QStringLiteral("f2"), false},
        {"intent differs", R"({"intentId":"i1"})", QStringLiteral("i2"), none, false},
        {"number is not text", R"({"intentId":5})", QStringLiteral("5"), none, false},
        {"record lacks the flow", R"({"intentId":"i1"})", none, QStringLiteral("f1"), false},
        {"no record", nullptr, QStringLiteral("i1"), none, false},
        {"not an object", R"(["i1"])", QStringLiteral("i1"), none, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vault.values.clear();
        if (c.stored)
            store(c.stored);
        EXPECT_EQ(runTask(pending.clearIntent(kProvider, c.intentId, c.localFlowId)), c.cleared);
        // The record may be gone only if the call said it cleared it; the case with no record
        // expects none afterwards.
        EXPECT_EQ(vault.values.contains(kPendingKey), c.stored && !c.cleared);
    }
}

// With no id there is nothing to compare, and clearing anyway would wipe a record of some other
// flow. The call gives up before it reads the vault.
TEST_F(ExternalAuthPendingTest, ClearIntentWithNeitherIdReadsNothing)
{
    store(R"({"intentId":"i1"})");
    EXPECT_FALSE(runTask(pending.clearIntent(kProvider, std::nullopt, std::nullopt)));
    EXPECT_EQ(vault.reads, 0);
    EXPECT_TRUE(vault.values.contains(kPendingKey));
}

// With an expected intent, the receipt is stored only over a record that carries that intent as
// text, so a missing, broken or different record refuses it. Without one, whatever is there is
// replaced.
TEST_F(ExternalAuthPendingTest, StoreReceiptReplacesOnlyTheExpectedIntent)
{
    const Json receipt = {{"intentId", "i1"}, {"state", "receipt"}};
    const auto current = [] { return true; };
    struct Case {
        const char *name;
        const char *stored;
        std::optional<QString> expected;
        bool kept;
    };
    const Case cases[] = {
        {"no expectation, no record", nullptr, std::nullopt, true},
        {"no expectation replaces", R"({"intentId":"old"})", std::nullopt, true},
        {"expected intent present", R"({"intentId":"i1","state":"intent"})", QStringLiteral("i1"), true},
        {"expected intent, no record", nullptr, QStringLiteral("i1"), false},
        {"expected intent differs", R"({"intentId":"i2"})", QStringLiteral("i1"), false},
        {"number 5 is not the text 5", R"({"intentId":5})", QStringLiteral("5"), false},
        {"stored record is not JSON", "{broken", QStringLiteral("i1"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        vault.values.clear();
        if (c.stored)
            store(c.stored);
        // With no record this is a null string, which is also what the lookup gives afterwards if
        // nothing was stored.
        const QString before = vault.values.value(kPendingKey);
        EXPECT_EQ(runTask(pending.storeReceipt(kProvider, receipt, current, c.expected)), c.kept);
        const QString expected = c.kept ? QString::fromStdString(receipt.dump()) : before;
        EXPECT_EQ(vault.values.value(kPendingKey), expected);
    }
}

// The callback is asked before the write, so a flow that has already ended never touches the
// vault.
TEST_F(ExternalAuthPendingTest, StoreReceiptOfAFlowNoLongerCurrentStoresNothing)
{
    EXPECT_FALSE(runTask(pending.storeReceipt(kProvider, Json{{"intentId", "i1"}}, [] { return false; })));
    EXPECT_EQ(vault.writes, 0);
}

// The flow stops being current while the record is being written: the
// record written is taken away again.
TEST_F(ExternalAuthPendingTest, AFlowThatEndsDuringTheWriteLeavesNoRecord)
{
    FakeClock clock;
    testing::SlowStore slow(vault, clock, 100ms);
    ExternalAuthPendingStore slowPending{SecureStorage(slow)};
    bool current = true;
    // The callback captures the flag by reference, so the change made below during the write is
    // seen when it is asked again.
    auto stored = testing::track(slowPending.storeReceipt(kProvider, Json{{"intentId", "i1"}}, [&] { return current; }));
    clock.advance(50ms); // the write is under way
    current = false;
    clock.advance(1s);
    ASSERT_TRUE(stored->done);
    EXPECT_EQ(stored->value, false);
    EXPECT_FALSE(vault.values.contains(kPendingKey));
    // Shows the write did take place, so the record is missing because it was removed and not
    // because it was never stored.
    EXPECT_EQ(slow.writtenKeys, QStringList{kPendingKey});
}

TEST_F(ExternalAuthPendingTest, OperationsRunOneAtATimeAndAFailureDoesNotBlockTheNext)
{
    FakeClock clock;
    testing::SlowStore slow(vault, clock, 100ms);
    ExternalAuthPendingStore slowPending{SecureStorage(slow)};
    auto stored = testing::track(slowPending.storeReceipt(kProvider, Json{{"intentId", "i1"}}, [] { return true; }));
    // Asked while the store is still writing: it sees the stored record.
    auto cleared = testing::track(slowPending.clearIntent(kProvider, QStringLiteral("i1")));
    clock.advance(1s);
    ASSERT_TRUE(stored->done && cleared->done);
    EXPECT_EQ(stored->value, true);
    // Run at once, the clear would have found an empty vault and returned false; true means it
    // waited for the write to finish.
    EXPECT_EQ(cleared->value, true);
    EXPECT_FALSE(vault.values.contains(kPendingKey));

    std::function<QCoro::Task<int>()> failing = []() -> QCoro::Task<int> {
        throw StateError(QStringLiteral("boom"));
        // Never reached, but it makes the lambda a coroutine, so the error is kept in its task
        // instead of being thrown at the call.
        co_return 0;
    };
    auto failed = testing::track(slowPending.runExclusive(failing));
    // Queued behind the failing operation, it must still finish, and without inheriting its error.
    auto after = testing::track(slowPending.read(kProvider));
    clock.advance(1s);
    ASSERT_TRUE(failed->done && after->done);
    EXPECT_EQ(testing::errorText(failed->error), QStringLiteral("boom"));
    EXPECT_FALSE(after->error);
}

} // namespace
} // namespace velmina
