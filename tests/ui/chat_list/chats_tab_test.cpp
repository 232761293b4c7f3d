// The chats tab on screen: rows painted and hit-tested in one view, the ban
// dialog of a banned chat, folder chips, the archive row and page, the pull
// by trackpad and by header drag, the offline title, the new-chat button and
// the pinned folder bar; then pictures of the tab on the test server.

#include "chat_list_fixture.h"

#include "models/animated_emoji.h"

#include "state/chat_states/chat_states.h"
#include "storage/local_chat_options.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/chats/archived_chats_screen.h"
#include "ui/chats/chat_folder_bar.h"
#include "ui/chats/chat_rows_view.h"
#include "ui/chats/chats_header.h"
#include "ui/chats/chats_tab.h"
#include "ui/layout/adaptive_layout.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_action_menu.h"
#include "state/folders/chat_folders_state.h"
#include "ui/widgets/velmina_dialog.h"

#include <QtGui/QAccessible>
#include <QtGui/QWheelEvent>
#include <QtWidgets/QToolTip>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QVBoxLayout>

// Stands outside every namespace because Q_INIT_RESOURCE declares the resource's initialiser where
// it is used. Inside a namespace that declaration would name a different function and the link
// would fail. Tests that need the emoji files under ":/velmina/" call this before they make a
// library.
static void loadPreviewEmojiFiles() { Q_INIT_RESOURCE(app); }

using namespace velmina;
using namespace velmina::testing;
using namespace std::chrono_literals;

