/*
 * Walks from the menu through the notification settings to the quiet-hours page, switches the
 * schedule on and off, and goes back to the chats entry. Each flip is confirmed by the app's
 * notification state and by the page having no unsaved edits left. A fatal assertion inside a
 * helper or a lambda returns only from that function, so the road asks HasFatalFailure() after
 * each such call before it goes on. The schedule ends switched off, which the subtitle check on
 * the settings page relies on.
 */
#include "app/road_m82.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "state/app_state.h"
#include "state/notifications/message_notifications.h"
#include "support/test_support.h"
#include "ui/settings/notification_settings_screen.h"
#include "ui/settings/quiet_hours_screen.h"
#include "ui/shell/main_shell.h"
#include "ui/shell/menu_tab.h"
#include "ui/widgets/velmina_switch.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace m82_road {

// Back from a page by its own back button, where the page shows one.
void leave(PersonAtWindow &person, QWidget *page, const QString &backName)
{
    // A page without a visible back button is left as it is, and that does not count as a failure.
    auto *back = page->findChild<QAbstractButton *>(backName);
    if (!back || !back->isVisible())
        return;
    // Closing may delete the page. The guarded pointer then reads as null, which counts as gone
    // just as a hidden page does.
    const QPointer<QWidget> shown(page);
    ASSERT_TRUE(clickWidget(person, back, "the page's back button"));
    ASSERT_TRUE(processEventsUntil([&] { return !shown || !shown->isVisible(); })) << "the page stayed";
}

} // namespace m82_road

void notificationSettingsRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace m82_road;
    MainShell *shell = visibleOne<MainShell>(window);
    ASSERT_TRUE(shell);
    QAbstractButton *menuEntry = tabEntry(*shell, QStringLiteral("Меню"));
    ASSERT_TRUE(menuEntry && clickWidget(person, menuEntry, "the menu entry"));
    MenuTab *menu = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (menu = visibleOne<MenuTab>(window)) != nullptr; }));
    QWidget *row = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (row = menu->row(QStringLiteral("Уведомления"))) != nullptr; }));
    // The entry may lie outside the visible part of the menu, and a click needs a point that can
    // be reached in the window.
    ASSERT_TRUE(scrollIntoReach(person, menu->scroller(), row)) << "the menu never showed its Уведомления entry";
    ASSERT_TRUE(clickWidget(person, row, "the menu's Уведомления entry"));
    NotificationSettingsScreen *settings = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        settings = visibleOne<NotificationSettingsScreen>(window);
        return settings && !settings->loading();
    })) << "Уведомления opened no notification settings";
    // The end of loading says nothing about its outcome, so a failed load is asked for separately.
    ASSERT_FALSE(settings->loadFailed());
    person.shoot(QStringLiteral("m82_01_notifications"));

    QuietHoursTile *tile = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (tile = visibleOne<QuietHoursTile>(window)) != nullptr; }));
    ASSERT_TRUE(clickWidget(person, tile, "the Не беспокоить row"));
    QuietHoursScreen *quiet = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (quiet = visibleOne<QuietHoursScreen>(window)) != nullptr; }))
        << "the row opened no quiet-hours page";
    // The page shows the server's copy first; edits come after it.
    ASSERT_TRUE(processEventsUntil([&] { return quiet->refreshed(); })) << "the page never asked the server";
    // A reference to the state's own object, so each poll below reads the schedule as it is at
    // that moment and not an earlier copy.
    QuietHours &hours = state.notifications().quietHours();
    const auto flip = [&](bool on) {
        VelminaSwitchListTile *enabled = nullptr;
        // Waits for a switch that shows the opposite value, since a click only toggles. flip(true)
        // needs it to be off; were it already on, the wait would run out and fail instead of
        // switching the schedule off.
        ASSERT_TRUE(processEventsUntil([&] {
            enabled = visibleOne<VelminaSwitchListTile>(window, QStringLiteral("quiet-enabled"));
            return enabled && enabled->control()->value() != on;
        }));
        ASSERT_TRUE(clickWidget(person, enabled, "the quiet-hours switch"));
        // The save comes 600 ms after the edit and ends with the server's yes.
        ASSERT_TRUE(processEventsUntil([&] { return hours.schedule().enabled == on && !quiet->dirty(); }))
            << "quiet hours were not saved " << (on ? "on" : "off");
    };
    flip(true);
    if (::testing::Test::HasFatalFailure())
        return;
    person.shoot(QStringLiteral("m82_02_quiet_on"));
    // Runs after the flip to on because it needs a switch that shows on. Its own wait covers the
    // time the control takes to get there.
    flip(false);
    if (::testing::Test::HasFatalFailure())
        return;

    leave(person, quiet, QStringLiteral("quiet-back"));
    if (::testing::Test::HasFatalFailure())
        return;
    const QPointer<QuietHoursTile> shownTile(tile);
    // Polled because the row may take its new text only after the quiet-hours page has closed. A
    // row that is gone fails the check instead of being read.
    EXPECT_TRUE(processEventsUntil([&] {
        return shownTile && shownTile->subtitle() == QStringLiteral("Расписание тишины по дням недели");
    })) << "the row does not say the schedule is off";
    leave(person, settings, QStringLiteral("notifications-back"));
    if (::testing::Test::HasFatalFailure())
        return;
    QAbstractButton *chatsEntry = tabEntry(*shell, QStringLiteral("Чаты"));
    ASSERT_TRUE(chatsEntry && clickWidget(person, chatsEntry, "the chats entry"));
}

} // namespace velmina::testing
