/*
 * Buys a rose for Boris by clicks in the window, then hands over to giftReceivedRoad for the gift
 * that comes the other way. The purchase sheet stays open under the recipient sheet and during the
 * payment, and its main button's text shows how far the purchase has come. The payment page is
 * caught by a URL handler, and the test server is told to mark that order paid. Later steps use
 * what earlier ones left on screen, so their order matters.
 */
#include "app/road_gifts.h"

#include "app/person_at_window.h"
#include "app/road_gift_received.h"
#include "app/road_media_bubbles.h"
#include "app/road_support.h"
#include "support/test_support.h"
#include "ui/gifts/gift_grids.h"
#include "ui/gifts/gift_purchase.h"
#include "ui/gifts/gift_purchase_sheet.h"
#include "ui/gifts/gift_recipient_sheet.h"
#include "ui/gifts/gifts_screen.h"
#include "ui/layout/overlay_host.h"

#include <QtCore/QPointer>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QAbstractButton>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace {

// A widget of the top layer, shown and done opening.
template <typename T>
T *openedOnTop(QWidget &window)
{
    // Waits up to 10 seconds for a visible T and returns null if none comes. When the widget lies
    // in an overlay layer, the layer's opening animation is ended at once, so that a click is not
    // aimed at a place the widget is still moving away from.
    T *found = nullptr;
    if (!processEventsUntil([&] { return (found = visibleOne<T>(window)) != nullptr; }, 10000))
        return nullptr;
    if (OverlayLayer *layer = OverlayLayer::enclosing(found))
        layer->finishAnimation();
    return found;
}

} // namespace

void giftsRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    ASSERT_TRUE(openMenuRow(person, window, QStringLiteral("Подарки")));
    GiftsScreen *gifts = nullptr;
    // The page can be visible before its catalogue has loaded. Both are awaited, because the
    // grid's first item is read below.
    ASSERT_TRUE(processEventsUntil([&] { return (gifts = visibleOne<GiftsScreen>(window)) && gifts->catalogue(); },
                                   10000))
        << "\"Подарки\" opened no shop";
    EXPECT_EQ(gifts->tab(), GiftsTab::shop);
    ASSERT_TRUE(processEventsUntil([&] { return pageSettled(gifts); }));
    person.shoot(QStringLiteral("gifts_shop"));

    // The first tile, "Роза".
    GiftShopGrid *grid = visibleOne<GiftShopGrid>(window);
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->items().at(0).title, QStringLiteral("Роза"));
    ASSERT_TRUE(person.clickWhenSteady(grid, [&] { return std::optional(person.pointOf(grid, grid->tileRect(0).center())); },
                                       "the rose's tile"));
    GiftPurchaseSheet *sheet = openedOnTop<GiftPurchaseSheet>(window);
    ASSERT_TRUE(sheet) << "the tile opened no purchase";
    // The sheet closes by itself once the order is paid, and may be deleted then. Waits that can
    // outlive it go through this pointer instead of `sheet`.
    const QPointer<GiftPurchaseSheet> open(sheet);
    ASSERT_EQ(sheet->mainButton()->text(), QStringLiteral("Выбрать, кому подарить"));

    // Boris, chosen from the people of her chats.
    ASSERT_TRUE(person.click(sheet->mainButton(), "the purchase's main button"));
    GiftRecipientSheet *people = openedOnTop<GiftRecipientSheet>(window);
    ASSERT_TRUE(people) << "no recipient sheet";
    ASSERT_TRUE(person.clickFound(
        [&]() -> const QWidget * {
            // Rows share one object name, so Boris's is told apart by its accessible name. Hidden
            // rows are passed over, since a click could not reach them.
            for (QWidget *row : people->findChildren<QWidget *>(QStringLiteral("gift-recipient")))
                if (row->isVisible() && row->accessibleName() == u"Boris Petrov")
                    return row;
            return nullptr;
        },
        "Boris's row"));
    ASSERT_TRUE(processEventsUntil([&] { return open && open->mainButton()->text() == u"Подарить за 150 ₽"; }))
        << "Boris was not chosen";
    person.shoot(QStringLiteral("gifts_purchase_ready"));

    // The payment page goes to the system's browser.
    RecordingLinkHandler links;
    // The handler has to be in place before the click, or the payment page would open in the real
    // browser. It catches https addresses alone.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &links, "open");
    // A failed ASSERT returns from the function early, so the handler is removed by a destructor.
    // `unset` is declared after `links` and so destroyed before it, which means Qt never keeps a
    // handler whose object is gone.
    struct Unset {
        ~Unset() { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    } unset;
    ASSERT_TRUE(person.click(sheet->mainButton(), "\"Подарить за 150 ₽\""));
    ASSERT_TRUE(processEventsUntil([&] { return !links.opened.isEmpty(); }, 10000)) << "no payment page was opened";
    EXPECT_EQ(links.opened.front().scheme(), QStringLiteral("https"));
    // The order's id is read from this purchase next, so the sheet must still exist and be waiting
    // for the payment.
    ASSERT_TRUE(open && open->purchase().waiting());
    person.shoot(QStringLiteral("gifts_purchase_waiting"));

    // Paid outside; the next check closes the sheet and says so.
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/gifts/pay"),
                                 Json{{"orderId", toStd(open->purchase().order()->id)}}));
    ASSERT_TRUE(processEventsUntil([&] { return !open || !open->isVisible(); }, 15000)) << "the paid sheet stayed";
    // The host is looked up from the gifts page, because the paid sheet may already be deleted.
    OverlayHost *overlays = OverlayHost::of(gifts);
    ASSERT_TRUE(overlays);
    ASSERT_TRUE(processEventsUntil([&] {
        return overlays->currentSnack() && overlays->currentSnack()->text() == u"«Роза» подарен: Boris Petrov";
    })) << "no word that the gift went to Boris";
    // The page must move to the given tab without a click. `given()` is tested before `isEmpty()`
    // because it holds nothing until the list has loaded.
    ASSERT_TRUE(processEventsUntil([&] { return gifts->tab() == GiftsTab::given && gifts->given() && !gifts->given()->isEmpty(); },
                                   10000))
        << "the given gifts do not show the rose";
    EXPECT_EQ(gifts->given()->front().title, QStringLiteral("Роза"));
    person.shoot(QStringLiteral("gifts_given"));
    person.press(Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntil([&] { return visibleOne<GiftsScreen>(window) == nullptr; })) << "the gifts page stayed";

    // Begins after the gifts page is gone: that road waits for a visible GiftsScreen, and this
    // one, if still open, would be taken for the page its greeting opens.
    giftReceivedRoad(person, window, state);
}

} // namespace velmina::testing
