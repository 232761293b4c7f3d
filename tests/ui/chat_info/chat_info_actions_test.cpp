// The information page's actions against the test server: the quick-action
// row per kind with the mute sheet, the "Действия" menu and its confirmed
// actions (cancel, leave, hide after the user moved on, a refused clear),
// contacts and blocks, the statistics card, and the blocked users page
// with its picker; pictures of each.

#include "ui/signed_in_window_test.h"

#include "state/chats/chats_state.h"
#include "state/contacts/contacts_state.h"
#include "support/test_support.h"
#include "ui/broadcasts/broadcast_start_sheet.h"
#include "ui/chat_info/blocked_users_screen.h"
#include "ui/chat_info/chat_info_screen.h"
#include "ui/chat_info/chat_media_screen.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/placeholder_screen.h"
#include "ui/widgets/profile_action_button.h"
#include "ui/widgets/search_field.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"

#include <QtGui/QCursor>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QToolButton>

namespace velmina::testing {
namespace {

// These ids have to match records the test server holds after its reset: the tests open the chats
// and look the people up without creating them first, unlike the chats made through serverChat().
const QString kEmmaId = QStringLiteral("6650a1f0c0ffee0000000004");
const QString kDmitryId = QStringLiteral("6650a1f0c0ffee0000000003");
const QString kDmitryChat = QStringLiteral("6650a1f0c0ffee00000000c2");
const QString kTeamChat = QStringLiteral("6650a1f0c0ffee00000000c3");

// Each test starts with Anna signed in, an overlay host over the root and a loaded chat list. The
// helpers find widgets by object name or visible text at the moment they are called, because
// pages, menus and dialogs come and go while events are processed; keeping a widget pointer across
// a step that rebuilds the page would leave it dangling.
class ChatInfoActionsTest : public SignedInWindowTest {
protected:
    void SetUp() override
    {
        // The pointer off the window: the pictures show no button hovered.
        QCursor::setPos(-100, -100);
        ASSERT_TRUE(TestServer::instance().ensureStarted());
        makeOnServer();
        // The server is one shared instance, so its state is put back before Anna signs in and
        // before the chat list is read. Tests compare absolute request counts such as == 1 and
        // rely on the stored chats being unchanged.
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        signIn(kAnna, tokensFor(kAnna));
        makeWindow();
        overlays = new OverlayHost(&root, clock);
        // The list is loaded before a page opens because the quick actions depend on it: a listed
        // chat gets the mute switch, while a chat outside the list gets the way back to it in the
        // same place.
        runTask(state->chats().refreshChats());
    }
    // The description is taken by value so that the route can be added to it here. A route is
    // either a pattern, as in "GET /api/chats/:id/stats", or the path of one chat, as in "GET
    // /api/chats/" + bot + "/info".
    void fault(const QString &route, Json more)
    {
        more["route"] = route.toStdString();
        control.post(QStringLiteral("/__test/fault"), more);
    }
    // The answer stays back until release(), which lets a test look at the busy state in between.
    // Wait until requestsTo() has counted the request before releasing: a release that comes
    // earlier has nothing to let go, and the request would then be held after it.
    void hold(const QString &route) { fault(route, Json{{"afterRoute", true}, {"hold", true}}); }
    void release() { control.post(QStringLiteral("/__test/release")); }
    // Creates a chat and returns its id; a body that carries "id" changes that chat instead, as
    // the test of a user who has already left does with the participants. Only the server is told,
    // so a test that needs the chat in the client's list refreshes the list afterwards. An answer
    // without a string "chatId" makes get() throw.
    QString serverChat(Json body) { return QString::fromStdString(control.post(QStringLiteral("/__test/chat"), body)["chatId"].get<std::string>()); }

