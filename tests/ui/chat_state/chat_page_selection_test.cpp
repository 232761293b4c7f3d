// The chat page's choosing of messages as a part: rows toggle only while
// choosing, a start replaces what was chosen with at most the limit, and
// only an open choice ends.

#include "ui/chat/chat_page_selection.h"
#include "ui/chat/message_row_actions.h"

#include <gtest/gtest.h>

namespace velmina {
namespace {

TEST(ChatPageSelectionTest, RowsToggleOnlyWhileChoosing)
{
    ChatPageSelection selection;
    EXPECT_FALSE(selection.toggle({QStringLiteral("m1")}));
    EXPECT_TRUE(selection.ids().isEmpty()) << "a tap outside the choice chose a message";

    selection.start({QStringLiteral("m1")});
    const QStringList album{QStringLiteral("a1"), QStringLiteral("a2")};
    EXPECT_TRUE(selection.toggle(album));
    EXPECT_EQ(selection.ids(), (QSet<QString>{QStringLiteral("m1"), QStringLiteral("a1"), QStringLiteral("a2")}));
    EXPECT_TRUE(selection.toggle({QStringLiteral("m1")}));
    EXPECT_EQ(selection.ids(), (QSet<QString>{QStringLiteral("a1"), QStringLiteral("a2")}));
    // Emptied, the choice stays open until its header's cancel or back.
    EXPECT_TRUE(selection.toggle(album));
    EXPECT_TRUE(selection.ids().isEmpty());
    EXPECT_TRUE(selection.active());
}

TEST(ChatPageSelectionTest, AStartReplacesTheChoiceWithAtMostTheLimit)
{
    ChatPageSelection selection;
    selection.set(true, {QStringLiteral("old")});
    QStringList many;
    for (int i = 0; i < kMaxSelectedMessages + 5; ++i)
        many << QStringLiteral("m%1").arg(i);
    selection.start(many);
    EXPECT_TRUE(selection.active());
    EXPECT_EQ(selection.ids().size(), kMaxSelectedMessages);
    EXPECT_FALSE(selection.ids().contains(QStringLiteral("old")));
    EXPECT_TRUE(selection.ids().contains(QStringLiteral("m0")));
    EXPECT_FALSE(selection.ids().contains(QStringLiteral("m%1").arg(kMaxSelectedMessages)));
    // Full, a further message is not taken.
    EXPECT_FALSE(selection.toggle({QStringLiteral("more")}));
}

TEST(ChatPageSelectionTest, OnlyAnOpenChoiceEnds)
{
    ChatPageSelection selection;
    EXPECT_FALSE(selection.end());
    selection.start({QStringLiteral("m1")});
    EXPECT_TRUE(selection.end());
    EXPECT_FALSE(selection.active());
    EXPECT_TRUE(selection.ids().isEmpty());
    EXPECT_FALSE(selection.end());
}

} // namespace
} // namespace velmina
