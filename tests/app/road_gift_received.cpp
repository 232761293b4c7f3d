/*
 * Has the test server pay a gift from Boris to Anna, then follows the window from the greeting to
 * her own gifts. The payment is one request to the server, so the greeting has to reach the window
 * through the running app and gets up to 15 seconds for it. A click on the greeting's button must
 * close it and open the gifts page on its `mine` tab, with no gift event left current. The road
 * ends with Escape and does not wait for the page to close.
 */
#include "app/road_gift_received.h"
#include "app/road_support.h"

#include "app/person_at_window.h"

#include "state/app_state.h"
#include "state/gifts/gifts_state.h"
#include "support/test_support.h"
#include "ui/gifts/gift_received_dialog.h"
#include "ui/gifts/gifts_screen.h"

#include <QtCore/QPointer>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace {
const QString kGiftRoadAnnaId = QStringLiteral("6650a1f0c0ffee0000000001");
const QString kGiftRoadBorisId = QStringLiteral("6650a1f0c0ffee0000000002");
} // namespace

void giftReceivedRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/gifts/pay"),
                                 Json{{"buyer", toStd(kGiftRoadBorisId)}, {"recipientId", toStd(kGiftRoadAnnaId)}, {"giftId", "g-rose"},
                                      {"message", "С праздником!"}}))
        << "the server did not pay Boris's gift";
    GiftReceivedView *greeting = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (greeting = visibleOne<GiftReceivedView>(window)) != nullptr; }, 15000))
        << "no greeting for the gift";
    EXPECT_EQ(greeting->accessibleName(), QStringLiteral("Вам подарок!"));
    EXPECT_EQ(greeting->senderLine(), QStringLiteral("От: Boris Petrov"));
    // The buttons are where the card was last painted.
    ASSERT_TRUE(processEventsUntil([&] { return !greeting->giftsButton().isEmpty(); })) << "the greeting was not painted";
    // The click may delete the greeting, so the wait below reads a QPointer, which turns null on
    // deletion. Hidden and deleted both count as closed.
    const QPointer<GiftReceivedView> shown(greeting);
    person.clickAt(person.pointOf(greeting, greeting->giftsButton().center().toPoint()));
    ASSERT_TRUE(processEventsUntil([&] { return !shown || !shown->isVisible(); })) << "the greeting stayed";
    GiftsScreen *gifts = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (gifts = visibleOne<GiftsScreen>(window)) != nullptr; }))
        << "\"Мои подарки\" did not open the gifts";
    EXPECT_EQ(gifts->tab(), GiftsTab::mine);
    EXPECT_FALSE(state.gifts().events().current()) << "the greeted gift is no longer waiting";
    saveScreenshot(&window, QStringLiteral("road_gift_received"));
    person.press(Qt::Key_Escape);
}

} // namespace velmina::testing
