// How a post's text is read when shown: the five span kinds and where each
// stops, one marker per line, the card's preview of 6 lines and 360
// user-perceived characters, and the short counts, votes and dates under a
// post.

#include "l10n/app_lang.h"
#include "services/posts/post_formats.h"
#include "services/posts/post_markup.h"

#include <QtCore/QDateTime>
#include <QtCore/QTimeZone>
#include <gtest/gtest.h>

namespace velmina {
namespace {

using Style = PostTextSpan::Style;
using Tap = PostTextSpan::Tap;

// "text|style|tap" per span, for a readable table.
QStringList spansOf(const QString &line, bool actions = true)
{
    QStringList out;
    // One flag serves both hashtags and mentions, so this helper can't show a line with just one
    // of the two enabled.
    for (const PostTextSpan &span : postTextSpans(line, actions, actions)) {
        // A span with neither style nor tap leaves both fields empty, which is why plain text
        // reads as "text||" in the tables.
        const char *style = span.style == Style::bold ? "b" : span.style == Style::italic ? "i" : "";
        const char *tap = span.tap == Tap::link ? "link" : span.tap == Tap::hashtag ? "tag" : span.tap == Tap::mention ? "at" : "";
        out << span.text + QLatin1Char('|') + QLatin1String(style) + QLatin1Char('|') + QLatin1String(tap);
    }
    return out;
}

TEST(PostText, EachSpanKindStopsWhereItsRuleSays)
{
    // With 2001 letters between the marks the run is too long to be bold, so the line stays one
    // plain span with its asterisks.
    const QString long2001 = QStringLiteral("**") + QString(2001, QLatin1Char('a')) + QStringLiteral("**");
    // A hashtag takes 64 characters after its sign, so 70 letters leave 70 - 64 = 6 as plain text.
    // A mention takes 32, so the 40 letters below leave 8.
    const QString letters70 = QString(70, QLatin1Char('x'));
    const QString letters40 = QString(40, QLatin1Char('y'));
    struct Case {
        QString line;
        QStringList spans;
    };
    // Marks of a styled run are dropped from the text, while marks that style nothing stay in it.
    // A mention needs three characters, so "@ab" is plain and "@abc" is not. A link needs a host
    // after http or https, and a full stop at its end still belongs to it.
    const Case cases[] = {
        {QStringLiteral("a **word** b"), {"a ||", "word|b|", " b||"}},
        {QStringLiteral("****"), {"****||"}},
        {QStringLiteral("x ** y"), {"x ** y||"}},
        {long2001, {long2001 + "||"}},
        {QStringLiteral("one_two_three"), {"one||", "two|i|", "three||"}},
        {QStringLiteral("#весна_2"), {"#весна_2||tag"}},
        {QStringLiteral("# alone"), {"# alone||"}},
        {QStringLiteral("#") + letters70, {QStringLiteral("#") + letters70.left(64) + "||tag", letters70.right(6) + "||"}},
        {QStringLiteral("@ab"), {"@ab||"}},
        {QStringLiteral("@abc"), {"@abc||at"}},
        {QStringLiteral("@") + letters40, {QStringLiteral("@") + letters40.left(32) + "||at", letters40.right(8) + "||"}},
        {QStringLiteral("https://"), {"https://||"}},
        {QStringLiteral("https:///path"), {"https:///path||"}},
        {QStringLiteral("ftp://host.ru/x"), {"ftp://host.ru/x||"}},
        {QStringLiteral("see https://velmina.ru/a."), {"see ||", "https://velmina.ru/a.||link"}},
        // Inside a run nothing else is read; inside a link "_" belongs to it.
        {QStringLiteral("**#tag @name**"), {"#tag @name|b|"}},
        {QStringLiteral("http://a.ru/x_y_z"), {"http://a.ru/x_y_z||link"}},
    };
    // The failure message shows 80 characters at most, since the longest line here has 2005.
    for (const Case &c : cases)
        EXPECT_EQ(spansOf(c.line), c.spans) << c.line.left(80).toStdString();
}

TEST(PostText, HashtagsAndMentionsAreTappableOnlyWithTheirActionsLinksAlways)
{
    // Without actions the tag and the mention are still split off as spans of their own; they only
    // lose their tap.
    EXPECT_EQ(spansOf(QStringLiteral("#tag @name https://a.ru"), false),
              (QStringList{"#tag||", " ||", "@name||", " ||", "https://a.ru||link"}));
    const std::vector<PostTextSpan> spans = postTextSpans(QStringLiteral("@abc #тег"), true, true);
    // A mention's target drops its "@", while a hashtag's keeps its "#". Index 1 is the blank
    // between them.
    EXPECT_EQ(spans[0].target, QStringLiteral("abc"));
    EXPECT_EQ(spans[2].target, QStringLiteral("#тег"));
}

TEST(PostText, OneMarkerPerLine)
{
    struct Case {
        const char *line;
        PostLineKind kind;
        const char *content;
    };
    // A marker counts only with a blank after it, and just that one blank goes with it: ">  - x"
    // leaves " - x". What follows is not read for a second marker, so "> - x" is a quote whose
    // content starts with a dash.
    const Case cases[] = {
        {"> word", PostLineKind::quote, "word"},
        {"- word", PostLineKind::bullet, "word"},
        {"## word", PostLineKind::heading, "word"},
        {">  - x", PostLineKind::quote, " - x"},
        {"> - x", PostLineKind::quote, "- x"},
        {"-word", PostLineKind::plain, "-word"},
        {"#word", PostLineKind::plain, "#word"},
        {"- ", PostLineKind::bullet, ""},
        {"", PostLineKind::plain, ""},
    };
    for (const Case &c : cases) {
        const PostTextLine line = classifyPostLine(QString::fromUtf8(c.line));
        EXPECT_EQ(line.kind, c.kind) << c.line;
        EXPECT_EQ(line.content, QString::fromUtf8(c.content)) << c.line;
    }
}

TEST(PostText, APreviewKeepsSixLinesAndThreeHundredSixtyCharacters)
{
    const QString six = QStringLiteral("1\n2\n3\n4\n5\n6");
    EXPECT_FALSE(postTextCollapsible(six));
    EXPECT_TRUE(postTextCollapsible(six + QStringLiteral("\n7")));
    // The break before the dropped seventh line goes too, so the preview equals the six lines
    // exactly.
    EXPECT_EQ(postTextPreview(six + QStringLiteral("\n7")), six);

    EXPECT_FALSE(postTextCollapsible(QString(360, QLatin1Char('a'))));
    EXPECT_TRUE(postTextCollapsible(QString(400, QLatin1Char('a'))));
    // The preview is the bare cut: no ellipsis is added to the 360 characters.
    EXPECT_EQ(postTextPreview(QString(400, QLatin1Char('a'))), QString(360, QLatin1Char('a')));

    // A family emoji of seven code points at the cut is kept whole.
    const QString family = QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7");
    // The family is the 360th character as a reader counts, yet it takes 8 UTF-16 units, so the
    // kept text is 359 + 8 = 367 units long. A cut by QString length would split it. The three
    // letters after it push the text over the limit.
    const QString text = QString(359, QLatin1Char('a')) + family + QStringLiteral("bbb");
    EXPECT_EQ(postTextPreview(text), QString(359, QLatin1Char('a')) + family);
}

TEST(PostFormats, CompactCountsCutToOneDecimal)
{
    // Decimals are cut, so 1999 gives 1,9к and not 2к, and a zero decimal is left out, so 1050
    // gives 1к. A fraction below a thousand is rounded first: 999.6 becomes 1000 and then 1к.
    // Negative counts show as 0, and from 1e15 on the text stays at its largest value.
    const std::pair<double, const char *> cases[] = {
        {-3, "0"},         {0, "0"},          {999, "999"},       {1000, "1к"},          {1050, "1к"},
        {1500, "1,5к"},    {1999, "1,9к"},    {1e6, "1млн"},      {2'500'000, "2,5млн"}, {1'234'567'890, "1,2млрд"},
        {999.6, "1к"},     {1e12, "1трлн"},       {999.9e12, "999,9трлн"}, {1e15, "999,9трлн"}, {1e300, "999,9трлн"},
    };
    for (const auto &[count, text] : cases)
        EXPECT_EQ(formatCompactCount(count), QString::fromUtf8(text)) << count;
}

TEST(PostFormats, AnAnswersVotesAgreeWithTheirCountInRussianAndEnglish)
{
    struct Case {
        double count;
        const char *russian;
        const char *english;
    };
    // Russian goes by the last digits: 1 and 21 take the singular, 2 to 4 and 22 the second form,
    // but 11, 14 and 111 the third. A shortened count takes the third form whatever its digits, so
    // 1001 gives "1к голосов". English has the singular for 1 alone, and 1.4 counts as 1.
    const Case cases[] = {
        {0, "0 голосов", "0 votes"},     {1, "1 голос", "1 vote"},          {2, "2 голоса", "2 votes"},
        {4, "4 голоса", "4 votes"},      {5, "5 голосов", "5 votes"},       {11, "11 голосов", "11 votes"},
        {14, "14 голосов", "14 votes"},  {21, "21 голос", "21 votes"},      {22, "22 голоса", "22 votes"},
        {111, "111 голосов", "111 votes"}, {1.4, "1 голос", "1 vote"},      {1001, "1к голосов", "1K votes"},
        {1900, "1,9к голосов", "1.9K votes"},
    };
    for (const Case &c : cases) {
        // The language is shared state outside this test, so it is set before each formatting
        // call.
        AppLang::setChoice(QStringLiteral("ru"), nullptr);
        EXPECT_EQ(formatPollVotes(c.count), QString::fromUtf8(c.russian)) << c.count;
        AppLang::setChoice(QStringLiteral("en"), nullptr);
        EXPECT_EQ(formatPollVotes(c.count), QString::fromUtf8(c.english)) << c.count;
    }
    // Undoes the choice of English, or it would carry over to later tests such as the one below,
    // which expects Russian texts. The loop uses EXPECT and not ASSERT, so a mismatch doesn't skip
    // this line.
    AppLang::resetForTest();
}

TEST(PostFormats, PostTimesCountMinutesThenHoursThenTheDate)
{
    const QDateTime now(QDate(2026, 3, 7), QTime(12, 0), QTimeZone::utc());
    // A negative number of seconds gives a moment in the future.
    const auto ago = [&](qint64 seconds) {
        return Json(now.addSecs(-seconds).toString(Qt::ISODateWithMs).toStdString());
    };
    // The formatter takes the current time in microseconds, while Qt gives milliseconds.
    const std::int64_t micros = now.toMSecsSinceEpoch() * 1000;
    EXPECT_EQ(formatPostTime(ago(59), micros), QStringLiteral("Только что"));
    // A post dated ten minutes ahead reads as just published, not as a negative age.
    EXPECT_EQ(formatPostTime(ago(-600), micros), QStringLiteral("Только что"));
    EXPECT_EQ(formatPostTime(ago(59 * 60), micros), QStringLiteral("59 мин."));
    // Hours are cut to whole ones: 23 hours 59 minutes is still 23.
    EXPECT_EQ(formatPostTime(ago(23 * 3600 + 59 * 60), micros), QStringLiteral("23 ч."));
    // The expected date is worked out in the machine's own zone, as the formatter shows local
    // dates; a fixed text would fail in some zones. Day and month carry no leading zero.
    const QDate local = now.addSecs(-2 * 86400).toLocalTime().date();
    EXPECT_EQ(formatPostTime(ago(2 * 86400), micros),
              QStringLiteral("%1.%2.%3").arg(local.day()).arg(local.month()).arg(local.year()));
    // Neither a text that is no date nor a bare number gives a time, so nothing is shown.
    EXPECT_EQ(formatPostTime(Json("вчера"), micros), QString());
    EXPECT_EQ(formatPostTime(Json(5), micros), QString());
}

} // namespace
} // namespace velmina
