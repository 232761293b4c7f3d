/*
 * Tests how unsent chat texts are kept per account, first in the store that turns them into one
 * JSON value in the vault, then in the in-memory layer that delays and merges the writes. The
 * vault is a memory fake with read and write counters, so tests can inspect the raw value or count
 * accesses. Time comes from a fake clock, and a delayed write runs when a test advances it. The
 * in-memory layer also writes when it is destroyed, so several tests end its scope before they
 * look at the vault.
 */
#include "config/preferences.h"
#include "offline/drafts/drafts_fakes.h"
#include "storage/chat_draft_store.h"
#include "offline/chat_drafts.h"
#include "support/fake_clock.h"
#include "support/test_support.h"
#include "storage/vault/vault_fakes.h"

#include <gtest/gtest.h>

namespace velmina {
namespace {

using testing::FakeClock;
using testing::MemoryVault;
using testing::runTask;

const QString kAccount = QStringLiteral("u1");
const QString kKey = QStringLiteral("chat_drafts_v1_u1");

class ChatDraftStoreTest : public ::testing::Test {
protected:
    std::optional<Json> storedJson() const
    {
        // Reads the vault directly and not through the store, so a fault in loadDrafts() can't
        // hide one in saveDrafts().
        return vault.values.contains(kKey) ? parseJson(vault.values.value(kKey).toUtf8()) : std::nullopt;
    }

