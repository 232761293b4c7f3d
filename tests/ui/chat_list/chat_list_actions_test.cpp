// The chat list's actions: which entries the chat menu offers, the
// selection by hold, Space and taps, the bulk runs against the test server
// (the first error shown, the rest still sent, nothing after an account
// switch), the archive's undo and the archived chat's menu.

#include "chat_list_fixture.h"

#include "state/chat_actions/chat_actions.h"
#include "state/chat_states/chat_states.h"
#include "ui/chats/archived_chats_screen.h"
#include "ui/chats/chat_list_actions.h"
#include "ui/chats/chats_header.h"
#include "theme/velmina_colors.h"

#include <QtGui/QAccessible>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

using namespace velmina;
using namespace velmina::testing;
using namespace std::chrono_literals;

namespace {

// The tests go from the menu's rules to the whole path of an action. The first one feeds hand-made
// chats to chatMenuFacts() and passes its result to chatMenuItems(), with no list on screen. The
// next ones load a list and drive it by mouse, keyboard and the injected clock, watching the
// model's selection, the header and the recorded openings. The rest run against the test server:
// they prepare the state, build the list, post a fault if one is needed, choose a menu entry and
// wait for the snack bar or the end of the selection. Only after that wait do they compare request
// counts and chat states.
const QString kCarl = QStringLiteral("6650a1f0c0ffee0000000009");

// Lets the cases name just the fields they are about; the others keep their defaults.
ChatPtr chat(Chat fields)
{
    return Chat::make(std::move(fields));
}

// An id is enough here: the cases tell people apart by nothing else.
UserPtr user(const QString &id)
{
    return User::make({.id = id});
}

// Keeps the order of the items, so comparing the result checks the menu's order as well as its
// content, independent of the labels.
QStringList keysOf(const QList<VelminaActionSheetItem> &items)
{
    QStringList keys;
    for (const VelminaActionSheetItem &item : items)
        keys.append(item.value);
    return keys;
}

// Lists in this suite come from JSON handed to load(), not from the chats seeded on the server.
class ChatMenuTest : public ChatListFixture {};

TEST_F(ChatMenuTest, TheMenuOffersWhatTheChatsAllow)
{
    const ChatPtr notes = chat({.id = QStringLiteral("local_notes"), .participants = {user(kAnna)}});
    const ChatPtr two = chat({.id = QStringLiteral("p2"), .participants = {user(kAnna), user(kBoris)}});
    const ChatPtr pinnedTwo =
        chat({.id = QStringLiteral("p2p"), .participants = {user(kAnna), user(kBoris)}, .isPinned = true});
    const ChatPtr mutedTwo =
        chat({.id = QStringLiteral("p2m"), .participants = {user(kAnna), user(kBoris)}, .isMuted = true});
    const ChatPtr three =
        chat({.id = QStringLiteral("p3"), .participants = {user(kAnna), user(kBoris), user(kCarl)}});
    const ChatPtr ownGroup = chat({.id = QStringLiteral("g1"), .type = QStringLiteral("group"), .owner = user(kAnna)});
    const ChatPtr adminGroup = chat(
        {.id = QStringLiteral("g2"), .type = QStringLiteral("channel"), .owner = user(kBoris), .admins = {user(kAnna)}});
    const ChatPtr otherGroup = chat({.id = QStringLiteral("g3"), .type = QStringLiteral("group"), .owner = user(kBoris)});
    const ChatPtr unread = chat({.id = QStringLiteral("u1"), .participants = {user(kAnna), user(kBoris)}, .unreadCount = 2});

    struct Case {
        const char *name;
        std::vector<ChatPtr> chats;
        QStringList keys;
        QString pinLabel;
        QString muteLabel;
        QString unreadLabel; // empty: no such entry
    };
    const QStringList all = {"pin", "unread", "archive", "mute", "clear", "hide", "delete"};
    const QStringList noDelete = {"pin", "unread", "archive", "mute", "clear", "hide"};
    // Pin and mute switch off only if all the chats have them: one pinned and one unpinned still
    // give "Закрепить". One unread chat is enough for "Отметить прочитанным". One chat that may
    // not be deleted takes "delete" from the whole selection, as three does beside two. The notes
    // alone have no "unread" and "archive", but beside other chats they don't take these away.
    const Case cases[] = {
        {"only the notes", {notes}, {"pin", "mute", "clear", "hide"}, "Закрепить", "Отключить уведомления", {}},
        {"mixed pins", {pinnedTwo, two}, all, "Закрепить", "Отключить уведомления", "Отметить непрочитанным"},
        {"all pinned", {pinnedTwo}, all, "Открепить", "Отключить уведомления", "Отметить непрочитанным"},
        {"mixed mutes", {mutedTwo, two}, all, "Закрепить", "Отключить уведомления", "Отметить непрочитанным"},
        {"all muted", {mutedTwo}, all, "Закрепить", "Включить уведомления", "Отметить непрочитанным"},
        {"a private chat of three", {two, three}, noDelete, "Закрепить", "Отключить уведомления", "Отметить непрочитанным"},
        {"owned and administered", {ownGroup, adminGroup}, all, "Закрепить", "Отключить уведомления",
         "Отметить непрочитанным"},
        {"a group of someone else", {ownGroup, otherGroup}, noDelete, "Закрепить", "Отключить уведомления",
         "Отметить непрочитанным"},
        {"one unread", {two, unread, notes}, noDelete, "Закрепить", "Отключить уведомления", "Отметить прочитанным"},
    };
    VelminaColors colors;
    for (const Case &c : cases) {
        // The facts are worked out for Anna, so owner and admin mean her: g1 and g2 can be
        // deleted, g3 cannot.
        const ChatMenuFacts facts = chatMenuFacts(c.chats, kAnna, state->chatStates());
        const QList<VelminaActionSheetItem> items = chatMenuItems(facts, static_cast<int>(c.chats.size()), colors);
        EXPECT_EQ(keysOf(items), c.keys) << c.name;
        // "pin" comes first in all the expected lists, so its label can be read by position; the
        // others are found by value.
        EXPECT_EQ(items.at(0).label, c.pinLabel) << c.name;
        for (const VelminaActionSheetItem &item : items) {
            if (item.value == u"mute") {
                EXPECT_EQ(item.label, c.muteLabel) << c.name;
            }
            // The notes' menu has no such item, so their empty label is never compared; the check
            // of the keys is what proves the entry is missing.
            if (item.value == u"unread") {
                EXPECT_EQ(item.label, c.unreadLabel) << c.name;
            }
        }
    }
}

// A hold of 500 ms on the injected clock starts the selection and its
// release opens nothing; taps then toggle; Esc ends it. The header shows the
// selection bar meanwhile, and a selected row is read as selected.
TEST_F(ChatMenuTest, AHoldStartsTheSelectionThatTapsToggleAndEscEnds)
{
    load(Json::array({listedPrivateChat("c-a", "u-a", "Алла", 30), listedPrivateChat("c-b", "u-b", "Борис", 20),
                      listedPrivateChat("c-c", "u-c", "Вера", 10)}));
    build({400, 700});
    ChatRowsView *rows = tab->rowsView();
    QTest::mousePress(rows, Qt::LeftButton, {}, rowCentre("c-a"));
    // The button stays down across both steps: 499 ms is just short of the hold, and 2 ms more
    // make 501, past the 500 it takes.
    clock.advance(499ms);
    settle();
    EXPECT_FALSE(tab->model().selecting()) << "499 ms is not yet a hold";
    clock.advance(2ms);
    settle();
    // The hold has already acted while the button was down. Its release must not count as a tap
    // too, which would open the chat or toggle it off again.
    QTest::mouseRelease(rows, Qt::LeftButton, {}, rowCentre("c-a"));
    settle();
    EXPECT_TRUE(selections.empty()) << "the hold's release opens nothing";
    EXPECT_EQ(tab->model().selection(), QSet<QString>({"c-a"}));
    EXPECT_TRUE(tab->header()->selecting());
    EXPECT_EQ(tab->header()->selectionLabel()->text(), "Алла") << "one chat: its title";

    click("c-b");
    click("c-c");
    EXPECT_EQ(tab->header()->selectionLabel()->text(), "Выбрано 3");
    EXPECT_TRUE(rows->valuesOf("c-b").selected);
    // Screen readers get the rows as children of the list, in the list's order, so child 1 is the
    // row of c-b.
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(rows);
    ASSERT_TRUE(list && list->child(1));
    EXPECT_TRUE(list->child(1)->state().selected);
    // A second tap on a selected row takes it out again and leaves the other two.
    click("c-c");
    EXPECT_EQ(tab->model().selection(), QSet<QString>({"c-a", "c-b"}));
    EXPECT_TRUE(selections.empty());

    // Sent to the tab and not to the rows, so Esc has to work there without the list having the
    // focus.
    QTest::keyClick(tab, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(tab->model().selecting());
    EXPECT_FALSE(tab->header()->selecting());
    click("c-b");
    ASSERT_EQ(selections.size(), 1u) << "out of selection a tap opens";
}

// On a focused row Enter taps, Space holds and Shift+F10 (or the menu key)
// opens the menu at the row; the row is read with its title and pin.
TEST_F(ChatMenuTest, EnterSpaceAndShiftF10OnAFocusedRow)
{
    // Only the first chat is pinned. This gives its row a pin to read out and later tells the two
    // rows' menus apart.
    Json pinned = listedPrivateChat("c-a", "u-a", "Алла", 30);
    pinned["isPinned"] = true;
    load(Json::array({pinned, listedPrivateChat("c-b", "u-b", "Борис", 20)}));
    build({400, 700});
    ChatRowsView *rows = tab->rowsView();
    // No row is chosen by hand: the Space below has to act on the first row as soon as the list
    // has the focus.
    rows->setFocus(Qt::TabFocusReason);
    settle();
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(rows);
    ASSERT_TRUE(list && list->child(0));
    const QString name = list->child(0)->text(QAccessible::Name);
    EXPECT_TRUE(name.contains("Алла")) << name.toStdString();
    EXPECT_TRUE(name.contains("Закреплён")) << name.toStdString();
    EXPECT_TRUE(name.contains("Привет") || name.contains("привет")) << name.toStdString();

    QTest::keyClick(rows, Qt::Key_Space);
    settle();
    EXPECT_EQ(tab->model().selection(), QSet<QString>({"c-a"}));
    QTest::keyClick(rows, Qt::Key_Return);
    settle();
    // c-a was the only chat selected, so toggling it off empties the selection, and an empty
    // selection ends the mode. That is why the next Enter opens the chat.
    EXPECT_FALSE(tab->model().selecting()) << "Enter taps: in selection it toggles";
    EXPECT_TRUE(selections.empty());
    QTest::keyClick(rows, Qt::Key_Return);
    settle();
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(selections[0].chatId, "c-a");

    QTest::keyClick(rows, Qt::Key_Down);
    QTest::keyClick(rows, Qt::Key_F10, Qt::ShiftModifier);
    settle();
    // The label proves which row the menu belongs to: c-a is pinned and would offer "Открепить",
    // so "Закрепить" can only come from c-b after the Down key.
    EXPECT_TRUE(menuLabels().contains("Закрепить")) << menuLabels().join(", ").toStdString() << ": the menu of Борис";
    ASSERT_TRUE(overlays->topLayer());
    // Closed before the menu key is tried, or the labels of this menu would satisfy the last
    // check.
    overlays->topLayer()->close();
    settle();
    QTest::keyClick(rows, Qt::Key_Menu);
    settle();
    EXPECT_FALSE(menuLabels().isEmpty()) << "the menu key";
}

// ---- on the test server -------------------------------------------------------

class ChatActionsOnServer : public SeededChatListFixture {
protected:
    // The first chat is taken by a long press and the others by taps, because a tap outside a
    // selection opens the chat. It expects a built list with nothing selected: chats already
    // selected would be toggled off. The assertion at the end leaves only this helper, not the
    // test that called it.
    void selectAll()
    {
        for (const QString &id : {kSeededBoris, kSeededDmitry, kSeededTeam}) {
            const QPoint at = rowCentre(id);
            if (!tab->model().selecting()) {
                tab->rowsView()->playLongPress(tab->rowsView()->mapToGlobal(at), at);
                settle();
            } else {
                click(id);
            }
        }
        ASSERT_EQ(tab->model().selection().size(), 3);
    }
    void openSelectionMenu()
    {
        tab->header()->selectionActionsButton()->click();
        settle();
    }
};

// Of "Закрепить" on a mixed selection only the unpinned chats are sent; a
// right click gives the menu of one chat.
TEST_F(ChatActionsOnServer, PinningAMixedSelectionPinsOnlyTheRest)
{
    // Pinned on the server before the list is built, and before the count below is taken, so this
    // request is not part of the difference.
    ASSERT_EQ(runTask(state->chatActions().togglePinChat(kSeededBoris)), std::nullopt);
    build({400, 760});
    const int before = requestsTo(QStringLiteral("POST /api/chats/:id/pin"));
    click(kSeededBoris);
    ASSERT_EQ(selections.size(), 1u);
    // The tap above opened the chat and was recorded; the record is emptied before the selection
    // starts.
    selections.clear();
    QPoint at = rowCentre(kSeededBoris);
    // The hold selects the pinned chat and the tap after it adds the unpinned one, which makes the
    // selection mixed.
    tab->rowsView()->playLongPress(tab->rowsView()->mapToGlobal(at), at);
    click(kSeededDmitry);
    openSelectionMenu();
    EXPECT_TRUE(menuLabels().contains("Закрепить"));
    choose("Закрепить");
    // The pin shows before the server has it; the run is over once the
    // selection ends, and only then is the server's count final.
    waitForState([&] { return !tab->model().selecting(); });
    EXPECT_TRUE(state->chats().chatById(kSeededBoris)->isPinned);
    EXPECT_TRUE(state->chats().chatById(kSeededDmitry)->isPinned);
    // Two chats were selected but one was pinned already, so the count may grow by 1 and not by 2.
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/chats/:id/pin")) - before, 1) << "only Dmitry's chat";
    EXPECT_FALSE(tab->model().selecting()) << "an action ends the selection";

    click(kSeededTeam, Qt::RightButton);
    EXPECT_TRUE(menuLabels().contains("Удалить у всех")) << "Anna's own group";
}

// The second of three archivals answers 503: its error is shown, the third
// is still sent, and no undo is offered.
TEST_F(ChatActionsOnServer, ABulkRunShowsTheFirstErrorAndStillSendsTheRest)
{
    build({400, 760});
    selectAll();
    QStringList order; // the list's order, which the run follows
    // Read before the menu is used: the run ends the selection, and the order could not be read
    // from it afterwards.
    for (const ChatPtr &chat : tab->model().selectedChats())
        order.append(chat->id);
    // With one request skipped the first archival passes, the second gets the 503 and the third
    // passes again. The error text in the body is the one the snack bar has to show.
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", "POST /api/chats/:id/archive"}, {"status", 503}, {"skip", 1},
                      {"body", {{"success", false}, {"error", "Сервер перегружен"}}}});
    openSelectionMenu();
    choose("В архив");
    ASSERT_TRUE(processEventsUntil([&] { return snackText() == "Сервер перегружен"; })) << snackText().toStdString();
    // Checked as soon as the error is on screen, so the error may only be shown once all three
    // requests have been sent.
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/chats/:id/archive")), 3);
    ASSERT_EQ(order.size(), 3);
    EXPECT_TRUE(state->chatStates().isArchived(order[0]));
    EXPECT_FALSE(state->chatStates().isArchived(order[1])) << "rolled back";
    EXPECT_TRUE(state->chatStates().isArchived(order[2]));
    EXPECT_FALSE(tab->model().selecting());
}