namespace {

// The peer's id is derived from the chat's, so "c-0" has the peer "u-c-0" and two chats never
// share one. A larger seconds value is a later chat and stands higher in the list. The preview
// text is fixed, and the tests of the spoken row names compare against it.
Json privateChat(const QString &id, const char *peerName, qint64 seconds, qint64 unread = 0)
{
    return listedPrivateChat(id, QStringLiteral("u-") + id, peerName, seconds, unread, "Привет! Как дела?");
}

class ChatsTabTest : public ChatListFixture {
protected:
    // Loads chats "c-0" to "c-(count-1)" with times falling from 1000, so the index is also the
    // place from the top: many(3) gives the times 1000, 999 and 998 in the order c-0, c-1, c-2.
    // The list adds the notes row to these, so the view holds one row more than count.
    void many(int count)
    {
        Json list = Json::array();
        for (int i = 0; i < count; ++i)
            list.push_back(privateChat(QStringLiteral("c-%1").arg(i), "Собеседник", 1000 - i));
        load(list);
    }
    // The scroll bar clamps the value to its range, so a number past the end, such as 5000 in a
    // shorter list, means the last page. The direction counts as well as the place, because the
    // new-chat button reacts to it.
    void scrollTo(int value)
    {
        tab->list()->verticalScrollBar()->setValue(value);
        settle();
    }
    // A mouse wheel: notches, no phase.
    void wheel(int notches) { sendWheel(QPoint(), QPoint(0, 120 * notches), Qt::NoScrollPhase); }
    // A trackpad pan: pixels, in phases.
    void pan(Qt::ScrollPhase phase, int dy = 0) { sendWheel(QPoint(0, dy), QPoint(0, dy), phase); }
    // Hands the event straight to the list's viewport, 100 px below its top, and settles, so a
    // caller can check the result on the next line. What tells the two devices apart is the data:
    // a wheel has no pixel delta and no phase, with 120 angle units a notch, while a pan has
    // pixels and a phase. A pan's begin and end carry a zero delta.
    void sendWheel(QPoint pixels, QPoint angle, Qt::ScrollPhase phase)
    {
        QWidget *viewport = tab->list()->viewport();
        const QPointF pos(viewport->width() / 2.0, 100);
        QWheelEvent event(pos, viewport->mapToGlobal(pos), pixels, angle, Qt::NoButton, Qt::NoModifier, phase, false);
        QCoreApplication::sendEvent(viewport, &event);
        settle();
    }
};

TEST_F(ChatsTabTest, OnlyTheRowsInViewArePaintedAndATapOpensItsChat)
{
    many(200);
    build({400, 700});
    const QStringList first = tab->visibleRowKeys();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(first.front(), "c-0");
    EXPECT_LT(first.size(), 12) << "a 700 px window shows a handful of 200 rows";
    (void)root.grab();
    // The grab before this forces a paint, which is what sets the count. Comparing it with the
    // visible keys shows that the view skips rows outside the window and does not merely clip
    // them.
    EXPECT_LE(tab->rowsView()->paintedRows(), first.size());
    EXPECT_GT(tab->rowsView()->paintedRows(), 0);

    click("c-2");
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(selections[0].chatId, "c-2");
    EXPECT_EQ(selections[0].title, "Собеседник");

    scrollTo(5000);
    const QStringList later = tab->visibleRowKeys();
    ASSERT_FALSE(later.isEmpty());
    EXPECT_FALSE(later.contains("c-0"));
    // The second visible row is measured, since the first may be cut by the top edge and have a
    // negative top.
    const QRect rect = tab->rowRect(later.at(1));
    EXPECT_GE(rect.top(), 0);
    EXPECT_LT(rect.bottom(), tab->height());
}

// A preview's animated emoji play in place at 18 px, three times, keyed by
// the last message; a row scrolled out loses its player and plays again
// from the start when it comes back; a preview animates four emoji at most.
TEST_F(ChatsTabTest, PreviewEmojiPlayInPlaceAndAgainWhenScrolledBackIn)
{
    loadPreviewEmojiFiles();
    auto *library = new AnimatedEmojiLibrary(AnimatedEmojiLibrary::kDefaultBudget, QStringLiteral(":/velmina/"), &root);
    // The ticker runs on the fixture's fake clock, so the animation moves only when the test
    // advances it, and ten seconds of play pass at once.
    auto *ticker = new AnimatedEmojiTicker(clock, [] { return 30; }, &root);
    attachAnimatedEmojiServices(&root, {library, ticker});
    // The fixture starts with reduced motion on, as the next test asserts. Without this line the
    // emoji would stay still glyphs and no player would ever play.
    media->setReducedMotion(false);
    Json list = Json::array();
    // Only row 1 has six emoji, to run into the limit for one preview; the others have one each.
    // Sixty rows are enough to scroll the first ones well out of view.
    for (int i = 0; i < 60; ++i)
        list.push_back(listedPrivateChat(QStringLiteral("c-%1").arg(i), QStringLiteral("u-%1").arg(i), "Собеседник",
                                         1000 - i, 0, i == 1 ? "👍👍👍👍👍👍" : "👍 всем"));
    load(list);
    build({400, 700});
    ChatRowsView *rows = tab->rowsView();
    (void)root.grab();
    // A player's key is made of the last message's id, here "m-c-0", and the emoji's offset in the
    // text. The key stays the same when the row leaves and returns, so the test can look up the
    // new player with it later.
    const QString first = QStringLiteral("chat-preview-m-c-0-0");
    AnimatedEmojiMessage *player = rows->previewEmojiPlayer(first);
    ASSERT_NE(player, nullptr) << "the first row's thumbs-up has no player";
    EXPECT_EQ(player->emoji(), QStringLiteral("👍"));
    EXPECT_DOUBLE_EQ(player->size(), 18);
    // The file arrives through the event loop, so playing has to be waited for. The clock stands
    // still meanwhile, and the three cycles begin only to pass with the advance below.
    ASSERT_TRUE(processEventsUntil([&] { return player->isPlaying(); })) << "its file loaded, it plays";
    clock.advance(10s);
    EXPECT_FALSE(player->isPlaying()) << "three cycles, then it rests";
    EXPECT_TRUE(player->played());

    // The offset counts UTF-16 units and a thumbs-up takes two, so the six emoji have the offsets
    // 0, 2, 4, 6, 8 and 10. The first four keys must find a player, and 8 and 10 must find none.
    for (int n = 0; n < 6; ++n)
        EXPECT_EQ(rows->previewEmojiPlayer(QStringLiteral("chat-preview-m-c-1-%1").arg(2 * n)) != nullptr, n < 4)
            << "emoji " << n << " of six";

    scrollTo(5000);
    (void)root.grab();
    // Players are asked for by key from here on. The pointer held above belongs to a player that
    // is gone after the scroll and must not be used until it is assigned again.
    EXPECT_EQ(rows->previewEmojiPlayer(first), nullptr) << "scrolled out, the player goes";
    // Four is the limit for one preview and twelve is above the number of rows a 700 px window
    // shows, so 48 bounds the players however many rows have been scrolled past.
    EXPECT_LE(rows->previewEmojiPlayers(), 4 * 12) << "only rows in view keep players";
    scrollTo(0);
    (void)root.grab();
    player = rows->previewEmojiPlayer(first);
    ASSERT_NE(player, nullptr);
    EXPECT_TRUE(player->isPlaying()) << "back in view it plays again";
    // The player had finished its three cycles before the scroll, so progress near zero means that
    // a new run began and that the old, finished state was not carried over.
    EXPECT_LT(player->progress(), 0.1) << "from the start";
}

// Where the platform asks for reduced motion the preview's emoji are the
// font's still glyphs.
TEST_F(ChatsTabTest, UnderReducedMotionPreviewEmojiStandStill)
{
    loadPreviewEmojiFiles();
    auto *library = new AnimatedEmojiLibrary(AnimatedEmojiLibrary::kDefaultBudget, QStringLiteral(":/velmina/"), &root);
    auto *ticker = new AnimatedEmojiTicker(clock, [] { return 30; }, &root);
    attachAnimatedEmojiServices(&root, {library, ticker});
    // A precondition rather than a result: the test relies on the fixture's setting, and would
    // prove nothing if that default were turned off.
    ASSERT_TRUE(media->reducedMotion());
    load(Json::array({listedPrivateChat(QStringLiteral("c-0"), QStringLiteral("u-0"), "Собеседник", 1000, 0, "👍 всем")}));
    build({400, 700});
    (void)root.grab();
    AnimatedEmojiMessage *player = tab->rowsView()->previewEmojiPlayer(QStringLiteral("chat-preview-m-c-0-0"));
    ASSERT_NE(player, nullptr);
    const QString asset = *animatedEmojiAssetFor(QStringLiteral("👍"));
    // Waits until the animation's file is really loaded. Otherwise the still drawing below could
    // come from a file that has not arrived yet, and the test would pass for the wrong reason.
    ASSERT_TRUE(processEventsUntil([&] { return library->load(asset) == AnimatedEmojiLibrary::Load::loaded; }));
    EXPECT_EQ(player->drawing(), EmojiPlayer::Drawing::still);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(ticker->running());
}

// The list is set again whenever a chat changes, which can fall between the
// press and the release of a click: the click still opens the chat it was
// on, unless that chat has moved from under the pointer.
TEST_F(ChatsTabTest, AClickSurvivesTheRowsBeingSetAgainBetweenPressAndRelease)
{
    load(Json::array({privateChat("c-a", "Анна", 30), privateChat("c-b", "Борис", 20), privateChat("c-c", "Дмитрий", 10)}));
    build({400, 700});
    ChatRowsView *rows = tab->rowsView();
    // One click with the rows set again in the middle of it. The order lists indexes into the rows
    // as they were: {1, 2, 0} puts c-b first and c-a third, so the point where c-a was pressed
    // lies over c-b at the release, and neither of the two may open.
    struct Case {
        const char *pressed;
        std::vector<int> order; // the rows set again, by their index before
        const char *opened;     // null: nothing opens
    };
    const Case cases[] = {
        {"c-b", {0, 1, 2}, "c-b"},
        {"c-a", {1, 2, 0}, nullptr},
    };
    for (const Case &c : cases) {
        selections.clear();
        // A copy, because setRows below replaces what the view holds. It serves both to build the
        // new order and to put the rows back.
        const std::vector<ChatPtr> before = rows->rows();
        // The point is taken once, before the rows change, and used for press and release alike:
        // the pointer stands still and only the rows move under it.
        const QPoint at = rows->rowRect(QString::fromLatin1(c.pressed)).center();
        QTest::mousePress(rows, Qt::LeftButton, {}, at);
        std::vector<ChatPtr> again;
        for (const int index : c.order)
            again.push_back(before.at(static_cast<size_t>(index)));
        rows->setRows(again);
        QTest::mouseRelease(rows, Qt::LeftButton, {}, at);
        settle();
        if (c.opened) {
            ASSERT_EQ(selections.size(), 1u) << c.pressed;
            EXPECT_EQ(selections[0].chatId, QString::fromLatin1(c.opened));
        } else {
            EXPECT_TRUE(selections.empty()) << c.pressed;
        }
        // Puts the first order back, so that the indexes and the pressed chat of the next case
        // mean what the table says.
        rows->setRows(before);
    }
}

TEST_F(ChatsTabTest, ABannedChatGivesTheBanDialogInsteadOfOpening)
{
    Json banned = privateChat("c-banned", "Заблокирован", 10);
    banned["isBanned"] = true;
    banned["bannedReason"] = "Спам";
    load(Json::array({banned, privateChat("c-ok", "Борис", 5)}));
    build({400, 700});
    // The same tap that opens an ordinary chat, so the empty selections below show that the ban
    // stops the opening itself and that the dialog does not just come on top of it.
    click("c-banned");
    EXPECT_TRUE(selections.empty());
    EXPECT_TRUE(root.findChild<VelminaAlertDialog *>()) << "the ban dialog";
}

TEST_F(ChatsTabTest, FolderChipsSwitchTheList)
{
    Json channel{{"_id", "c-channel"}, {"type", "channel"}, {"name", "Новости"}, {"unreadCount", 4},
                 {"updatedAt", at(30)}};
    channel["lastMessage"] = messageMap("m-ch", "c-channel", "u-x", 30, "Выпуск");
    load(Json::array({privateChat("c-a", "Борис", 40, 1), channel}));
    build({400, 700});
    // Newest first: c-a at 40, the channel at 30. The notes row was not in the loaded list; the
    // app adds it, and it stands last here.
    EXPECT_EQ(tab->visibleRowKeys(), QStringList({"c-a", "c-channel", "local_notes"}));
    const QRect chip = tab->folderBar()->chipRect("channels");
    // An empty rectangle means that the bar has no such chip. Its centre would be a meaningless
    // point to click, so the test stops here.
    ASSERT_FALSE(chip.isEmpty());
    QTest::mouseClick(tab->folderBar(), Qt::LeftButton, {}, chip.center());
    settle();
    EXPECT_EQ(tab->model().shownFolder().folderId, "channels");
    EXPECT_EQ(tab->visibleRowKeys(), QStringList({"c-channel"}));
    // A folder's unread number counts chats, not messages: the channel has 4 unread messages and
    // adds 1.
    EXPECT_EQ(tab->model().folderUnread().value("channels"), 1);
}

// Like the message list, the painted rows and chips take the keyboard and
// are read out: each row and chip is an item with a name and a press.
TEST_F(ChatsTabTest, TheKeyboardAndScreenReadersReachTheRowsAndTheFolderChips)
{
    many(30);
    build({400, 700});
    ChatRowsView *rows = tab->rowsView();
    ASSERT_NE(rows->focusPolicy() & Qt::TabFocus, 0);
    rows->setFocus(Qt::TabFocusReason);
    settle();
    ASSERT_TRUE(rows->hasFocus());
    // Taking the focus by Tab already gives the keyboard a row, the first. From there Down, Down,
    // Up goes 0, 1, 2, 1, so Return must open c-1.
    EXPECT_EQ(rows->currentRow(), 0);
    QTest::keyClick(rows, Qt::Key_Down);
    QTest::keyClick(rows, Qt::Key_Down);
    QTest::keyClick(rows, Qt::Key_Up);
    QTest::keyClick(rows, Qt::Key_Return);
    settle();
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(selections.back().chatId, "c-1");
    const int count = static_cast<int>(rows->rows().size()); // the notes row too
    QTest::keyClick(rows, Qt::Key_End);
    settle();
    EXPECT_EQ(rows->currentRow(), count - 1);
    EXPECT_TRUE(tab->visibleRowKeys().contains(rows->rows().back()->id)) << "the keyboard's row scrolls into view";

    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(rows);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    // The list tells a screen reader of all its rows, 31 here, and not just of the painted ones. A
    // child's index is the row's index, which is why child(2) below is c-2.
    ASSERT_EQ(list->childCount(), count);
    QAccessibleInterface *row = list->child(2);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->role(), QAccessible::ListItem);
    EXPECT_TRUE(row->text(QAccessible::Name).startsWith("Собеседник, Привет! Как дела?"))
        << row->text(QAccessible::Name).toStdString();
    EXPECT_EQ(list->indexOfChild(row), 2);
    // Rectangles and points are in screen coordinates here. After End the view stands at the
    // bottom, so row 2 is scrolled out of the window; its rectangle must still lead back to it,
    // and its press must still open its chat.
    EXPECT_EQ(list->childAt(row->rect().center().x(), row->rect().center().y()), row);
    ASSERT_NE(row->actionInterface(), nullptr);
    row->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    settle();
    EXPECT_EQ(selections.back().chatId, "c-2");

