// The folders screen and its editors against the test server: at least
// three built-in folders stay shown (on the screen and in the editor), the
// custom limit disables adding, blank titles save nothing, a change during
// a save is ignored, a failed deletion brings its folder back, and a new
// folder is made with the chats ticked in its editor.

#include "chat_list_fixture.h"

#include "state/folders/chat_folders_state.h"
#include "ui/chats/chat_folders_screen.h"
#include "ui/chats/chats_header.h"
#include "ui/widgets/velmina_switch.h"

#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

using namespace velmina;
using namespace velmina::testing;
using namespace std::chrono_literals;

namespace {

// The tests open the folders screen over the fixture's state and act on it by switches, mouse
// drags, editor pages or its own methods. An outcome is checked from up to three sides: what the
// screen shows, what state->folders() holds and how many PUT requests the server counted on this
// route. Saving is asynchronous, so a step that changes folders is followed by a wait for the
// state, for the screen to stop being busy or for the request count. Faults are posted under the
// same route string before the action they are to hit. The picture tests at the end reuse the
// fixture, and each pass must leave the page as the next one expects it.
const QString kFoldersRoute = QStringLiteral("PUT /api/chat-folders");

// The helpers work on the screen that open() stored last, so open() has to run before switchOf().
class ChatFoldersTest : public SeededChatListFixture {
protected:
    // Each call makes a new screen and overwrites the pointer. Tests that open several in a row
    // delete the former one first; on the first round that deletes a null pointer, which does
    // nothing.
    ChatFoldersScreen *open(QSize size = {400, 760})
    {
        screen = new ChatFoldersScreen(*state);
        showPage(screen, size);
        return screen;
    }
    // The row is found by its object name, "builtin_folder_" plus the folder's id, at each call,
    // so no switch is kept across a rebuild of the rows. Without such a row the result is null.
    VelminaSwitch *switchOf(const QString &folderId)
    {
        QWidget *row = screen->findChild<QWidget *>(QStringLiteral("builtin_folder_") + folderId);
        return row ? row->findChild<VelminaSwitch *>() : nullptr;
    }
    // Counts in the state, not on the screen, so a wait on it ends when the state has changed,
    // whatever the rows show by then.
    int visibleBuiltIns()
    {
        int count = 0;
        for (const ChatFolder &f : state->folders().chatFolders())
            count += f.visible ? 1 : 0;
        return count;
    }
    // The same number gives the same folder: custom(1) is "folder_1", titled "Папка 1", with order
    // 1 and the team chat. Distinct numbers keep the ids distinct.
    ChatFolder custom(int i)
    {
        ChatFolder folder;
        folder.folderId = QStringLiteral("folder_%1").arg(i);
        folder.title = QStringLiteral("Папка %1").arg(i);
        folder.chatIds = {kSeededTeam};
        folder.order = i;
        return folder;
    }
    ChatFoldersScreen *screen = nullptr;
};

TEST_F(ChatFoldersTest, HidingKeepsThreeBuiltInFoldersShown)
{
    open();
    ASSERT_EQ(visibleBuiltIns(), 4);
    ASSERT_TRUE(switchOf("bots"));
    switchOf("bots")->toggle();
    waitForState([&] { return visibleBuiltIns() == 3; });
    ASSERT_EQ(visibleBuiltIns(), 3) << "four shown: one may go";
    // The state can show three folders while the save still runs. A toggle made then would be
    // ignored because the screen is busy, and the test would no longer prove the rule of three.
    ASSERT_TRUE(processEventsUntil([&] { return !screen->busy(); }));
    settle();
    // Taken after the first save is over, so a difference later can only come from the second
    // toggle.
    const int saves = requestsTo(kFoldersRoute);
    switchOf("channels")->toggle();
    settle();
    EXPECT_EQ(snackText(), "Оставьте минимум три стандартные папки");
    EXPECT_EQ(requestsTo(kFoldersRoute), saves) << "three shown: nothing is saved";
    EXPECT_EQ(visibleBuiltIns(), 3);

    // The built-in editor keeps the same rule.
    QList<ChatFolder> builtIns = state->folders().chatFolders();
    const ChatFolder channels = *std::find_if(builtIns.begin(), builtIns.end(),
                                              [](const ChatFolder &f) { return f.folderId == u"channels"; });
    // The 2 is the number of built-in folders shown besides this one: bots is hidden by now, and
    // of the three left channels is the one being edited.
    auto *editor = new BuiltInFolderEditScreen(channels, 2);
    // The task of a push ends only when its page is finished, so awaiting it here would block the
    // test; it runs detached while the switch is tried.
    spawnDetached(withoutResult(navigator->push(editor)));
    settle();
    editor->visibleSwitch()->toggle();
    settle();
    // The switch must still read true after the refused toggle, not merely leave the folder
    // unsaved.
    EXPECT_TRUE(editor->visibleSwitch()->value()) << "hiding would leave two";
    EXPECT_EQ(snackText(), "Оставьте минимум три стандартные папки");
}

TEST_F(ChatFoldersTest, AtTheLimitAddingIsDisabled)
{
    // The server's limit (5 when it names none).
    runTask(state->folders().loadChatFolders());
    // Read from the state after loading, so the test follows whatever limit the server names. With
    // 5 the loop below makes folder_0 to folder_4.
    const int limit = static_cast<int>(state->folders().maxCustomFolders());
    QList<ChatFolder> full;
    for (int i = 0; i < limit; ++i)
        full.append(custom(i));
    // The save's task yields an optional error; std::nullopt means it succeeded.
    ASSERT_EQ(runTask(state->folders().saveChatFolders(full)), std::nullopt);
    open();
    // Both places carry the same marker, so one arg() fills them: "5 из 5" for a limit of 5. One
    // folder fewer gives "4 из 5" below, which needs two markers.
    EXPECT_EQ(screen->countLabel()->text(), QStringLiteral("%1 из %1").arg(limit));
    EXPECT_FALSE(screen->addButton()->isEnabled());
    // Saved through the state while the screen stays open: the label and the button have to follow
    // the state without a reopening.
    ASSERT_EQ(runTask(state->folders().saveChatFolders(full.mid(0, limit - 1))), std::nullopt);
    settle();
    EXPECT_EQ(screen->countLabel()->text(), QStringLiteral("%1 из %2").arg(limit - 1).arg(limit));
    EXPECT_TRUE(screen->addButton()->isEnabled());
}

TEST_F(ChatFoldersTest, BlankTitlesSaveNothing)
{
    open();
    // With std::nullopt the editor starts a new folder instead of changing one.
    auto *editor = new CustomFolderEditScreen(*state, std::nullopt);
    auto *builtIn = new BuiltInFolderEditScreen(state->folders().chatFolders().front(), 3);
    // The casts give both pages their common base type, which the braced list needs to have a
    // single element type.
    for (FolderEditScreen *page : {static_cast<FolderEditScreen *>(editor), static_cast<FolderEditScreen *>(builtIn)}) {
        std::optional<QVariant> result;
        bool done = false;
        // The coroutine captures nothing and takes all it needs as parameters, which are copied
        // into its frame. The two pointers lead to locals of this round of the loop, so the round
        // may end only after done is set, which the wait below ensures.
        auto waiting = [](Navigator *nav, QWidget *page, std::optional<QVariant> *result, bool *done) -> QCoro::Task<> {
            *result = co_await nav->push(page);
            *done = true;
        };
        spawnDetached(waiting(navigator, page, &result, &done));
        settle();
        page->titleField()->setText(QStringLiteral("   "));
        // Finishing with a blank title must leave the push pending: done stays false and the same
        // page can be filled in again.
        page->finish();
        settle();
        EXPECT_FALSE(done) << page->objectName().toStdString() << ": spaces only";
        page->titleField()->setText(QStringLiteral("  Работа "));
        page->finish();
        ASSERT_TRUE(processEventsUntil([&] { return done; }));
        ASSERT_TRUE(result && result->canConvert<ChatFolder>());
        // The title comes back trimmed: "  Работа " gives "Работа".
        EXPECT_EQ(result->value<ChatFolder>().title, "Работа");
    }
}

TEST_F(ChatFoldersTest, AChangeDuringASaveIsIgnored)
{
    open();
    // Posted before the toggle, so the stall catches the first save and keeps the screen busy for
    // the checks that follow.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", kFoldersRoute.toStdString()}, {"stallMs", -1}});
    switchOf("bots")->toggle();
    // Waits for the server's count, not just for the busy state: the first save has to be counted
    // before a count of 1 can show that no second one came.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(kFoldersRoute) == 1; }));
    EXPECT_TRUE(screen->busy());
    EXPECT_FALSE(screen->addButton()->isEnabled());
    EXPECT_FALSE(switchOf("personal")->isInteractive()) << "the switches wait";
    // Called directly, since the button and the switches are disabled by now. The call has to
    // return false at once instead of queueing behind the stalled save.
    EXPECT_FALSE(runTask(screen->save(std::nullopt, QList<ChatFolder>{custom(1)})));
    settle();
    EXPECT_EQ(requestsTo(kFoldersRoute), 1) << "the second change is not sent";
}

TEST_F(ChatFoldersTest, AFailedDeletionBringsTheFolderBack)
{
    // Saved before the fault is posted, since the fault is on the same route and would fail this
    // save too.
    ASSERT_EQ(runTask(state->folders().saveChatFolders({custom(1), custom(2)})), std::nullopt);
    open();
    ASSERT_EQ(screen->shownCustomIds(), QStringList({"folder_1", "folder_2"}));
    control.post(QStringLiteral("/__test/fault"), Json{{"route", kFoldersRoute.toStdString()}, {"status", 500}});
    QWidget *entry = screen->findChild<QWidget *>(QStringLiteral("chat_folder_folder_1"));
    ASSERT_TRUE(entry);
    screen->deleteCustom(state->folders().customChatFolders().front());
    // No events are processed between the call and this check, so the entry has to leave the list
    // within deleteCustom() itself.
    EXPECT_EQ(screen->shownCustomIds(), QStringList({"folder_2"})) << "gone while it is saved";
    ASSERT_TRUE(processEventsUntil([&] { return !screen->busy(); }));
    settle();
    // The entry returns to its old place, before folder_2, not to the end of the list.
    EXPECT_EQ(screen->shownCustomIds(), QStringList({"folder_1", "folder_2"})) << "back after the failure";
    EXPECT_FALSE(snackText().isEmpty());
    EXPECT_EQ(state->folders().customChatFolders().size(), 2);
}

// A drag from the end towards the start deletes an entry once it went past
// a third of the row; a shorter one springs back, sends nothing and is no
// tap (the editor stays shut). Pictures of an entry half swiped.
TEST_F(ChatFoldersTest, ASwipeTowardsTheStartDeletesTheFolder)
{
    ASSERT_EQ(runTask(state->folders().saveChatFolders({custom(1), custom(2)})), std::nullopt);
    struct Case {
        const char *name;
        double part; // of the row's width
        bool deleted;
    };
    // The deleting case comes last because all three need folder_1, which is saved only once. For
    // a row 300 px wide a third is 100: 0.2 drags 60 px and springs back, 0.5 drags 150 px and
    // deletes, and -0.5 drags 150 px the other way.
    for (const Case c : {Case{"short", 0.2, false}, Case{"towards the end", -0.5, false}, Case{"far", 0.5, true}}) {
        delete screen;
        open();
        const int sent = requestsTo(kFoldersRoute);
        QWidget *swipe = screen->findChild<QWidget *>(QStringLiteral("chat_folder_folder_1"));
        ASSERT_TRUE(swipe) << c.name;
        // A deleted entry may take its widget with it. The guarded pointer turns null then, so the
        // check after a short drag also proves that the same widget survived.
        QPointer<VelminaListCard> entry = swipe->findChild<VelminaListCard *>();
        ASSERT_TRUE(entry);
        // The pointer's path, on the row that stays put while its entry
        // follows the pointer.
        const QPoint from(swipe->width() - 30, swipe->height() / 2);
        const int by = int(swipe->width() * c.part);
        // Mapped anew for each event, because the entry moves under the pointer: once it stands at
        // x = -50, the row's x = 270 is 320 in the entry's own coordinates. A point fixed in the
        // entry would drift with it.
        const auto on = [&](QPoint p) { return entry->mapFrom(swipe, p); };
        QTest::mousePress(entry, Qt::LeftButton, {}, on(from));
        // Four moves in whole pixels: for 150 they go 37, 75, 112 and 150. The last one lands
        // exactly on the full distance, which the check of x() relies on.
        for (int step = 1; step <= 4; ++step)
            QTest::mouseMove(entry, on(from - QPoint(by * step / 4, 0)));
        if (c.part > 0)
            EXPECT_EQ(entry->x(), -by) << c.name << ": the entry follows the pointer";
        else
            EXPECT_EQ(entry->x(), 0) << c.name << ": it never moves towards the end";
        // Released where the last move ended, so the release adds no distance of its own.
        QTest::mouseRelease(entry, Qt::LeftButton, {}, on(from - QPoint(by, 0)));
        settle();
        if (c.deleted) {
            EXPECT_EQ(screen->shownCustomIds(), QStringList({"folder_2"})) << "gone while it is saved";
            ASSERT_TRUE(processEventsUntil([&] { return !screen->busy(); }));
            EXPECT_EQ(requestsTo(kFoldersRoute), sent + 1);
            ASSERT_EQ(state->folders().customChatFolders().size(), 1);
            EXPECT_EQ(state->folders().customChatFolders().front().folderId, QStringLiteral("folder_2"));
        } else {
            EXPECT_EQ(screen->shownCustomIds(), QStringList({"folder_1", "folder_2"})) << c.name;
            ASSERT_TRUE(entry);
            EXPECT_EQ(entry->x(), 0) << c.name << ": springs back";
            EXPECT_EQ(requestsTo(kFoldersRoute), sent) << c.name;
            // The release after a short drag could pass for a tap on the entry, which would put an
            // editor on top of the screen.
            EXPECT_EQ(navigator->top(), static_cast<QWidget *>(screen)) << c.name << ": no editor opened";
        }
    }
}

TEST_F(ChatFoldersTest, AHalfSwipedEntryShowsTheBin)
{
    ASSERT_EQ(runTask(state->folders().saveChatFolders({custom(1)})), std::nullopt);
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
        theme->setThemeKey(key);
        for (const int width : {400, 1200}) {
            delete screen;
            open({width, 760});
            QWidget *swipe = screen->findChild<QWidget *>(QStringLiteral("chat_folder_folder_1"));
            ASSERT_TRUE(swipe);
            auto *entry = swipe->findChild<VelminaListCard *>();
            const QPoint from(swipe->width() - 30, swipe->height() / 2);
            const auto on = [&](QPoint p) { return entry->mapFrom(swipe, p); };
            QTest::mousePress(entry, Qt::LeftButton, {}, on(from));
            QTest::mouseMove(entry, on(from - QPoint(20, 0)));
            QTest::mouseMove(entry, on(from - QPoint(120, 0)));
            settle();
            saveScreenshot(&root, QStringLiteral("chat_folders_swipe_%1_%2").arg(width).arg(key));
            // Let go only 10 px from the start, so the entry springs back instead of being
            // deleted. The folder is saved once and has to last for all four pictures.
            QTest::mouseRelease(entry, Qt::LeftButton, {}, on(from - QPoint(10, 0)));
            settle();
        }
    }
}

