/*
 * Checks how a long message is cut into at most three parts: the first two hold up to 2000 UTF-16
 * units and the third takes all that is left. A table fixes the exact cuts for chosen texts, and a
 * second test checks the general rules on random ones.
 */
#include "utils/split_message_text.h"

#include <QtCore/QRandomGenerator>
#include <gtest/gtest.h>

namespace velmina {
namespace {

QString run(char c, qsizetype n) { return QString(n, QLatin1Char(c)); }

// Counts as two in size(), so it can straddle a limit.
const QString kEmoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // one surrogate pair

QList<qsizetype> sizes(const QStringList &parts)
{
    QList<qsizetype> result;
    for (const QString &part : parts)
        result.append(part.size());
    return result;
}

TEST(SplitMessageText, Table)
{
    struct Case {
        const char *name;
        QString text;
        QStringList expected;
    };
    // 3000 units in all; the space at the cut belongs to neither part.
    const QString spaced = run('a', 1500) + QLatin1Char(' ') + run('b', 1499);
    // Cutting at the first space would leave 2499 units, too many for one part. The second leaves
    // 1699, so it is chosen.
    const QString twoSpaces = run('a', 1000) + QLatin1Char(' ') + run('b', 799) + QLatin1Char(' ') + run('c', 1699);
    // The only space would leave 3499 units, so the cut falls at 2000 instead: 1000 letters, the
    // space and 999 more.
    const QString tooFarSpace = run('a', 1000) + QLatin1Char(' ') + run('b', 3499);
    const QString wideGap = run('a', 1500) + QStringLiteral("  \n\t ") + run('b', 1000);
    // Blank text gives one empty part, not an empty list. A pair starting at 1999 would cross the
    // limit, so the first part ends one unit short.
    const Case cases[] = {
        {"empty", QString(), {QString()}},
        {"blank", QStringLiteral("   \n "), {QString()}},
        {"trimmed", QStringLiteral("  hi  "), {QStringLiteral("hi")}},
        {"exactly the limit", run('x', 2000), {run('x', 2000)}},
        {"limit after trimming", QLatin1Char(' ') + run('x', 2000) + QLatin1Char('\n'), {run('x', 2000)}},
        {"one over, no space", run('x', 2001), {run('x', 2000), QStringLiteral("x")}},
        {"space at 1500", spaced, {run('a', 1500), run('b', 1499)}},
        {"the last space whose remainder fits", twoSpaces,
         {run('a', 1000) + QLatin1Char(' ') + run('b', 799), run('c', 1699)}},
        {"a space too early to help", tooFarSpace,
         {run('a', 1000) + QLatin1Char(' ') + run('b', 999), run('b', 2000), run('b', 500)}},
        {"a whitespace run is dropped", wideGap, {run('a', 1500), run('b', 1000)}},
        {"three parts", run('x', 5000), {run('x', 2000), run('x', 2000), run('x', 1000)}},
        {"the third part keeps the rest whole", run('x', 7000), {run('x', 2000), run('x', 2000), run('x', 3000)}},
        {"a pair at the limit stays whole", run('a', 1999) + kEmoji + run('b', 1000),
         {run('a', 1999), kEmoji + run('b', 1000)}},
        {"a pair just inside the limit", run('a', 1998) + kEmoji + run('b', 1000),
         {run('a', 1998) + kEmoji, run('b', 1000)}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList parts = splitMessageText(c.text);
        // Lengths come first because they are far easier to read in a failure than thousands of
        // letters.
        EXPECT_EQ(sizes(parts), sizes(c.expected));
        EXPECT_EQ(parts, c.expected);
    }
}

// Random texts of letters, emoji and whitespace: two parts at most hold the
// limit, no cut falls inside a surrogate pair, and only whitespace is lost.
TEST(SplitMessageText, NeverCutsAPairAndLosesOnlyWhitespace)
{
    // The fixed seed gives the same texts on every run, so a failing round can be repeated.
    QRandomGenerator random(20260101);
    const QString pieces[] = {QStringLiteral("a"), QStringLiteral("b"), kEmoji, QStringLiteral(" "), QStringLiteral("\n"),
                              QString(QChar(0x3000))};
    const auto withoutSpace = [](const QString &text) {
        QString out;
        for (QChar c : text)
            if (!c.isSpace())
                out.append(c);
        return out;
    };
    for (int round = 0; round < 300; ++round) {
        QString text;
        const int length = random.bounded(1, 6000);
        // An emoji adds two units, so the text may end one over the length drawn.
        while (text.size() < length)
            text += pieces[random.bounded(6)];
        const QStringList parts = splitMessageText(text);
        ASSERT_FALSE(parts.isEmpty());
        ASSERT_LE(parts.size(), 3);
        for (qsizetype i = 0; i < parts.size(); ++i) {
            const QString &part = parts[i];
            if (i < 2) {
                EXPECT_LE(part.size(), kMessagePartLimit);
            }
            // Blank text gives an empty part, which has no first or last character to look at.
            if (!part.isEmpty()) {
                EXPECT_FALSE(part.front().isLowSurrogate()) << round;
                EXPECT_FALSE(part.back().isHighSurrogate()) << round;
            }
        }
        // Exactly 4000 units can need three parts: a pair across the first cut leaves 1999 and
        // 2001.
        if (parts.size() == 3) {
            EXPECT_GE(text.trimmed().size(), 2 * kMessagePartLimit);
        }
        EXPECT_EQ(withoutSpace(parts.join(QString())), withoutSpace(text)) << round;
    }
}

} // namespace
} // namespace velmina