    // Returns once the details are in, whether or not the statistics have arrived, so a test can
    // hold the statistics request and still use this. A test that holds the details request itself
    // must build the page by hand, since this wait could not end. The checks are EXPECT because
    // gtest's ASSERT macros need a void function.
    ChatInfoScreen *open(const QString &chatId, QSize size = {400, 820})
    {
        screen = new ChatInfoScreen({.state = *state}, chatId, QStringLiteral("Заголовок"));
        showPage(screen, size);
        EXPECT_TRUE(processEventsUntil([&] { return !screen->isLoading(); })) << "the details never arrived";
        settle();
        return screen;
    }
    // The page over another one, as the chat screen opens it.
    ChatInfoScreen *openOverChat(const QString &chatId)
    {
        // The chat becomes the bottom page and the information page goes on top, giving depth 2.
        // Tests of actions that close pages need this stack; after open() the information page is
        // itself the bottom one.
        auto *chat = new PlaceholderScreen({.name = QStringLiteral("ChatDetailScreen"), .title = QStringLiteral("чат")});
        showPage(chat, {400, 820});
        screen = new ChatInfoScreen({.state = *state}, chatId, QStringLiteral("Заголовок"));
        // The push is started without being awaited, and its transition is ended by hand so that
        // the page is at rest before the wait and the clicks that follow.
        spawnDetached(withoutResult(navigator->push(screen)));
        navigator->finishTransition();
        EXPECT_TRUE(processEventsUntil([&] { return !screen->isLoading(); }));
        settle();
        return screen;
    }
    // Null when there is no page, no row or no such button, so a test can assert that an action is
    // absent. Ask again after each change instead of keeping the result, as the tests do while a
    // mute is running.
    ProfileActionButton *quick(const QString &name)
    {
        QWidget *row = screen ? screen->part(QStringLiteral("chat-info-quick-actions")) : nullptr;
        return row ? row->findChild<ProfileActionButton *>(name) : nullptr;
    }
    // The names come in the order of the object tree, and the tests compare them as lists, so
    // moving a button in the row fails them just as adding one does. A page must be open, because
    // the pointer is used without a check.
    QStringList quickNames()
    {
        QStringList names;
        if (QWidget *row = screen->part(QStringLiteral("chat-info-quick-actions")))
            for (ProfileActionButton *button : row->findChildren<ProfileActionButton *>())
                names << button->objectName();
        return names;
    }
    // Qt drops a click on a disabled widget without a word, so the enabled state is checked first;
    // otherwise a test could wait for a result that cannot come. A failed ASSERT leaves only this
    // helper: the test records the failure and goes on with its next line.
    void click(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isEnabled()) << widget->objectName().toStdString();
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
        settle();
    }
    OverlayLayer *top() { return overlays->topLayer(); }
    // An empty list means that no layer is open or that the top one is not a menu, and openMenu()
    // waits on exactly that.
    QList<QAbstractButton *> menuRows()
    {
        OverlayLayer *layer = top();
        if (!layer)
            return {};
        if (auto *pane = layer->findChild<GlassMenuPane *>())
            return pane->rows();
        return {};
    }
    // Returns the labels in menu order and leaves the menu open, so the caller goes on with
    // choose() or closes the layer itself. The opening animation is ended before the rows are
    // read, so a click that follows lands on a row in its final place.
    QStringList openMenu()
    {
        click(screen->actionsButton());
        EXPECT_TRUE(processEventsUntil([&] { return !menuRows().isEmpty(); })) << "no menu opened";
        top()->finishAnimation();
        QStringList labels;
        for (QAbstractButton *row : menuRows())
            labels << row->text();
        return labels;
    }
    // The label must match exactly. The function returns right after the click, because the click
    // may close the menu and the remaining rows must not be touched after that.
    void choose(const QString &label)
    {
        for (QAbstractButton *row : menuRows())
            if (row->text() == label) {
                QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
                settle();
                return;
            }
        ADD_FAILURE() << "no entry " << label.toStdString();
    }
    // Looks in the top layer alone, so a dialog covered by another layer counts as absent.
    VelminaAlertDialog *dialog()
    {
        OverlayLayer *layer = top();
        return layer ? layer->findChild<VelminaAlertDialog *>() : nullptr;
    }
    // The dialog may come some events after the menu entry was chosen, hence the wait. A label
    // without a matching button is reported as a failure instead of passing silently.
    void answerDialog(const QString &label)
    {
        ASSERT_TRUE(processEventsUntil([&] { return dialog() != nullptr; })) << "no dialog";
        top()->finishAnimation();
        for (VelminaDialogAction *action : dialog()->findChildren<VelminaDialogAction *>())
            if (action->text() == label) {
                QTest::mouseClick(action, Qt::LeftButton, {}, action->rect().center());
                settle();
                return;
            }
        ADD_FAILURE() << "no dialog action " << label.toStdString();
    }
    // An empty string stands for no snack, which is what the tests of silent outcomes check.
    QString snack() { return overlays->currentSnack() ? overlays->currentSnack()->text() : QString(); }
    // Only the snack showing now is compared, and the whole text has to match. Tests that go on to
    // check for silence, or that run another round, call clearSnacks() first so that an old
    // message is not mistaken for a new one.
    bool snackShows(const QString &text)
    {
        return processEventsUntil([&] { return snack() == text; });
    }
    // Saves four pictures, two themes by two widths, named like chat_actions_quick_bot_400_dark.
    // It puts the light theme and the 400 by 820 size back at the end, since the steps after it
    // click and measure in that state. An open layer stays open, so a test can go on to choose()
    // or answerDialog().
    void shoot(const QString &name, QWidget *shown = nullptr)
    {
        for (const bool dark : {false, true}) {
            theme->setThemeKey(dark ? QStringLiteral("dark") : QStringLiteral("light"));
            for (const int width : {400, 1200}) {
                resize({width, width == 400 ? 820 : 760});
                if (OverlayLayer *layer = top())
                    layer->finishAnimation();
                settle();
                saveScreenshot(shown ? shown : &root,
                               QStringLiteral("chat_actions_%1_%2_%3").arg(name).arg(width).arg(dark ? u"dark" : u"light"));
            }
        }
        theme->setThemeKey(QStringLiteral("light"));
        resize({400, 820});
    }
    // A layer's pictures: it takes its colours as it opens, so it opens
    // once per theme.
    void shootOpened(const QString &name, const std::function<void()> &openLayer)
    {
        // The function passed in runs twice, so it must be able to open the layer again after a
        // dismissal. Unlike shoot(), this leaves no layer open, and the caller opens one more if
        // the test goes on with it.
        for (const bool dark : {false, true}) {
            theme->setThemeKey(dark ? QStringLiteral("dark") : QStringLiteral("light"));
            settle();
            openLayer();
            for (const int width : {400, 1200}) {
                resize({width, width == 400 ? 820 : 760});
                if (OverlayLayer *layer = top())
                    layer->finishAnimation();
                settle();
                saveScreenshot(&root, QStringLiteral("chat_actions_%1_%2_%3").arg(name).arg(width).arg(dark ? u"dark" : u"light"));
            }
            // The narrow size comes back before the layer is closed, so the second theme opens it
            // from the same page size as the first.
            resize({400, 820});
            if (OverlayLayer *layer = top()) {
                layer->close();
                layer->finishAnimation();
            }
            settle();
        }
        theme->setThemeKey(QStringLiteral("light"));
        settle();
    }
    // Empty when the row or its label does not exist, which keeps an absent row apart from one
    // showing "0" or "—".
    QString statValue(int row)
    {
        QWidget *line = screen->part(QStringLiteral("stats-row-%1").arg(row));
        auto *value = line ? line->findChild<QLabel *>(QStringLiteral("stats-value")) : nullptr;
        return value ? value->text() : QString();
    }