    ChatFolderBar *bar = tab->folderBar();
    ASSERT_NE(bar->focusPolicy() & Qt::TabFocus, 0);
    bar->setFocus(Qt::TabFocusReason);
    settle();
    ASSERT_TRUE(bar->hasFocus());
    QAccessibleInterface *chips = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(chips, nullptr);
    EXPECT_EQ(chips->role(), QAccessible::PageTabList);
    // Three is what the steps below need: with the first folder shown, the chip after it is then
    // still a folder, and the settings button is the last child.
    ASSERT_GE(chips->childCount(), 3) << "the folders and the settings button";
    const int shown = bar->currentItem();
    EXPECT_TRUE(chips->child(shown)->state().selected);
    EXPECT_TRUE(chips->child(shown)->state().focused);
    EXPECT_EQ(chips->child(chips->childCount() - 1)->text(QAccessible::Name), "Настроить папки");
    // Right moves the keyboard's place only, and Space chooses the folder. The next chip's name is
    // read between the two, to be compared with the folder the model shows afterwards.
    QTest::keyClick(bar, Qt::Key_Right);
    const QString next = chips->child(shown + 1)->text(QAccessible::Name);
    QTest::keyClick(bar, Qt::Key_Space);
    settle();
    EXPECT_EQ(tab->model().shownFolder().title, next);
    EXPECT_TRUE(chips->child(shown + 1)->state().selected);
}