// The whole road of a new folder: "Добавить папку", a title, a ticked chat,
// "Готово"; the folder is saved with that chat.
TEST_F(ChatFoldersTest, ANewFolderIsMadeWithTheTickedChats)
{
    open();
    QTest::mouseClick(screen->addButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return root.findChild<CustomFolderEditScreen *>() != nullptr; }));
    settle();
    auto *editor = root.findChild<CustomFolderEditScreen *>();
    // insert() adds at the cursor and replaces nothing, so the title checked at the end also shows
    // that a new folder's field starts empty.
    editor->titleField()->insert(QStringLiteral("Работа"));
    FolderChatPicker *picker = editor->picker();
    ASSERT_GE(picker->chats().size(), 3u);
    // The row is looked up by the chat's id, so the test does not depend on the picker's order; -1
    // stands for not found.
    int team = -1;
    for (size_t i = 0; i < picker->chats().size(); ++i)
        if (picker->chats()[i]->id == kSeededTeam)
            team = static_cast<int>(i);
    ASSERT_GE(team, 0);
    // The picker is clicked as one widget, at the centre of the rectangle it reports for that row.
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->rowRect(team).center());
    EXPECT_TRUE(picker->chosen().contains(kSeededTeam));
    editor->finish();
    waitForState([&] { return !state->folders().customChatFolders().isEmpty(); });
    ASSERT_EQ(state->folders().customChatFolders().size(), 1);
    const ChatFolder made = state->folders().customChatFolders().front();
    EXPECT_EQ(made.title, "Работа");
    EXPECT_EQ(made.chatIds, QStringList({kSeededTeam}));
    // Only the prefix is checked, since the rest of the id is made up when the folder is created.
    EXPECT_TRUE(made.folderId.startsWith("folder_"));
}

} // namespace

