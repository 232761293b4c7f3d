// The values the chat information page derives, and the header's motion on
// the fake clock: the last-seen wording, birthdays, the business card's rows
// and links, the title's collapse, the tiles' form, the avatar's box and the
// spring after a pull or a scroll.

#include "state/chats/chat_texts.h"
#include "support/fake_clock.h"
#include "ui/chat_info/chat_info_values.h"
#include "ui/widgets/profile_header.h"

#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// The first tests call plain functions with fixed inputs, among them a fixed now and today, so the
// results don't depend on the real date. They compare exact texts, links and sizes, mostly in
// pairs on either side of a limit. The motion tests drive one object through gestures: dragBy and
// collapseBy move its value between 0 (closed) and 1 (open), settle picks the end to go to, and
// the spring then moves only as the fake clock advances.
TEST(ChatInfoValues, LastSeenIsWordedByTheWholeNumber)
{
    const qint64 now = 1'767'225'600'000'000;
    // A negative duration gives a moment in the future: ago(-5min) is five minutes after now and
    // still reads as just now.
    const auto ago = [&](Duration d) -> std::optional<DateTimeUs> { return DateTimeUs::fromMicros(now - d.count()); };
    const struct {
        std::optional<DateTimeUs> seen;
        const char *phrase;
    } cases[] = {
        {ago(-5min), "был(а) только что"},
        {ago(1min), "был(а) 1 минуту назад"},
        {ago(21min), "был(а) 21 минут назад"},
        {ago(90min), "был(а) 1 час назад"},
        {ago(3 * 24h), "был(а) 3 дня назад"},
        {ago(16 * 24h), "был(а) 2 недели назад"},
        {ago(45 * 24h), "давно"},
        {std::nullopt, "не в сети"},
    };
    // With true as the third argument the word form follows the whole number, so 21 takes "минут"
    // although it ends in 1. Units are cut down, not rounded: 90 minutes is 1 hour and 16 days are
    // 2 weeks.
    for (const auto &c : cases)
        EXPECT_EQ(lastSeenText(c.seen, now, true), QString::fromUtf8(c.phrase));
    // The chat list keeps the grammatical form.
    EXPECT_EQ(lastSeenText(ago(21min), now), u"был(а) 21 минуту назад");
}

TEST(ChatInfoValues, BirthdaysCountToTheNextOneAndRefuseImpossibleDates)
{
    const QDate today(2026, 3, 2);
    const std::optional<BirthdayDateDisplay> leap = birthdayDisplay(QStringLiteral("2000-02-29"), today);
    ASSERT_TRUE(leap);
    EXPECT_EQ(leap->text, u"29 февраля 2000");
    // 2026 and 2027 have no 29 February, so the count runs on to 2028, 729 days, instead of moving
    // to a neighbouring day.
    EXPECT_EQ(leap->daysUntil, today.daysTo(QDate(2028, 2, 29)));
    // The refusals cover a year too far back, a future date, a 29 February in a common year, a
    // month without its leading zero and a thirteenth month.
    for (const char *none : {"1899-05-01", "2999-01-01", "2001-02-29", "1990-3-05", "", "1990-13-01"})
        EXPECT_FALSE(birthdayDisplay(QString::fromLatin1(none), today)) << none;
    const struct {
        int offset;
        const char *line;
    } days[] = {{0, "Сегодня день рождения!"}, {1, "День рождения завтра"}, {2, "День рождения послезавтра"},
                {3, "До дня рождения 3 дня"}, {4, ""}};
    for (const auto &d : days) {
        const QDate birthday = today.addDays(d.offset);
        // Month and day are padded to two digits because the parser refuses "1990-3-05"; an offset
        // of 2 gives "1990-03-04".
        const std::optional<BirthdayDateDisplay> shown =
            birthdayDisplay(QStringLiteral("1990-%1-%2").arg(birthday.month(), 2, 10, QChar(u'0')).arg(birthday.day(), 2, 10, QChar(u'0')), today);
        ASSERT_TRUE(shown);
        // A birthday that falls today counts as 0 days away, not as a year.
        EXPECT_EQ(shown->daysUntil, d.offset);
        EXPECT_EQ(birthdayCountdownLine(shown->daysUntil), QString::fromUtf8(d.line));
    }
    EXPECT_EQ(birthdayDisplay(QStringLiteral("1990-03-05"), today)->text, u"5 марта 1990");
}