    OverlayHost *overlays = nullptr;
    // A page can be destroyed by the navigator when an action closes it, or by a test that deletes
    // it to open the next one. The guarded pointer turns null in both cases, and quick() checks
    // for that.
    QPointer<ChatInfoScreen> screen;
};

// ---- quick actions

TEST_F(ChatInfoActionsTest, EachKindHasItsQuickActions)
{
    // A private chat has all four actions; below, the team lacks the video call, and the local
    // notes have neither calls nor the mute switch but get the way to the chat.
    open(kServerChat);
    EXPECT_EQ(quickNames(), (QStringList{"quick-action-call", "quick-action-video", "quick-action-media", "quick-action-mute"}));
    // The height follows the text size but not in proportion: 14 gives 84, 21 gives 93, 33.6 gives
    // 124, and 56, four times the first size, gives 140 and not 336.
    EXPECT_EQ(ProfileActionButton::heightFor(14), 84);
    EXPECT_EQ(ProfileActionButton::heightFor(14 * 1.5), 93);
    EXPECT_EQ(ProfileActionButton::heightFor(14 * 2.4), 124);
    EXPECT_EQ(ProfileActionButton::heightFor(14 * 4), 140);
    EXPECT_EQ(quick(QStringLiteral("quick-action-media"))->sizeHint().height(), 84);
    // The size hint is only a wish; the real height is set when the layout runs, which may take a
    // few events. This catches a row that squeezes or stretches its buttons although the hint is
    // right.
    EXPECT_TRUE(processEventsUntil([&] { return quick(QStringLiteral("quick-action-media"))->height() == 84; }))
        << "laid out at " << quick(QStringLiteral("quick-action-media"))->height();
    shoot(QStringLiteral("quick_private"));
    delete screen.data();

    open(kTeamChat);
    EXPECT_EQ(quickNames(), (QStringList{"quick-action-call", "quick-action-media", "quick-action-mute"}));
    delete screen.data();

    open(ChatsState::kLocalNotesId);
    EXPECT_EQ(quickNames(), (QStringList{"quick-action-media", "quick-action-chat"}));
    shoot(QStringLiteral("quick_notes"));
}

TEST_F(ChatInfoActionsTest, CallsAreOffForABotAndAnUnlistedChatLeadsBackToIt)
{
    const QString bot = QStringLiteral("6650a1f0c0ffee00000000b1");
    // The fault names this one chat's path, so the details of other chats are still answered as
    // usual. The "isBot" flag on the second participant is what the page has to notice.
    fault(QStringLiteral("GET /api/chats/") + bot + QStringLiteral("/info"),
          Json{{"status", 200}, {"times", -1},
               {"body", {{"_id", bot.toStdString()}, {"type", "private"},
                         {"participants", Json::array({Json{{"_id", kAnna.toStdString()}, {"username", "Анна"}},
                                                       Json{{"_id", "6650a1f0c0ffee00000000b2"}, {"username", "Помощник"}, {"isBot", true}}})}}}});
    open(bot);
    ASSERT_NE(quick(QStringLiteral("quick-action-call")), nullptr);
    EXPECT_FALSE(quick(QStringLiteral("quick-action-call"))->isEnabled());
    EXPECT_FALSE(quick(QStringLiteral("quick-action-video"))->isEnabled());
    // The colours are checked besides the disabled state because the button paints its icon and
    // label in colours of its own choosing, and either could stay bright on its own.
    EXPECT_EQ(quick(QStringLiteral("quick-action-call"))->iconColor(), VelminaColors::of(screen).mutedText());
    EXPECT_EQ(quick(QStringLiteral("quick-action-call"))->labelColor(), VelminaColors::of(screen).mutedText());
    // The chat with the bot is not in the list: the way back replaces the switch.
    EXPECT_EQ(quick(QStringLiteral("quick-action-mute")), nullptr);
    ASSERT_NE(quick(QStringLiteral("quick-action-chat")), nullptr);
    EXPECT_TRUE(quick(QStringLiteral("quick-action-chat"))->isEnabled());
    shoot(QStringLiteral("quick_bot"));
}

TEST_F(ChatInfoActionsTest, TheBroadcastWaitsForItsAdminAndMediaOpensItsPage)
{
    // Anna only takes part in this channel and Boris owns it, so the press may tell her to wait
    // but must not offer the set-up or open a page.
    const QString news = serverChat(Json{{"type", "channel"}, {"name", "Новости"}, {"owner", kBoris.toStdString()},
                                         {"participants", {kBoris.toStdString(), kAnna.toStdString()}}});
    open(news);
    click(quick(QStringLiteral("quick-action-broadcast")));
    ASSERT_TRUE(snackShows(QStringLiteral("Эфир ещё не начат")));
    EXPECT_EQ(navigator->depth(), 1);
    delete screen.data();
    // The owner's half of the test expects no snack at all, so the message from the first half has
    // to go.
    overlays->clearSnacks();

    const QString own = serverChat(Json{{"type", "channel"}, {"name", "Свой канал"}, {"owner", kAnna.toStdString()},
                                        {"participants", {kAnna.toStdString()}}});
    control.post(QStringLiteral("/__test/messages"), Json{{"chatId", own.toStdString()}, {"senderId", kAnna.toStdString()}, {"count", 1}});
    // The channel was made on the server alone. The refresh brings it to the client, and the check
    // below makes sure of that before its page opens.
    runTask(state->chats().refreshChats());
    ASSERT_TRUE(state->chats().chatById(own));
    open(own);
    const int depth = navigator->depth();
    click(quick(QStringLiteral("quick-action-broadcast")));
    ASSERT_TRUE(processEventsUntil([&] { return top() && top()->findChild<ChannelBroadcastSetupSheet *>(); }))
        << "the owner is offered no set-up";
    EXPECT_TRUE(snack().isEmpty());
    // Closed without starting: nothing opens.
    OverlayLayer *layer = top();
    // Closing the sheet stands for changing one's mind: the depth is compared with the one noted
    // before the press, so a broadcast page opened by mistake would show as one more.
    layer->close();
    layer->finishAnimation();
    settle();
    EXPECT_EQ(navigator->depth(), depth);
    click(quick(QStringLiteral("quick-action-media")));
    ASSERT_TRUE(processEventsUntil([&] { return qobject_cast<ChatMediaScreen *>(navigator->top()) != nullptr; }));
}

TEST_F(ChatInfoActionsTest, MutingForeverSendsNoDurationAndUnmutingAsksNothing)
{
    open(kServerChat);
    const auto openSheet = [&] {
        click(quick(QStringLiteral("quick-action-mute")));
        ASSERT_TRUE(processEventsUntil([&] { return top() && top()->findChild<QWidget *>(QStringLiteral("mute-sheet")); }));
    };
    // The sheet is opened and dismissed once per theme here, so the zero on the next check covers
    // two dismissals. The hold is set only after that, for the one request meant to be sent.
    shootOpened(QStringLiteral("mute_sheet"), openSheet);
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/chats/:id/mute")), 0) << "a dismissed sheet mutes nothing";
    openSheet();
    top()->finishAnimation();
    hold(QStringLiteral("POST /api/chats/:id/mute"));
    // The number in the name is the duration in minutes, and 0 means forever. Choice 60 sends
    // {"durationMinutes": 60}, as the failed mute below shows, while choice 0 must send an empty
    // object and not a duration of zero.
    click(top()->findChild<QWidget *>(QStringLiteral("mute-choice-0")));
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/chats/:id/mute")) == 1; }));
    EXPECT_EQ(bodiesOf(QStringLiteral("POST /api/chats/:id/mute"))[0], Json::object()) << "forever carries no duration";
    EXPECT_TRUE(screen->muteBusy());
    ASSERT_NE(quick(QStringLiteral("quick-action-mute")), nullptr);
    EXPECT_FALSE(quick(QStringLiteral("quick-action-mute"))->isEnabled()) << "a second press while the first runs";
    release();
    ASSERT_TRUE(snackShows(QStringLiteral("Уведомления выключены")));
    EXPECT_TRUE(state->chats().chatById(kServerChat)->isMuted);
    // The button may be briefly absent or still disabled when the snack appears, so both are
    // waited for before its text is read.
    ASSERT_TRUE(processEventsUntil([&] { return quick(QStringLiteral("quick-action-mute")) && quick(QStringLiteral("quick-action-mute"))->isEnabled(); }));
    EXPECT_EQ(quick(QStringLiteral("quick-action-mute"))->text(), QStringLiteral("Без звука"));

    overlays->clearSnacks();
    click(quick(QStringLiteral("quick-action-mute")));
    ASSERT_TRUE(snackShows(QStringLiteral("Уведомления включены")));
    EXPECT_EQ(requestsTo(QStringLiteral("DELETE /api/chats/:id/mute")), 1);
    EXPECT_EQ(top(), nullptr) << "no sheet for an unmute";
    EXPECT_FALSE(state->chats().chatById(kServerChat)->isMuted);
}

TEST_F(ChatInfoActionsTest, AFailedMuteSaysSoAndLeavesTheFlag)
{
    open(kServerChat);
    fault(QStringLiteral("POST /api/chats/:id/mute"), Json{{"status", 500}, {"body", {{"error", "внутренняя ошибка"}}}});
    click(quick(QStringLiteral("quick-action-mute")));
    ASSERT_TRUE(processEventsUntil([&] { return top() && top()->findChild<QWidget *>(QStringLiteral("mute-choice-60")); }));
    top()->finishAnimation();
    click(top()->findChild<QWidget *>(QStringLiteral("mute-choice-60")));
    ASSERT_TRUE(snackShows(QStringLiteral("Не удалось изменить уведомления. Попробуйте ещё раз.")));
    // The flag is read from the state and not from the button, so a change made ahead of the
    // answer and never taken back would be caught here.
    EXPECT_FALSE(state->chats().chatById(kServerChat)->isMuted);
    EXPECT_EQ(bodiesOf(QStringLiteral("POST /api/chats/:id/mute"))[0], (Json{{"durationMinutes", 60}}));
}

// ---- the menu and its actions

TEST_F(ChatInfoActionsTest, BlockingFromTheMenuTurnsItsEntryIntoUnblock)
{
    hold(QStringLiteral("GET /api/chats/:id/info"));
    // The page is built by hand because open() would wait for the details, and they are held so
    // that the menu button can be seen disabled.
    screen = new ChatInfoScreen({.state = *state}, kDmitryChat, QStringLiteral("Дмитрий"));
    showPage(screen, {400, 820});
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/chats/:id/info")) == 1; }));
    EXPECT_FALSE(screen->actionsButton()->isEnabled()) << "the menu waits for the first answer";
    release();
    ASSERT_TRUE(processEventsUntil([&] { return !screen->isLoading(); }));
    // Contacts load apart from the details, and the first menu entry depends on them: Dmitry gets
    // "Удалить из контактов" only once he is known as a contact, and "Добавить в контакты"
    // otherwise.
    ASSERT_TRUE(processEventsUntil([&] { return state->contacts().contactById(kDmitryId) != nullptr; }));
    EXPECT_EQ(openMenu(), (QStringList{"Удалить из контактов", "Сделать подарок", "Оформление чата", "Автоудаление",
                                       "Очистить историю у себя", "Скрыть чат", "Заблокировать"}));
    shoot(QStringLiteral("menu_private"));
    choose(QStringLiteral("Заблокировать"));
    ASSERT_TRUE(snackShows(QStringLiteral("Статус блокировки обновлён")));
    EXPECT_TRUE(state->contacts().isBlocked(kDmitryId));
    EXPECT_TRUE(openMenu().contains(QStringLiteral("Разблокировать")));
    choose(QStringLiteral("Разблокировать"));
    // The wait is on the state because the snack of the first change may still be showing and
    // would prove nothing about this second one.
    ASSERT_TRUE(processEventsUntil([&] { return !state->contacts().isBlocked(kDmitryId); }));
}

TEST_F(ChatInfoActionsTest, CancelSendsNothingAndAddingAContactReloadsThem)
{
    const QString emmaChat = serverChat(Json{{"type", "private"}, {"participants", {kAnna.toStdString(), kEmmaId.toStdString()}}});
    open(emmaChat);
    openMenu();
    choose(QStringLiteral("Скрыть чат"));
    shoot(QStringLiteral("dialog_hide"));
    answerDialog(QStringLiteral("Отмена"));
    EXPECT_EQ(requestsTo(QStringLiteral("DELETE /api/chats/:id")), 0);
    EXPECT_TRUE(snack().isEmpty());

    // Contacts may have been loaded already, so the count is noted first and only has to grow. The
    // new entry in the menu then shows that the reload reached the page.
    const int contactLoads = requestsTo(QStringLiteral("GET /api/contacts"));
    EXPECT_TRUE(openMenu().contains(QStringLiteral("Добавить в контакты")));
    choose(QStringLiteral("Добавить в контакты"));
    ASSERT_TRUE(snackShows(QStringLiteral("Добавлено в контакты")));
    EXPECT_GT(requestsTo(QStringLiteral("GET /api/contacts")), contactLoads);
    EXPECT_TRUE(openMenu().contains(QStringLiteral("Удалить из контактов")));
}

TEST_F(ChatInfoActionsTest, TheMenuPerRole)
{
    // Anna owns the team; a member of Boris's group; a reader of a channel.
    open(kTeamChat);
    EXPECT_EQ(openMenu(), (QStringList{"Подарки в группе", "Оформление чата", "Автоудаление", "Очистить историю у себя",
                                       "Скрыть чат", "Выйти из группы", "Очистить историю у всех", "Удалить группу"}));
    shoot(QStringLiteral("menu_owner"));
    // The menu is closed before its page is deleted, so the next openMenu() cannot take the old
    // rows for the new ones.
    top()->close();
    delete screen.data();

    // Anna is an admin but not the owner. Compared with the owner's menu, "Автоудаление" and
    // "Очистить историю у всех" are gone while "Удалить группу" stays.
    const QString club = serverChat(Json{{"type", "group"}, {"name", "Клуб"}, {"owner", kBoris.toStdString()},
                                         {"participants", {kBoris.toStdString(), kAnna.toStdString()}},
                                         {"admins", {kBoris.toStdString(), kAnna.toStdString()}}});
    open(club);
    EXPECT_EQ(openMenu(), (QStringList{"Подарки в группе", "Оформление чата", "Очистить историю у себя", "Скрыть чат",
                                       "Выйти из группы", "Удалить группу"}))
        << "an admin deletes but does not clear for all";
    top()->close();
    delete screen.data();

    const QString news = serverChat(Json{{"type", "channel"}, {"name", "Новости"}, {"owner", kBoris.toStdString()},
                                         {"participants", {kBoris.toStdString(), kAnna.toStdString()}}});
    open(news);
    EXPECT_EQ(openMenu(), (QStringList{"Оформление чата", "Очистить историю у себя", "Скрыть чат", "Покинуть канал"}));
    shoot(QStringLiteral("menu_reader"));
}

TEST_F(ChatInfoActionsTest, ASuccessfulLeaveClosesThePageAndTheChatUnderIt)
{
    const QString club = serverChat(Json{{"type", "group"}, {"name", "Клуб"}, {"owner", kBoris.toStdString()},
                                         {"participants", {kBoris.toStdString(), kAnna.toStdString()}}});
    openOverChat(club);
    // This check gives the final depth its meaning: without it, a page that was never pushed would
    // also end at 1.
    ASSERT_EQ(navigator->depth(), 2);
    openMenu();
    choose(QStringLiteral("Выйти из группы"));
    shoot(QStringLiteral("dialog_leave"));
    answerDialog(QStringLiteral("Выйти"));
    ASSERT_TRUE(snackShows(QStringLiteral("Вы вышли из группы")));
    navigator->finishTransition();
    settle();
    EXPECT_EQ(navigator->depth(), 1) << "the first page stays";
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/chats/:id/leave")), 1);
}

TEST_F(ChatInfoActionsTest, LeavingAChatTheUserIsNoLongerInAsksNothing)
{
    const QString club = serverChat(Json{{"type", "group"}, {"name", "Клуб"}, {"owner", kBoris.toStdString()},
                                         {"participants", {kBoris.toStdString(), kAnna.toStdString()}}});
    open(club);
    openMenu();
    // The page learns, with the menu still open, that Anna has left.
    serverChat(Json{{"id", club.toStdString()}, {"participants", {kBoris.toStdString()}}});
    fault(QStringLiteral("GET /api/chats/") + club + QStringLiteral("/info"),
          Json{{"status", 200}, {"body", {{"_id", club.toStdString()}, {"type", "group"}, {"owner", kBoris.toStdString()},
                                          {"participants", Json::array({kBoris.toStdString()})}}}});
    // The open menu keeps the rows it was built with, so the leave entry can still be pressed
    // after the reload. The action therefore has to look at the current participants when it runs,
    // not when the menu opened.
    runTask(screen->load());
    choose(QStringLiteral("Выйти из группы"));
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/chats/:id/leave")), 0);
}

TEST_F(ChatInfoActionsTest, AHideThatEndsAfterAnotherPageOpenedTellsNothing)
{
    const QString emmaChat = serverChat(Json{{"type", "private"}, {"participants", {kAnna.toStdString(), kEmmaId.toStdString()}}});
    openOverChat(emmaChat);
    openMenu();
    choose(QStringLiteral("Скрыть чат"));
    // The hold goes in before the confirmation, because the request leaves as soon as the dialog
    // is answered.
    hold(QStringLiteral("DELETE /api/chats/:id"));
    answerDialog(QStringLiteral("Скрыть"));
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("DELETE /api/chats/:id")) == 1; }));
    // The user moves on while the request is under way: it has arrived at the server, but the page
    // has not had its answer.
    auto *other = new PlaceholderScreen({.name = QStringLiteral("Other"), .title = QStringLiteral("другая")});
    spawnDetached(withoutResult(navigator->push(other)));
    navigator->finishTransition();
    release();
    ASSERT_TRUE(processEventsUntil([&] { return control.receivedBodies(QStringLiteral("DELETE /api/chats/:id")).size() == 1; }));
    // Nothing can be waited for when the expected result is silence, so a fixed number of rounds
    // gives a late snack or a late closing the chance to show itself.
    for (int i = 0; i < 20; ++i)
        settle();
    EXPECT_TRUE(snack().isEmpty()) << snack().toStdString();
    // The chat, the information page and the new page make three. A hide that still closed pages
    // would lower this or take away the page the user has just opened.
    EXPECT_EQ(navigator->depth(), 3);
    EXPECT_EQ(navigator->top(), other);
}

