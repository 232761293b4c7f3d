// The expanded composer's hand-off: its text becomes the draft only while
// the snapshot taken at its opening holds, and its result comes back into
// the composer.

#include "chat_screen_test_support.h"

#include "ui/chat/chat_draft_access.h"

namespace velmina::testing {

// Adds nothing to the base fixture; it gives these tests their own suite name.
class ExpandedHandoffTest : public ChatScreenTest {};

TEST_F(ExpandedHandoffTest, TypingAfterAnAccountSwitchStoresNoDraft)
{
    auto &s = openScreen();
    openAndLoad(s);
    // Taken while Anna is signed in. The later calls pass this same snapshot, and the sign-in as
    // Boris is what makes it stop holding.
    const ComposerSendSnapshot snapshot = s.takeSendSnapshot();
    EXPECT_TRUE(s.noteExpandedComposerText(snapshot, QStringLiteral("длинный текст")));
    EXPECT_EQ(chat_drafts::of(*state, kServerChat), QStringLiteral("длинный текст"));
    EXPECT_EQ(s.expandedComposerText(), QStringLiteral("длинный текст"));

    signIn(kBoris, tokensFor(kBoris));
    EXPECT_FALSE(s.noteExpandedComposerText(snapshot, QStringLiteral("чужой")));
    EXPECT_FALSE(chat_drafts::of(*state, kServerChat)) << "Boris gets no draft from Anna's editor";
    // The rejected call left the earlier text alone: a stale snapshot neither stores a draft nor
    // replaces what the editor held.
    EXPECT_EQ(s.expandedComposerText(), QStringLiteral("длинный текст"));
    // Nor does the editor's result land in his composer.
    runTask(s.applyExpandedComposerResult(snapshot, {QStringLiteral("/tmp/p.jpg")}, true, QStringLiteral("чужой"), 5,
                                          true));
    EXPECT_TRUE(s.composer().text().isEmpty());
    EXPECT_TRUE(s.attachedPhotosForAccount().isEmpty());
}

TEST_F(ExpandedHandoffTest, TheResultFillsTheComposerAndItsPhotosBelongToTheAccount)
{
    auto &s = openScreen();
    openAndLoad(s);
    // The account's default is set to false so that the true seen after the hand-off can come only
    // from the value passed with the photos.
    chatOptions.setChatOption(kAnna, ChatOption::stripPhotoMetadata, false);
    EXPECT_FALSE(s.expandedPhotoMetadataChoice()) << "without photos the account's default";
    const ComposerSendSnapshot snapshot = s.takeSendSnapshot();
    // Counted before the hand-off, so that the later comparison shows just what it adds.
    const int posts = requestsTo(QStringLiteral("POST /api/messages"));
    // The 2 is the cursor position within the text, and the final false means coming back without
    // sending.
    runTask(s.applyExpandedComposerResult(snapshot, {QStringLiteral("/tmp/a.jpg"), QStringLiteral("/tmp/b.jpg")}, true,
                                          QStringLiteral("текст"), 2, false));
    EXPECT_EQ(s.composer().text(), QStringLiteral("текст"));
    EXPECT_EQ(s.composer().cursor(), 2);
    EXPECT_EQ(s.attachedPhotosForAccount(), (QStringList{QStringLiteral("/tmp/a.jpg"), QStringLiteral("/tmp/b.jpg")}));
    EXPECT_TRUE(s.expandedPhotoMetadataChoice()) << "the photos' own choice";
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/messages")), posts) << "back sends nothing";
    // The screen stays open across the switch, so the photos have to be filtered by the account
    // they were attached under.
    signIn(kBoris, tokensFor(kBoris));
    EXPECT_TRUE(s.attachedPhotosForAccount().isEmpty()) << "another account sees none of them";
}

} // namespace velmina::testing