TEST(ChatInfoValues, HandleTakesOneAtAndNumbersAreWhole)
{
    EXPECT_EQ(withAt(QStringLiteral("  @anna ")), u"@anna");
    EXPECT_EQ(withAt(QStringLiteral("anna")), u"@anna");
    EXPECT_EQ(withAt(QStringLiteral("  ")), u"");
    const Json real = 12.0;
    // A number stored as a real is accepted when it is whole, and so is a string of digits below.
    EXPECT_EQ(wholeNumberOf(&real), 12);
    const Json text = "42";
    EXPECT_EQ(wholeNumberOf(&text), 42);
    const Json word = "двенадцать";
    EXPECT_FALSE(wholeNumberOf(&word));
    EXPECT_FALSE(wholeNumberOf(nullptr));
}

// Builds one link entry as the profile stores it. An entry made without a label is shown as
// "Ссылка".
Json socialLink(const char *url, const char *label = "")
{
    return Json{{"url", url}, {"label", label}};
}

TEST(ChatInfoValues, BusinessCardJoinsTheAddressHoursAndKeepsOnlyWebLinks)
{
    // The & and # in the address are there for the map link, where either would cut the query
    // short if left unescaped. The bare 7 among the social links is not an object.
    const Json profile{
        {"description", "  Букеты  "},
        {"city", "Казань"},
        {"region", ""},
        {"address", "ул. Баумана, 12 & двор #3"},
        {"website", "flowers.example"},
        {"phone", "+7 (843) 555-01-02"},
        {"email", "shop@flowers.example"},
        {"workingHours", Json::array({Json{{"day", "Пн"}, {"open", "09:00"}, {"close", "18:00"}},
                                      Json{{"day", "Вс"}, {"closed", true}}})},
        {"socialLinks", Json::array({socialLink("https://a.example/1", "Один"), socialLink("ftp://a.example/2"),
                                     socialLink("https://a.example/3"), 7, socialLink("http://a.example/4")})},
        {"additionalLinks", Json::array({socialLink("https://a.example/5"), socialLink("https://a.example/6"),
                                         socialLink("https://a.example/7")})},
    };
    const BusinessCardContent card = businessCardContent(profile);
    EXPECT_EQ(card.description, u"Букеты");
    // A closed day needs no opening times.
    EXPECT_EQ(card.hours, u"Пн 09:00–18:00 · Вс — выходной");
    std::vector<BusinessRow> links;
    for (const BusinessRow &row : card.rows)
        if (row.kind == BusinessRow::Kind::link)
            links.push_back(row);
    // Seven links, the second an ftp one: of the first five, four show.
    ASSERT_EQ(links.size(), 4u);
    EXPECT_EQ(links[0].label, u"Один");
    EXPECT_EQ(links[1].label, u"Ссылка");
    EXPECT_EQ(links[3].value, u"https://a.example/5");
    const BusinessRow &address = card.rows.at(0);
    ASSERT_EQ(address.kind, BusinessRow::Kind::address);
    EXPECT_EQ(address.value, u"Казань, ул. Баумана, 12 & двор #3");
    ASSERT_TRUE(address.link);
    // Decoding the query must give back the exact address, & and # included.
    EXPECT_EQ(address.link->query(QUrl::FullyDecoded).section(u'=', 1), address.value);
    EXPECT_FALSE(address.link->toString(QUrl::FullyEncoded).contains(u'#'));
    // The rows keep a fixed order: address, website, phone, email. A site without a scheme gets
    // https, and the phone link keeps only the plus and the digits.
    EXPECT_EQ(card.rows.at(1).link->toString(), u"https://flowers.example");
    EXPECT_EQ(card.rows.at(2).link->toString(), u"tel:+78435550102");
    EXPECT_EQ(card.rows.at(3).link->toString(), u"mailto:shop@flowers.example");
}

