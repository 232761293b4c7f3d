/*
 * Gives one chat a wallpaper through its information page, checks what is stored and what is
 * painted, then puts the default back. Each helper waits for a spot it can click, clicks it and
 * hands back the widget that came up, or null or false. The road asserts that result, so no later
 * step runs on a missing page. Control goes from the chat's header to the information page, its
 * actions menu, the sheet and a card, then back, and the second visit takes the same way. The
 * choice itself lives in AppState under the chat's id.
 */
#include "app/road_chat_look.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "state/app_state.h"
#include "state/wallpapers/chat_wallpapers.h"
#include "support/test_support.h"
#include "theme/chat_wallpaper_catalog.h"
#include "theme/theme_scope.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_header.h"
#include "ui/chat_info/chat_info_screen.h"
#include "ui/chat_look/chat_look_scope.h"
#include "ui/chat_look/chat_theme_picker_sheet.h"
#include "ui/chat_look/custom_chat_background.h"
#include "ui/chat_look/pattern_wallpaper.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/layout/overlay_host.h"
#include "ui/message_list/message_list_view.h"

#include <QtCore/QPointer>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace chat_look_road {

const QString kBorisPrivate = QStringLiteral("6650a1f0c0ffee00000000c1");

// Null both without an overlay host and without an open layer, so callers also use it to ask
// whether a menu or sheet is still up.
OverlayLayer *topLayer(QWidget &window)
{
    OverlayHost *host = window.findChild<OverlayHost *>();
    return host ? host->topLayer() : nullptr;
}

ChatInfoScreen *openInfo(PersonAtWindow &person, QWidget &window, ChatDetailScreen *chat)
{
    QWidget *title = chat->header()->infoArea();
    if (!person.clickWhenSteady(title, [&] { return std::optional(person.pointOf(title)); }, "the chat header's title"))
        return nullptr;
    ChatInfoScreen *page = nullptr;
    // The check is non-fatal because gtest's fatal ones return without a value and cannot stand in
    // a function that returns a pointer. The caller asserts the result instead.
    EXPECT_TRUE(processEventsUntil([&] {
        page = visibleOne<ChatInfoScreen>(window);
        return page && !page->isLoading() && page->chat().has_value();
    })) << "the chat header opened no chat information";
    return page;
}

// "Оформление чата" from the "Действия" menu; the sheet once it stands.
ChatThemePickerSheet *openPicker(PersonAtWindow &person, QWidget &window, ChatInfoScreen *page)
{
    QToolButton *button = page->actionsButton();
    // No point is given while a layer is on top or the button is disabled, so the click is not
    // spent on a menu or sheet that is still closing.
    if (!person.clickWhenSteady(button, [&]() -> std::optional<QPoint> {
            if (!button->isEnabled() || topLayer(window))
                return std::nullopt;
            return person.pointOf(button);
        }, "the actions button"))
        return nullptr;
    // The menu does not exist yet when this is written, so the entry is searched for on each call.
    // While the layer animates there is no point to give, as the entry may still be moving.
    const auto row = [&]() -> std::optional<QPoint> {
        OverlayLayer *layer = topLayer(window);
        auto *pane = layer ? layer->findChild<GlassMenuPane *>() : nullptr;
        if (!pane || layer->isAnimating())
            return std::nullopt;
        for (QAbstractButton *entry : pane->rows())
            if (entry->text() == QStringLiteral("Оформление чата"))
                return person.pointOf(entry);
        return std::nullopt;
    };
    // The window stands in as the widget to click, because the entry itself is known only inside
    // the lambda.
    if (!person.clickWhenSteady(&window, row, "the chat look entry"))
        return nullptr;
    ChatThemePickerSheet *sheet = nullptr;
    // The menu's own layer may still be on top at first. It holds no picker sheet, so the search
    // gives null and the wait goes on until the sheet's layer has taken its place and stopped
    // moving.
    EXPECT_TRUE(processEventsUntil([&] {
        OverlayLayer *layer = topLayer(window);
        sheet = layer && !layer->isAnimating() ? layer->findChild<ChatThemePickerSheet *>() : nullptr;
        return sheet && sheet->isVisible();
    })) << "the menu opened no chat look sheet";
    return sheet;
}

// A click on a card's preview, scrolled to with the wheel when it is below.
bool chooseCard(PersonAtWindow &person, ChatThemePickerSheet *sheet, const QString &key)
{
    ChatThemeCard *card = sheet->card(key);
    if (!card)
        return false;
    QWidget *viewport = sheet->scroll()->viewport();
    // Aims at the middle across and 40 pixels below the button's top edge, in the viewport's
    // coordinates. A button 160 wide at (12, 300) gives (92, 340). In a viewport 320 high that
    // lies outside, so there is no point and the list has to be scrolled first.
    const auto preview = [&]() -> std::optional<QPoint> {
        const QRect inViewport(card->chooseButton()->mapTo(viewport, QPoint(0, 0)), card->chooseButton()->size());
        const QPoint target = inViewport.topLeft() + QPoint(inViewport.width() / 2, 40);
        if (!viewport->rect().contains(target))
            return std::nullopt;
        return person.pointOf(viewport, target);
    };
    QScrollBar *bar = sheet->scroll()->verticalScrollBar();
    // At most 20 turns, and none if the card is in view already. A bar that keeps its value after
    // a turn has nowhere further to go, so the loop ends early and the click below decides with
    // the same point test.
    for (int turn = 0; turn < 20 && !preview(); ++turn) {
        const int at = bar->value();
        person.scrollAt(person.pointOf(viewport), -2);
        if (!processEventsUntil([&] { return bar->value() != at; }, 1000))
            break;
    }
    return person.clickWhenSteady(card->chooseButton(), preview, "a chat look card");
}

