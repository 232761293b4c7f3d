// The composer's text controller: a picked emoji goes in place of the
// selection however it was made, and the text's animated emoji are cut
// once per text, not once per look.

#include "ui/composer/composer_text_model.h"

#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// This emoji takes two UTF-16 units in a QString, and positions here count units, not visible
// characters.
const QString kPicked = QStringLiteral("🔥");

TEST(AnimatedEmojiTextController, InsertsAPickedEmojiInPlaceOfTheSelection)
{
    // The caret is where the replaced range began plus two. With 1 to 3 selected in "abcd", "bc"
    // goes, the emoji lands at 1 and the caret at 3; selected backwards, the range still begins at
    // 1. With no selection it goes after all four letters, hence 6.
    struct Case {
        const char *why;
        std::optional<std::pair<qsizetype, qsizetype>> selection; // anchor, cursor
        QString text;
        qsizetype caret;
    } cases[] = {
        {"no selection: at the end", std::nullopt, QStringLiteral("abcd") + kPicked, 6},
        {"the middle two letters", std::pair<qsizetype, qsizetype>{1, 3}, QStringLiteral("a") + kPicked + QStringLiteral("d"), 3},
        {"the same, selected backwards", std::pair<qsizetype, qsizetype>{3, 1}, QStringLiteral("a") + kPicked + QStringLiteral("d"), 3},
        {"a caret", std::pair<qsizetype, qsizetype>{2, 2}, QStringLiteral("ab") + kPicked + QStringLiteral("cd"), 4},
    };
    for (const Case &c : cases) {
        AnimatedEmojiTextEditingController controller;
        controller.setText(QStringLiteral("abcd"), std::nullopt);
        if (c.selection)
            controller.setSelection(c.selection->first, c.selection->second);
        // Counting starts after the text and selection are set, so told holds only what
        // insertEmoji announces: one signal, although text and caret both change.
        int told = 0;
        QObject::connect(&controller, &AnimatedEmojiTextEditingController::changed, [&] { ++told; });
        controller.insertEmoji(kPicked);
        EXPECT_EQ(controller.text(), c.text) << c.why;
        EXPECT_EQ(controller.cursor(), c.caret) << c.why;
        EXPECT_EQ(controller.anchor(), c.caret) << c.why << ": a caret, nothing selected";
        EXPECT_EQ(told, 1) << c.why;
        controller.insertEmoji(QString());
        EXPECT_EQ(told, 1) << "an empty emoji does nothing";
    }
}

TEST(AnimatedEmojiTextController, CutsEachTextOnceAndHandsTheSameListsOut)
{
    AnimatedEmojiTextEditingController controller;
    EXPECT_TRUE(controller.segments().isEmpty());
    EXPECT_TRUE(controller.emojiSegments().isEmpty());
    controller.setText(QStringLiteral("hi ") + kPicked + kPicked);
    const QList<AnimatedEmojiTextSegment> &emoji = controller.emojiSegments();
    ASSERT_EQ(emoji.size(), 2);
    // "hi " fills units 0 to 2, so the first emoji starts at 3 and the second at 3 + 2 = 5.
    // Together with the plain run in front that makes three segments.
    EXPECT_EQ(emoji[0].start, 3);
    EXPECT_EQ(emoji[1].start, 5);
    EXPECT_EQ(controller.segments().size(), 3);
    // The address of the list's storage is compared, not its contents, because a second cut would
    // give equal segments in new storage.
    const auto *cut = controller.segments().constData();
    controller.setSelection(0, 2);
    EXPECT_EQ(controller.segments().constData(), cut) << "a new selection over the same text is not cut again";
    controller.setText(QStringLiteral("hi"));
    EXPECT_TRUE(controller.emojiSegments().isEmpty());
    // Text without emoji is still one plain segment, whereas the empty text above has none.
    EXPECT_EQ(controller.segments().size(), 1);
}

} // namespace
} // namespace velmina::testing