TEST_F(ChatInfoActionsTest, ARefusedClearForEveryoneShowsTheServersReason)
{
    signInConnected();
    runTask(state->chats().refreshChats());
    const QString club = serverChat(Json{{"type", "group"}, {"name", "Клуб"}, {"owner", kBoris.toStdString()},
                                         {"participants", {kBoris.toStdString(), kAnna.toStdString()}}});
    // The page's copy says Anna owns it; the server knows better.
    fault(QStringLiteral("GET /api/chats/") + club + QStringLiteral("/info"),
          Json{{"status", 200}, {"times", -1},
               {"body", {{"_id", club.toStdString()}, {"type", "group"}, {"name", "Клуб"}, {"owner", kAnna.toStdString()},
                         {"participants", Json::array({kBoris.toStdString(), kAnna.toStdString()})}}}});
    open(club);
    openMenu();
    // The entry is there only because the altered details name Anna as owner; TheMenuPerRole shows
    // that an admin who is not the owner does not get it. The server still has Boris as owner, so
    // the refusal comes from there.
    choose(QStringLiteral("Очистить историю у всех"));
    answerDialog(QStringLiteral("Очистить у всех"));
    ASSERT_TRUE(snackShows(QStringLiteral("Очистить историю у всех может только владелец")));
    EXPECT_EQ(navigator->top(), screen.data()) << "the page stays open";
}

