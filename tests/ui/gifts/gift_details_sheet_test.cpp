// A given gift's details: the date in the app's language, who it names for
// a gift given, received or kept anonymous, and what each place that opens
// the sheet adds or leaves out (the visibility switch of "Мои", the receipt
// or its note, "Подарить в ответ", which opens the sender's shop).

#include "ui/gifts/gift_page_fixture.h"

#include "ui/gifts/gift_details_sheet.h"
#include "ui/gifts/gift_purchase.h"
#include "ui/gifts/gift_purchase_sheet.h"
#include "ui/gifts/gifts_screen.h"
#include "ui/gifts/gift_views.h"

#include <QtCore/QDateTime>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace velmina::testing {
namespace {

// The giver or the recipient in the cases below. The fixture signs in as Anna, so a gift from her
// is one's own.
const GiftPerson kAnnaGiftPerson{kAnna, QStringLiteral("Анна"), std::nullopt};

// The gift the cases start from: dated, with a wish, but with no people, flags, parts or receipt.
// Each test sets just the fields it is about.
PresentedGift detailsRose()
{
    PresentedGift gift;
    gift.id = QStringLiteral("gift-1");
    gift.title = QStringLiteral("Роза");
    gift.image = QStringLiteral("/uploads/gifts/rose.png");
    gift.message = QStringLiteral("С праздником!");
    // The date is built from local time, so the sheet must show 14:07 whatever time zone the test
    // runs in. Milliseconds times 1000 give the microseconds that DateTimeUs takes.
    gift.date = DateTimeUs::fromMicros(QDateTime(QDate(2026, 5, 5), QTime(14, 7)).toMSecsSinceEpoch() * 1000, false);
    return gift;
}

TEST(GiftDetails, TheDateAndThePersonLineFollowTheLanguageAndWhoIsKnown)
{
    const DateTimeUs may5 = *detailsRose().date;
    EXPECT_EQ(giftDetailsDate(may5, QStringLiteral("ru")), QStringLiteral("5 мая 2026, 14:07"));
    EXPECT_EQ(giftDetailsDate(may5, QStringLiteral("en")), QStringLiteral("5 May 2026, 14:07"));

    struct Case {
        std::optional<GiftPerson> from, to;
        bool anonymous, mine, sent;
        QString line;
    };
    // The first two rows differ in `anonymous` alone, which adds the "анонимно" ending. With no
    // known recipient the line stops after "Кому: ". The last two both have an anonymous gift
    // without a sender on the received side; `mine` decides whether the text says the sender is
    // hidden or that you gave it yourself.
    const QList<Case> cases{
        {kAnnaGiftPerson, kBorisGiftPerson, true, true, true, QStringLiteral("Кому: Boris Petrov · анонимно")},
        {kAnnaGiftPerson, kBorisGiftPerson, false, true, true, QStringLiteral("Кому: Boris Petrov")},
        {std::nullopt, std::nullopt, false, true, true, QStringLiteral("Кому: ")},
        {kBorisGiftPerson, kAnnaGiftPerson, false, false, false, QStringLiteral("От: Boris Petrov")},
        {std::nullopt, kAnnaGiftPerson, true, false, false, QStringLiteral("Отправитель не раскрыл себя")},
        {std::nullopt, kBorisGiftPerson, true, true, false, QStringLiteral("Вы подарили анонимно")},
    };
    for (const Case &c : cases) {
        PresentedGift gift = detailsRose();
        gift.from = c.from;
        gift.to = c.to;
        gift.anonymous = c.anonymous;
        gift.mine = c.mine;
        EXPECT_EQ(giftDetailsPersonText(gift, c.sent), c.line);
    }
}

// Opens the details sheet over a page, looks up its parts by object name and closes it, so that
// one test can go through several sheets in turn.
class GiftDetailsSheetTest : public GiftPageTest {
protected:
    // Opened from a page, as the gift pages open it.
    GiftDetailsSheet *open(PresentedGift gift, bool sent, std::function<void(bool)> onHide = {})
    {
        // The page is pushed on the first call and serves the later sheets of the same test.
        if (!opener)
            opener = &push(new NavigatorPage);
        // Not awaited, so the test can work on the sheet while it is open. The result is null if
        // no sheet appears, which is why callers wrap it in ASSERT_TRUE.
        spawnDetached(showGiftDetails(opener, std::move(gift), sent, std::move(onHide)));
        return openedSheet<GiftDetailsSheet>();
    }
    bool has(const QString &name) { return shown<QWidget>(name) != nullptr; }
    void close()
    {
        if (OverlayLayer *layer = overlays->topLayer())
            layer->close();
        // Waits until the old sheet is gone; otherwise the next open() could find it and return it
        // as the new one.
        processEventsUntil([&] { return shown<GiftDetailsSheet>() == nullptr; });
    }
    NavigatorPage *opener = nullptr;
};

TEST_F(GiftDetailsSheetTest, EachPlaceShowsWhatBelongsToIt)
{
    // Anna's own anonymous gift to Boris. It has no receipt link, so the note stands in the
    // receipt's place.
    PresentedGift given = detailsRose();
    given.anonymous = true;
    given.mine = true;
    given.from = kAnnaGiftPerson;
    given.to = kBorisGiftPerson;
    ASSERT_TRUE(open(given, true));
    EXPECT_TRUE(has(QStringLiteral("gift-details-receipt-note")));
    EXPECT_FALSE(has(QStringLiteral("gift-details-answer"))) << "no answer to one's own gift";
    EXPECT_FALSE(has(QStringLiteral("gift-details-visibility")));
    shoot(QStringLiteral("gift_details_given"));
    close();

    // `from` stays empty, as for a recipient who may not know the giver, and with it goes the
    // button to answer.
    PresentedGift anonymous = detailsRose();
    anonymous.anonymous = true;
    anonymous.to = kAnnaGiftPerson;
    ASSERT_TRUE(open(anonymous, false));
    EXPECT_FALSE(has(QStringLiteral("gift-details-answer"))) << "nobody to answer";
    EXPECT_FALSE(has(QStringLiteral("gift-details-receipt-note")));
    close();

    // The same gift with a receipt link: the link's button now takes the place of the note.
    PresentedGift withReceipt = given;
    withReceipt.receiptUrl = QStringLiteral("https://lknpd.nalog.ru/api/v1/receipt/123456789012/abc123/print");
    ASSERT_TRUE(open(withReceipt, true));
    EXPECT_FALSE(has(QStringLiteral("gift-details-receipt-note")));
    click(shown<QPushButton>(QStringLiteral("gift-details-receipt")));
    // The launcher belongs to this test's own fixture object, so a count of one means that this
    // click opened one link.
    ASSERT_EQ(launcher.opened.size(), 1);
    EXPECT_EQ(launcher.opened[0].toString(), *withReceipt.receiptUrl);
    EXPECT_TRUE(shown<GiftDetailsSheet>()) << "the receipt leaves the sheet open";
    close();
}

TEST_F(GiftDetailsSheetTest, ASetNamesWhatItHoldsAfterInTheSet)
{
    const QList<GiftPart> parts{{QStringLiteral("Мишка")}, {QStringLiteral("Шарик")}, {QStringLiteral("Открытка")}};
    PresentedGift set = detailsRose();
    set.parts = parts;
    set.from = kBorisGiftPerson;
    // The parts line must be there on the giver's side and on the recipient's alike.
    for (const bool sent : {false, true}) {
        ASSERT_TRUE(open(set, sent));
        auto *line = shown<QLabel>(QStringLiteral("gift-parts"));
        ASSERT_TRUE(line) << "sent " << sent;
        EXPECT_EQ(line->text(), QStringLiteral("В наборе: Мишка, Шарик, Открытка"));
        EXPECT_TRUE(line->alignment().testFlag(Qt::AlignHCenter));
        if (sent)
            shoot(QStringLiteral("gift_details_set"));
        close();
    }
    // The same gift without parts has no label at all, not an empty one.
    ASSERT_TRUE(open(detailsRose(), false));
    EXPECT_FALSE(has(QStringLiteral("gift-parts"))) << "a single gift names no parts";
    close();

    // The shop's item is another type than a given gift, so its sheet needs its own check. It
    // holds two of the three parts, which keeps its text different from the one above.
    GiftItem box{.id = QStringLiteral("g-box"), .title = QStringLiteral("Набор"), .price = 499, .isSet = true,
                 .parts = {parts[0], parts[1]}};
    spawnDetached(withoutResult(showGiftPurchase(&root, pages->deps(), box, kBorisGiftPerson)));
    ASSERT_TRUE(openedSheet<GiftPurchaseSheet>());
    // The label has the same object name in both sheets. The details sheet was closed before, so
    // this one is the purchase sheet's.
    auto *line = shown<QLabel>(QStringLiteral("gift-parts"));
    ASSERT_TRUE(line) << "the purchase sheet names the set's parts too";
    EXPECT_EQ(line->text(), QStringLiteral("В наборе: Мишка, Шарик"));
}

// A visible gift offers to hide and calls back with true; a hidden one offers to show and calls
// back with false.
TEST_F(GiftDetailsSheetTest, TheVisibilityButtonAsksTheOppositeAndCloses)
{
    for (const bool hidden : {false, true}) {
        PresentedGift received = detailsRose();
        received.from = kBorisGiftPerson;
        received.hidden = hidden;
        // An optional tells "not called yet" from "called with false", which is the expected
        // answer for a hidden gift.
        std::optional<bool> asked;
        ASSERT_TRUE(open(received, false, [&](bool hide) { asked = hide; }));
        auto *toggle = shown<QPushButton>(QStringLiteral("gift-details-visibility"));
        ASSERT_TRUE(toggle);
        EXPECT_EQ(toggle->text(), hidden ? QStringLiteral("Показать в профиле") : QStringLiteral("Скрыть от всех"));
        if (!hidden)
            shoot(QStringLiteral("gift_details_received"));
        click(toggle);
        ASSERT_TRUE(processEventsUntil([&] { return asked.has_value(); }));
        EXPECT_EQ(*asked, !hidden);
        // The sheet closes by itself after the callback. The wait also keeps this pass's `asked`,
        // which the callback refers to, alive until the sheet has gone.
        EXPECT_TRUE(processEventsUntil([&] { return shown<GiftDetailsSheet>() == nullptr; }));
    }
}

TEST_F(GiftDetailsSheetTest, AnAnswerOpensTheSendersShop)
{
    PresentedGift received = detailsRose();
    received.from = kBorisGiftPerson;
    ASSERT_TRUE(open(received, false));
    click(shown<QPushButton>(QStringLiteral("gift-details-answer")));
    GiftsScreen *shop = nullptr;
    // The condition stores what it finds in `shop`, so the pointer is set once the wait succeeds.
    ASSERT_TRUE(processEventsUntil([&] { return (shop = shown<GiftsScreen>()) != nullptr; }));
    ASSERT_TRUE(shop->person());
    // The shop is opened for Boris, who sent the gift, and not for Anna, who is signed in.
    EXPECT_EQ(shop->person()->userId, kBoris);
    EXPECT_EQ(shop->tab(), GiftsTab::shop);
}

TEST_F(GiftDetailsSheetTest, TheGiversCardOpensDetailsDatedByItsMessage)
{
    // The card knows its recipient by id and has no date, so the name and the time are passed to
    // giftCardAsGiven separately.
    GiftCard card;
    card.id = QStringLiteral("gift-7");
    card.title = QStringLiteral("Роза");
    card.recipientId = kBoris;
    // Sent at 21:30 here, stored as UTC.
    const DateTimeUs sentAt = DateTimeUs::fromMicros(
        QDateTime(QDate(2026, 12, 24), QTime(21, 30)).toUTC().toMSecsSinceEpoch() * 1000, true);
    const PresentedGift given = giftCardAsGiven(card, QStringLiteral("Boris Petrov"), sentAt, QString());
    ASSERT_TRUE(open(given, true));
    auto *date = shown<QLabel>(QStringLiteral("gift-details-date"));
    ASSERT_TRUE(date) << "the card's details show when it was sent";
    // The time comes back in local form: at three hours ahead of UTC it is stored as 18:30 and
    // shown as 21:30. Showing the stored value unconverted would fail here wherever local time
    // differs from UTC.
    EXPECT_EQ(date->text(), QStringLiteral("24 декабря 2026, 21:30"));
    EXPECT_EQ(giftDetailsPersonText(given, true), QStringLiteral("Кому: Boris Petrov"));
    close();
}


} // namespace
} // namespace velmina::testing
