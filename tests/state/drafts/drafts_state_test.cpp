// Drafts as the screens use them: silent writes published by a later
// notifying one, the revision the chat list compares, one stored write per
// burst, nothing without an account, and typed text winning over the stored.

#include "state/chats/chats_test_support.h"

#include "offline/chat_drafts.h"
#include "state/drafts/drafts_state.h"
#include "state/session/session_state.h"
#include "storage/chat_draft_store.h"

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

class DraftsStateTest : public ChatsTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ChatsTest::SetUp());
        // Only keys with the draft prefix count, so other preferences saved meanwhile don't
        // disturb the totals.
        QObject::connect(&preferences, &Preferences::changed, [this](const QString &key) {
            if (key.startsWith(ChatDraftStore::kKeyPrefix))
                ++draftWrites;
        });
    }
    DraftsState &drafts() { return state->drafts(); }
    // Sums the writes to preferences and to the vault, so a test needn't know which of them holds
    // the drafts.
    int writes() { return draftWrites + vaultDraftWrites(); }
    int vaultDraftWrites() { return vault.writes; }

    int draftWrites = 0;
};

TEST_F(DraftsStateTest, SilentChangesArePublishedByTheNextNotifyingCall)
{
    const int before = notifications;
    const qint64 revision = drafts().revision();
    drafts().setChatDraft(kChatB, QStringLiteral("прив"), false);
    EXPECT_EQ(notifications, before);
    EXPECT_EQ(drafts().revision(), revision);
    EXPECT_EQ(drafts().chatDraft(kChatB), QStringLiteral("прив"));
    // The text is unchanged, but the silent call left a change unpublished, so this call notifies
    // and raises the revision by one.
    drafts().setChatDraft(kChatB, QStringLiteral("прив"), true);
    EXPECT_EQ(notifications, before + 1);
    EXPECT_EQ(drafts().revision(), revision + 1);
    // Nothing left to publish: the same text again notifies nobody.
    drafts().setChatDraft(kChatB, QStringLiteral("прив"), true);
    EXPECT_EQ(notifications, before + 1);
    // Blank text removes the draft.
    drafts().setChatDraft(kChatB, QStringLiteral("  "));
    EXPECT_FALSE(drafts().chatDraft(kChatB));
    EXPECT_EQ(drafts().revision(), revision + 2);
}

TEST_F(DraftsStateTest, TenChangesWithinTheDelayMakeOneWrite)
{
    const int before = writes();
    for (int i = 0; i < 10; ++i) {
        // Even steps notify and odd ones are silent, so both kinds must fall into the same pending
        // write. The loop moves the clock by 800 ms in all without one being made.
        drafts().setChatDraft(kChatB, QStringLiteral("текст %1").arg(i), i % 2 == 0);
        clock.advance(80ms);
    }
    EXPECT_EQ(writes(), before);
    clock.advance(ChatDrafts::kSaveDelay);
    ASSERT_TRUE(processEventsUntil([&] { return writes() > before; }));
    // The condition is never true, so this simply turns the event loop for 50 ms, giving a surplus
    // second write time to show up.
    processEventsUntil([] { return false; }, 50);
    EXPECT_EQ(writes(), before + 1);
}

TEST_F(DraftsStateTest, WithoutAnAccountNothingIsKept)
{
    runTask(state->session().logout());
    drafts().setChatDraft(kChatB, QStringLiteral("текст"));
    // The draft isn't held even in memory, since the read right after the call finds nothing.
    EXPECT_FALSE(drafts().chatDraft(kChatB));
}

TEST_F(DraftsStateTest, ATypedDraftWinsOverTheStoredOneOfTheSameChat)
{
    const ChatDraftStore store = state->chatDraftStore();
    runTask(store.saveDrafts(kAnna, {{kChatB, QStringLiteral("старый")}, {kChatG, QStringLiteral("другой")}}));
    drafts().setChatDraft(kChatB, QStringLiteral("новый"));
    const qint64 revision = drafts().revision();
    runTask(drafts().loadChatDrafts());
    EXPECT_EQ(drafts().chatDraft(kChatB), QStringLiteral("новый"));
    EXPECT_EQ(drafts().chatDraft(kChatG), QStringLiteral("другой"));
    // The load brings in only the other chat's draft, which is one change. Loading again finds
    // nothing new and leaves the revision alone, so the chat list has no reason to refresh.
    EXPECT_EQ(drafts().revision(), revision + 1);
    runTask(drafts().loadChatDrafts());
    EXPECT_EQ(drafts().revision(), revision + 1);
}

} // namespace
} // namespace velmina::testing