TEST_F(ChatActionsOnServer, ArchivingThreeOffersAnUndoThatRestoresAll)
{
    build({400, 760});
    selectAll();
    openSelectionMenu();
    choose("В архив");
    ASSERT_TRUE(processEventsUntil([&] { return snackText() == "В архиве чатов: 3"; })) << snackText().toStdString();
    EXPECT_FALSE(tab->archiveRow()->isHidden());
    // A minute on the injected clock passes at once. The undo must outlast it, since the click
    // below needs the snack bar to be there.
    clock.advance(60s);
    settle();
    ASSERT_EQ(snackText(), "В архиве чатов: 3") << "stays until dismissed";
    // The action is no widget of its own but an area of the snack bar, so the click goes to the
    // centre of that area.
    QTest::mouseClick(overlays->currentSnack(), Qt::LeftButton, {}, overlays->currentSnack()->actionRect().center());
    // Archiving and restoring use the same route: three requests from the run and three from the
    // undo make six.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/chats/:id/archive")) == 6; }));
    for (const QString &id : {kSeededBoris, kSeededDmitry, kSeededTeam})
        EXPECT_FALSE(state->chatStates().isArchived(id)) << id.toStdString();
    const std::vector<Json> bodies = bodiesOf(QStringLiteral("POST /api/chats/:id/archive"));
    // The fallback is true, so a body without the field fails the check instead of passing as a
    // restoration.
    EXPECT_EQ(bodies.back().value("archived", true), false);
}