TEST_F(ChatsTabTest, TheArchiveRowOpensTheArchiveWhoseRowOpensTheChat)
{
    load(Json::array({privateChat("c-a", "Борис", 40), privateChat("c-b", "Дмитрий", 30, 2)}));
    // Archives the chat by the same personal update that takes it out again further down. It comes
    // before build, so the archive row is there from the tab's first layout.
    state->chatStates().onPersonal(Json{{"chatId", "c-b"}, {"isArchived", true}});
    build({400, 700});
    ASSERT_TRUE(tab->archiveRow()->isVisible());
    EXPECT_EQ(tab->archiveRow()->subtitle(), "Дмитрий");
    // Counts chats with unread messages, not the messages: c-b has 2 and the row shows 1.
    EXPECT_EQ(tab->archiveRow()->unread(), 1);
    EXPECT_EQ(tab->visibleRowKeys(), QStringList({"c-a", "local_notes"}));

    QTest::mouseClick(tab->archiveRow(), Qt::LeftButton);
    settle();
    auto *archive = root.findChild<ArchivedChatsScreen *>();
    ASSERT_TRUE(archive);
    EXPECT_FALSE(archive->showsEmptyState());
    const QRect rect = archive->rows()->rowRect("c-b");
    ASSERT_FALSE(rect.isEmpty());
    // The rectangle is in the coordinates of the archive's own rows view, so the click has to go
    // to that view and not to the tab.
    QTest::mouseClick(archive->rows(), Qt::LeftButton, {}, rect.center());
    settle();
    ASSERT_EQ(selections.size(), 1u);
    EXPECT_EQ(selections[0].chatId, "c-b");
    EXPECT_FALSE(root.findChild<ArchivedChatsScreen *>()) << "the archive closed";

    // In another folder the row is gone.
    tab->model().selectFolder("personal");
    settle();
    EXPECT_FALSE(tab->archiveRow()->isVisible());

    // Once nothing is archived the page says so.
    state->chatStates().onPersonal(Json{{"chatId", "c-b"}, {"isArchived", false}});
    auto *empty = new ArchivedChatsScreen(*state, &options, {});
    // The lambda captures nothing and takes the navigator and the page as parameters. A coroutine
    // copies its parameters into its frame, while captures would live in the temporary lambda,
    // which is gone at the end of this statement although the push may still be waiting.
    spawnDetached([](Navigator *n, QWidget *p) -> QCoro::Task<> { co_await n->push(p); }(navigator, empty));
    settle();
    EXPECT_TRUE(empty->showsEmptyState());
}

// As in the message list, the item a screen reader holds stays with its
// chat when the list moves the rows, and is gone with the chat's row.
// A row reads as a person sees it: a group's or a channel's avatar names
// its kind (a person's does not), a pinned chat says so before its time;
// the folder bar's settings button has its name and its tooltip.
TEST_F(ChatsTabTest, ARowReadsItsKindAndPinAndTheSettingsButtonItsName)
{
    Json channel{{"_id", "c-channel"}, {"type", "channel"}, {"name", "Новости"}, {"isPinned", true},
                 {"updatedAt", at(30)}};
    channel["lastMessage"] = messageMap("m-ch", "c-channel", "u-x", 30, "Выпуск");
    load(Json::array({privateChat("c-a", "Борис", 40), channel}));
    build({400, 700});
    ChatRowsView *rows = tab->rowsView();
    // Gives an empty string for a chat without a row, so a missing row fails the comparison below
    // instead of reading past the end.
    const auto nameOf = [&](const QString &id) {
        for (std::size_t i = 0; i < rows->rows().size(); ++i)
            if (rows->rows()[i]->id == id)
                return rows->rowAccessibleText(static_cast<int>(i));
        return QString();
    };
    // The expected time is taken from the row itself, so the test depends on no clock format or
    // zone. It must not be empty, or the name could match with no time after the pin.
    const QString time = rows->valuesOf(QStringLiteral("c-channel")).timeText;
    ASSERT_FALSE(time.isEmpty());
    EXPECT_EQ(nameOf(QStringLiteral("c-channel")), QStringLiteral("Канал, Новости, Выпуск, Закреплён, ") + time);
    EXPECT_TRUE(nameOf(QStringLiteral("c-a")).startsWith(QStringLiteral("Борис, Привет!")))
        << nameOf(QStringLiteral("c-a")).toStdString();

    ChatFolderBar *bar = tab->folderBar();
    const QRect settings = bar->settingsRect();
    // Sent by hand, so the tooltip comes without a hover and its delay. The tooltip belongs to the
    // whole application, which is why it is hidden again at the end.
    QHelpEvent help(QEvent::ToolTip, settings.center(), bar->mapToGlobal(settings.center()));
    QCoreApplication::sendEvent(bar, &help);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("Настроить папки"));
    QToolTip::hideText();
}

TEST_F(ChatsTabTest, AReadOutRowFollowsItsChatWhenTheRowsMove)
{
    many(3);
    build({400, 700});
    ChatRowsView *rows = tab->rowsView();
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(rows);
    ASSERT_NE(list, nullptr);
    const auto indexOf = [&](const QString &id) {
        for (std::size_t i = 0; i < rows->rows().size(); ++i)
            if (rows->rows()[i]->id == id)
                return static_cast<int>(i);
        return -1;
    };
    QAccessibleInterface *row = list->child(indexOf(QStringLiteral("c-0")));
    ASSERT_NE(row, nullptr);
    const QString name = row->text(QAccessible::Name);
    // Reversing the rows moves c-0 from the first place to the last, so an item that remembered
    // its index instead of its chat would now speak for another row.
    std::vector<ChatPtr> moved(rows->rows().rbegin(), rows->rows().rend());
    rows->setRows(moved);
    settle();
    // Makes sure that the row did leave its place; if it had not, the checks below would hold
    // without the item following anything.
    ASSERT_NE(indexOf(QStringLiteral("c-0")), 0);
    EXPECT_EQ(list->indexOfChild(row), indexOf(QStringLiteral("c-0")));
    EXPECT_EQ(row->text(QAccessible::Name), name);
    const QRect place = rows->rowRect(QStringLiteral("c-0"));
    // rowRect speaks in the view's coordinates and the item in the screen's, so the corner is
    // mapped before the two are compared. The item has to work out its place anew after the move.
    EXPECT_EQ(row->rect(), QRect(rows->mapToGlobal(place.topLeft()), place.size()));

    std::erase_if(moved, [](const ChatPtr &chat) { return chat->id == QStringLiteral("c-0"); });
    rows->setRows(moved);
    settle();
    // The item is still asked after its row is gone: it has to stay usable for whoever holds it,
    // answer that it is no longer valid and have no index, rather than pass to the row that took
    // its place.
    EXPECT_FALSE(row->isValid());
    EXPECT_EQ(list->indexOfChild(row), -1);
}

