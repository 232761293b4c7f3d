/*
 * Walks the appearance settings by simulated presses and checks that each choice takes effect, in
 * the stored state, in the interface or in both. Helpers find a target, scroll it into reach and
 * press it; the road then waits for the effect, takes a shot and later undoes the change. Theme,
 * palette, navigation bar and font are checked from the settings pages, while the wallpaper and
 * the quick reaction are followed into Boris's chat. The steps share one window and one state, so
 * later ones rely on earlier ones having undone theirs.
 */
#include "app/road_appearance.h"

#include "api/socket/socket_test_support.h"
#include "app/person_at_window.h"
#include "app/road_support.h"
#include "config/preferences.h"
#include "state/app_state.h"
#include "state/settings/appearance_settings.h"
#include "state/wallpapers/chat_wallpapers.h"
#include "support/test_support.h"
#include "theme/theme_preferences.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/quick_reaction_settings.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/message_action_menu.h"
#include "ui/message_list/message_list_view.h"
#include "ui/chat_look/chat_look_scope.h"
#include "ui/chat_look/custom_chat_background.h"
#include "ui/chat_look/pattern_wallpaper.h"
#include "ui/layout/overlay_host.h"
#include "ui/settings/app_palette_screen.h"
#include "ui/settings/appearance_parts.h"
#include "ui/settings/appearance_settings_screen.h"
#include "ui/settings/font_settings_screen.h"
#include "ui/settings/navigation_appearance_editor.h"
#include "config/app_font_config.h"
#include "theme/velmina_theme.h"
#include "ui/shell/main_shell.h"
#include "ui/shell/menu_tab.h"

#include <QtCore/QPointer>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace appearance_road {

// Gives the top layer only while it stands still; null covers no host, no layer, and one still
// opening or closing. A press aimed at a moving sheet could miss its row.
OverlayLayer *steadyLayer(QWidget &window)
{
    OverlayHost *host = window.findChild<OverlayHost *>();
    OverlayLayer *layer = host ? host->topLayer() : nullptr;
    return layer && !layer->isAnimating() && !layer->isClosing() ? layer : nullptr;
}

AppearanceSettingsScreen *openAppearance(PersonAtWindow &person, QWidget &window)
{
    AppearanceSettingsScreen *page = openAppearanceSettings(person, window);
    if (!page)
        person.shoot(QStringLiteral("appearance_menu_unreached"));
    return page;
}

// A row of the sheet standing on top, found by its name.
bool chooseInSheet(PersonAtWindow &person, QWidget &window, const QString &name, const char *what)
{
    // The lambda gives nullopt while the row is not ready to be pressed. It searches only inside
    // the top layer, so a widget of the same name on a page below cannot be taken.
    return person.clickWhenSteady(&window, [&]() -> std::optional<QPoint> {
        OverlayLayer *layer = steadyLayer(window);
        auto *row = layer ? layer->findChild<QAbstractButton *>(name) : nullptr;
        if (!row || !row->isVisible())
            return std::nullopt;
        return person.pointOf(row);
    }, what);
}

bool reachAndClick(PersonAtWindow &person, AppearanceSettingsScreen *page, QWidget *target, const char *what)
{
    return scrollIntoReach(person, page->scroller(), target) && clickWidget(person, target, what);
}

// Succeeds without a press when the page has no visible back button, so callers need not know
// which layout is in use. Closing may delete the page during the wait, hence the QPointer: a
// deleted page counts as closed, like a hidden one.
bool back(PersonAtWindow &person, QWidget *page, const QString &buttonName)
{
    const QPointer<QWidget> shown(page);
    auto *button = page->findChild<QAbstractButton *>(buttonName);
    if (!button || !button->isVisible())
        return true; // beside the menu: nothing to close
    return clickWidget(person, button, "the back button") &&
           processEventsUntil([&] { return !shown || !shown->isVisible(); });
}