    // Declared before the store that is built on it, because members are constructed in this order
    // and destroyed in reverse.
    MemoryVault vault;
    ChatDraftStore drafts{SecureStorage(vault)};
};

TEST_F(ChatDraftStoreTest, KeepsTextsAsTypedAndDropsBlanks)
{
    // Blank texts and the entry without a chat id are dropped. The outer spaces of "  hi there  "
    // are kept, so trimming may decide whether a draft is blank but must not change what is
    // stored.
    const ChatDraftMap typed = {
        {QStringLiteral("a"), QStringLiteral("  hi there  ")},
        {QStringLiteral("b"), QStringLiteral("   ")},
        {QStringLiteral("c"), QStringLiteral("\n\t")},
        {QString(), QStringLiteral("no chat")},
        {QStringLiteral("d"), QStringLiteral("x")},
    };
    runTask(drafts.saveDrafts(kAccount, typed));
    EXPECT_EQ(storedJson(), Json::parse(R"({"version":1,"drafts":{"a":"  hi there  ","d":"x"}})"));
    const ChatDraftMap expected = {{QStringLiteral("a"), QStringLiteral("  hi there  ")},
                                   {QStringLiteral("d"), QStringLiteral("x")}};
    EXPECT_EQ(runTask(drafts.loadDrafts(kAccount)), expected);
}

TEST_F(ChatDraftStoreTest, OnlyBlankDraftsDeleteTheKey)
{
    runTask(drafts.saveDrafts(kAccount, {{QStringLiteral("a"), QStringLiteral("x")}}));
    ASSERT_TRUE(vault.values.contains(kKey));
    // When no draft is left, the key is removed instead of storing an empty map.
    runTask(drafts.saveDrafts(kAccount, {{QStringLiteral("a"), QStringLiteral("  ")}}));
    EXPECT_FALSE(vault.values.contains(kKey));
    EXPECT_TRUE(runTask(drafts.loadDrafts(kAccount)).isEmpty());
}

TEST_F(ChatDraftStoreTest, TheKeyIsTheTrimmedAccountAsAUriComponent)
{
    // Encoding follows trimming: the slash, the inner space and the question mark become %2F, %20
    // and %3F, while the outer spaces vanish. A blank account has no key, so saving for it writes
    // nothing.
    EXPECT_EQ(ChatDraftStore::keyFor(QStringLiteral("  a/b c?  ")), QStringLiteral("chat_drafts_v1_a%2Fb%20c%3F"));
    EXPECT_EQ(ChatDraftStore::keyFor(QStringLiteral("   ")), QString());
    runTask(drafts.saveDrafts(QStringLiteral(" "), {{QStringLiteral("a"), QStringLiteral("x")}}));
    EXPECT_EQ(vault.writes, 0);
    EXPECT_TRUE(runTask(drafts.loadDrafts(QString())).isEmpty());
}

TEST_F(ChatDraftStoreTest, LoadingReadsWhatItCanAndNeverFails)
{
    struct Case {
        const char *stored;
        ChatDraftMap expected;
    };
    const ChatDraftMap one = {{QStringLiteral("a"), QStringLiteral("x")}};
    // The version number is not checked on reading, as 7 or none at all still loads. Bad entries
    // are dropped one by one: in the second row a blank, a number, an empty chat id and a null go,
    // and "a" stays. A value of the wrong shape gives an empty map.
    const Case cases[] = {
        {R"({"version":7,"drafts":{"a":"x"}})", one},
        {R"({"drafts":{"a":"x","b":"  ","c":5,"":"y","d":null}})", one},
        {R"({"version":1,"drafts":["a","x"]})", {}},
        {R"({"version":1})", {}},
        {R"(["a"])", {}},
        {"not json", {}},
        {"", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stored);
        vault.values.insert(kKey, QString::fromUtf8(c.stored));
        EXPECT_EQ(runTask(drafts.loadDrafts(kAccount)), c.expected);
    }
    vault.failReads = true;
    EXPECT_TRUE(runTask(drafts.loadDrafts(kAccount)).isEmpty());
}

// Drafts left in the preferences by an older version move into the vault and
// the preferences file no longer holds the typed text.
TEST_F(ChatDraftStoreTest, DraftsInThePreferencesMoveIntoTheVault)
{
    testing::TempDir dir;
    Preferences prefs(dir.file(QStringLiteral("preferences.json")));
    prefs.load();
    prefs.setString(kKey, QStringLiteral(R"({"version":1,"drafts":{"a":"private words"}})"));
    ChatDraftStore withPrefs{SecureStorage(vault, &prefs)};
    EXPECT_EQ(runTask(withPrefs.loadDrafts(kAccount)), (ChatDraftMap{{QStringLiteral("a"), QStringLiteral("private words")}}));
    EXPECT_TRUE(vault.values.contains(kKey));
    // Looks at the file on disk, since removing the text from memory alone would leave it readable
    // there.
    EXPECT_FALSE(testing::readFile(prefs.filePath()).contains("private words"));
}

// ---- Drafts in memory and their writes ----

class ChatDraftsTest : public ::testing::Test {
protected:
    // Loads through a fresh store, so the result shows what reached the vault and not what
    // ChatDrafts holds in memory.
    ChatDraftMap stored() { return runTask(ChatDraftStore(SecureStorage(vault)).loadDrafts(kAccount)); }