TEST(ChatInfoValues, BusinessLinksOfOtherSchemesOrShapesStayUnlinked)
{
    for (const char *site : {"ftp://files.example", "file:///C:/Windows/system32/calc.exe", "javascript:alert(1)",
                             "velmina://chat/1", "a b.example", ""})
        EXPECT_FALSE(businessWebsiteLink(QString::fromUtf8(site))) << site;
    // The scheme is matched without regard to case.
    for (const char *site : {"https://shop.example/path?x=1", "HTTP://shop.example", "shop.example"})
        EXPECT_TRUE(businessWebsiteLink(QString::fromUtf8(site))) << site;
    // Extra parameters, letters and a value without a single digit are all refused; spaces,
    // brackets, dots and dashes are accepted as separators.
    for (const char *phone : {"+7 999 123-45-67;ext=1", "call me", "+7 999?body=x", "()"})
        EXPECT_FALSE(businessPhoneLink(QString::fromUtf8(phone))) << phone;
    EXPECT_TRUE(businessPhoneLink(QStringLiteral("8 (800) 555.35.35")));
    // Each value would add a header or a second recipient to the mail link, or lacks exactly one
    // @.
    for (const char *mail : {"a@b.example?cc=c@d.example", "a@b.example,c@d.example", "a@@b.example", "no-at.example",
                             "a@b.example&body=x"})
        EXPECT_FALSE(businessEmailLink(QString::fromUtf8(mail))) << mail;
    EXPECT_TRUE(businessEmailLink(QStringLiteral(" shop@flowers.example ")));
    // A row with such a value shows, without its link.
    const BusinessCardContent card = businessCardContent(Json{{"website", "javascript:alert(1)"}});
    ASSERT_EQ(card.rows.size(), 1u);
    EXPECT_EQ(card.rows[0].value, u"javascript:alert(1)");
    EXPECT_FALSE(card.rows[0].link);
}

TEST(ChatInfoValues, TitleCollapsesBetweenInsetPlus74And38)
{
    // The position is the second argument less the third, measured from the inset in the first:
    // 194 - 100 - 20 = 74 gives 0. From 74 down to 38 progress is linear, so 56 gives 18 / 36 =
    // 0.5, and below 38 it stays at 1.
    EXPECT_DOUBLE_EQ(titleCollapseProgress(0, 74, 0), 0);
    EXPECT_DOUBLE_EQ(titleCollapseProgress(20, 94 + 100, 100), 0);
    EXPECT_DOUBLE_EQ(titleCollapseProgress(0, 38, 0), 1);
    EXPECT_DOUBLE_EQ(titleCollapseProgress(0, 56, 0), 0.5);
    EXPECT_DOUBLE_EQ(titleCollapseProgress(0, 300, 290), 1);
}

TEST(ChatInfoValues, TilesStackForLargeTextOrNarrowPanes)
{
    EXPECT_TRUE(adaptiveTileStacks(1000, 1.5));
    EXPECT_FALSE(adaptiveTileStacks(1000, 1.49));
    // A narrow pane stacks only together with enlarged text: 280 does at 1.15 but not at 1.1, and
    // a width of 300 no longer counts as narrow.
    EXPECT_TRUE(adaptiveTileStacks(280, 1.15));
    EXPECT_FALSE(adaptiveTileStacks(280, 1.1));
    EXPECT_FALSE(adaptiveTileStacks(300, 1.15));
}

TEST(ProfileHeaderMotion, AvatarBoxFillsTheSlotAndItsReach)
{
    // Fully open, the box is the slot plus the reach on both sides, 300 + 2 * 16 = 332. In the
    // 1000 wide slot the width grows to 1032 while the height stops at 360.
    EXPECT_EQ(expandingAvatarBox(1, 84, 300, 16), QSizeF(332, 332));
    EXPECT_EQ(expandingAvatarBox(1, 84, 1000, 16), QSizeF(1032, 360));
    EXPECT_EQ(expandingAvatarBox(0, 84, 1000, 16), QSizeF(84, 84));
    // Half of 84 makes the closed avatar a circle; the open one has square corners.
    EXPECT_DOUBLE_EQ(expandingAvatarRadius(0, 84), 42);
    EXPECT_DOUBLE_EQ(expandingAvatarRadius(1, 84), 0);
}