QColor previewAccent(QWidget &window, GlobalAppearancePreview *preview)
{
    const QImage shot = window.grab().toImage();
    // The sample is taken 6 right and 14 down from the top left of the accent area, off the corner
    // itself.
    const QPoint at = preview->mapTo(&window, preview->accentRect().topLeft() + QPoint(6, 14));
    // The grab is measured in device pixels: at a ratio of 2 the window point (100, 50) is read at
    // (200, 100).
    return shot.pixelColor(at * shot.devicePixelRatio());
}

// Puts the wallpaper into Boris's chat from the carousel.
void putWallpaper(PersonAtWindow &person, QWidget &window, AppearanceSettingsScreen *page, const QString &id,
                  AppState &state)
{
    // The ASSERTs here end only this helper, so both callers look at HasFatalFailure before going
    // on.
    QAbstractButton *card = page->wallpaperCard(id);
    ASSERT_TRUE(card);
    ASSERT_TRUE(reachAndClick(person, page, card, "a wallpaper of the carousel"));
    ASSERT_TRUE(chooseInSheet(person, window, QStringLiteral("pick-chat-") + kServerChat, "Boris's chat in the picker"));
    // A chat with no stored wallpaper does not end the wait, and the carousel has to mark the same
    // one, so storage and page are compared together.
    ASSERT_TRUE(processEventsUntil([&] {
        return state.wallpapers().chatWallpaperId(kServerChat).value_or(QString()) == id && page->carouselSelection() == id;
    })) << "the wallpaper did not go into the chat";
}

// The window's own bottom bar (not the editor's live one) floats.
bool windowBarFloats(QWidget &window, NavigationAppearanceEditor *editor)
{
    // The first bar that is not the editor's preview decides; with no such bar the answer is
    // false.
    for (GlassBottomNav *bar : window.findChildren<GlassBottomNav *>())
        if (bar != editor->preview())
            return bar->params().floating;
    return false;
}

} // namespace appearance_road

void appearanceRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace appearance_road;
    AppearanceSettingsScreen *page = openAppearance(person, window);
    ASSERT_TRUE(page);
    QPointer<AppearanceSettingsScreen> shown(page);

    // The dark theme from the sheet: the page and its preview go dark.
    const QString themeBefore = state.appearance().themeMode();
    ASSERT_TRUE(reachAndClick(person, page, page->themeRow(), "the theme row"));
    ASSERT_TRUE(chooseInSheet(person, window, QStringLiteral("theme-dark"), "the dark theme"));
    // Lightness runs from 0 to 255, so a body background under 80 is plainly dark. The stored mode
    // alone would not show that the colours reached the page.
    ASSERT_TRUE(processEventsUntil([&] {
        return state.appearance().themeMode() == u"dark" && VelminaColors::of(page).bgBody.lightness() < 80;
    })) << "the dark theme did not apply";
    EXPECT_EQ(page->themeRow()->subtitle(), QStringLiteral("Тёмная"));
    person.shoot(QStringLiteral("appearance_a_dark"));
    ASSERT_TRUE(reachAndClick(person, page, page->themeRow(), "the theme row"));
    // The row's name is built from the id of the choice that matches the remembered mode: an id of
    // "light" would give "theme-light".
    ASSERT_TRUE(chooseInSheet(person, window, QStringLiteral("theme-") + appearanceThemeChoices()[appearanceThemeIndex(themeBefore)].id,
                              "the theme as it was"));
    // This wait ends only when the mode is no longer dark, so the road has to start in another
    // theme.
    ASSERT_TRUE(processEventsUntil([&] { return state.appearance().themeMode() != u"dark"; }));

    // A ready palette: its accent in the preview, then the classic again.
    const AppColorPalette before = loadAppPalette(*state.preferences());
    const QColor accentBefore = VelminaColors::of(page).accent;
    AppColorPalette other = AppColorPalette::blue();
    // The last preset that fits wins, blue if none does. It must differ from the stored palette in
    // id and accent and must have a hue: Qt gives -1 for greys, which the hue comparison further
    // down could not use.
    for (const AppColorPalette &preset : AppColorPalette::presets())
        if (preset.id() != before.id() && preset.accent().hue() >= 0 && preset.accent() != before.accent())
            other = preset;
    ASSERT_TRUE(reachAndClick(person, page, page->paletteRow(), "the palette row"));
    AppPaletteScreen *palettes = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (palettes = visibleOne<AppPaletteScreen>(window)) != nullptr; }));
    ASSERT_TRUE(palettes->presetChip(other.id())) << other.id().toStdString();
    // The chip only edits the page's copy; the button applies it.
    ASSERT_TRUE(clickWidget(person, palettes->presetChip(other.id()), "a ready palette"));
    ASSERT_TRUE(processEventsUntil([&] { return palettes->draft().id() == other.id() && palettes->applyButton()->isEnabled(); }));
    EXPECT_EQ(loadAppPalette(*state.preferences()).id(), before.id()) << "a chip alone applied the palette";
    ASSERT_TRUE(clickWidget(person, palettes->applyButton(), "Применить палитру"));
    ASSERT_TRUE(processEventsUntil([&] { return loadAppPalette(*state.preferences()).id() == other.id(); }));
    // The theme may deepen an accent for contrast; its hue stays the palette's.
    const auto hueOf = [](const QColor &c) { return c.hsvHue(); };
    // Hue is a circle, so the shorter way round counts: 355 against 3 is 352 one way and 8 the
    // other, which passes; 350 against 5 leaves 15 and does not.
    ASSERT_TRUE(processEventsUntil([&] {
        const int apart = std::abs(hueOf(VelminaColors::of(palettes).accent) - hueOf(other.accent()));
        return std::min(apart, 360 - apart) < 12;
    }))
        << "the palette did not reach the interface: stored " << loadAppPalette(*state.preferences()).id().toStdString()
        << " shown " << VelminaColors::of(palettes).accent.name().toStdString() << " wanted "
        << other.accent().name().toStdString();
    ASSERT_TRUE(back(person, palettes, QStringLiteral("palette-back")));
    // The QPointer turns null if the settings page was deleted while the palette page was open;
    // testing it first keeps the raw pointer from being used then.
    ASSERT_TRUE(shown && processEventsUntil([&] { return page->isVisible(); }));
    ASSERT_TRUE(scrollIntoReach(person, page->scroller(), page->preview()));
    // The three channel differences are added: 5, 8 and 10 make 23 and pass, 8, 8 and 8 make 24
    // and do not. The accent must also differ from accentBefore, otherwise the old colour would
    // satisfy the comparison.
    ASSERT_TRUE(processEventsUntil([&] {
        const QColor seen = previewAccent(window, page->preview());
        const QColor accent = VelminaColors::of(page).accent;
        return std::abs(seen.red() - accent.red()) + std::abs(seen.green() - accent.green()) +
                   std::abs(seen.blue() - accent.blue()) < 24 && accent.rgb() != accentBefore.rgb();
    })) << "the preview does not show the palette's accent";
    EXPECT_EQ(page->paletteRow()->subtitle(), other.name());
    person.shoot(QStringLiteral("appearance_b_palette"));
    ASSERT_TRUE(reachAndClick(person, page, page->paletteRow(), "the palette row"));
    ASSERT_TRUE(processEventsUntil([&] { return (palettes = visibleOne<AppPaletteScreen>(window)) != nullptr; }));
    ASSERT_TRUE(clickWidget(person, palettes->presetChip(before.id()), "the palette as it was"));
    ASSERT_TRUE(clickWidget(person, palettes->applyButton(), "Применить палитру"));
    ASSERT_TRUE(processEventsUntil([&] { return loadAppPalette(*state.preferences()).id() == before.id(); }));
    ASSERT_TRUE(back(person, palettes, QStringLiteral("palette-back")));
    ASSERT_TRUE(shown && processEventsUntil([&] { return page->isVisible(); }));

    // The navigation bar floats: the editor's live bar and the window's own.
    NavigationAppearanceEditor *navigation = page->navigationEditor();
    ASSERT_TRUE(reachAndClick(person, page, navigation->floatingChip(), "Плавающая"));
    // Two bars are checked: the editor's preview follows the chip, and the window's own bar shows
    // that the choice went beyond the editor.
    ASSERT_TRUE(processEventsUntil([&] { return navigation->preview()->params().floating && windowBarFloats(window, navigation); }))
        << "the navigation did not float";
    person.shoot(QStringLiteral("appearance_f_navigation_floating"));
    ASSERT_TRUE(reachAndClick(person, page, navigation->edgeChip(), "У края"));
    ASSERT_TRUE(processEventsUntil([&] { return !navigation->preview()->params().floating && !windowBarFloats(window, navigation); }));

    // Another font for the whole interface, then the default again.
    ASSERT_TRUE(reachAndClick(person, page, page->fontRow(), "the font row"));
    FontSettingsScreen *fonts = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (fonts = visibleOne<FontSettingsScreen>(window)) != nullptr; }));
    const QString fontBefore = state.appearance().appFontFamily();
    FontChoiceTile *nunito = fonts->tile(QStringLiteral("nunito_sans"));
    ASSERT_TRUE(nunito && scrollIntoReach(person, fonts->scroller(), nunito) && clickWidget(person, nunito, "Nunito Sans"));
    // The stored family, the marked tile and the theme's text font are awaited together, since
    // each may change at its own moment.
    ASSERT_TRUE(processEventsUntil([&] {
        return state.appearance().appFontFamily() == u"nunito_sans" && nunito->isCurrent() &&
               themeOf(fonts).textTheme.bodyMedium.family().contains(QStringLiteral("Nunito"));
    })) << "the font did not reach the interface: " << themeOf(fonts).textTheme.bodyMedium.family().toStdString();
    person.shoot(QStringLiteral("appearance_g_font_page"));
    // choiceFor turns the stored family into a tile's key, the same lookup that gives the label
    // expected on the font row below.
    FontChoiceTile *previous = fonts->tile(AppFontConfig::choiceFor(fontBefore).key);
    ASSERT_TRUE(previous && scrollIntoReach(person, fonts->scroller(), previous) &&
                clickWidget(person, previous, "the font as it was"));
    // The page is left only after its saving has ended, so the return does not overlap with it.
    ASSERT_TRUE(processEventsUntil([&] { return !fonts->saving() && previous->isCurrent(); }));
    ASSERT_TRUE(back(person, fonts, QStringLiteral("font-back")));
    ASSERT_TRUE(shown && processEventsUntil([&] { return page->isVisible(); }));
    EXPECT_EQ(page->fontRow()->subtitle(), AppFontConfig::choiceFor(fontBefore).label);

    // The ocean into Boris's chat from the carousel; the row names the chat.
    putWallpaper(person, window, page, QStringLiteral("loc_ocean"), state);
    if (::testing::Test::HasFatalFailure())
        return;
    EXPECT_TRUE(page->chatLookRow()->subtitle().endsWith(QStringLiteral(" · Морской бриз")))
        << page->chatLookRow()->subtitle().toStdString();
    person.shoot(QStringLiteral("appearance_c_wallpaper"));
    ASSERT_TRUE(leaveAppearanceSettings(person, window));
    MainShell *shell = visibleOne<MainShell>(window);
    ASSERT_TRUE(shell);
    ASSERT_TRUE(clickWidget(person, tabEntry(*shell, QStringLiteral("Чаты")), "the chats entry"));
    ChatDetailScreen *chat = openChatFromList(person, window, kServerChat);
    ASSERT_TRUE(chat);
    CustomChatBackground *background = chat->look()->background();
    ASSERT_TRUE(processEventsUntil([&] { return background->patternId() == u"loc_ocean"; }))
        << "the chat does not show the wallpaper put into it";
    person.shoot(QStringLiteral("appearance_d_chat_with_wallpaper"));

    // The quick reaction of the page (the heart, fresh) on a double tap.
    QuickReactionSettings *quick = QuickReactionSettings::nearest(chat);
    ASSERT_TRUE(quick && quick->reaction());
    const QString heart = *quick->reaction();
    MessagePtr tapped;
    std::optional<QPoint> bubble;
    ASSERT_TRUE(processEventsUntil([&] {
        MessageListView *list = chat->list();
        list->layoutNow();
        // Rows are tried from the last one upwards until one has a bubble that can be pressed.
        // Rows without a message, or whose message has no id yet, are passed over, because the
        // reaction is later looked up by that id.
        for (int i = int(list->rows().size()) - 1; i >= 0 && !bubble; --i) {
            const BubbleRow *row = chat->bubbles().rowAt(i);
            if (!row || !row->inputs.message || row->inputs.message->id.isEmpty())
                continue;
            for (const auto &hit : chat->bubbles().hitTargets(i, list->rows()[std::size_t(i)], list->rowRect(i)))
                // The list runs on under the chat's header: a bubble counts
                // only where a press reaches the list.
                if (hit.name == u"bubble" && list->viewport()->rect().contains(hit.rect.center().toPoint()) &&
                    person.reaches(list->viewport(), person.pointOf(list->viewport(), hit.rect.center().toPoint()))) {
                    bubble = person.pointOf(list->viewport(), hit.rect.center().toPoint());
                    tapped = row->inputs.message;
                }
        }
        return bubble.has_value();
    })) << "no message of Boris's chat in view";
    // A double tap toggles the reaction: one already there would be taken off, and the wait for it
    // below would fail.
    ASSERT_FALSE(hasOwnReaction(tapped->toJson(), state.currentUserId(), heart));
    // Finds the message by id in the current rows and reads the reaction there and not from
    // tapped, which may be out of date by then. A message no longer in the list counts as not
    // reacted.
    const auto reacted = [&] {
        MessageListView *list = chat->list();
        list->layoutNow();
        for (int i = 0; i < int(list->rows().size()); ++i) {
            const BubbleRow *row = chat->bubbles().rowAt(i);
            if (row && row->inputs.message && row->inputs.message->id == tapped->id)
                return hasOwnReaction(row->inputs.message->toJson(), state.currentUserId(), heart);
        }
        return false;
    };
    // The same window point serves both double taps, so the bubble must still lie under it once
    // the reaction has been added.
    person.doubleClickAt(*bubble);
    ASSERT_TRUE(processEventsUntil(reacted)) << "the double tap put no quick reaction on the message";
    person.shoot(QStringLiteral("appearance_e_quick_reaction"));
    // Another double tap takes it back, so the chat is as the next road expects.
    person.doubleClickAt(*bubble);
    ASSERT_TRUE(processEventsUntil([&] { return !reacted(); })) << "the second double tap kept the reaction";
    // Where the chat has a visible back button it is closed before the road goes to the menu
    // again. The screen may be deleted on closing, so a QPointer watches it.
    if (chat->backButton()->isVisible()) {
        const QPointer<ChatDetailScreen> open(chat);
        ASSERT_TRUE(clickWidget(person, chat->backButton(), "the chat's back button"));
        ASSERT_TRUE(processEventsUntil([&] { return !open || !open->isVisible(); }));
    }

    // The default again, from the same carousel.
    page = openAppearance(person, window);
    // From here page is the newly opened settings page; pointers taken from the first one, such as
    // navigation, are not used again.
    ASSERT_TRUE(page);
    putWallpaper(person, window, page, QStringLiteral("chat_app_default"), state);
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(leaveAppearanceSettings(person, window));
    ASSERT_TRUE(clickWidget(person, tabEntry(*shell, QStringLiteral("Чаты")), "the chats entry"));
    // The road leaves the window with no settings page visible, after the chats entry has been
    // pressed.
    EXPECT_TRUE(processEventsUntil([&] { return visibleOne<AppearanceSettingsScreen>(window) == nullptr; }));
}

} // namespace velmina::testing