// A confirmation left open over an account switch: its answer acts on no
// chat or contact of the account signed in now (Boris has chats of the same
// ids), and the page says nothing.
TEST_F(ChatInfoActionsTest, AConfirmationAnsweredAfterAnAccountSwitchSendsNothing)
{
    // Each row holds the menu entry, the button that confirms it, the chat to open and the route
    // that must stay silent. The team serves both group actions because Anna owns it, and Dmitry's
    // chat serves the last one because he is already her contact.
    const struct {
        const char *entry;
        const char *confirm;
        QString chatId;
        const char *route;
    } cases[] = {
        {"Скрыть чат", "Скрыть", kServerChat, "DELETE /api/chats/:id"},
        {"Очистить историю у себя", "Очистить", kServerChat, "POST /api/chats/:id/clear"},
        {"Выйти из группы", "Выйти", kTeamChat, "POST /api/chats/:id/leave"},
        {"Удалить группу", "Удалить", kTeamChat, "DELETE /api/chats/:id"},
        {"Удалить из контактов", "Удалить", kDmitryChat, "POST /api/contacts/remove"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.entry);
        // The previous round ended with Boris signed in, so Anna comes back and her chats and
        // contacts are loaded again before the page opens. Without the contacts, the menu could
        // offer to add Dmitry instead of removing him.
        signIn(kAnna, tokensFor(kAnna));
        runTask(state->chats().refreshChats());
        runTask(state->contacts().refreshContacts(true));
        open(c.chatId);
        openMenu();
        choose(QString::fromUtf8(c.entry));
        ASSERT_TRUE(processEventsUntil([&] { return dialog() != nullptr; })) << "no dialog";
        // Counts run on from round to round, and two rows share the same DELETE route, so each
        // round compares with its own starting count instead of with zero.
        const int before = requestsTo(QString::fromLatin1(c.route));

        // The switch falls between opening the dialog and answering it, which is the moment under
        // test.
        signIn(kBoris, tokensFor(kBoris));
        answerDialog(QString::fromUtf8(c.confirm));
        for (int i = 0; i < 20; ++i)
            settle();
        EXPECT_EQ(requestsTo(QString::fromLatin1(c.route)), before);
        EXPECT_TRUE(snack().isEmpty()) << snack().toStdString();
        EXPECT_EQ(navigator->top(), screen.data()) << "the page is not closed for the other account";
        // The page and any snack go before the next round, so that each case starts from its own
        // page and the check for silence sees only its own messages.
        delete screen.data();
        overlays->clearSnacks();
    }
}

