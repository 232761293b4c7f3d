// A person's and a group's gift pages over the test server: the group's
// older pages asked once however fast "Показать раньше" is pressed, an
// anonymous sender, a first page that fails showing only its text until a
// change loads it again, and a person's page that shows its error over an
// earlier grid.

#include "ui/gifts/gift_page_fixture.h"

#include "state/gifts/gifts_state.h"
#include "ui/gifts/gift_grids.h"
#include "ui/gifts/gifts_screen.h"
#include "ui/gifts/person_gift_pages.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace velmina::testing {
namespace {

// Drives the gift pages against the test server. A test seeds gifts, pushes a page and runs events
// until the page's own state shows the answer, then looks for the widgets shown. Faults are posted
// before the load they should hit, and onGiftsChanged() starts a reload. The text lines of a group
// gift are checked directly, without a page.
class GiftPagesTest : public GiftPageTest {
protected:
    QString group()
    {
        // Both people must be in the group: the gifts the tests give between them are what its
        // page lists.
        const Json made = control.post(QStringLiteral("/__test/chat"),
                                       Json{{"type", "group"}, {"name", "Семья"},
                                            {"participants", {toStd(kAnna), toStd(kBoris)}}});
        return QString::fromStdString(made["chatId"].get<std::string>());
    }
};

const QString kGroupGiftsRoute = QStringLiteral("GET /api/gifts/group/:id");

TEST_F(GiftPagesTest, TwoQuickPressesOnEarlierAskOnce)
{
    const QString chat = group();
    // 25 gifts overfill a page of 20, so the first answer leaves a next mark and the second brings
    // the last 5.
    give(kBoris, kAnna, QList<bool>(25, false));
    auto &page = push(new GroupGiftsScreen(pages->deps(), chat));
    ASSERT_TRUE(processEventsUntil([&] { return page.gifts().has_value(); }));
    EXPECT_EQ(page.gifts()->size(), 20);
    ASSERT_TRUE(page.next());
    shoot(QStringLiteral("group_gifts"));
    auto *earlier = shown<QPushButton>(QStringLiteral("group-gifts-earlier"));
    ASSERT_TRUE(earlier);
    click(earlier);
    click(earlier);
    ASSERT_TRUE(processEventsUntil([&] { return page.gifts()->size() == 25; }));
    // The size alone cannot prove this: one request is the first page, the other the earlier one,
    // and a second press that also asked would make 3.
    EXPECT_EQ(requestsTo(kGroupGiftsRoute), 2);
    EXPECT_FALSE(page.next());
    EXPECT_EQ(shown<QPushButton>(QStringLiteral("group-gifts-earlier")), nullptr);
}

TEST_F(GiftPagesTest, AnAnonymousSenderAndTheDayOfAGroupGift)
{
    // With no sender set the line names an anonymous one, and with no date the title stands
    // without a day.
    PresentedGift gift;
    gift.title = QStringLiteral("Роза");
    gift.to = GiftPerson{kAnna, QStringLiteral("Анна"), std::nullopt};
    EXPECT_EQ(groupGiftPeopleLine(gift), QStringLiteral("Аноним  →  Анна"));
    EXPECT_EQ(groupGiftTitleLine(gift, QStringLiteral("ru")), QStringLiteral("«Роза»"));
    // QDateTime counts milliseconds and fromMicros takes microseconds, hence the factor 1000.
    gift.date = DateTimeUs::fromMicros(QDateTime(QDate(2026, 3, 8), QTime(9, 0)).toMSecsSinceEpoch() * 1000, false);
    EXPECT_EQ(groupGiftTitleLine(gift, QStringLiteral("ru")), QStringLiteral("«Роза» · 8 марта"));
    EXPECT_EQ(groupGiftTitleLine(gift, QStringLiteral("en")), QStringLiteral("«Роза» · 8 March"));
}

TEST_F(GiftPagesTest, AFailedFirstPageShowsOnlyItsTextUntilAChangeLoadsItAgain)
{
    const QString chat = group();
    give(kBoris, kAnna, {false});
    // Set before the push, so the first load meets it. It is spent on that one request: the reload
    // below succeeds without clearing it.
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", toStd(kGroupGiftsRoute)}, {"status", 403}, {"body", {{"error", "Сервер устал"}}}});
    auto &page = push(new GroupGiftsScreen(pages->deps(), chat));
    ASSERT_TRUE(processEventsUntil([&] { return page.error().has_value(); }));
    auto *error = shown<QLabel>(QStringLiteral("group-gifts-error"));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->text(), QStringLiteral("Сервер устал"));
    // Without a name this matches any push button, so neither a retry nor an "earlier" button may
    // be shown.
    EXPECT_EQ(shown<QPushButton>(), nullptr) << "no retry";
    state->gifts().onGiftsChanged();
    ASSERT_TRUE(processEventsUntil([&] { return page.gifts() && page.gifts()->size() == 1; }));
    EXPECT_EQ(shown<QLabel>(QStringLiteral("group-gifts-error")), nullptr);
}

TEST_F(GiftPagesTest, APersonsPageShowsItsErrorOverAnEarlierGridAndGives)
{
    give(kAnna, kBoris, {false, false});
    auto &page = push(new PersonGiftsScreen(pages->deps(), kBoris, QStringLiteral("Boris Petrov")));
    ASSERT_TRUE(processEventsUntil([&] { return page.gifts() && page.gifts()->size() == 2; }));
    ASSERT_TRUE(shown<GiftGrid>());
    shoot(QStringLiteral("person_gifts"));
    // Posted only after the grid is up, so the first load succeeds and the reload fails.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "GET /api/gifts/user/:id"}, {"status", 403}});
    state->gifts().onGiftsChanged();
    ASSERT_TRUE(processEventsUntil([&] { return page.error().has_value(); }));
    // The grid was shown before the reload, so its absence here means the error took its place.
    EXPECT_EQ(shown<GiftGrid>(), nullptr);
    EXPECT_TRUE(shown<QLabel>(QStringLiteral("person-gifts-error")));

    click(shown<QWidget>(QStringLiteral("person-gifts-give")));
    GiftsScreen *shop = nullptr;
    // The condition also keeps the found screen in shop for the checks below.
    ASSERT_TRUE(processEventsUntil([&] { return (shop = shown<GiftsScreen>()) != nullptr; }));
    ASSERT_TRUE(shop->person());
    EXPECT_EQ(shop->person()->name, QStringLiteral("Boris Petrov"));
}

} // namespace
} // namespace velmina::testing
