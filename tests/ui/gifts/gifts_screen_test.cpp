// The gifts page over the test server: the shop's sections and discount
// badge, a shop whose payments are off, the visibility of all received
// gifts, a failed load that belongs to the tab it was asked on, the orders
// paid while the app was away (announced once, then forgotten), and the
// shop for one person, which stays on the shop after a paid gift while the
// page of the user's own gifts moves to "Подаренные".

#include "ui/gifts/gift_page_fixture.h"

#include "services/gifts_api.h"
#include "state/gifts/gifts_state.h"
#include "ui/gifts/gift_grids.h"
#include "ui/gifts/gift_purchase.h"
#include "ui/gifts/gift_purchase_sheet.h"
#include "ui/gifts/gift_recipient_sheet.h"
#include "state/chats/chats_state.h"
#include "ui/gifts/gifts_screen.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace velmina::testing {
namespace {

class GiftsScreenTest : public GiftPageTest {
protected:
    // Returns as soon as the page is pushed, with its load possibly still running, which lets a
    // test act in the middle of it; others call loaded() before they read anything. With a person
    // the page is the shop for that person.
    GiftsScreen &open(GiftsTab tab, std::optional<GiftPerson> person = std::nullopt)
    {
        screen = new GiftsScreen(pages->deps(), tab, std::move(person));
        push(screen);
        return *screen;
    }
    // Waits for the load to end, then runs the events it left. Objects given to deleteLater can
    // outlast processEvents, so their deletion is sent explicitly; otherwise the lookups by type
    // or name could still find widgets of the earlier content. A failed assertion here ends only
    // this helper, not the test that called it.
    void loaded()
    {
        ASSERT_TRUE(processEventsUntil([&] { return !screen->isRefreshing(); }));
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QStringList labels(const QString &name)
    {
        QStringList texts;
        // A label counts when it is visible and not marked as gone. Without that property the
        // variant is invalid and reads as false, so ordinary labels are kept.
        for (QLabel *label : root.findChildren<QLabel *>(name))
            if (label->isVisible() && !label->property("gone").toBool())
                texts.append(label->text());
        return texts;
    }
    // The page opened last; each open() replaces it, and the tests do not use it between popping a
    // page and opening the next.
    GiftsScreen *screen = nullptr;
};


TEST_F(GiftsScreenTest, TheShopShowsItsSectionsWithTheDiscountBadge)
{
    open(GiftsTab::shop);
    loaded();
    ASSERT_TRUE(screen->catalogue());
    EXPECT_EQ(labels(QStringLiteral("gift-shop-heading")), QStringList{QStringLiteral("Наборы ко дню рождения")})
        << "no heading above the single gifts, none for sets that are not for a birthday";
    // The first grid holds the single gifts and the second the birthday sets, so the checks by
    // index below depend on the order in which the page adds them.
    QList<GiftShopGrid *> grids;
    for (GiftShopGrid *grid : root.findChildren<GiftShopGrid *>())
        if (!grid->property("gone").toBool())
            grids.append(grid);
    ASSERT_EQ(grids.size(), 2);
    EXPECT_EQ(grids[0]->count(), 3);
    EXPECT_EQ(grids[1]->items().at(0).id, QStringLiteral("g-party"));
    EXPECT_EQ(grids[0]->items().at(1).discount, 15);
    // The badge begins with the minus sign U+2212, not with a hyphen, so a discount of 15 reads as
    // "−15%". The text is checked here as made and further down as painted on the tile.
    EXPECT_EQ(giftDiscountBadge(grids[0]->items().at(1).discount), QStringLiteral("\u221215%"));
    EXPECT_EQ(grids[0]->itemName(0), QStringLiteral("Роза, 150 ₽"));
    EXPECT_TRUE(paintedTexts(grids[0]).contains(QStringLiteral("\u221215%")));
    // 400 wide: two tiles a row, none wider than 190.
    EXPECT_GT(grids[0]->tileRect(2).top(), grids[0]->tileRect(0).bottom());
    EXPECT_EQ(grids[0]->tileRect(1).top(), grids[0]->tileRect(0).top());
    EXPECT_LE(grids[0]->tileRect(0).width(), 190);
    shoot(QStringLiteral("gifts_shop"));
}

TEST_F(GiftsScreenTest, WithPaymentsOffATileOnlySaysSo)
{
    // Switched off before the page opens, since the page learns of it while loading.
    control.post(QStringLiteral("/__test/gifts"), Json{{"enabled", false}});
    open(GiftsTab::shop);
    loaded();
    EXPECT_FALSE(screen->paymentsEnabled());
    auto *grid = shown<GiftShopGrid>();
    ASSERT_TRUE(grid);
    click(grid, grid->tileRect(0).center());
    ASSERT_TRUE(processEventsUntil([&] { return !snack().isEmpty(); }));
    EXPECT_EQ(snack(), QStringLiteral("Оплата подарков пока недоступна"));
    EXPECT_EQ(shown<GiftPurchaseSheet>(), nullptr);
}

TEST_F(GiftsScreenTest, TheVisibilityRowHidesOrShowsThemAll)
{
    struct Case {
        // One flag for each gift received. The row counts those not hidden, so {false, true,
        // false} reads "2 из 3"; with none hidden the total is left out and two gifts read just
        // "2".
        QList<bool> hidden;
        QString count;
        QString action;
        // The value the button must send. One visible gift is enough for it to offer hiding, which
        // sends true; only when all are hidden does it offer to show them and send false.
        bool asksHidden;
    };
    const QList<Case> cases{
        {{false, true, false}, QStringLiteral("Видны всем: 2 из 3"), QStringLiteral("Скрыть все"), true},
        {{true, true, true}, QStringLiteral("Видны всем: 0 из 3"), QStringLiteral("Показать все"), false},
        {{false, false}, QStringLiteral("Видны всем: 2"), QStringLiteral("Скрыть все"), true},
    };
    for (const Case &c : cases) {
        // Each case starts from a reset store, as gifts left by the case before would change both
        // the count and the action.
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        give(kBoris, kAnna, c.hidden);
        open(GiftsTab::mine);
        loaded();
        ASSERT_TRUE(screen->mine());
        EXPECT_EQ(labels(QStringLiteral("gifts-visible")), QStringList{c.count});
        auto *all = shown<QPushButton>(QStringLiteral("gifts-visibility-all"));
        ASSERT_TRUE(all);
        EXPECT_EQ(all->text(), c.action);
        if (c.hidden == QList<bool>{false, true, false})
            shoot(QStringLiteral("gifts_mine_hidden"));
        click(shown<QPushButton>(QStringLiteral("gifts-visibility-all")));
        ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/gifts/all/visibility")) == 1; }));
        EXPECT_EQ(bodiesOf(QStringLiteral("POST /api/gifts/all/visibility")).at(0)["hidden"], c.asksHidden);
        // The change reloads the list with every gift as asked.
        ASSERT_TRUE(processEventsUntil([&] {
            // The list must be there and not empty first: all_of is true for an empty list and
            // would end the wait before the gifts had come back.
            return screen->mine() && !screen->mine()->isEmpty()
                   && std::all_of(screen->mine()->cbegin(), screen->mine()->cend(),
                                  [&](const PresentedGift &g) { return g.hidden == c.asksHidden; });
        }));
        // The page has to be gone, transition included, before the next one opens, or the lookups
        // by name could meet the labels and buttons of both.
        navigator->pop();
        navigator->finishTransition();
        control.post(QStringLiteral("/__test/reset"));
    }
}

TEST_F(GiftsScreenTest, AFailureOfMineIsNotShownOnGiven)
{
    // The stall holds the refusal back for 150 ms, long enough to change tabs while the request
    // for the received gifts is still on its way.
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", "GET /api/gifts/user/:id"}, {"status", 403}, {"stallMs", 150}});
    open(GiftsTab::mine);
    ASSERT_TRUE(screen->tabs());
    // There is no loaded() before this press: after it the failure would already have arrived on
    // its own tab. Label 2 is the given gifts, as label 0 is the shop.
    click(screen->tabs(), screen->tabs()->labelRect(2).center());
    EXPECT_EQ(screen->tab(), GiftsTab::given);
    EXPECT_TRUE(screen->tabs()->itemSelected(2)) << "a screen reader hears the chosen tab";
    // Makes sure that the failing request was really sent; without it the missing error would
    // prove nothing.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/gifts/user/:id")) == 1; }));
    loaded();
    EXPECT_FALSE(screen->error()) << screen->error().value_or(QString()).toStdString();
    // A list that is there but empty means the load succeeded and found no gifts, unlike a list
    // not loaded yet.
    ASSERT_TRUE(screen->given());
    EXPECT_TRUE(screen->given()->isEmpty());
    ASSERT_TRUE(shown<QWidget>(QStringLiteral("gifts-choose")));
    shoot(QStringLiteral("gifts_given_empty"));
    // "Выбрать подарок" goes to the shop.
    click(shown<QWidget>(QStringLiteral("gifts-choose")));
    EXPECT_EQ(screen->tab(), GiftsTab::shop);
    EXPECT_EQ(screen->tabs()->selected(), 0);
}

TEST_F(GiftsScreenTest, AnOrderPaidWhileAwayIsAnnouncedOnceOnReturnAndForgotten)
{
    GiftsApi gifts = state->gifts().client();
    GiftItem rose{.id = QStringLiteral("g-rose"), .title = QStringLiteral("Роза"), .price = 150};
    // The order is made through the client, not the page, so the page can learn of it only from
    // the pending list. It is not paid yet.
    const GiftResult<GiftOrder> made = runTask(gifts.createOrder(rose, kBoris, false, QString(), newRequestKey()));
    ASSERT_TRUE(made.ok());
    PendingGifts &pending = state->gifts().pending();
    pending.add(kAnna, QStringLiteral("0000000000000000000000aa")); // the server knows no such order
    pending.add(kAnna, made.value->id);
    const QString orderRoute = QStringLiteral("GET /api/gifts/orders/") + made.value->id;

    open(GiftsTab::shop);
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(orderRoute) == 1; }));
    ASSERT_TRUE(processEventsUntil([&] { return pending.load(kAnna) == QStringList{made.value->id}; }))
        << "the unknown order is dropped, the pending one kept";
    loaded();
    EXPECT_TRUE(snack().isEmpty());

    control.post(QStringLiteral("/__test/gifts/pay"), Json{{"orderId", toStd(made.value->id)}});
    int settled = 0;
    // Connected after the check made on opening, so that settled counts the runs on return alone.
    QObject::connect(screen, &GiftsScreen::ordersSettled, [&] { ++settled; });
    // Two returns in a row: the second run follows the first.
    lifecycle.set(LifecycleState::hidden);
    lifecycle.set(LifecycleState::resumed);
    lifecycle.set(LifecycleState::hidden);
    lifecycle.set(LifecycleState::resumed);
    ASSERT_TRUE(processEventsUntil([&] { return settled >= 1; }));
    QCoreApplication::processEvents();
    // The first run finds the order paid and takes it off the list, so the run after it has
    // nothing left to ask about. Asking in both would give 3 requests here and announce the gift
    // again.
    EXPECT_EQ(requestsTo(orderRoute), 2) << "asked once on opening, once on return";
    EXPECT_EQ(snack(), QStringLiteral("«Роза» подарен"));
    EXPECT_TRUE(pending.load(kAnna).isEmpty());
}