TEST_F(ChatInfoActionsTest, AMuteChosenAfterAnAccountSwitchSendsNothing)
{
    open(kServerChat);
    click(quick(QStringLiteral("quick-action-mute")));
    ASSERT_TRUE(processEventsUntil([&] { return top() && top()->findChild<QWidget *>(QStringLiteral("mute-choice-60")); }));
    top()->finishAnimation();
    // The sheet was opened for Anna and stays open over the switch. Its choice must send nothing,
    // and the page must not be left busy either, since a busy mute keeps the button disabled.
    signIn(kBoris, tokensFor(kBoris));
    click(top()->findChild<QWidget *>(QStringLiteral("mute-choice-60")));
    for (int i = 0; i < 20; ++i)
        settle();
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/chats/:id/mute")), 0);
    EXPECT_TRUE(snack().isEmpty()) << snack().toStdString();
    EXPECT_FALSE(screen->muteBusy());
}

// ---- statistics

TEST_F(ChatInfoActionsTest, StatisticsShowTheFiguresBarsAndTheRingWhileRefreshing)
{
    control.post(QStringLiteral("/__test/messages"), Json{{"chatId", kTeamChat.toStdString()}, {"senderId", kBoris.toStdString()}, {"count", 3}});
    hold(QStringLiteral("GET /api/chats/:id/stats"));
    // open() returns here although the statistics are held, since it waits for the details alone.
    open(kTeamChat);
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/chats/:id/stats")) == 1; }));
    EXPECT_TRUE(screen->statsLoading());
    EXPECT_NE(screen->part(QStringLiteral("stats-loading")), nullptr);
    EXPECT_NE(screen->part(QStringLiteral("stats-busy")), nullptr);
    shoot(QStringLiteral("stats_loading"), nullptr);
    release();
    ASSERT_TRUE(processEventsUntil([&] { return screen->stats().has_value() && !screen->statsLoading(); }));
    settle();
    EXPECT_EQ(statValue(0), QStringLiteral("4"));
    EXPECT_FALSE(statValue(1).isEmpty());
    EXPECT_NE(screen->part(QStringLiteral("stats-by-day")), nullptr);
    const QList<QWidget *> bars = screen->list()->widget()->findChildren<QWidget *>(QStringLiteral("stats-day-bar"));
    // Bars marked "gone" are left out, because the search can still find those already replaced.
    // The maximum starts at 0, so the check also fails if no bar is found.
    double fullest = 0;
    for (QWidget *bar : bars)
        if (!bar->property("gone").toBool())
            fullest = std::max(fullest, bar->property("fill").toDouble());
    EXPECT_DOUBLE_EQ(fullest, 1.0) << "the busiest day fills its bar";
    // The card may lie below the visible part of the page, so it is scrolled into view for the
    // picture.
    screen->list()->ensureWidgetVisible(screen->part(QStringLiteral("chat-info-stats")));
    shoot(QStringLiteral("stats_filled"));

    hold(QStringLiteral("GET /api/chats/:id/stats"));
    click(screen->part(QStringLiteral("stats-refresh")));
    EXPECT_NE(screen->part(QStringLiteral("stats-busy")), nullptr);
    // The ring takes the place of the refresh button, so no second refresh can be pressed while
    // one runs.
    EXPECT_EQ(screen->part(QStringLiteral("stats-refresh")), nullptr);
    // The hold takes the request once it arrives: released only after that.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/chats/:id/stats")) == 2; }));
    release();
    ASSERT_TRUE(processEventsUntil([&] { return !screen->statsLoading(); }));
}