TEST_F(ChatsTabTest, APullByTrackpadOrHeaderDragRevealsTheStripAndRefreshes)
{
    many(3);
    // Someone has a story: the app bar's stack toggles the strip.
    AppStateTestAccess::setStoriesFeed(*state, Json::array({{{"user", {{"_id", kBoris.toStdString()}, {"username", "Boris"}}},
                                                              {"items", Json::array({{{"_id", "s1"}}})}}}));
    build({400, 700});
    ASSERT_EQ(tab->storiesStrip()->height(), 0);
    // Updates add up within one gesture, and a new begin starts from zero. The first 20 px are
    // dead, the next 56 open the strip's 116 px evenly, and the opening holds from 76 on: 40 px
    // give 20 / 56 * 116 = 41, and the later 80 px pass the limit and stay at 116.
    pan(Qt::ScrollBegin);
    pan(Qt::ScrollUpdate, 20);
    EXPECT_EQ(tab->storiesStrip()->height(), 0) << "20 px stay in the dead zone";
    pan(Qt::ScrollUpdate, 20);
    EXPECT_EQ(tab->storiesStrip()->height(), 41) << "40 px of pull: (40 - 20) / 56 of 116";
    pan(Qt::ScrollEnd);
    EXPECT_EQ(tab->storiesStrip()->height(), 0) << "short of 76: closed again";
    EXPECT_EQ(tab->refreshRuns(), 0);

    pan(Qt::ScrollBegin);
    pan(Qt::ScrollUpdate, 80);
    EXPECT_TRUE(tab->pull().storiesExpanded());
    EXPECT_EQ(tab->storiesStrip()->height(), 116);
    EXPECT_EQ(tab->refreshRuns(), 0) << "the refresh waits for the end of the gesture";
    pan(Qt::ScrollEnd);
    EXPECT_EQ(tab->refreshRuns(), 1);
    EXPECT_EQ(tab->storiesStrip()->height(), 116) << "stays open";
    // The refresh ends within 12 s whatever its loads do.
    clock.advance(ChatsTab::kRefreshLimit);
    settle();
    EXPECT_FALSE(tab->refreshing());
    EXPECT_FALSE(tab->refreshIndicator()->isVisible());

    // The avatar closes it; a drag on the header pulls 48 px: half open.
    QTest::mouseClick(static_cast<QAbstractButton *>(tab->header()->avatarButton()), Qt::LeftButton);
    settle();
    EXPECT_EQ(tab->storiesStrip()->height(), 0);
    ChatsHeader *header = tab->header();
    // A press at y = 10 and a move to y = 58 make a pull of 48 px, so (48 - 20) / 56 is one half
    // and the strip stands at 58. That is short of 76, so the release closes it and the refresh
    // count stays at 1.
    QTest::mousePress(header, Qt::LeftButton, {}, QPoint(100, 10));
    // A move has no button of its own, so the held left button goes into the set of buttons that
    // are down. That is what makes this a drag rather than a hover.
    QMouseEvent move(QEvent::MouseMove, QPointF(100, 58), header->mapToGlobal(QPointF(100, 58)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(header, &move);
    settle();
    EXPECT_EQ(tab->storiesStrip()->height(), 58);
    QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(100, 58));
    settle();
    EXPECT_EQ(tab->storiesStrip()->height(), 0);
    EXPECT_EQ(tab->refreshRuns(), 1);
}

// Scrolling up to the top, people turn the wheel on past it, at once or
// after a pause: the wheel scrolls the list and never pulls. Neither does a
// trackpad pan that began lower in the list and ran into its top.
TEST_F(ChatsTabTest, OvershootingTheTopNeitherOpensTheStripNorRefreshes)
{
    many(40);
    build({400, 700});
    scrollTo(60);
    // The list must really stand below its top, or the wheel check that follows would hold without
    // the list having scrolled.
    ASSERT_GT(tab->list()->verticalScrollBar()->value(), 0);
    wheel(3);
    ASSERT_EQ(tab->list()->verticalScrollBar()->value(), 0) << "the wheel still scrolls the list";
    // Six single notches 90 ms apart on the fake clock, close enough to pass for one motion. The
    // two-second rests that follow try the other case, a wheel turned anew when the list has long
    // been at the top.
    for (int i = 0; i < 6; ++i) {
        clock.advance(std::chrono::milliseconds(90));
        wheel(1);
    }
    clock.advance(std::chrono::seconds(2));
    settle();
    wheel(4); // after a rest at the top
    wheel(10);
    clock.advance(std::chrono::seconds(2));
    settle();
    EXPECT_EQ(tab->storiesStrip()->height(), 0);
    EXPECT_FALSE(tab->pull().storiesExpanded());
    EXPECT_EQ(tab->refreshRuns(), 0);
    wheel(-1);
    // Also sets up the pan below, which has to begin lower in the list. Each of its two updates is
    // far more than the 76 px that open the strip, so a pull that took up what is left over at the
    // top would show.
    EXPECT_GT(tab->list()->verticalScrollBar()->value(), 0) << "and scrolls it down again";

    pan(Qt::ScrollBegin);
    pan(Qt::ScrollUpdate, 200); // up to the top and on
    pan(Qt::ScrollUpdate, 200);
    pan(Qt::ScrollEnd);
    EXPECT_EQ(tab->list()->verticalScrollBar()->value(), 0);
    EXPECT_FALSE(tab->pull().storiesExpanded());
    EXPECT_EQ(tab->refreshRuns(), 0);
}

TEST_F(ChatsTabTest, LosingTheNetworkShowsTheOfflineTitle)
{
    many(2);
    build({400, 700});
    EXPECT_FALSE(tab->header()->offline());
    connectivity.report({QStringLiteral("none")});
    settle();
    EXPECT_TRUE(tab->header()->offline());
    EXPECT_TRUE(tab->header()->offlineTitle()->isVisible());
    EXPECT_EQ(tab->header()->offlineTitle()->accessibleName(), "Ожидание сети");
    // Several links can be reported at once. One real link beside "none" is enough to count as
    // online; only the first report, "none" alone, is offline.
    connectivity.report({QStringLiteral("none"), QStringLiteral("wifi")});
    settle();
    EXPECT_FALSE(tab->header()->offline());
    EXPECT_TRUE(tab->header()->brandTitle()->isVisible());
}

TEST_F(ChatsTabTest, TheNewChatButtonAndThePinnedFolderBarFollowTheScroll)
{
    many(60);
    build({400, 700});
    EXPECT_TRUE(tab->newChatButton()->isVisible());
    EXPECT_FALSE(tab->pinnedFolderBar()->isVisible());
    scrollTo(300);
    EXPECT_FALSE(tab->newChatButton()->isVisible());
    EXPECT_TRUE(tab->headerCollapsed());
    EXPECT_TRUE(tab->pinnedFolderBar()->isVisible());
    EXPECT_EQ(tab->pinnedFolderBar()->y(), tab->headerExtent());
    // Ten pixels back up are enough to bring the button, although the list is still far from its
    // top: the direction of the scroll decides, not its position.
    scrollTo(290);
    EXPECT_TRUE(tab->newChatButton()->isVisible());
    scrollTo(0);
    EXPECT_FALSE(tab->headerCollapsed());
    EXPECT_FALSE(tab->pinnedFolderBar()->isVisible());
}

// The app-wide audio bar floats under the header: the pinned folders move
// below it while it shows and come back when it goes.
TEST_F(ChatsTabTest, ThePinnedFolderBarMovesBelowTheAudioBar)
{
    many(60);
    build({400, 700});
    scrollTo(300);
    ASSERT_TRUE(tab->pinnedFolderBar()->isVisible());
    tab->setAudioBarShown(true);
    // The move may take a while, so the position is polled instead of read once. The offset is
    // measured from the header's extent, which stays the base with or without the audio bar.
    ASSERT_TRUE(processEventsUntil([&] { return tab->pinnedFolderBar()->y() == tab->headerExtent() + 46; }))
        << tab->pinnedFolderBar()->y();
    tab->setAudioBarShown(false);
    ASSERT_TRUE(processEventsUntil([&] { return tab->pinnedFolderBar()->y() == tab->headerExtent(); }))
        << tab->pinnedFolderBar()->y();
}

TEST_F(ChatsTabTest, LargeTextGrowsTheHeaderAndMovesWhatIsBelow)
{
    many(3);
    build({400, 700});
    EXPECT_EQ(tab->header()->height(), 56);
    EXPECT_EQ(tab->folderBar()->mapTo(tab, QPoint()).y(), 56);
    // Both are measured before the text grows, as the base for the comparisons after it.
    const int rowTop = tab->rowRect("c-0").top();
    const int chipWidth = tab->folderBar()->chipRect("all").width();
    media->setTextScaler({.appFontScale = 1.4});
    settle();
    EXPECT_GT(tab->folderBar()->chipRect("all").width(), chipWidth) << "the chips measured again in the larger font";
    EXPECT_EQ(tab->header()->height(), 72);
    EXPECT_EQ(tab->folderBar()->mapTo(tab, QPoint()).y(), 72);
    // The row goes down by just what the header gained, 72 - 56 = 16: the folder bar keeps its
    // height though its chips get wider. The header does not grow in proportion to the text
    // either, since 56 * 1.4 would be 78.4.
    EXPECT_EQ(tab->rowRect("c-0").top(), rowTop + 16);
}

TEST_F(ChatsTabTest, AHiddenPaneLeavesArrivalsForWhenItShows)
{
    many(3);
    build({400, 700});
    // The pane the shell would hold the tab in; the tab finds it when shown.
    auto *scope = new PaneVisibilityScope(page, true);
    // Hiding and showing makes the tab look for its pane again, as the scope was put on the page
    // after the tab had first been shown.
    tab->hide();
    tab->show();
    settle();
    // The base for both checks: the number must stand still while the pane is hidden and grow once
    // it shows.
    const int builds = tab->model().inputBuilds();
    scope->setVisible(false);
    state->chats().setUnreadCount("c-1", 7);
    state->notifyListeners();
    settle();
    EXPECT_EQ(tab->model().inputBuilds(), builds) << "nothing read while hidden";
    EXPECT_EQ(tab->rowsView()->valuesOf("c-1").unreadCount, 0);
    // No second notification follows. Showing the pane must by itself make the tab catch up with
    // the change it let pass.
    scope->setVisible(true);
    settle();
    EXPECT_GT(tab->model().inputBuilds(), builds);
    EXPECT_EQ(tab->rowsView()->valuesOf("c-1").unreadCount, 7);
}

TEST_F(ChatsTabTest, EmptyStates)
{
    // Two different empty states are told apart: an account with no chats at all, and further down
    // a folder with nothing in it although the account has a chat.
    state->chats().clearAccount(false);
    build({400, 700});
    ASSERT_TRUE(tab->emptyState());
    EXPECT_EQ(tab->emptyState()->objectName(), "chats-empty-no-chats");
    load(Json::array({privateChat("c-a", "Борис", 40)}));
    settle();
    tab->model().selectFolder("channels");
    settle();
    ASSERT_TRUE(tab->emptyState());
    EXPECT_EQ(tab->emptyState()->objectName(), "chats-empty-nothing-found");
}

// ---- pictures against the test server -------------------------------------------

class ChatsTabShots : public ChatsTabTest {
protected:
    // Replaces the base's set-up instead of extending it. The order matters: the server's store is
    // reset before the messages are posted into it, and the user is signed in before the window is
    // made around the state.
    void SetUp() override
    {
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        control.post(QStringLiteral("/__test/messages"),
                     Json{{"chatId", "6650a1f0c0ffee00000000c1"}, {"senderId", "6650a1f0c0ffee0000000002"},
                          {"count", 3}, {"content", "Привет! Как дела"}});
        signIn(kAnna, tokensFor(kAnna));
        makeWindow();
    }
    // The unread count is set after the refresh, so the refresh cannot overwrite it, and the
    // chat's badge shows 3 in the pictures whatever count the server sent.
    void loadFromServer()
    {
        runTask(state->chats().refreshChats());
        state->chats().setUnreadCount(QStringLiteral("6650a1f0c0ffee00000000c1"), 3);
        settle();
    }
    // Settles first, so that pending layout and state changes are in the picture. It takes the
    // whole root and not just the tab, so pushed pages such as the archive are seen too.
    void shoot(const QString &name)
    {
        settle();
        saveScreenshot(&root, QStringLiteral("chat_list_") + name);
    }
};

// A right click on a custom folder's chip offers its deletion; the snack
// bar's "Вернуть" saves the folders back as they were.
TEST_F(ChatsTabShots, ACustomFolderIsDeletedFromTheBarAndComesBack)
{
    loadFromServer();
    const QString chatId = state->chats().sortedChats()->front()->id;
    ChatFolder work;
    work.folderId = QStringLiteral("folder_1");
    work.title = QStringLiteral("Работа");
    work.chatIds = {chatId};
    // No value means no error. The folder is saved before the bar is built, so its chip is there
    // from the start.
    ASSERT_EQ(runTask(state->folders().saveChatFolders({work})), std::nullopt);
    build({400, 760});
    ChatFolderBar *bar = tab->folderBar();
    ASSERT_FALSE(bar->chipRect("folder_1").isEmpty());
    const QPoint all = bar->chipRect("all").center();
    EXPECT_FALSE(bar->playLongPress(bar->mapToGlobal(all), all)) << "a built-in folder has no deletion";

    const QPoint chip = bar->chipRect("folder_1").center();
    ASSERT_TRUE(bar->playLongPress(bar->mapToGlobal(chip), chip));
    settle();
    OverlayLayer *layer = overlays->topLayer();
    ASSERT_TRUE(layer);
    auto *sheet = layer->findChild<VelminaActionSheet *>();
    auto *pane = layer->findChild<GlassMenuPane *>();
    // The menu comes as a sheet or as a pane, and the test accepts either. Its first row is the
    // deletion.
    ASSERT_TRUE(sheet || pane);
    (sheet ? sheet->rows() : pane->rows()).at(0)->click();
    // The deletion runs on after the click, so the test waits for the folders to be empty and then
    // checks it in a separate expectation. The undo below is waited for in the same way.
    waitForState([&] { return state->folders().customChatFolders().isEmpty(); });
    EXPECT_TRUE(state->folders().customChatFolders().isEmpty());
    settle();
    ASSERT_TRUE(overlays->currentSnack());
    EXPECT_EQ(overlays->currentSnack()->text(), QStringLiteral("Папка «Работа» удалена"));
    EXPECT_TRUE(tab->folderBar()->chipRect("folder_1").isEmpty());

    const QRect undo = overlays->currentSnack()->actionRect();
    QTest::mouseClick(overlays->currentSnack(), Qt::LeftButton, {}, undo.center());
    waitForState([&] { return !state->folders().customChatFolders().isEmpty(); });
    ASSERT_EQ(state->folders().customChatFolders().size(), 1);
    EXPECT_EQ(state->folders().customChatFolders().first().chatIds, QStringList({chatId})) << "with its chats";
}

// A mouse held on a custom folder's chip offers its deletion as a held row
// offers its actions; the release after it shows no folder, and a hold on a
// built-in folder offers nothing.
TEST_F(ChatsTabShots, AHeldFolderChipOffersItsDeletion)
{
    loadFromServer();
    ChatFolder work;
    work.folderId = QStringLiteral("folder_1");
    work.title = QStringLiteral("Работа");
    work.chatIds = {state->chats().sortedChats()->front()->id};
    ASSERT_EQ(runTask(state->folders().saveChatFolders({work})), std::nullopt);
    build({400, 760});
    ChatFolderBar *bar = tab->folderBar();
    const QString shown = bar->selectedId();
    // The time of the hold passes on the fake clock, so nothing really waits. The release goes
    // straight to the bar even when a menu has opened over it, as it does for a mouse that went
    // down there.
    const auto hold = [&](const QString &folderId) {
        const QPoint at = bar->chipRect(folderId).center();
        QTest::mousePress(bar, Qt::LeftButton, {}, at);
        clock.advance(ChatFolderBar::kLongPress);
        settle();
        QTest::mouseRelease(bar, Qt::LeftButton, {}, at);
        settle();
    };
    hold(QStringLiteral("all"));
    EXPECT_EQ(overlays->topLayer(), nullptr) << "a built-in folder offered something";
    hold(QStringLiteral("folder_1"));
    OverlayLayer *layer = overlays->topLayer();
    ASSERT_TRUE(layer) << "the hold opened nothing";
    EXPECT_TRUE(layer->findChild<VelminaActionSheet *>() || layer->findChild<GlassMenuPane *>());
    // The folder shown was noted before any hold. Had the release counted as a click, folder_1
    // would be selected now.
    EXPECT_EQ(bar->selectedId(), shown) << "the release after the hold chose the folder";
}

TEST_F(ChatsTabShots, TheKeyboardsPlaceOnARowAndOnAFolderChip)
{
    loadFromServer();
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
        theme->setThemeKey(key);
        // The tab is built on the first of the four passes and then only resized and given another
        // theme, so the keyboard's marks must also come out right in a tab that lives through such
        // changes.
        for (const int width : {400, 1200}) {
            if (!tab)
                build({width, 760});
            else
                root.resize(width, 760);
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(width).arg(key).toStdString());
            ChatRowsView *rows = tab->rowsView();
            ChatFolderBar *bar = tab->folderBar();
            rows->setFocus(Qt::TabFocusReason);
            QTest::keyClick(rows, Qt::Key_Home);
            EXPECT_EQ(rows->currentRow(), 0);
            QTest::keyClick(rows, Qt::Key_Down);
            settle();
            const int row = rows->currentRow();
            EXPECT_EQ(row, 1) << "Down did not move the keyboard's row";
            // Taken with the focus on the rows and compared below once the bar has the focus.
            // Theme, width and row are the same in both pictures, so a difference can only come
            // from the keyboard's mark.
            const QImage rowMarked = rows->grab(rows->itemRect(row)).toImage();
            shoot(QStringLiteral("%1_%2_keyboard_row").arg(width).arg(key));
            bar->setFocus(Qt::TabFocusReason);
            settle();
            EXPECT_NE(rows->grab(rows->itemRect(row)).toImage(), rowMarked)
                << "the keyboard's row looks as it does without the keyboard";
            const int startChip = bar->currentItem();
            QTest::keyClick(bar, Qt::Key_Right);
            settle();
            const int chip = bar->currentItem();
            EXPECT_EQ(chip, startChip + 1) << "Right did not move to the next chip";
            const QImage chipMarked = bar->grab(bar->itemRect(chip)).toImage();
            shoot(QStringLiteral("%1_%2_keyboard_folder").arg(width).arg(key));
            // The marked chip is at least the second one, because Right moved to it, so Home
            // surely takes the mark off it before the chip is painted again.
            QTest::keyClick(bar, Qt::Key_Home);
            settle();
            EXPECT_EQ(bar->currentItem(), 0);
            EXPECT_NE(bar->grab(bar->itemRect(chip)).toImage(), chipMarked)
                << "the keyboard's chip looks as the others";
        }
    }
}

