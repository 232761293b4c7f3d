#include "app/road_winter_games.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "ui/layout/overlay_host.h"
#include "ui/shell/menu_tab.h"
#include "ui/shell/winter_menu_switcher.h"
#include "ui/winter_room/games/winter_game_page.h"

#include <QtCore/QLocale>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace {

// The bulb that glows now, or -1.
int glowingBulb(GarlandMemoryGame *garland)
{
    const QList<QWidget *> bulbs = garland->bulbs();
    for (int i = 0; i < bulbs.size(); ++i)
        if (garlandBulbGlow(bulbs[i]) > 0.9)
            return i;
    return -1;
}

} // namespace

WinterGamePage *openWinterGamesHub(PersonAtWindow &person, QWidget &window)
{
    // The server's day for the games' date check.
    const QDateTime december6(QDate(2026, 12, 6), QTime(12, 0), Qt::UTC);
    if (!postToTestServer(QStringLiteral("/__test/winter"),
                          Json{{"date", QLocale::c()
                                            .toString(december6, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"))
                                            .toStdString()}})) {
        ADD_FAILURE() << "the server took no date";
        return nullptr;
    }
    MenuTab *menu = openMenu(person, window);
    if (!menu)
        return nullptr;
    WinterMenuSwitcher *switcher = nullptr;
    if (!processEventsUntil([&] { return (switcher = menu->findChild<WinterMenuSwitcher *>()) != nullptr; })) {
        ADD_FAILURE() << "winter is on, yet the menu has no \"Игры\"";
        return nullptr;
    }
    if (!person.clickFound([&] { return switcher->segment(2); }, "\"Игры\""))
        return nullptr;
    WinterGamePage *page = nullptr;
    if (!processEventsUntil([&] {
            page = qobject_cast<WinterGamePage *>(switcher->page(2));
            return page && page->isVisible() && page->view() == WinterGamePage::View::hub;
        }, 15000)) {
        ADD_FAILURE() << "the games page did not open its hub";
        return nullptr;
    }
    return page;
}

void winterGamesRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    WinterGamePage *page = openWinterGamesHub(person, window);
    ASSERT_TRUE(page);
    WinterDayStrip *strip = page->strip();
    ASSERT_TRUE(processEventsUntil([&] { return strip->offset() > 0; })) << "the strip did not scroll to today";
    person.shoot(QStringLiteral("winter_games_a_hub"));

    // Today's gift, the second cell in view.
    ASSERT_TRUE(person.clickWhenSteady(strip, [&]() -> std::optional<QPoint> {
        return person.pointOf(strip, strip->cellRect(6).center().toPoint());
    }, "today's gift"));
    OverlayHost *overlays = OverlayHost::of(page);
    ASSERT_TRUE(overlays);
    QAbstractButton *great = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        OverlayLayer *layer = overlays->topLayer();
        great = layer ? layer->findChild<QAbstractButton *>(QStringLiteral("winter-celebration-done")) : nullptr;
        return great && great->isVisible();
    })) << "no celebration for today's gift";
    person.shoot(QStringLiteral("winter_games_b_gift"));
    ASSERT_TRUE(person.clickFound([&] { return overlays->topLayer() ? static_cast<QWidget *>(great) : nullptr; },
                          "\"Здорово\""));
    ASSERT_TRUE(processEventsUntil([&] { return overlays->topLayer() == nullptr; }));

    // "Огоньки".
    QWidget *lightsCard = page->gameCards()[2];
    ASSERT_TRUE(scrollIntoReach(person, page->hubScroll(), lightsCard));
    ASSERT_TRUE(person.clickFound([&] { return lightsCard; }, "\"Огоньки\""));
    GarlandMemoryGame *garland = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        garland = visibleOne<GarlandMemoryGame>(window);
        return garland != nullptr;
    })) << "the garland game did not open";
    int first = -1;
    ASSERT_TRUE(processEventsUntil([&] { return (first = glowingBulb(garland)) >= 0; })) << "no light was shown";
    ASSERT_TRUE(processEventsUntil([&] { return !garland->showing(); })) << "the garland kept playing";
    const auto pressBulb = [&](int index) {
        QWidget *bulb = garland->bulbs()[index];
        return person.clickWhenSteady(bulb, [&]() -> std::optional<QPoint> { return person.pointOf(bulb); },
                                      "a bulb");
    };
    ASSERT_TRUE(pressBulb(first));
    // The longer sequence plays, starting with the same light.
    ASSERT_TRUE(processEventsUntil([&] { return garland->sequence().size() == 2 && !garland->showing(); }, 15000));
    ASSERT_TRUE(pressBulb((first + 1) % 4));
    ASSERT_TRUE(processEventsUntil([&] { return garland->backButton()->isVisible(); })) << "no result card";
    EXPECT_EQ(garland->resultFlakes()->text(), QStringLiteral("+6"));
    person.shoot(QStringLiteral("winter_games_c_garland_result"));
    ASSERT_TRUE(person.clickFound([&] { return static_cast<QWidget *>(garland->backButton()); }, "\"К подаркам\""));
    ASSERT_TRUE(processEventsUntil([&] { return !visibleOne<GarlandMemoryGame>(window) && page->isVisible(); }));

    // The server keeps what was won once the sync has run.
    const QString me = state.currentUserId();
    std::optional<Json> kept;
    EXPECT_TRUE(processEventsUntil([&] {
        kept = getFromTestServer(QStringLiteral("/__test/winter?userId=") + me);
        if (!kept || !(*kept)["state"].is_object())
            return false;
        const Json &s = (*kept)["state"];
        return s.contains("best") && s["best"].contains("lights");
    }, 20000)) << "the games' progress did not reach the server";
    if (kept && (*kept)["state"].is_object()) {
        const Json &s = (*kept)["state"];
        EXPECT_NE(s["days"].dump().find("2026-12-06"), std::string::npos) << s.dump();
        EXPECT_EQ(s["flakes"], 6) << s.dump();
        EXPECT_EQ(s["best"]["lights"], 1) << s.dump();
    }
    postToTestServer(QStringLiteral("/__test/winter"), Json::object());
}

} // namespace velmina::testing