// The account changes while the first of three archivals waits: nothing
// more is sent and nothing is shown. An undo offered before a switch goes
// with it.
TEST_F(ChatActionsOnServer, AnAccountSwitchStopsTheRunAndTakesTheUndoAway)
{
    build({400, 760});
    click(kSeededBoris, Qt::RightButton);
    choose("В архив");
    ASSERT_TRUE(processEventsUntil([&] { return snackText() == "Чат в архиве"; })) << snackText().toStdString();
    // Kept for the second switch below, which signs in with the same tokens again.
    const Tokens boris = tokensFor(kBoris);
    signIn(kBoris, boris);
    settle();
    EXPECT_TRUE(snackText().isEmpty()) << snackText().toStdString();

    // Back to Anna, whose chats have to be fetched again before the list can show them.
    signIn(kAnna, tokensFor(kAnna));
    runTask(state->chats().refreshChats());
    settle();
    // Boris's chat was archived above and its undo went with the switch. Without this it would be
    // missing from the list, and selectAll() would find no row for it.
    runTask(state->chatStates().setArchived(kSeededBoris, false));
    settle();
    selectAll();
    // The answer is held until the release is posted below, which keeps the run waiting at its
    // first chat while the account changes.
    control.post(QStringLiteral("/__test/fault"),
                 Json{{"route", "POST /api/chats/:id/archive"}, {"afterRoute", true}, {"hold", true}});
    // The archive and the restoration above have used this route already, so only the growth from
    // here on counts.
    const int before = requestsTo(QStringLiteral("POST /api/chats/:id/archive"));
    openSelectionMenu();
    choose("В архив");
    // The switch must fall inside the run: one request has reached the server and two chats are
    // still to come.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/chats/:id/archive")) == before + 1; }));
    // Away and back: the chats of the same ids are another session's now.
    signIn(kBoris, boris);
    // The same person signs in with new tokens, so the user id is the same as when the run began.
    // A run that compared only ids would take itself for current and send the other two.
    signIn(kAnna, tokensFor(kAnna));
    runTask(state->chats().refreshChats());
    settle();
    // A selection of the new session, which the run clears once it ends.
    const QPoint at = rowCentre(kSeededTeam);
    tab->rowsView()->playLongPress(tab->rowsView()->mapToGlobal(at), at);
    settle();
    // Without a selection here the wait after the release would be over at once, before the held
    // run had a chance to send anything.
    ASSERT_TRUE(tab->model().selecting());
    control.post(QStringLiteral("/__test/release"), Json::object());
    // A stopped run sends nothing and shows nothing, so the cleared selection is the one sign that
    // it has ended. Only then do the count and the empty snack bar prove anything.
    ASSERT_TRUE(processEventsUntil([&] { return !tab->model().selecting(); }));
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/chats/:id/archive")), before + 1) << "nothing after the switch";
    EXPECT_TRUE(snackText().isEmpty()) << snackText().toStdString();
}