TEST_F(ChatsTabShots, TheListByWidthThemeAndDensity)
{
    loadFromServer();
    ASSERT_GE(state->chats().sortedChats()->size(), 3u);
    const std::pair<ChatListDensity, const char *> densities[] = {
        {ChatListDensity::compact, "compact"}, {ChatListDensity::standard, "standard"}, {ChatListDensity::large, "large"}};
    // Two themes, three densities and two widths make twelve pictures of one tab. The last pass
    // leaves the dark theme, the large density and the 1200 px width, and the steps after the loop
    // start from there.
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
        theme->setThemeKey(key);
        for (const auto &[density, name] : densities) {
            // The density is kept by account, so it is set for the signed-in user.
            options.setChatListDensity(kAnna, density);
            for (const int width : {400, 1200}) {
                if (!tab)
                    build({width, 760});
                else
                    root.resize(width, 760);
                shoot(QStringLiteral("%1_%2_%3").arg(width).arg(key, QString::fromLatin1(name)));
            }
        }
    }
    options.setChatListDensity(kAnna, ChatListDensity::standard);
    // Offline, then the archive.
    connectivity.report({QStringLiteral("none")});
    root.resize(400, 760);
    shoot(QStringLiteral("400_dark_offline"));
    connectivity.report({QStringLiteral("wifi")});
    const QString first = state->chats().sortedChats()->front()->id;
    state->chatStates().onPersonal(Json{{"chatId", first.toStdString()}, {"isArchived", true}});
    shoot(QStringLiteral("400_dark_archive_row"));
    QTest::mouseClick(tab->archiveRow(), Qt::LeftButton);
    shoot(QStringLiteral("400_dark_archive_screen"));
    // The archive page is still on top after its picture and has to go before the header's button
    // is clicked.
    navigator->pop();
    settle();
    theme->setThemeKey(QStringLiteral("light"));
    // Loads the feed before the click, since the avatar button opens the strip only when there are
    // stories to show.
    runTask(state->stories().loadStoriesFeed());
    QTest::mouseClick(static_cast<QAbstractButton *>(tab->header()->avatarButton()), Qt::LeftButton);
    shoot(QStringLiteral("400_light_stories_open"));
}