class MotionTest : public ::testing::Test {
protected:
    // Runs the spring until it rests; false when it never does.
    bool untilRest()
    {
        // The limit of 600 steps, 9.6 seconds of fake time, makes a spring that never rests fail
        // the test instead of hanging it.
        for (int i = 0; i < 600 && motion.isAnimating(); ++i)
            clock.advance(std::chrono::milliseconds(16));
        return !motion.isAnimating();
    }
    // The clock must be declared before the motion, which is constructed with a reference to it.
    FakeClock clock;
    ProfileAvatarMotion motion{clock};
};

TEST_F(MotionTest, APullSpringsOpenOrBackByHowFarItWent)
{
    motion.dragBy(60);
    // A pull of 150 covers the whole range, so 60 gives 0.4, which settles open, while 45 below
    // gives 0.3 and falls back.
    EXPECT_DOUBLE_EQ(motion.value(), 0.4);
    motion.settle();
    ASSERT_TRUE(untilRest());
    EXPECT_DOUBLE_EQ(motion.value(), 1);

    // A pull adds to the current value, so the second one has to start from a closed, resting
    // avatar.
    motion.animateTo(0);
    ASSERT_TRUE(untilRest());
    motion.dragBy(45);
    EXPECT_DOUBLE_EQ(motion.value(), 0.3);
    motion.settle();
    ASSERT_TRUE(untilRest());
    EXPECT_DOUBLE_EQ(motion.value(), 0);
}

TEST_F(MotionTest, AScrollFromOpenCollapsesEvenAboveTheThreshold)
{
    // Reduced motion makes animateTo jump, which opens the avatar without running the spring. It
    // is switched off again so that settle below does run it.
    motion.setReduceMotion(true);
    motion.animateTo(1);
    EXPECT_DOUBLE_EQ(motion.value(), 1);
    motion.setReduceMotion(false);
    motion.collapseBy(30);
    EXPECT_NEAR(motion.value(), 0.8, 1e-9);
    EXPECT_TRUE(motion.scrollCollapsing());
    // The value is 1 - 30 / 150 = 0.8, which a pull would settle open; the scroll collapse in
    // progress sends it to 0 instead.
    motion.settle();
    ASSERT_TRUE(untilRest());
    EXPECT_DOUBLE_EQ(motion.value(), 0);
    // Nothing to collapse: no gesture starts.
    motion.collapseBy(30);
    EXPECT_FALSE(motion.dragging());
}

TEST_F(MotionTest, ToggleAtHalfCollapsesAndReducedMotionJumps)
{
    motion.dragBy(75);
    EXPECT_DOUBLE_EQ(motion.value(), 0.5);
    motion.setReduceMotion(true);
    // Exactly half counts as open, so the toggle closes. The value is checked without advancing
    // the clock, which proves the jump.
    motion.toggle();
    EXPECT_DOUBLE_EQ(motion.value(), 0);
    EXPECT_FALSE(motion.isAnimating());
    motion.toggle();
    EXPECT_DOUBLE_EQ(motion.value(), 1);
    // A settle without a gesture changes nothing.
    motion.settle();
    EXPECT_DOUBLE_EQ(motion.value(), 1);
}

TEST_F(MotionTest, TheSpringStaysWithinItsRangeAndEnds)
{
    motion.dragBy(120);
    motion.settle();
    double highest = 0;
    for (int i = 0; i < 600 && motion.isAnimating(); ++i) {
        clock.advance(std::chrono::milliseconds(16));
        highest = std::max(highest, motion.value());
        // The range is checked on every frame, since an overshoot that swings back would not show
        // in the final value.
        ASSERT_LE(motion.value(), 1);
        ASSERT_GE(motion.value(), 0);
    }
    EXPECT_FALSE(motion.isAnimating());
    // The pull starts the spring at 0.8, so a highest value of exactly 1 shows that it reached the
    // end and did not stop just short.
    EXPECT_DOUBLE_EQ(highest, 1);
}

} // namespace
} // namespace velmina::testing
