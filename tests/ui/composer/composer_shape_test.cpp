// The field's corner shape and the numbered list line the composer continues.

#include "ui/composer/composer_shape.h"

#include <gtest/gtest.h>

using namespace velmina;

namespace {

TEST(ComposerShape, RadiusByHeight)
{
    struct Case {
        double largest, collapsed, factor, height, top, bottom;
    } cases[] = {
        {24, 44, 1, 40, 20, 20}, {24, 44, 1, 44, 22, 22}, {24, 44, 1, 92, 24, 24},
        {18, 44, 1, 92, 21, 21}, {18, 44, 1, 140, 18, 18}, {18, 44, 0.5, 200, 18, 9},
    };
    for (const auto &c : cases) {
        const auto radii = AdaptiveComposerBorderRadius{c.largest, c.collapsed, c.factor}.radiiFor(c.height);
        EXPECT_DOUBLE_EQ(radii.top, c.top) << c.height;
        EXPECT_DOUBLE_EQ(radii.bottom, c.bottom) << c.height;
    }
    EXPECT_EQ(AdaptiveComposerBorderRadius{}, (AdaptiveComposerBorderRadius{18, 44, 1}));
}

TEST(NumberedListPattern, Lines)
{
    // The groups are the indent, the number, its delimiter and, as the fifth, the text.
    const auto m = numberedListLinePattern().match(QStringLiteral("  12) text here"));
    ASSERT_TRUE(m.hasMatch());
    EXPECT_EQ(m.captured(1), QStringLiteral("  "));
    EXPECT_EQ(m.captured(2), QStringLiteral("12"));
    EXPECT_EQ(m.captured(3), QStringLiteral(")"));
    EXPECT_EQ(m.captured(5), QStringLiteral("text here"));
    // Seven digits are too many for a list number, and the delimiter needs white space after it,
    // where a tab will do.
    EXPECT_FALSE(numberedListLinePattern().match(QStringLiteral("1234567. x")).hasMatch());
    EXPECT_FALSE(numberedListLinePattern().match(QStringLiteral("3.x")).hasMatch());
    EXPECT_TRUE(numberedListLinePattern().match(QStringLiteral("3.\tx")).hasMatch());
}

} // namespace