// Both widgets are held by guarded pointers, since closing a page may delete it while events are
// processed. A deleted page counts as closed just as a hidden one does.
bool backFrom(PersonAtWindow &person, QWidget *page, QWidget *back)
{
    const QPointer<QWidget> shown(page);
    const QPointer<QWidget> button(back);
    if (!person.clickWhenSteady(back, [&]() -> std::optional<QPoint> {
            if (!button || !button->isVisible())
                return std::nullopt;
            return person.pointOf(button);
        }, "the back button"))
        return false;
    return processEventsUntil([&] { return !shown || !shown->isVisible(); });
}

} // namespace chat_look_road

// Counts on the chat having the default look at the start: the first sheet must show that card as
// selected.
void chatLookRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace chat_look_road;
    ChatDetailScreen *chat = openChatFromList(person, window, kBorisPrivate);
    ASSERT_TRUE(chat);
    const QPointer<ChatDetailScreen> chatShown(chat);
    ChatInfoScreen *page = openInfo(person, window, chat);
    ASSERT_TRUE(page);
    ChatThemePickerSheet *sheet = openPicker(person, window, page);
    ASSERT_TRUE(sheet);
    const QPointer<ChatThemePickerSheet> sheetShown(sheet);
    EXPECT_TRUE(sheet->card(QStringLiteral("chat_app_default"))->isSelected());
    person.shoot(QStringLiteral("chat_look_a_sheet"));
    ASSERT_TRUE(chooseCard(person, sheet, QStringLiteral("loc_ocean")));
    ASSERT_TRUE(processEventsUntil([&] { return !sheetShown || !sheetShown->isVisible(); })) << "the sheet stayed open";
    // Read without a wait, so the choice has to be stored by the time the sheet has gone.
    EXPECT_EQ(state.wallpapers().chatWallpaperId(kBorisPrivate), QStringLiteral("loc_ocean"));
    ASSERT_TRUE(backFrom(person, page, page->backButton()));

    // Behind the messages: the ocean, its own bubbles in its colour.
    ASSERT_TRUE(chatShown && chatShown->isVisible());
    // This pointer is used again in the last wait of the road, so the chat screen has to live
    // through the second visit to its information.
    CustomChatBackground *background = chat->look()->background();
    // The order of the tests matters: the pattern may be null until the look has been applied, and
    // its picture may come later than the pattern.
    ASSERT_TRUE(processEventsUntil([&] {
        return background->patternId() == u"loc_ocean" && background->pattern() && background->pattern()->hasPicture();
    })) << "the chat shows no ocean";
    const ChatWallpaperSpec &ocean = *ChatPatternWallpapers::find(QStringLiteral("loc_ocean"));
    // Compared as rgba values because QColor's own comparison also looks at the colour model,
    // which may differ for the same visible colour.
    EXPECT_EQ(themeOf(chat->list()).colors.msgOut.rgba(), ChatWallpaperBubbles::forTheme(ocean).outgoing.rgba());
    // Grabs the window anew on each pass, so a late repaint is still seen. In a list of 600 by 900
    // the spot is (596, 300), then mapped to the window. The grab is in device pixels, so at a
    // ratio of 2 the window's (900, 350) is read at (1800, 700). A colour of (10, 40, 50) passes
    // with a lightness of 30, while an even grey of 40 fails, as 40 is not above 48.
    ASSERT_TRUE(processEventsUntil([&] {
        const QImage shot = window.grab().toImage();
        const QPoint inside = chat->list()->mapTo(&window, QPoint(chat->list()->width() - 4, chat->list()->height() / 3));
        const QColor seen = shot.pixelColor(inside * shot.devicePixelRatio());
        // Teal and dark: the ocean's base with its faint glows.
        return seen.blue() > seen.red() + 8 && seen.green() > seen.red() + 8 && seen.lightness() < 110;
    })) << "the window does not show the ocean behind the messages";
    person.shoot(QStringLiteral("chat_look_b_ocean"));

    // The default again, so the chats look as before.
    page = openInfo(person, window, chat);
    ASSERT_TRUE(page);
    sheet = openPicker(person, window, page);
    ASSERT_TRUE(sheet);
    // The reopened sheet has to mark the card chosen in the first visit, which shows that the
    // choice is read back and not only written.
    EXPECT_TRUE(sheet->card(QStringLiteral("loc_ocean"))->isSelected());
    const QPointer<ChatThemePickerSheet> again(sheet);
    ASSERT_TRUE(chooseCard(person, sheet, QStringLiteral("chat_app_default")));
    ASSERT_TRUE(processEventsUntil([&] { return !again || !again->isVisible(); })) << "the sheet stayed open";
    EXPECT_EQ(state.wallpapers().chatWallpaperId(kBorisPrivate), QStringLiteral("chat_app_default"));
    ASSERT_TRUE(backFrom(person, page, page->backButton()));
    // The stored id alone does not show that the chat follows it, so the background that carried
    // the picture is asked as well.
    EXPECT_TRUE(processEventsUntil([&] { return background->kind() == CustomChatBackground::Kind::defaultLook; }));
    // The chat's back button is not necessarily shown, so the chat is closed only where there is a
    // button to do it with.
    if (chat->backButton()->isVisible()) {
        ASSERT_TRUE(backFrom(person, chat, chat->backButton()));
    }
}

} // namespace velmina::testing
