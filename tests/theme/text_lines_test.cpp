// The line wrapper and the font sizer the painted cards and blocks share.

#include "theme/text_lines.h"

#include <QtGui/QFontMetricsF>
#include <gtest/gtest.h>

using namespace velmina;

namespace {

// The wrapping test measures and wraps with this one font, so its widths hold for whatever family
// the system supplies.
QFont testFont() { return pixelFont(QFont(), 14, QFont::Normal); }

TEST(PixelFont, RoundsTheSizeKeepsAtLeastOnePixelAndSetsTheWeight)
{
    // 13.5 goes up to 14 and 13.2 down to 13. Rounding alone would turn 0.2 into 0 and leave -3
    // negative, sizes a QFont does not accept, so both are raised to 1.
    const struct {
        double px;
        int expected;
    } cases[] = {{13.2, 13}, {13.5, 14}, {0.2, 1}, {-3, 1}};
    for (const auto &c : cases) {
        const QFont font = pixelFont(QFont(), c.px, QFont::Black);
        EXPECT_EQ(font.pixelSize(), c.expected) << c.px;
        EXPECT_EQ(font.weight(), QFont::Black) << c.px;
    }
}

TEST(WrappedLines, BreaksAtTheWidthAndElidesTheLastLineAllowed)
{
    const QFont font = testFont();
    const QFontMetricsF metrics(font);
    const QString words = QStringLiteral("один два три четыре пять шесть семь");
    // About two words to a line.
    const double width = metrics.horizontalAdvance(QStringLiteral("четыре пять")) + 1;
    const QString endless = QString(60, u'ж');

    // No text, no lines allowed or no width gives an empty list, not a list with one blank line.
    EXPECT_TRUE(wrappedLines(QString(), font, width, 3).isEmpty());
    EXPECT_TRUE(wrappedLines(words, font, width, 0).isEmpty());
    EXPECT_TRUE(wrappedLines(words, font, 0, 3).isEmpty());
    EXPECT_EQ(wrappedLines(QStringLiteral("один"), font, width, 3), QStringList{QStringLiteral("один")});

    const QStringList all = wrappedLines(words, font, width, 10);
    EXPECT_GT(all.size(), 2);
    EXPECT_EQ(all.join(u' '), words) << "nothing is lost or cut while the lines last";

    const QStringList two = wrappedLines(words, font, width, 2);
    ASSERT_EQ(two.size(), 2);
    // The line limit touches the last line only; the ones before it break as they would without
    // it.
    EXPECT_EQ(two[0], all[0]);
    EXPECT_TRUE(two[1].endsWith(QChar(0x2026))) << two[1].toStdString();

    // A word wider than the width breaks inside itself.
    const QStringList broken = wrappedLines(endless, font, width, 10);
    EXPECT_GT(broken.size(), 1);
    EXPECT_EQ(broken.join(QString()), endless);

    // Elided lines must fit with their ellipsis included. The half pixel absorbs fractional
    // differences in measuring.
    for (const QStringList &lines : {all, two, broken})
        for (const QString &line : lines)
            EXPECT_LE(metrics.horizontalAdvance(line), width + 0.5) << line.toStdString();
}

} // namespace