TEST_F(GiftsScreenTest, APaidGiftMovesTheOwnPageToGivenButAPersonsShopStays)
{
    // The chat with Boris is what makes him someone to choose. It exists only on the server until
    // the refresh, so the refresh has to come before the sheet that lists people.
    control.post(QStringLiteral("/__test/chat"),
                 Json{{"type", "private"}, {"participants", {toStd(kAnna), toStd(kBoris)}}});
    runTask(state->chats().refreshChats());
    for (const bool forPerson : {false, true}) {
        // The order request is answered as already paid, so the purchase ends without a payment
        // step. It is set up anew for each pass, as each pass places one order.
        control.post(QStringLiteral("/__test/fault"),
                     Json{{"route", "POST /api/gifts/orders"},
                          {"status", 200},
                          {"body", {{"orderId", "o-paid"}, {"status", "paid"}, {"gift", {{"title", "Роза"}}}}}});
        open(GiftsTab::shop, forPerson ? std::optional(kBorisGiftPerson) : std::nullopt);
        loaded();
        EXPECT_EQ(screen->tabs() == nullptr, forPerson) << "a person's shop has no tabs";
        if (forPerson) {
            EXPECT_EQ(labels(QStringLiteral("gift-person-text")), QStringList{QStringLiteral("Для: Boris Petrov")});
            shoot(QStringLiteral("gifts_person_shop"));
        }
        auto *grid = shown<GiftShopGrid>();
        ASSERT_TRUE(grid);
        click(grid, grid->tileRect(0).center());
        GiftPurchaseSheet *sheet = openedSheet<GiftPurchaseSheet>();
        ASSERT_TRUE(sheet);
        if (!forPerson) {
            // Without a person the main button asks for one first.
            EXPECT_EQ(sheet->mainButton()->text(), QStringLiteral("Выбрать, кому подарить"));
            click(sheet->mainButton());
            auto *people = openedSheet<GiftRecipientSheet>();
            ASSERT_TRUE(people);
            // Opening the list of people must not place an order; the purchase waits for a
            // recipient and a second press.
            EXPECT_EQ(requestsTo(QStringLiteral("POST /api/gifts/orders")), 0);
            click(shown<QWidget>(QStringLiteral("gift-recipient")));
            // The choice reaches the purchase sheet only after the list of people has answered,
            // and the button turns into the one that buys, price included.
            ASSERT_TRUE(processEventsUntil([&] { return sheet->purchase().recipient().has_value(); }));
            EXPECT_EQ(sheet->mainButton()->text(), QStringLiteral("Подарить за 150 ₽"));
        }
        // Both passes meet here with a recipient known: chosen a moment ago on the own page, given
        // from the start in the person's shop.
        click(sheet->mainButton());
        // The page hears the sheet's result a turn after the sheet has gone.
        ASSERT_TRUE(processEventsUntil([&] {
            // On the own page the change of tab is waited for as well. The person's shop has no
            // such change to wait for, so the sheet being gone is enough, and the tab is checked
            // after that.
            return shown<GiftPurchaseSheet>() == nullptr && (forPerson || screen->tab() == GiftsTab::given);
        }));
        EXPECT_EQ(screen->tab(), forPerson ? GiftsTab::shop : GiftsTab::given);
        ASSERT_TRUE(processEventsUntil([&] { return !snack().isEmpty(); }));
        EXPECT_EQ(snack(), QStringLiteral("«Роза» подарен: Boris Petrov"));
        // The first pass's message has to go, or the wait for a message in the second pass would
        // be met at once by the old one.
        overlays->clearSnacks();
        navigator->pop();
        navigator->finishTransition();
    }
}

} // namespace
} // namespace velmina::testing
