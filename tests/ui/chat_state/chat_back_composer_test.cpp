// The back rule of the chat screen and text inserted into its composer.

#include "chat_screen_test_support.h"

namespace velmina::testing {
namespace {

// Each press of back takes off one layer, and the callback that closes the page runs only when no
// layer is left. The first four presses are used up by the bot keyboard, the panels, the text
// selection and the message selection, so closed stays 0 until the fifth.
TEST_F(ChatScreenTest, BackClosesWhatIsOpenFirstAndThenThePage)
{
    auto &s = openScreen();
    int closed = 0;
    const auto back = [&] { s.handleBack([&] { ++closed; }); };
    // The bot keyboard counts as open until the composer takes focus.
    EXPECT_FALSE(s.mayCloseOnBack());
    back();
    EXPECT_EQ(closed, 0);
    EXPECT_FALSE(s.panels().botKeyboardOpen());

    // Both panels are open at once and a single press has to close the two of them, so together
    // they count as one layer.
    s.panels().setStickerPanelOpen(true);
    s.setAttachPanelOpen(true);
    back();
    EXPECT_EQ(closed, 0);
    EXPECT_FALSE(s.panels().stickerPanelOpen());
    EXPECT_FALSE(s.attachPanelOpen());

    s.setTextSelectMessageId(QStringLiteral("m1"));
    s.messageSelection().set(true, {QStringLiteral("m1"), QStringLiteral("m2")});
    back();
    EXPECT_FALSE(s.textSelectMessageId()) << "the text selection goes first";
    EXPECT_TRUE(s.messageSelection().active());
    back();
    EXPECT_FALSE(s.messageSelection().active());
    EXPECT_TRUE(s.messageSelection().ids().isEmpty());
    EXPECT_EQ(closed, 0);

    back();
    EXPECT_EQ(closed, 1);
    // In a pane nothing is left to consume.
    EXPECT_FALSE(s.consumeBackForSelection());

    // An opener's own back action wins.
    int openerBack = 0;
    auto &other = openScreen({.chatId = kServerChat, .title = QStringLiteral("Чат"), .onBack = [&] { ++openerBack; }});
    // With onBack set, the callback passed to handleBack must not run as well, so closed keeps the
    // 1 from the first screen.
    other.handleBack([&] { ++closed; });
    EXPECT_EQ(openerBack, 1);
    EXPECT_EQ(closed, 1);
}

// The blank before the inserted text is added only when there is no cursor and the text does not
// already end with one. At a cursor the text goes in as it is: in "ab" with the cursor at 1, five
// characters move the cursor to 6.
TEST(AnimatedEmojiTextEditingControllerTest, InsertedTextFollowsTheCursor)
{
    struct Case {
        const char *name;
        QString text;
        std::optional<qsizetype> cursor;
        QString expected;
        std::optional<qsizetype> cursorAfter;
    } cases[] = {
        {"empty composer", {}, std::nullopt, QStringLiteral("@anna"), 5},
        {"no cursor: appended after a blank", QStringLiteral("привет"), std::nullopt,
         QStringLiteral("привет @anna"), 12},
        {"no cursor, ends with a blank", QStringLiteral("привет "), std::nullopt, QStringLiteral("привет @anna"), 12},
        {"at the cursor", QStringLiteral("ab"), 1, QStringLiteral("a@annab"), 6},
    };
    for (const Case &c : cases) {
        AnimatedEmojiTextEditingController model;
        model.setText(c.text, c.cursor);
        model.insert(QStringLiteral("@anna"));
        EXPECT_EQ(model.text(), c.expected) << c.name;
        EXPECT_EQ(model.cursor(), c.cursorAfter) << c.name;
    }
}

} // namespace
} // namespace velmina::testing
