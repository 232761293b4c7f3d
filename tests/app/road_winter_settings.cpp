/*
 * Picks a storm, the ice palette and a hat on the winter settings page, checks them in the
 * preferences, the preview and the app, then resets them and asks the test server what the page
 * sent. Each pick is awaited in the one preferences object found through WinterThemeScope, so a
 * click that moved only a widget would not pass. The order counts: the look goes on first, the
 * rows of samples show after their own switches, and the reset needs picks to undo. Click targets
 * are given as functions and looked up again at each step, so no widget pointer is held across a
 * change of the page.
 */
#include "app/road_winter_settings.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "theme/winter_app_palette.h"
#include "ui/chat_info/chat_settings_screen.h"
#include "ui/layout/overlay_host.h"
#include "ui/settings/winter_appearance_card.h"
#include "ui/settings/winter_appearance_preview.h"
#include "ui/settings/winter_look_choosers.h"
#include "ui/settings/winter_settings_screen.h"
#include "ui/shell/main_shell.h"
#include "ui/widgets/velmina_switch.h"
#include "ui/winter/winter_brand_hat.h"
#include "ui/winter/winter_snowfall.h"
#include "ui/winter/winter_theme_scope.h"

#include <QtCore/QUrlQuery>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QScrollArea>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace {

QScrollArea *scrollerOf(WinterSettingsScreen *screen)
{
    return screen->findChild<QScrollArea *>(QStringLiteral("winter-settings-scroll"));
}

// Brings the control into reach on the page and clicks it.
bool clickOnPage(PersonAtWindow &person, WinterSettingsScreen *screen, const std::function<QWidget *()> &find,
                 const char *what)
{
    // The finder itself is handed on, not a widget, so scrolling can look the target up again as
    // the page moves.
    if (!scrollIntoReach(person, scrollerOf(screen), find)) {
        ADD_FAILURE() << what << " stayed out of reach";
        return false;
    }
    // No point is given while the target is missing or hidden, so the click goes only to a control
    // that shows.
    return person.clickWhenSteady(screen, [&]() -> std::optional<QPoint> {
        QWidget *target = find();
        return target && target->isVisible() ? std::optional(person.pointOf(target)) : std::nullopt;
    }, what);
}

bool switchRowOn(PersonAtWindow &person, WinterSettingsScreen *screen, const QString &title)
{
    // A row that is already on is left alone, since a click would turn it off.
    if (screen->toggle(title)->control()->value())
        return true;
    // Held in a variable because c_str() points into it and must stay valid through the call.
    const std::string what = title.toStdString();
    if (!clickOnPage(person, screen, [&]() -> QWidget * { return screen->toggle(title); }, what.c_str()))
        return false;
    return processEventsUntil([&] { return screen->toggle(title)->control()->value(); });
}

WinterSample *sampleOf(WinterSettingsScreen *screen, const QString &strip, const QString &label)
{
    // Null for an unknown strip as well as for a label that is not in it; clickOnPage takes that
    // as a target that is not there.
    WinterSamples *samples = screen->samples(strip);
    if (!samples)
        return nullptr;
    for (WinterSample *s : samples->samples()) {
        if (s->label() == label)
            return s;
    }
    return nullptr;
}

} // namespace

void winterSettingsRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    const QString me = state.currentUserId();
    ChatSettingsScreen *look = nullptr;
    ASSERT_TRUE(openMenuRow(person, window, QStringLiteral("Оформление")));
    ASSERT_TRUE(processEventsUntil([&] { return (look = visibleOne<ChatSettingsScreen>(window)) != nullptr; }))
        << "Оформление opened no page";
    auto *card = qobject_cast<WinterAppearanceCard *>(look->heading());
    ASSERT_TRUE(card && processEventsUntil([card] { return card->isVisible(); })) << "no winter card";
    ASSERT_TRUE(clickWidget(person, card->detailsRow(), "Настроить зиму"));
    WinterSettingsScreen *screen = nullptr;
    // The preview is used further down without another check, so the page counts as opened only
    // once it has settled and has one.
    ASSERT_TRUE(processEventsUntil([&] {
        return (screen = visibleOne<WinterSettingsScreen>(window)) != nullptr && pageSettled(screen) &&
               screen->preview() != nullptr;
    })) << "Настроить зиму opened no winter settings";
    WinterThemePreferences *winter = WinterThemeScope::of(screen);
    ASSERT_TRUE(winter);
    person.shoot(QStringLiteral("winter_settings_opened"));

    // The look on in the app, so what is picked shows there too.
    ASSERT_TRUE(switchRowOn(person, screen, QStringLiteral("Зима в приложении")));
    // A storm of snow.
    ASSERT_TRUE(clickOnPage(person, screen, [&]() -> QWidget * {
        // Index 3 is read only when there are exactly four chips. With any other number the target
        // is null and the step fails instead of picking a different snow.
        const QList<QAbstractButton *> chips = screen->chips(QStringLiteral("snow"));
        return chips.size() == 4 ? chips[3] : nullptr;
    }, "Метель"));
    ASSERT_TRUE(processEventsUntil([&] { return winter->snow() == WinterSnow::storm; })) << "the storm was not taken";
    // The winter palette, in ice.
    ASSERT_TRUE(switchRowOn(person, screen, QStringLiteral("Зимняя палитра")));
    // Animations are finished inside the poll, because the row may start to open only after the
    // switch has moved. The samples are clicked once their row is reported as shown.
    ASSERT_TRUE(processEventsUntil([&] { screen->finishAnimations(); return screen->rowShown(QStringLiteral("winter-palette-samples")); }));
    ASSERT_TRUE(clickOnPage(person, screen, [&]() -> QWidget * {
        return sampleOf(screen, QStringLiteral("winter-palette-samples"), QStringLiteral("Лёд"));
    }, "Лёд"));
    ASSERT_TRUE(processEventsUntil([&] { return winter->paletteStyle() == WinterPalette::ice; }));
    // A hat that needs no reward.
    ASSERT_TRUE(switchRowOn(person, screen, QStringLiteral("Надеть шапку")));
    ASSERT_TRUE(processEventsUntil([&] { screen->finishAnimations(); return screen->rowShown(QStringLiteral("winter-hat-samples")); }));
    ASSERT_TRUE(clickOnPage(person, screen, [&]() -> QWidget * {
        return sampleOf(screen, QStringLiteral("winter-hat-samples"), QStringLiteral("Эльф"));
    }, "Эльф"));
    ASSERT_TRUE(processEventsUntil([&] { return winter->hatStyle() == WinterHat::elf; }));

    // In the preview.
    const QColor ice = VelminaTheme::build(themeOf(screen).dark ? QStringLiteral("dark") : QStringLiteral("light"),
                                           winterAppPalette(WinterPalette::ice))
                           .colors.accent;
    EXPECT_TRUE(processEventsUntil([&] { return screen->preview()->accent() == ice; }))
        << "the preview is not in the ice palette";
    WinterBrandHat *previewHat = screen->preview()->findChild<WinterBrandHat *>();
    EXPECT_TRUE(previewHat && previewHat->isActive()) << "no hat over the preview's title";
    // And in the app: its own colours and the snow over the page.
    EXPECT_TRUE(processEventsUntil([&] { return VelminaColors::of(screen).accent == ice; }))
        << "the app did not take the ice palette";
    auto *snow = window.findChild<WinterSnowfall *>(QStringLiteral("WinterSnowfall"));
    // The preference was checked at the pick; this asks the snowfall what it really shows.
    EXPECT_TRUE(snow && processEventsUntil([snow] { return snow->snowing() && snow->shownSnow() == WinterSnow::storm; }))
        << "no storm over the app";
    person.shoot(QStringLiteral("winter_settings_picked"));

    // Reset: the look's options back, said in a snack bar.
    ASSERT_TRUE(clickOnPage(person, screen, [&]() -> QWidget * { return screen->resetButton(); }, "the reset button"));
    // Both values were moved away from by the picks above, so this cannot pass before the reset.
    // The palette must be pine again, while the snow only has to differ from the storm.
    EXPECT_TRUE(processEventsUntil([&] { return winter->snow() != WinterSnow::storm && winter->paletteStyle() == WinterPalette::pine; }));
    OverlayHost *host = OverlayHost::of(screen);
    // The snack bar is fetched anew on each poll and tested before its painted text is read, as
    // there may be none yet.
    EXPECT_TRUE(host && processEventsUntil([&] {
        return host->currentSnack() && paintedTexts(host->currentSnack()).contains(QStringLiteral("Зимние настройки сброшены"));
    })) << "no snack bar after the reset";
    person.shoot(QStringLiteral("winter_settings_reset"));

    // Opening the page loaded the account's games, whose first sync
    // imported the device's progress.
    QUrlQuery query;
    // The route holds a space, so it goes through QUrlQuery and is encoded before it joins the
    // address.
    query.addQueryItem(QStringLiteral("route"), QStringLiteral("POST /api/winter/progress"));
    std::optional<Json> requests;
    EXPECT_TRUE(processEventsUntil([&] {
        requests = getFromTestServer(QStringLiteral("/__test/requests?") + query.toString(QUrl::FullyEncoded));
        return requests && !(*requests)["requests"].empty();
    })) << "no winter sync reached the server";
    // The wait above may have failed without ending the road, so the list is tested again before
    // its first entry is read.
    if (requests && !(*requests)["requests"].empty()) {
        const Json &first = (*requests)["requests"][0]["body"];
        EXPECT_TRUE(first.contains("local")) << "the first sync was no import";
        EXPECT_EQ(first["ops"], Json::array());
    }
    // Asked once, without a wait, after the sync request has been looked for in the server's
    // record.
    const std::optional<Json> kept = getFromTestServer(QStringLiteral("/__test/winter?userId=") + me);
    EXPECT_TRUE(kept && (*kept)["state"].is_object()) << "the server keeps no winter progress for the account";
}

} // namespace velmina::testing
