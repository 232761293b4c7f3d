/*
 * Walks through a group's administration as its owner would: rights given to Boris and taken back,
 * slow mode on and off, the admin log, and the group's name changed and restored. The information
 * page is the hub, and the members page, the log and the edit sheet are opened from it and closed
 * again. `scrolledTo` brings a part of that page into reach before it is clicked. Each change is
 * undone within the road, and every step waits for the page to show the new state before the next
 * one begins.
 */
#include "app/road_group_admin.h"

#include "api/socket/socket_test_support.h"
#include "app/person_at_window.h"
#include "app/road_support.h"
#include "ui/auth/auth_input.h"
#include "ui/chat_info/chat_edit_sheets.h"
#include "ui/widgets/velmina_states.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_header.h"
#include "ui/chat_info/admin_log_sheet.h"
#include "ui/chat_info/chat_info_screen.h"
#include "ui/chat_info/chat_info_tiles.h"
#include "ui/chat_info/chat_members_rules.h"
#include "ui/chat_info/chat_members_screen.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_action_menu.h"

#include <QtCore/QPointer>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace members_road {

const QString kTeam = QStringLiteral("6650a1f0c0ffee00000000c3");

// The middle of the page's part once the list shows it: a person pages
// the list with clicks on its scroll bar's groove, below the handle to go
// down, above it to go up.
std::optional<QPoint> scrolledTo(PersonAtWindow &person, ChatInfoScreen *page, const QString &name)
{
    QWidget *viewport = page->list()->viewport();
    QScrollBar *bar = page->list()->verticalScrollBar();
    // The part's rectangle in the viewport's coordinates, so a y below 0 lies above the visible
    // area. The part is looked up by name on every call, which keeps a rebuilt page from leaving
    // an old pointer in use.
    const auto where = [&]() -> std::optional<QRect> {
        QWidget *part = page->part(name);
        if (!part || !part->isVisible())
            return std::nullopt;
        return QRect(part->mapTo(viewport, QPoint(0, 0)), part->size());
    };
    // Twelve clicks are the limit, so a list that never brings the part into view ends in nullopt
    // and not in an endless loop.
    for (int click = 0; click < 12; ++click) {
        const std::optional<QRect> at = where();
        if (!at)
            return std::nullopt;
        // It is enough for the centre to be visible, as that is the point clicked. A part cut off
        // at the edge needs no further scrolling.
        if (viewport->rect().contains(at->center()))
            return person.pointOf(page->part(name), page->part(name)->rect().center());
        // In a viewport 600 high, a centre at y 900 means paging down and one at y -40 means
        // paging up. A centre at exactly 600 is already outside and also pages down.
        const bool down = at->center().y() >= viewport->height();
        // Without a visible bar, or with the bar already at its end in the needed direction,
        // further clicks could not bring the part closer.
        if (!bar->isVisible() || (down ? bar->value() >= bar->maximum() : bar->value() <= bar->minimum()))
            return std::nullopt;
        const int before = bar->value();
        // The click lands 24 pixels from the groove's end: on a bar 600 high, at y 576 to go down
        // and at y 24 to go up.
        person.clickAt(person.pointOf(bar, QPoint(bar->width() / 2, down ? bar->height() - 24 : 24)));
        // Gives the click up to half a second to move the bar. The result is not checked, because
        // the next turn measures the part's place again and clicks once more if needed.
        processEventsUntil([&] { return bar->value() != before; }, 500);
    }
    return std::nullopt;
}

// The menu of Boris's row opened and its entry of that label chosen.
void chooseForBoris(PersonAtWindow &person, QWidget &window, ChatMembersScreen *members, const QString &label)
{
    // The ASSERTs here return from this function alone, so the caller has to check HasFatalFailure
    // after each call before it goes on.
    VelminaPopupMenuButton *menu = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        // Row and button are fetched anew on each check, because the list may rebuild its rows
        // while it refreshes.
        QWidget *row = members->memberRow(kBoris);
        menu = row ? row->findChild<VelminaPopupMenuButton *>(QStringLiteral("member-menu")) : nullptr;
        return menu && menu->isVisible();
    })) << "Boris's row has no menu";
    ASSERT_TRUE(clickWidget(person, menu, "Boris's menu"));
    QAbstractButton *entry = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        GlassMenuPane *pane = visibleOne<GlassMenuPane>(window);
        // Cleared on each check, so that an entry found in an earlier state of the menu is not
        // kept when the menu has changed.
        entry = nullptr;
        for (QAbstractButton *row : pane ? pane->rows() : QList<QAbstractButton *>())
            if (row->text() == label || row->accessibleName() == label)
                entry = row;
        return entry != nullptr;
    })) << "the menu has no " << label.toStdString();
    ASSERT_TRUE(clickWidget(person, entry, "the menu's entry"));
}