namespace {

// Pictures: three chats selected with the bar and both menus, the undo snack
// bar, the folders screen and both editors; narrow and wide, light and dark.
class ChatListActionShots : public ChatFoldersTest {
protected:
    // Settles first, so the picture shows the layout after pending events and not a state in
    // between.
    void shoot(const QString &name)
    {
        settle();
        saveScreenshot(&root, QStringLiteral("chat_list_actions_") + name);
    }
    // With no layer open this only settles.
    void closeTop()
    {
        if (OverlayLayer *layer = overlays->topLayer())
            layer->close();
        settle();
    }
};

TEST_F(ChatListActionShots, SelectionMenusSnackFoldersAndEditors)
{
    ASSERT_EQ(runTask(state->folders().saveChatFolders({custom(1)})), std::nullopt);
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
        theme->setThemeKey(key);
        for (const int width : {400, 1200}) {
            const QString at = QStringLiteral("%1_%2_").arg(width).arg(key);
            // The list is built in the first pass alone and resized in the other three, so a
            // selection, a snack bar or a page left over would show up in the next pictures.
            if (!tab)
                build({width, 760});
            else
                resize({width, 760});
            navigator->popToFirst();
            settle();
            // Toggling a chat that is already selected would deselect it, hence the check before
            // each one.
            for (const QString &id : {kSeededBoris, kSeededDmitry, kSeededTeam})
                if (!tab->model().selection().contains(id))
                    tab->model().toggleSelected(id);
            shoot(at + "three_selected");
            tab->header()->selectionActionsButton()->click();
            shoot(at + "selection_menu");
            closeTop();
            tab->model().clearSelection();
            settle();
            QTest::mouseClick(tab->rowsView(), Qt::RightButton, {}, rowCentre(kSeededTeam));
            shoot(at + "chat_menu");
            closeTop();
            // The snack bar is put up directly and its action does nothing: no chat is archived,
            // so all three are still in the list for the next pass.
            overlays->replaceSnack(QStringLiteral("В архиве чатов: 3"), SnackAction{QStringLiteral("Вернуть"), [] {}});
            shoot(at + "undo_snack");
            overlays->hideSnack();

            auto *folders = new ChatFoldersScreen(*state);
            spawnDetached(withoutResult(navigator->push(folders)));
            shoot(at + "folders_screen");
            folders->openBuiltInEditor(state->folders().chatFolders().at(1));
            shoot(at + "builtin_editor");
            // Back to the folders screen first, so the custom editor opens over it and not over
            // the other editor.
            navigator->pop();
            settle();
            folders->openCustomEditor(state->folders().customChatFolders().front());
            shoot(at + "custom_editor");
            navigator->popToFirst();
            settle();
        }
    }
}

} // namespace