TEST_F(ChatInfoActionsTest, AnEmptyDayListAndAFailedLoad)
{
    fault(QStringLiteral("GET /api/chats/:id/stats"),
          Json{{"status", 200}, {"body", {{"totalMembers", "4"}, {"totalMessages", 10}, {"activeMembers", 1}, {"msgsByDay", Json::array()}}}});
    open(kTeamChat);
    ASSERT_TRUE(processEventsUntil([&] { return screen->stats().has_value() && !screen->statsLoading(); }));
    settle();
    // The member total arrives as the string "4" here and must still be shown like a number. No
    // figure in this answer is 0, so the "0" in row 2 has to come from one it does not carry or
    // from the empty day list.
    EXPECT_EQ(statValue(0), QStringLiteral("4"));
    EXPECT_EQ(statValue(2), QStringLiteral("0"));
    EXPECT_EQ(screen->part(QStringLiteral("stats-by-day")), nullptr);

    fault(QStringLiteral("GET /api/chats/:id/stats"), Json{{"status", 404}});
    click(screen->part(QStringLiteral("stats-refresh")));
    // A failed load is kept as statistics with an "error" entry, not as absent ones. The card
    // therefore stays, and its four rows drop the earlier figures for a dash.
    ASSERT_TRUE(processEventsUntil([&] { return screen->stats() && screen->stats()->contains("error"); }));
    settle();
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(statValue(row), QStringLiteral("—")) << row;
    screen->list()->ensureWidgetVisible(screen->part(QStringLiteral("chat-info-stats")));
    shoot(QStringLiteral("stats_failed"));
}

TEST_F(ChatInfoActionsTest, StatisticsAfterAnAccountSwitchShowNothing)
{
    hold(QStringLiteral("GET /api/chats/:id/stats"));
    open(kTeamChat);
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/chats/:id/stats")) == 1; }));
    // The request was sent for Anna and is answered only after Boris has signed in. The late
    // figures must not be stored, and the card must not appear.
    signIn(kBoris, tokensFor(kBoris));
    release();
    for (int i = 0; i < 20; ++i)
        settle();
    EXPECT_FALSE(screen->stats());
    EXPECT_EQ(screen->part(QStringLiteral("chat-info-stats")), nullptr);
}

// ---- blocked users

class BlockedUsersTest : public ChatInfoActionsTest {
protected:
    BlockedUsersScreen *openBlocked()
    {
        blocked = new BlockedUsersScreen(*state);
        showPage(blocked, {400, 820});
        // Loading also ends when the request fails, so this serves the test of the error state as
        // well.
        EXPECT_TRUE(processEventsUntil([&] { return !blocked->isLoading(); }));
        settle();
        return blocked;
    }
    // Rows marked "gone" are skipped because the search can still find them after the list has
    // dropped them; counting them would show an unblocked user as still listed.
    QStringList rowNames()
    {
        QStringList names;
        for (QWidget *row : blocked->findChildren<QWidget *>(QStringLiteral("blocked-row")))
            if (!row->property("gone").toBool())
                names << row->findChild<QLabel *>(QStringLiteral("blocked-name"))->text();
        return names;
    }
    // Kept apart from the information page's pointer, which stays null in these tests, so helpers
    // that use that pointer, such as openMenu(), are not for them.
    QPointer<BlockedUsersScreen> blocked;
};