    FakeClock clock;
    MemoryVault vault;
    ChatDraftStore store{SecureStorage(vault)};
};

TEST_F(ChatDraftsTest, ABurstOfChangesIsWrittenOnce900MsAfterTheLast)
{
    ChatDrafts drafts(store, clock);
    runTask(drafts.load(kAccount));
    const QString chat = QStringLiteral("c1");
    // Each change restarts the delay. The last one comes at 450 ms and the loop ends at 500 ms, so
    // 850 ms more completes the 900 ms. Stopping one microsecond short proves that the write is
    // not early.
    for (int i = 1; i <= 10; ++i) {
        EXPECT_TRUE(drafts.setDraft(kAccount, chat, QStringLiteral("h").repeated(i)));
        clock.advance(50ms);
    }
    clock.advance(850ms - 1us);
    EXPECT_EQ(vault.writes, 0);
    clock.advance(1us);
    EXPECT_EQ(vault.writes, 1);
    EXPECT_EQ(stored().value(chat), QStringLiteral("hhhhhhhhhh"));

    // Blank text removes the draft; an unchanged one schedules nothing.
    EXPECT_FALSE(drafts.setDraft(kAccount, chat, QStringLiteral("hhhhhhhhhh")));
    EXPECT_TRUE(drafts.setDraft(kAccount, chat, QStringLiteral("  ")));
    EXPECT_EQ(drafts.draft(kAccount, chat), std::nullopt);
    // Removing the last draft is also delayed, and the write then deletes the key.
    clock.advance(ChatDrafts::kSaveDelay);
    EXPECT_FALSE(vault.values.contains(kKey));
}

TEST_F(ChatDraftsTest, DisposalWritesDraftsWhoseTimerHasNotFired)
{
    {
        ChatDrafts drafts(store, clock);
        runTask(drafts.load(kAccount));
        drafts.setDraft(kAccount, QStringLiteral("c1"), QStringLiteral("typed just before quitting"));
        // A second account with a pending change shows that destruction writes all of them, not
        // just the account that was loaded.
        drafts.setDraft(QStringLiteral("u2"), QStringLiteral("c9"), QStringLiteral("other account"));
        clock.advance(100ms);
        EXPECT_EQ(vault.writes, 0);
    }
    EXPECT_EQ(stored().value(QStringLiteral("c1")), QStringLiteral("typed just before quitting"));
    EXPECT_TRUE(vault.values.contains(QStringLiteral("chat_drafts_v1_u2")));
    // A timer left behind would fire into an object that no longer exists.
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(ChatDraftsTest, ADraftTypedDuringTheLoadWinsAndStoredOnesStay)
{
    vault.values.insert(kKey, QStringLiteral(R"({"version":1,"drafts":{"c1":"stored","c2":"kept"}})"));
    testing::SlowStore slow(vault, clock, 100ms);
    // Held by pointer so that the test can destroy it at a chosen moment, while the slow store and
    // the clock live on.
    auto drafts = std::make_unique<ChatDrafts>(ChatDraftStore(SecureStorage(slow)), clock);
    auto loading = testing::track(drafts->load(kAccount));
    auto second = testing::track(drafts->load(kAccount));
    // Typed while the read is still waiting. The loaded "stored" must not replace it, but "c2",
    // which nobody touched, must be taken over.
    drafts->setDraft(kAccount, QStringLiteral("c1"), QStringLiteral("typed"));
    clock.advance(100ms);
    ASSERT_TRUE(loading->done && second->done);
    EXPECT_TRUE(drafts->isLoaded(kAccount));
    EXPECT_EQ(drafts->draft(kAccount, QStringLiteral("c1")), QStringLiteral("typed"));
    EXPECT_EQ(drafts->draft(kAccount, QStringLiteral("c2")), QStringLiteral("kept"));
    EXPECT_EQ(vault.reads, 1); // one load for both callers

    drafts.reset(); // its final write runs on the slow store
    // The final write outlives the object and finishes when the clock moves, so it has to work
    // without touching the destroyed drafts.
    clock.advance(1s);
    EXPECT_EQ(stored(), (ChatDraftMap{{QStringLiteral("c1"), QStringLiteral("typed")},
                                      {QStringLiteral("c2"), QStringLiteral("kept")}}));
}

// A write of an account whose stored drafts were never read (the app quits
// before the load) keeps the stored drafts of the other chats.
TEST_F(ChatDraftsTest, AnEarlyWriteKeepsTheStoredDraftsOfOtherChats)
{
    vault.values.insert(kKey, QStringLiteral(R"({"version":1,"drafts":{"c2":"from last time"}})"));
    {
        ChatDrafts drafts(store, clock);
        // Nothing was loaded, so memory knows "c1" alone. The write at the end of this scope has
        // to read the vault first and merge, or "c2" would be lost.
        drafts.setDraft(kAccount, QStringLiteral("c1"), QStringLiteral("new"));
    }
    const ChatDraftMap expected = {{QStringLiteral("c1"), QStringLiteral("new")},
                                   {QStringLiteral("c2"), QStringLiteral("from last time")}};
    EXPECT_EQ(stored(), expected);
}

} // namespace
} // namespace velmina