TEST_F(ChatsTabShots, EmptySyncingAndThePinnedFolderBar)
{
    theme->setThemeKey(QStringLiteral("light"));
    // Syncing: the server holds the list back.
    control.post(QStringLiteral("/__test/fault"), Json{{"route", "GET /api/chats"}, {"stallMs", -1}});
    build({400, 760});
    EXPECT_FALSE(tab->syncNotice()->isVisible());
    // The first load starting after the tab was built tells it.
    spawnDetached(state->chats().refreshChats());
    // Held by the server, not still on its way when the fault is reset below.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/chats")) == 1; }));
    // Listeners are told of changes only after the notify window on the fake clock, so without
    // this step the tab would not yet know that a load is running.
    clock.advance(AppState::kNotifyWindow);
    settle();
    EXPECT_TRUE(tab->syncNotice()->isVisible());
    EXPECT_FALSE(tab->emptyState()) << "the notice speaks, not the empty state";
    shoot(QStringLiteral("400_light_syncing"));
    control.post(QStringLiteral("/__test/reset"));
    // The tab lives in the page and goes with it. Its pointer is cleared so that nothing uses the
    // deleted tab before build makes the next one. The state stays, with all that it has loaded.
    delete page;
    settle();
    tab = nullptr;

    // Empty: signed in, nothing loaded.
    state->chats().clearAccount(false);
    build({400, 760});
    shoot(QStringLiteral("400_light_empty"));
    EXPECT_TRUE(tab->emptyState()) << "the load held back in the syncing step answers for the list cleared";
    delete page;
    settle();
    tab = nullptr;

    // Many chats, scrolled: the folder bar pinned under the header.
    Json list = Json::array();
    // Every third chat, from the first on, has the long name, and the unread counts run 0, 1, 2, 3
    // and round again, so names that need shortening appear with and without a badge.
    for (int i = 0; i < 40; ++i)
        list.push_back(privateChat(QStringLiteral("c-%1").arg(i), i % 3 ? "Собеседник" : "Очень длинное имя собеседника для проверки", 1000 - i, i % 4));
    load(list);
    theme->setThemeKey(QStringLiteral("dark"));
    build({1200, 760});
    // Far enough to collapse the header, without which the pinned folder bar stays hidden.
    scrollTo(400);
    EXPECT_TRUE(tab->pinnedFolderBar()->isVisible());
    shoot(QStringLiteral("1200_dark_pinned_folders"));
}

} // namespace