TEST_F(BlockedUsersTest, AnEmptyListRefreshesByAPull)
{
    openBlocked();
    EXPECT_NE(blocked->part(QStringLiteral("blocked-empty")), nullptr);
    shoot(QStringLiteral("blocked_empty"));
    const int loads = requestsTo(QStringLiteral("GET /api/users/blocked"));
    QWidget *viewport = blocked->list()->viewport();
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(200, 20));
    // The pull is made by hand: press at y 20, drag to y 140, which is 120 pixels down, and
    // release. The move event is built here so that it reports the left button as held, which is
    // what tells a drag from plain hovering.
    QMouseEvent move(QEvent::MouseMove, QPointF(200, 140), viewport->mapToGlobal(QPointF(200, 140)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(200, 140));
    // The count must rise by one, so a pull that starts several loads at once can make this wait
    // fail.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/users/blocked")) == loads + 1; }));
    ASSERT_TRUE(processEventsUntil([&] { return !blocked->isLoading(); }));
}

TEST_F(BlockedUsersTest, TheListNamesTheNamelessAndASecondTapWaits)
{
    // Three entries make two rows: a name of blanks is replaced by "Пользователь", and an entry
    // with an empty id is left out, since there would be no one to unblock.
    fault(QStringLiteral("GET /api/users/blocked"),
          Json{{"status", 200}, {"times", 1},
               {"body", {{"success", true},
                         {"blocked", Json::array({Json{{"_id", kBoris.toStdString()}, {"username", "Boris Petrov"}, {"numericId", 100002}},
                                                  Json{{"_id", kDmitryId.toStdString()}, {"username", "  "}},
                                                  Json{{"_id", ""}, {"username", "Никто"}}})}}}});
    openBlocked();
    EXPECT_EQ(rowNames(), (QStringList{"Boris Petrov", "Пользователь"}));
    shoot(QStringLiteral("blocked_listed"));
    hold(QStringLiteral("POST /api/users/block"));
    QWidget *row = blocked->findChildren<QWidget *>(QStringLiteral("blocked-row")).first();
    click(row->findChild<QToolButton *>(QStringLiteral("blocked-unblock")));
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/users/block")) == 1; }));
    EXPECT_TRUE(blocked->isUnblocking(kBoris));
    // The second attempt goes straight to the method, past the button. It has to return at once
    // while the first request is still held; if it sent a request of its own, the count below
    // would be 2.
    runTask(blocked->unblock(kBoris, QStringLiteral("Boris Petrov")));
    EXPECT_EQ(requestsTo(QStringLiteral("POST /api/users/block")), 1) << "one request per user at a time";
    release();
    ASSERT_TRUE(snackShows(QStringLiteral("Boris Petrov разблокирован")));
    EXPECT_EQ(rowNames(), (QStringList{"Пользователь"}));
}

TEST_F(BlockedUsersTest, AFailedLoadOffersARetry)
{
    fault(QStringLiteral("GET /api/users/blocked"), Json{{"status", 404}});
    openBlocked();
    EXPECT_EQ(blocked->errorText(), QStringLiteral("Не удалось загрузить чёрный список"));
    auto *failed = qobject_cast<VelminaLoadState *>(blocked->part(QStringLiteral("blocked-error")));
    ASSERT_NE(failed, nullptr);
    shoot(QStringLiteral("blocked_failed"));
    click(failed->retryButton());
    // Both conditions are needed: right after the click the page may not have begun loading, so
    // the end of loading alone could be the old failed state.
    ASSERT_TRUE(processEventsUntil([&] { return !blocked->isLoading() && !blocked->errorText(); }));
    EXPECT_NE(blocked->part(QStringLiteral("blocked-empty")), nullptr);
}

TEST_F(BlockedUsersTest, ThePickerBlocksSomeoneWhoThenLeavesIt)
{
    openBlocked();
    const auto openPicker = [&] {
        click(blocked->part(QStringLiteral("blocked-add")));
        ASSERT_TRUE(processEventsUntil([&] { return top() && top()->findChild<BlockPicker *>(); }));
    };
    shootOpened(QStringLiteral("picker"), openPicker);
    // shootOpened() closed the picker after its last picture, so the test opens a fresh one and
    // takes its pointer from the top layer.
    openPicker();
    BlockPicker *picker = top()->findChild<BlockPicker *>();
    EXPECT_EQ(picker->shownIds(), (QStringList{kBoris, kDmitryId})) << "the team's members are not offered";
    picker->searchField()->setText(QStringLiteral("@dmi"));
    settle();
    EXPECT_EQ(picker->shownIds(), (QStringList{kDmitryId}));
    picker->searchField()->setText(QStringLiteral("нет такого"));
    settle();
    EXPECT_NE(picker->part(QStringLiteral("block-picker-no-match")), nullptr);
    // With the earlier query still in the field no candidate would be shown, so it is cleared
    // before the first row is taken.
    picker->searchField()->clear();
    settle();
    QWidget *row = picker->findChildren<QWidget *>(QStringLiteral("block-candidate")).first();
    // The first row is checked to be Boris before it is pressed, so a changed order fails here and
    // not later with a puzzling snack.
    ASSERT_EQ(row->property("userId").toString(), kBoris);
    click(row->findChild<QToolButton *>(QStringLiteral("block-candidate-block")));
    ASSERT_TRUE(snackShows(QStringLiteral("Boris Petrov добавлен в чёрный список")));
    // The picker stays open after a block and drops the person at once, while the page under it
    // already lists him.
    EXPECT_EQ(picker->shownIds(), (QStringList{kDmitryId}));
    EXPECT_EQ(rowNames(), (QStringList{"Boris Petrov"}));
}

} // namespace
} // namespace velmina::testing