// True once the loaded chat lists Boris among its admins and no change to him is under way. A
// false result can also mean loading or busy, so it does not prove by itself that he is an
// ordinary member.
bool borisIsAdmin(ChatMembersScreen *members)
{
    return members->chat() && !members->isLoading() && !members->isBusy(kBoris)
           && chatRolesOf(*members->chat()).adminIds.contains(kBoris);
}

} // namespace members_road

void membersAndAdministrationRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace members_road;
    ChatDetailScreen *chat = openChatFromList(person, window, kTeam);
    ASSERT_TRUE(chat);
    QWidget *title = chat->header()->infoArea();
    ASSERT_TRUE(person.clickWhenSteady(title, [&] { return std::optional(person.pointOf(title)); }, "the group header's title"));
    ChatInfoScreen *page = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        page = visibleOne<ChatInfoScreen>(window);
        return page && !page->isLoading() && page->chatId() == kTeam;
    })) << "the group header opened no information";
    ASSERT_TRUE(page->chat()) << "the group's information did not load";
    // The page is left open under the members page, the log and the edit sheet. This pointer tells
    // later steps whether it still exists.
    const QPointer<ChatInfoScreen> info(page);

    // The members, from the members tile.
    if (!scrolledTo(person, page, QStringLiteral("chat-info-members")))
        person.shoot(QStringLiteral("group_admin_no_members_tile"));
    // Checked apart from the next line, so that a failure tells a missing tile from one that is
    // there but could not be scrolled into view.
    ASSERT_TRUE(page->part(QStringLiteral("chat-info-members"))) << "the page shows no members tile";
    ASSERT_TRUE(scrolledTo(person, page, QStringLiteral("chat-info-members"))) << "no members tile in reach";
    person.shoot(QStringLiteral("group_admin_a_administration"));
    // The point comes from `scrolledTo`, so finding where to click also scrolls the tile into view
    // again if the page has moved.
    ASSERT_TRUE(person.clickWhenSteady(page->part(QStringLiteral("chat-info-members")),
                                       [&] { return scrolledTo(person, page, QStringLiteral("chat-info-members")); },
                                       "the members tile"));
    ChatMembersScreen *members = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        members = visibleOne<ChatMembersScreen>(window);
        return members && !members->isLoading() && members->memberRow(kBoris);
    })) << "the members page did not list Boris";
    const QPointer<ChatMembersScreen> membersShown(members);
    person.shoot(QStringLiteral("group_admin_b_members"));

    // Boris made an admin, then an ordinary member again.
    chooseForBoris(person, window, members, QStringLiteral("Сделать админом"));
    // Going on without the menu's choice would end in a long wait for a change that was never
    // asked for.
    if (::testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(processEventsUntil([&] { return borisIsAdmin(members); }, 10000)) << "Boris did not become an admin";
    person.shoot(QStringLiteral("group_admin_c_boris_admin"));
    chooseForBoris(person, window, members, QStringLiteral("Снять админа"));
    if (::testing::Test::HasFatalFailure())
        return;
    QAbstractButton *confirm = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        // The whole window is searched for the question's button. The text must match in full, so
        // the menu entry "Снять админа" is not taken for "Снять".
        confirm = nullptr;
        for (QAbstractButton *button : window.findChildren<QAbstractButton *>())
            if (button->isVisible() && button->text() == QStringLiteral("Снять"))
                confirm = button;
        return confirm != nullptr;
    })) << "taking the rights away was not asked first";
    ASSERT_TRUE(clickWidget(person, confirm, "\"Снять\""));
    ASSERT_TRUE(processEventsUntil([&] {
        // Loading and busy are ruled out here as well, because `borisIsAdmin` is false during both
        // and its negation alone would pass too early.
        return members->chat() && !members->isLoading() && !members->isBusy(kBoris) && !borisIsAdmin(members);
    }, 10000)) << "Boris is still an admin";

    // Back to the information page.
    QWidget *back = members->findChild<QWidget *>(QStringLiteral("members-back"));
    ASSERT_TRUE(clickWidget(person, back, "the members page's back button"));
    ASSERT_TRUE(processEventsUntil([&] { return !membersShown || !membersShown->isVisible(); })) << "back left the members open";

    // Slow mode on, then off, through its switch.
    ASSERT_TRUE(info);
    // On first, then off, which leaves the group as it was. The first turn needs slow mode to be
    // off at the start.
    for (const bool wanted : {true, false}) {
        // The tile is looked up again inside the lambda. If it already has the wanted value it
        // gives no point, so the step cannot switch it the wrong way.
        ASSERT_TRUE(person.clickWhenSteady(page->list()->viewport(), [&]() -> std::optional<QPoint> {
            auto *tile = qobject_cast<ModerationSwitchTile *>(page->part(QStringLiteral("chat-info-slow-mode")));
            if (!tile || tile->value() == wanted)
                return std::nullopt;
            // This point is the tile's centre and serves to bring the tile into view. The click
            // itself goes near the right end: on a tile 400 wide and 56 high, at (364, 28).
            const std::optional<QPoint> at = scrolledTo(person, page, QStringLiteral("chat-info-slow-mode"));
            if (!at)
                return std::nullopt;
            // The switch sits at the row's end.
            return person.pointOf(tile, QPoint(tile->width() - 36, tile->height() / 2));
        }, "the slow mode switch"));
        ASSERT_TRUE(processEventsUntil([&] {
            auto *tile = qobject_cast<ModerationSwitchTile *>(page->part(QStringLiteral("chat-info-slow-mode")));
            // The switch and the chat's own data must agree. The tile alone could show the new
            // value before the chat carries it.
            return tile && tile->value() == wanted && page->chat() && slowModeEnabledOf(*page->chat()) == wanted;
        }, 10000)) << "slow mode did not turn " << (wanted ? "on" : "off");
        if (wanted)
            person.shoot(QStringLiteral("group_admin_d_slow_mode"));
    }

    // The admin log from its entry.
    ASSERT_TRUE(person.clickWhenSteady(page->list()->viewport(),
                                       [&] { return scrolledTo(person, page, QStringLiteral("chat-info-admin-log")); },
                                       "the admin log's entry"));
    AdminLogSheet *log = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        log = visibleOne<AdminLogSheet>(window);
        // The changes made above should have left events, so an empty log keeps the wait going
        // until it times out.
        return log && !log->state().loading() && !log->state().events().empty();
    }, 10000)) << "the admin log did not open with the changes";
    person.shoot(QStringLiteral("group_admin_e_admin_log"));
    const QPointer<AdminLogSheet> logShown(log);
    person.press(Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntil([&] { return !logShown || !logShown->isVisible(); })) << "Escape left the log open";

    // The group's name edited in its sheet, typed as the sheet opens, then
    // given back the same way.
    const QString name = readText(*page->chat(), {"name"});
    // The name is the base for both turns below and the value restored at the end, so an empty one
    // would leave nothing to compare with.
    ASSERT_FALSE(name.isEmpty());
    // The first turn adds " 2" and the second removes it with two Backspaces: "Team" becomes "Team
    // 2" and then "Team" again. The number of Backspaces must match the length of the added text.
    for (const bool renamed : {true, false}) {
        ASSERT_TRUE(person.clickWhenSteady(page->list()->viewport(),
                                           [&] { return scrolledTo(person, page, QStringLiteral("chat-info-edit")); },
                                           "\"Параметры группы\""));
        GroupChannelEditSheet *sheet = nullptr;
        ASSERT_TRUE(processEventsUntil([&] {
            sheet = visibleOne<GroupChannelEditSheet>(window);
            return sheet && sheet->nameField()->edit()->hasFocus();
        })) << "the edit sheet did not open with the keyboard in its name";
        const QPointer<GroupChannelEditSheet> sheetShown(sheet);
        // Puts the caret at the end and drops any selection, so that typing adds to the name and
        // does not replace it.
        person.press(Qt::Key_End);
        if (renamed)
            person.type(QStringLiteral(" 2"));
        else
            for (int i = 0; i < 2; ++i)
                person.press(Qt::Key_Backspace);
        const QString wanted = renamed ? name + QStringLiteral(" 2") : name;
        EXPECT_EQ(sheet->nameField()->text(), wanted);
        if (renamed)
            person.shoot(QStringLiteral("group_admin_f_edit_sheet"));
        ASSERT_TRUE(clickWidget(person, sheet->saveButton(), "\"Сохранить\""));
        ASSERT_TRUE(processEventsUntil([&] { return !sheetShown || !sheetShown->isVisible(); }, 10000))
            << "the sheet stayed after saving";
        // The saved name must be on the page and its loading finished before the next turn opens
        // the sheet again.
        ASSERT_TRUE(processEventsUntil([&] {
            return info && !info->isLoading() && info->chat() && readText(*info->chat(), {"name"}) == wanted;
        }, 10000)) << "the page does not show the saved name";
    }

    // Back to the chat, as the other roads leave it.
    const QPointer<QWidget> infoBack(page->backButton());
    // The button belongs to the page and may go away with it, so it is held by a QPointer and
    // gives no point once it is null.
    ASSERT_TRUE(person.clickWhenSteady(infoBack, [&]() -> std::optional<QPoint> {
        if (!infoBack)
            return std::nullopt;
        return person.pointOf(infoBack);
    }, "the information page's back button"));
    EXPECT_TRUE(processEventsUntil([&] { return !info || !info->isVisible(); })) << "back did not close the page";
    (void)state;
}

} // namespace velmina::testing
