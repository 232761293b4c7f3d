#include "ui/widgets/lines_label.h"

#include <gtest/gtest.h>

using namespace velmina;

// Its lines are kept per width between measures and paints: a new text or
// font at the same width must still give the new lines.
TEST(LinesLabel, ANewTextOrFontAtTheSameWidthIsLaidOutAgain)
{
    LinesLabel label(QStringLiteral("first words"), 2);
    EXPECT_EQ(label.shownLines(300), QStringList{QStringLiteral("first words")});
    label.setText(QStringLiteral("other words"));
    EXPECT_EQ(label.shownLines(300), QStringList{QStringLiteral("other words")});

    const QString longer = QStringLiteral("one two three four five six seven eight nine ten");
    label.setText(longer);
    QFont small = label.font();
    small.setPixelSize(10);
    label.setFont(small);
    const QStringList atSmall = label.shownLines(120);
    QFont large = small;
    large.setPixelSize(30);
    label.setFont(large);
    const QStringList atLarge = label.shownLines(120);
    ASSERT_EQ(atLarge.size(), 2);
    EXPECT_TRUE(atLarge.last().endsWith(QChar(0x2026))) << "the larger font cuts the text short";
    EXPECT_NE(atSmall, atLarge);
    EXPECT_EQ(label.heightForWidth(120), 2 * QFontMetrics(large).lineSpacing() + label.contentsMargins().top()
                                             + label.contentsMargins().bottom());
}
