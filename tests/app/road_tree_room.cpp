/*
 * Drives the tree room by mouse alone and checks most steps against the room's editor rather than
 * its looks. Controls are passed as lookups instead of pointers, so a widget that is built again
 * during a wait is found anew. The toy's position is copied before the drag and serves as the
 * reference for both the drag and the undo. The postcard then goes through the chat picker, and
 * the road ends in the chat, looking for an image message.
 */
#include "app/road_tree_room.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/contacts/share_chat_picker_screen.h"
#include "ui/message_list/message_list_view.h"
#include "ui/shell/main_shell.h"
#include "ui/shell/menu_tab.h"
#include "ui/shell/winter_menu_switcher.h"
#include "ui/winter_room/winter_tree_room.h"

#include <gtest/gtest.h>

namespace velmina::testing {

namespace {

const QString kBorisChatWithMe = QStringLiteral("6650a1f0c0ffee00000000c1");

// The lookup runs again at every look. While it gives nothing, or a hidden or disabled widget,
// there is no point to click and the wait goes on.
bool clickPart(PersonAtWindow &person, const std::function<QWidget *()> &find, const char *what)
{
    return person.clickWhenSteady(find(), [&]() -> std::optional<QPoint> {
        QWidget *target = find();
        return target && target->isVisible() && target->isEnabled() ? std::optional(person.pointOf(target))
                                                                      : std::nullopt;
    }, what);
}

// A chip or tile of the room's panel: its row shows no scroll bar, so the
// wheel brings it into reach first, as a person turns it over the row.
bool clickInRow(PersonAtWindow &person, const std::function<QWidget *()> &find, const char *what)
{
    QScrollArea *row = nullptr;
    // Climbs from the control through its parents and stops at the nearest scroll area, which is
    // the row to turn the wheel over.
    for (QWidget *w = find(); w && !row; w = w->parentWidget())
        row = qobject_cast<QScrollArea *>(w);
    if (!row || !scrollIntoReach(person, row, find)) {
        ADD_FAILURE() << what << " never came into reach in its row";
        return false;
    }
    return clickPart(person, find, what);
}

// True once a row holds an image whose id does not begin with "temp_"; an image still under such
// an id is passed over and the caller's wait goes on.
bool imageShownIn(ChatDetailScreen *chat)
{
    MessageListView *list = chat->list();
    list->layoutNow();
    for (int i = 0; i < static_cast<int>(list->rows().size()); ++i)
        if (const BubbleRow *row = chat->bubbles().rowAt(i); row && row->inputs.message) {
            const Message &m = *row->inputs.message;
            if (m.type == u"image" && !m.id.startsWith(QStringLiteral("temp_")))
                return true;
        }
    return false;
}

} // namespace

void treeRoomRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    MenuTab *menu = openMenu(person, window);
    ASSERT_TRUE(menu);
    WinterMenuSwitcher *switcher = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (switcher = menu->findChild<WinterMenuSwitcher *>()) != nullptr; }))
        << "winter is on, yet the menu has no \"Ёлка\"";
    // Segment 1 belongs to page 1, which the next wait reads; the two indexes have to change
    // together.
    ASSERT_TRUE(clickPart(person, [&] { return switcher->segment(1); }, "\"Ёлка\""));
    WinterTreeRoom *room = nullptr;
    // The page may be there before its tree is. The toys are counted next, so the wait also asks
    // for the editor to be ready.
    ASSERT_TRUE(processEventsUntil([&] {
        room = qobject_cast<WinterTreeRoom *>(switcher->page(1));
        return room && room->isVisible() && room->editor().ready();
    })) << "the tree room did not load";
    person.shoot(QStringLiteral("tree_room_a_opened"));

    // The tree may already carry toys, so the count is relative: with 4 before the click, the wait
    // is for 5 views.
    const int before = int(room->editor().tree().toys.size());
    ASSERT_TRUE(clickInRow(person, [&] { return room->tile(QStringLiteral("Красный шар")); }, "\"Красный шар\""));
    ASSERT_TRUE(processEventsUntil([&] { return room->toyViews().size() == before + 1; }));
    // A copy, not a reference: the drag changes the toy in the tree, and the old position is
    // needed to judge both the drag and the undo.
    const TreeToy hung = room->editor().tree().toys.last();
    EXPECT_EQ(hung.value, QStringLiteral("ball_red"));

    const QPoint from = person.pointOf(room->toyViews().last());
    person.dragAt(from, from + QPoint(40, 30), 12);
    // Any change of position is enough; how far the ball went is not checked.
    ASSERT_TRUE(processEventsUntil([&] { return room->editor().tree().toys.last().position != hung.position; }))
        << "the ball did not follow the drag";
    ASSERT_TRUE(clickPart(person, [&] { return static_cast<QWidget *>(room->undoButton()); }, "undo"));
    // Undo must restore the very position copied before the drag, not one close to it.
    ASSERT_TRUE(processEventsUntil([&] { return room->editor().tree().toys.last().position == hung.position; }))
        << "undo did not put the ball back";

    // The mood tile is looked up after this tab is chosen, so the order of the two clicks matters.
    ASSERT_TRUE(clickInRow(person, [&] { return static_cast<QWidget *>(room->tabChip(TreeRoomTab::room)); },
                           "\"Комната\""));
    ASSERT_TRUE(clickInRow(person, [&] { return room->tile(treeLabel(TreeMood::night)); }, "\"Ночь\""));
    ASSERT_TRUE(processEventsUntil([&] { return room->editor().tree().mood == TreeMood::night; }));
    person.shoot(QStringLiteral("tree_room_b_night"));

    ASSERT_TRUE(clickPart(person, [&] { return static_cast<QWidget *>(room->shareButton()); }, "share"));
    ASSERT_TRUE(chooseInMenu(person, window, QStringLiteral("В чат Velmina")));
    ShareChatPickerScreen *picker = nullptr;
    // An open picker is not enough: its list of chats may come later, so the wait is for the row
    // itself.
    ASSERT_TRUE(processEventsUntil([&] {
        picker = visibleOne<ShareChatPickerScreen>(window);
        return picker && picker->rowOf(kBorisChatWithMe);
    }, 15000)) << "the chat picker did not offer Boris";
    // The postcard is expected to exist once the picker lists the chats, before anything is sent.
    ASSERT_EQ(room->postcards().size(), 1);
    ASSERT_TRUE(clickPart(person, [&] { return picker->rowOf(kBorisChatWithMe); }, "Boris"));
    ASSERT_TRUE(clickPart(person, [&] { return static_cast<QWidget *>(picker->sendButton()); }, "send"));
    ASSERT_TRUE(processEventsUntil([&] { return !visibleOne<ShareChatPickerScreen>(window); }, 20000))
        << "the picker did not close after sending";

    // Sending may leave the window on a chat or elsewhere. With no chat on view, the road goes to
    // the chat list by its tab and opens the chat from there.
    ChatDetailScreen *chat = visibleOne<ChatDetailScreen>(window);
    if (!chat) {
        MainShell *main = visibleOne<MainShell>(window);
        ASSERT_TRUE(main);
        ASSERT_TRUE(clickPart(person, [&] { return static_cast<QWidget *>(tabEntry(*main, QStringLiteral("Чаты"))); },
                              "\"Чаты\""));
        chat = openChatFromList(person, window, kBorisChatWithMe);
    }
    ASSERT_TRUE(chat);
    // EXPECT rather than ASSERT, so the last picture of the window is taken even when the postcard
    // is missing.
    EXPECT_TRUE(processEventsUntil([&] { return imageShownIn(chat); }, 20000)) << "the postcard is not in Boris's chat";
    person.shoot(QStringLiteral("tree_room_c_postcard_in_chat"));
    Q_UNUSED(state);
}

} // namespace velmina::testing