// The archived chat's own menu restores it; the last one gone, the page
// says "Архив пуст".
TEST_F(ChatActionsOnServer, TheArchivedChatsMenuRestoresAndTheArchiveEmpties)
{
    // Archived before the list is built, so the archive row is there to be clicked.
    ASSERT_EQ(runTask(state->chatStates().setArchived(kSeededDmitry, true)), std::nullopt);
    build({400, 760});
    QTest::mouseClick(tab->archiveRow(), Qt::LeftButton);
    settle();
    auto *screen = root.findChild<ArchivedChatsScreen *>();
    ASSERT_TRUE(screen);
    ChatRowsView *rows = screen->rows();
    const QPoint at = rows->rowRect(kSeededDmitry).center();
    QTest::mouseClick(rows, Qt::RightButton, {}, at);
    settle();
    // The whole list is compared: an archived chat offers these three entries and none for
    // pinning, clearing, hiding or deleting.
    EXPECT_EQ(menuLabels(), QStringList({"Вернуть из архива", "Отметить непрочитанным", "Отключить уведомления"}));
    choose("Вернуть из архива");
    // It was the only chat archived here, so restoring it has to empty the page while the page
    // stays open.
    ASSERT_TRUE(processEventsUntil([&] { return screen->showsEmptyState(); }));
    EXPECT_FALSE(state->chatStates().isArchived(kSeededDmitry));
}

} // namespace
