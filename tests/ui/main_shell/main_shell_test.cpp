// The main shell: the bar's order, the panes by width, the chats workspace
// and its open requests, the section pane, stepping through chats, notices,
// desktop commands, the bar's items, and clicks on the bar, the rail and
// the chat's back control; pictures of the shell signed in to the test
// server.

#include "ui/signed_in_window_test.h"

#include "config/performance_settings.h"
#include "services/desktop_commands.h"
#include "storage/local_chat_options.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "theme/velmina_colors.h"
#include "ui/auth/login_screen.h"
#include "ui/glass/glass_surface.h"
#include "ui/layout/live_session_mini_banner_placement.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/placeholder_screen.h"
#include "ui/chats/chat_rows_view.h"
#include "ui/chats/chats_tab.h"
#include "ui/chats/security_warning_banner.h"
#include "ui/settings/account_center_screen.h"
#include "state/session/session_state.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/shell/battery_saver_notice.h"
#include "ui/shell/main_shell.h"
#include "ui/shell/workspaces.h"

#include <QtCore/QDir>
#include <QtCore/QVariantAnimation>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

using namespace velmina;
using namespace velmina::testing;
using namespace std::chrono_literals;

namespace {

Json chatWith(const QString &id, const QString &peerId, const char *peerName, qint64 seconds)
{
    return listedPrivateChat(id, peerId, peerName, seconds);
}

// The shell in a window whose root navigator holds it as its first page.
class ShellTest : public SignedInWindowTest {
protected:
    // The base class makes `root` first, because the requests object takes it as parent and is
    // deleted with it. It exists before any shell does, so a test can queue a request ahead of
    // build().
    void makeWindow() override
    {
        SignedInWindowTest::makeWindow();
        requests = new ChatOpenRequests(&root);
    }
    // A menu and its section pane alone, shown wide; `reports` takes each
    // report of the pane opening or closing.
    LargeSectionWorkspace *showSectionWorkspace(std::vector<bool> &reports)
    {
        // No shell is here to work out the layout, so it is resolved by hand for 1000 by 800, the
        // size the window gets below. The callback keeps a reference to `reports`, so the caller's
        // vector has to be there for as long as the pane can still report.
        auto *workspace = new LargeSectionWorkspace(
            {.masterBuilder = [](LargeSectionWorkspace::Select) { return new QWidget; },
             .emptyDetail = new QWidget,
             .onDetailChanged = [&reports](bool open) { reports.push_back(open); }},
            resolveAdaptiveLayout(BoxConstraints::tight(1000, 800)));
        // The workspace is pushed here directly and not through showPage(), so the fixture's
        // `page` is set by hand.
        page = workspace;
        spawnDetached(withoutResult(navigator->push(workspace)));
        root.resize(1000, 800);
        root.show();
        settle();
        return workspace;
    }

    // Three private chats, c-a, c-b and c-c, with falling times 30, 20 and 10. Tests name them by
    // id, so the ids matter more than the names shown.
    void threeChats()
    {
        load(Json::array({chatWith(QStringLiteral("c-a"), QStringLiteral("u-b"), "Борис", 30),
                               chatWith(QStringLiteral("c-b"), QStringLiteral("u-d"), "Дмитрий", 20),
                               chatWith(QStringLiteral("c-c"), QStringLiteral("u-e"), "Эмма", 10)}));
    }

    // Puts a shell over the fixture's state, clock, requests, commands and options. The overlay
    // host is made once, before the shell, and kept for a later build(); `withHost` false leaves
    // it out, for the case where a notice has nowhere to show.
    MainShell *build(QSize size, bool withHost = true)
    {
        if (withHost && !overlays)
            overlays = new OverlayHost(&root, clock);
        // The shell works on the fixture's own objects and takes no copies of `commands` or
        // `options`, so a test can look at `commands` after the page is deleted and see what the
        // shell took with it.
        shell = new MainShell({.state = *state,
                               .clock = clock,
                               .requests = *requests,
                               .commands = &commands,
                               .options = &options});
        showPage(pageAround(shell), size);
        return shell;
    }
    // Dereferences the shell's workspace at once, so it may be called only after build() and not
    // after a test has deleted `page`.
    LargeChatsWorkspace &chats() { return *shell->chatsWorkspace(); }
    // Goes through the request queue, as a notification or link would, and not through select().
    // The settle() gives the shell its turn to take the request, so with a shell built the chat is
    // already selected when this returns.
    void open(const QString &chatId, std::optional<QString> title = std::nullopt,
              std::optional<QString> messageId = std::nullopt)
    {
        requests->open({.chatId = chatId, .title = title, .messageId = messageId});
        settle();
    }
    // Gives a widget's place in the shell's coordinates. QRect::bottom() is y + height - 1, so a
    // widget standing on the lower edge of a shell 800 high has its bottom at 799.
    QRect inShell(QWidget *w) { return QRect(w->mapTo(shell, QPoint(0, 0)), w->size()); }

    ChatOpenRequests *requests = nullptr;
    OverlayHost *overlays = nullptr;
    DesktopCommands commands;
    MainShell *shell = nullptr;
};

// ---- the bar's order ------------------------------------------------------------

TEST(NormalizeTabs, UnknownIdsGiveWayToPosts)
{
    // An id missing from this list is what counts as unknown below; "folder:work" is known and
    // "folder:gone" is not.
    const QStringList known{"chats", "calls", "contacts", "posts", "menu", "notes", "folder:work"};
    struct Row {
        QStringList stored;
        QStringList shown;
    };
    // An unknown id becomes "posts" in its own place: first in the stored order gives first in the
    // bar. When "posts" is already there, as in the third row, the unknown id just drops out,
    // since an id may stand in the bar once; the last row shows the same for a plain duplicate,
    // "calls" twice.
    const Row rows[] = {
        {{"chats", "folder:gone", "menu"}, {"chats", "posts", "menu"}},
        {{"folder:gone", "chats", "menu"}, {"posts", "chats", "menu"}},
        {{"chats", "posts", "folder:gone", "menu"}, {"chats", "posts", "menu"}},
        {{"chats", "folder:work", "notes", "menu"}, {"chats", "folder:work", "notes", "menu"}},
        {{"chats", "calls", "calls", "menu"}, {"chats", "calls", "menu"}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(GlassBottomNav::normalizeTabs(row.stored, known), row.shown) << row.stored.join(',').toStdString();
}

// One shell serves all the rows: each row rewrites the account's stored values and lets the
// running shell pick them up, so this also covers a change of order without a rebuild.
TEST_F(ShellTest, TheAccountsStoredOrderOrTheDefaultWithItsShortcut)
{
    struct Row {
        Json stored;
        std::optional<QString> shortcut;
        QStringList shown;
    };
    // The first row is a valid order with one unknown id, so it is mended. The second and third
    // fail as a whole, and the default comes in with the shortcut between "contacts" and "menu":
    // "notes" in one, "appearance" in the other. The last is valid as it is, with three ids.
    const Row rows[] = {
        {Json::array({"chats", "folder:deleted", "menu"}), std::nullopt, {"chats", "posts", "menu"}},
        // Six ids, or no "menu": the default, the account's shortcut fourth.
        {Json::array({"chats", "calls", "contacts", "posts", "notes", "menu"}), QStringLiteral("notes"),
         {"chats", "calls", "contacts", "notes", "menu"}},
        {Json::array({"chats", "calls"}), QStringLiteral("appearance"),
         {"chats", "calls", "contacts", "appearance", "menu"}},
        {Json::array({"chats", "contacts", "menu"}), std::nullopt, {"chats", "contacts", "menu"}},
    };
    build({500, 800});
    for (const Row &row : rows) {
        // The key is built for the signed-in account, so the values belong to kAnna alone and not
        // to the whole installation.
        preferences.setValue(LocalChatOptions::keyFor(kAnna, QStringLiteral("navigation_items")), row.stored);
        // A row without a shortcut removes the key, or the last row would still run with
        // "appearance" from the row before it.
        if (row.shortcut)
            preferences.setValue(LocalChatOptions::keyFor(kAnna, QStringLiteral("bottom_shortcut")), row.shortcut->toStdString());
        else
            preferences.remove(LocalChatOptions::keyFor(kAnna, QStringLiteral("bottom_shortcut")));
        // The shell was built before these values were stored, so it has to be told to look again;
        // both values are written first, so that it reads them together.
        state->notifyListeners();
        settle();
        EXPECT_EQ(shell->barIds(), row.shown) << row.stored.dump();
        // The ids and the buttons are checked apart: the list could be right while the bar still
        // held the buttons of the previous row.
        EXPECT_EQ(shell->bottomNav()->buttons().size(), row.shown.size());
        // The menu leads to the tabs the bar lacks, and only to those.
        for (const QString &tab : {QStringLiteral("calls"), QStringLiteral("contacts"), QStringLiteral("posts")})
            EXPECT_EQ(shell->findChild<QWidget *>(QStringLiteral("menu-open-") + tab) != nullptr, !row.shown.contains(tab))
                << tab.toStdString() << " for " << row.stored.dump();
    }
}

// ---- panes by width -------------------------------------------------------------

TEST_F(ShellTest, TheBarByWidthAndWhileAChatIsOpen)
{
    // The widths used here give three arrangements: 820 splits without a rail, 700 has the rail,
    // and 500 has neither, so the bar is at the bottom. The chat opened at 820 stays open through
    // both resizes.
    threeChats();
    build({820, 800});
    // Split without a rail: the bar stands under the list only, and stays.
    ASSERT_TRUE(shell->decision().split);
    ASSERT_FALSE(shell->decision().showRail);
    EXPECT_TRUE(shell->bottomNavShown());
    EXPECT_EQ(inShell(shell->bottomNav()).x(), 0);
    // 320 is the list's 319 px and its 1 px divider, so the bar ends where the chat begins.
    EXPECT_EQ(shell->bottomNav()->width(), 320);
    EXPECT_EQ(inShell(shell->bottomNav()).bottom(), 799);
    open(QStringLiteral("c-a"));
    EXPECT_TRUE(shell->detailOpen(0));
    EXPECT_TRUE(shell->bottomNav()->isVisible());

    // With the rail there is no bar.
    resize({700, 800});
    // The rail comes back at the narrower width: 700 has it and 820 does not, so a change to the
    // breakpoints must not assume that the rail simply appears as the window grows.
    EXPECT_TRUE(shell->railBox()->isVisible());
    EXPECT_EQ(shell->railBox()->width(), 72);
    EXPECT_FALSE(shell->bottomNav()->isVisible());

    // Small: the chat covers the list and the bar until it closes.
    resize({500, 800});
    // Neither rail nor bar shows now, because the chat opened at 820 is still selected and covers
    // everything at this width.
    EXPECT_FALSE(shell->railBox()->isVisible());
    EXPECT_FALSE(shell->bottomNav()->isVisible());
    // Closing the chat is what brings the bar back, and it now spans the full 500 px instead of
    // the 320 px it had under the list.
    chats().clearSelection();
    settle();
    EXPECT_FALSE(shell->detailOpen(0));
    EXPECT_TRUE(shell->bottomNav()->isVisible());
    EXPECT_EQ(shell->bottomNav()->width(), 500);
}

TEST_F(ShellTest, At799TheChatCoversTheListAt800TheyStandSideBySide)
{
    // 799 is the last width at which the chat covers the list and 800 the first at which they
    // split, so the pair holds the breakpoint from both sides.
    threeChats();
    build({799, 800});
    open(QStringLiteral("c-a"));
    AdaptiveMasterDetail *panes = chats().masterDetail();
    EXPECT_FALSE(panes->split());
    EXPECT_TRUE(panes->masterHidden());
    EXPECT_EQ(panes->detailPane()->geometry(), QRect(QPoint(0, 0), panes->size()));
    // The host's object name tells the two arrangements apart: "chat-detail-" and the id when it
    // covers the list, "chat-detail-split-" and the id when it stands beside it. The same chat
    // changes its name with the resize below.
    EXPECT_EQ(chats().detailHost()->objectName(), QStringLiteral("chat-detail-c-a"));

    resize({800, 800});
    ASSERT_TRUE(panes->split());
    EXPECT_FALSE(panes->masterHidden());
    // The list, its 1 px divider, then the chat.
    EXPECT_EQ(panes->masterPane()->width(), 319);
    // At 800 px there is no rail to take a share: 319 for the list, 1 for the divider and 480 for
    // the chat make up the whole width.
    EXPECT_EQ(panes->detailPane()->x(), 320);
    EXPECT_EQ(panes->detailPane()->width(), 480);
    // The strip is three pixels wide from x = 318: pixel 0 is the list's last column, pixel 1 is
    // the divider at x = 319, and pixel 2 is the chat's first column. Reading pixel 1 shows that
    // the divider is painted in the gap and is not only left free for it.
    const QImage picture = panes->grab(QRect(318, 400, 3, 1)).toImage();
    const QColor divider = themeOf(panes).components.divider.color;
    EXPECT_EQ(picture.pixelColor(1, 0).rgb(), divider.rgb());
    EXPECT_EQ(chats().detailHost()->objectName(), QStringLiteral("chat-detail-split-c-a"));
}

TEST_F(ShellTest, TheNextChatPutBesideTheListFillsTheDetailPane)
{
    // The pane keeps its size from one chat to the next, so nothing but its
    // arrival can size the next chat's page.
    threeChats();
    build({1400, 800});
    open(QStringLiteral("c-a"));
    AdaptiveMasterDetail *panes = chats().masterDetail();
    ASSERT_TRUE(panes->split());
    // The host sits inside the detail pane, so its geometry is in the pane's coordinates and
    // starts at (0, 0) whatever the list's width is.
    const QRect filled(QPoint(0, 0), panes->detailPane()->size());
    EXPECT_EQ(chats().detailHost()->geometry(), filled);

    open(QStringLiteral("c-b"));
    EXPECT_EQ(chats().detailHost()->objectName(), QStringLiteral("chat-detail-split-c-b"));
    EXPECT_EQ(chats().detailHost()->geometry(), filled);
}

// ---- the chats workspace --------------------------------------------------------

TEST_F(ShellTest, PickingTheOpenChatAgainChangesNothingAndANewTitleKeepsItsState)
{
    threeChats();
    build({1400, 800});
    int opened = 0;
    open(QStringLiteral("c-a"), QStringLiteral("Борис"));
    // The key stands for one opening of the detail: it stays while the same chat is kept and
    // changes when another takes its place. The guarded pointer beside it reads null once the page
    // is deleted, which the end of this test relies on.
    const int key = chats().detailKey();
    QPointer<QWidget> detail = chats().detail();
    const QObject listening; // the sender outlives the test's locals
    QObject::connect(requests, &ChatOpenRequests::pendingChanged, &listening, [&] { ++opened; });
    chats().select({.chatId = QStringLiteral("c-a"), .title = QStringLiteral("Борис")});
    settle();
    EXPECT_EQ(chats().detailKey(), key);
    EXPECT_EQ(chats().detail(), detail);

    // The new title has to reach two places: the selection, and the screen already standing, which
    // is updated in place. Rebuilding the page for it would lose whatever the person had in it.
    chats().select({.chatId = QStringLiteral("c-a"), .title = QStringLiteral("Борис П.")});
    settle();
    EXPECT_EQ(chats().detailKey(), key) << "the same chat keeps its key";
    EXPECT_EQ(chats().detail(), detail.data());
    EXPECT_EQ(chats().selection()->title, QStringLiteral("Борис П."));
    EXPECT_EQ(static_cast<ChatDetailScreen *>(detail.data())->title(), QStringLiteral("Борис П."));

    // The old page must be deleted and not just hidden, so that the next chat cannot show anything
    // left from it.
    chats().select({.chatId = QStringLiteral("c-b"), .title = QStringLiteral("Дмитрий")});
    settle();
    EXPECT_NE(chats().detailKey(), key);
    EXPECT_TRUE(detail.isNull()) << "another chat gets a fresh page";
}

TEST_F(ShellTest, ARequestForTheOpenChatIsConsumedWhateverItsMessage)
{
    threeChats();
    build({1400, 800});
    open(QStringLiteral("c-a"), QStringLiteral("Борис"), QStringLiteral("m1"));
    const int key = chats().detailKey();
    // One request names another message and one names none. Both are taken off the queue, yet
    // neither replaces the "m1" the chat was opened with, and the key shows that the page was not
    // rebuilt.
    for (const std::optional<QString> &message : {std::optional<QString>(QStringLiteral("m2")), std::optional<QString>()}) {
        open(QStringLiteral("c-a"), QStringLiteral("Борис"), message);
        EXPECT_FALSE(requests->pending().has_value());
        EXPECT_EQ(chats().detailKey(), key);
        EXPECT_EQ(chats().selection()->messageId, QStringLiteral("m1"));
    }
}

// A page opened over the shown chat inside its pane (the chat a forward
// went to) goes when that chat is asked for again, by its row or by a
// notification or link; the chat's own page stays as it was.
TEST_F(ShellTest, OpeningTheShownChatTakesAwayThePageOverIt)
{
    threeChats();
    build({1400, 800});
    auto *list = shell->findChild<ChatsTab *>();
    ASSERT_TRUE(list);
    const struct {
        // Both ways lead to the same chat by different paths: the row goes through the list's own
        // click handling, the request through the queue. At 1400 px the list stands beside the
        // chat, so its row can be clicked while the chat is open.
        const char *way;
        std::function<void()> openBoris;
    } ways[] = {
        {"its row",
         [&] {
             QTest::mouseClick(list->rowsView(), Qt::LeftButton, {}, list->rowsView()->rowRect(QStringLiteral("c-a")).center());
             settle();
         }},
        {"a request", [&] { open(QStringLiteral("c-a"), QStringLiteral("Борис")); }},
    };
    open(QStringLiteral("c-a"), QStringLiteral("Борис"));
    const int key = chats().detailKey();
    const QPointer<QWidget> boris = chats().detail();
    for (const auto &way : ways) {
        SCOPED_TRACE(way.way);
        Navigator *pane = chats().detailNavigator();
        ASSERT_TRUE(pane);
        // Held through a guarded pointer, because the navigator may delete the page once it is
        // popped; reading a plain pointer after that would be undefined.
        const QPointer<QWidget> over = new PlaceholderScreen({.name = QStringLiteral("Команда Velmina")});
        spawnDetached(withoutResult(pane->push(over)));
        // Ends the push at once, so that the page is fully in place and no running transition is
        // mistaken for its arrival or departure.
        pane->finishTransition();
        settle();
        // The chat's own page is the first and the pushed one the second. Each way has to bring
        // the depth back to 1, which is also where the next round starts.
        ASSERT_EQ(pane->depth(), 2);
        way.openBoris();
        pane->finishTransition();
        settle();
        EXPECT_EQ(pane->depth(), 1);
        EXPECT_TRUE(!over || !over->isVisible()) << "the page over the chat stayed";
        EXPECT_EQ(chats().detailKey(), key);
        // The chat's page must be the very same object as before the loop: getting rid of the page
        // over it by reopening the chat would pass the depth check and fail here.
        ASSERT_EQ(chats().detail(), boris.data());
        EXPECT_TRUE(boris->isVisible());
    }
}

// A page over the chat in its pane that must be asked before it goes (an
// unsaved edit): it answers as the test tells it.
class AskingPage : public NavigatorPage {
public:
    // None: the person has not answered yet.
    std::optional<bool> answer = false;
    // Counts the questions, so that a test can tell one question from a repeated one.
    int asked = 0;
    // Counts the question, then waits one event loop turn at a time while there is no answer. The
    // page may be deleted during such a wait, so the guarded pointer is looked at after each one
    // and again at the end; a page that is gone answers no. When the page is there, the loop has
    // ended because `answer` holds a value, so reading it is valid.
    QCoro::Task<bool> willPop() override
    {
        ++asked;
        QPointer<AskingPage> self(this);
        while (self && !self->answer)
            co_await nextTurn();
        co_return self && *self->answer;
    }
};

// Another chat picked from the list, the shown one picked again, or either
// asked for by a notification or link: the page over the shown chat is asked
// first, as the way back asks it. A "no" keeps it and the chat under it; a
// "yes" lets the pick through.
TEST_F(ShellTest, PickingAChatAsksThePageOverTheShownOneFirst)
{
    threeChats();
    build({1400, 800});
    auto *list = shell->findChild<ChatsTab *>();
    ASSERT_TRUE(list);
    // Clicks the middle of the row as laid out at that moment and lets the pick run as far as it
    // can; with an unanswered page above the chat it stops at the question.
    const auto clickRow = [&](const char *chatId) {
        QTest::mouseClick(list->rowsView(), Qt::LeftButton, {},
                          list->rowsView()->rowRect(QString::fromLatin1(chatId)).center());
        settle();
    };
    // `otherChat` says whether a yes should end with a different chat. It decides both final
    // checks of a round, so a new way needs it set to match its chat.
    const struct {
        const char *way;
        std::function<void()> pick;
        bool otherChat;
    } ways[] = {
        {"another chat's row", [&] { clickRow("c-b"); }, true},
        {"the shown chat's row", [&] { clickRow("c-a"); }, false},
        {"a request for another chat", [&] { open(QStringLiteral("c-c"), QStringLiteral("Эмма")); }, true},
        {"a request for the shown chat", [&] { open(QStringLiteral("c-a"), QStringLiteral("Борис")); }, false},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.way);
        // A round may end on c-b or c-c, so each one starts by going back to c-a.
        open(QStringLiteral("c-a"), QStringLiteral("Борис"));
        const int key = chats().detailKey();
        // Another chat takes the pane and its navigator away.
        const QPointer<Navigator> pane = chats().detailNavigator();
        ASSERT_TRUE(pane);
        const QPointer<AskingPage> over = new AskingPage;
        spawnDetached(withoutResult(pane->push(over)));
        pane->finishTransition();
        settle();
        ASSERT_EQ(pane->depth(), 2);
        // The page still holds its default answer, no, so this pick is asked about and refused.
        way.pick();
        EXPECT_EQ(over->asked, 1);
        EXPECT_EQ(pane->top(), over.data()) << "the page went though it said no";
        EXPECT_EQ(chats().detailKey(), key) << "another chat took the place of the one kept";
        EXPECT_EQ(chats().selection()->chatId, QStringLiteral("c-a"));

        // The same pick again, now with a yes. It goes through the whole path a second time, since
        // the refused pick leaves nothing waiting.
        over->answer = true;
        way.pick();
        // When another chat was picked, the pane's navigator may already be gone, and the guarded
        // pointer is null. For the shown chat it is still there with the pop under way.
        if (pane)
            pane->finishTransition();
        settle();
        EXPECT_TRUE(!over || !over->isVisible()) << "the page stayed though it said yes";
        // Compares two truths, so one line serves both kinds of way: for c-b the key differs and
        // `otherChat` is true, for c-a the key is the same and `otherChat` is false.
        EXPECT_EQ(chats().detailKey() != key, way.otherChat);
        EXPECT_EQ(chats().selection()->chatId == QStringLiteral("c-a"), !way.otherChat);
    }

    // Two picks while the page has not answered yet: it is asked once, and
    // the later pick is the chat shown once it lets them through.
    open(QStringLiteral("c-a"), QStringLiteral("Борис"));
    Navigator *pane = chats().detailNavigator();
    const QPointer<AskingPage> over = new AskingPage;
    // With no answer the page's willPop() keeps waiting, which holds the first pick open while the
    // second arrives.
    over->answer.reset();
    spawnDetached(withoutResult(pane->push(over)));
    pane->finishTransition();
    settle();
    clickRow("c-b");
    clickRow("c-c");
    EXPECT_EQ(over->asked, 1) << "a second pick asked the page again";
    // Nothing moves before the answer, so c-a is still selected after both clicks. The yes then
    // leads straight to c-c, and the earlier c-b must not end up on top.
    EXPECT_EQ(chats().selection()->chatId, QStringLiteral("c-a"));
    over->answer = true;
    settle();
    EXPECT_EQ(chats().selection()->chatId, QStringLiteral("c-c"));
}

TEST_F(ShellTest, ARequestMadeBeforeTheShellIsTakenAfterItsFirstFrame)
{
    threeChats();
    EXPECT_EQ(requests->liveRequestHandlers(), 0);
    // Called on the queue directly, with no shell to take it, so the request stays pending until
    // build() puts one up.
    requests->open({.chatId = QStringLiteral("c-b"), .title = QStringLiteral("Дмитрий")});
    build({1400, 800});
    EXPECT_EQ(requests->liveRequestHandlers(), 1);
    ASSERT_TRUE(chats().selection().has_value());
    EXPECT_EQ(chats().selection()->chatId, QStringLiteral("c-b"));
    EXPECT_FALSE(requests->pending().has_value());
    // The shell goes with its page and has to take its request handler away. `shell` and chats()
    // point at nothing valid from here on, so only `requests` is looked at.
    delete page;
    settle();
    EXPECT_EQ(requests->liveRequestHandlers(), 0);
}

TEST_F(ShellTest, AChatPickedWhileThePreviousSlidesOutTurnsTheSlideAround)
{
    threeChats();
    // The test looks at the middle of a slide, so motion has to be on before the shell is built
    // and the first chat opens.
    media->setReducedMotion(false);
    build({500, 800});
    open(QStringLiteral("c-a"));
    QVariantAnimation *entrance = chats().entrance();
    ASSERT_EQ(entrance->state(), QAbstractAnimation::Running);
    EXPECT_FALSE(chats().masterDetail()->masterHidden()) << "the list shows while the chat slides in";
    // Jumps the animation to its end instead of waiting for real time, which also makes Qt stop
    // it. Only then is the list hidden: as long as the chat is moving, part of the list can be
    // seen beside it.
    entrance->setCurrentTime(entrance->duration());
    settle();
    EXPECT_TRUE(chats().masterDetail()->masterHidden());

    // There is no settle() after this, so that the checks see the closing slide under way. The
    // leaving chat lets the mouse through, so a row under it can already be picked, which is what
    // the rest of the test does.
    chats().clearSelection();
    ASSERT_TRUE(chats().closing());
    EXPECT_FALSE(chats().masterDetail()->masterHidden());
    EXPECT_TRUE(chats().detailHost()->testAttribute(Qt::WA_TransparentForMouseEvents));
    entrance->setCurrentTime(entrance->duration() / 2);
    const double standing = chats().entranceValue();
    // The value must lie strictly between the ends. At 0 or 1 the comparison further down could
    // not tell a slide that carries on from one that starts afresh.
    ASSERT_GT(standing, 0.0);
    ASSERT_LT(standing, 1.0);
    const int key = chats().detailKey();

    chats().select({.chatId = QStringLiteral("c-b"), .title = QStringLiteral("Дмитрий")});
    EXPECT_FALSE(chats().closing());
    EXPECT_NE(chats().detailKey(), key);
    EXPECT_EQ(chats().entranceValue(), standing) << "it slides in from where it stood";
    EXPECT_EQ(entrance->state(), QAbstractAnimation::Running);
    // The end value is now 1, fully in, though the slide was on its way out a moment before. The
    // key has changed as well: the new chat takes over the old one's position but not its page.
    EXPECT_EQ(entrance->endValue().toDouble(), 1.0);
    entrance->setCurrentTime(entrance->duration());
    settle();
    EXPECT_EQ(chats().selection()->chatId, QStringLiteral("c-b"));
    EXPECT_TRUE(shell->detailOpen(0));
}

TEST_F(ShellTest, ResizingFromCoveringToSplitKeepsTheChat)
{
    threeChats();
    build({700, 800});
    open(QStringLiteral("c-a"));
    const int key = chats().detailKey();
    // The host must outlive the change of layout as the same object; it is moved beside the list
    // and not built again, so the chat's state goes with it.
    QPointer<QWidget> host = chats().detailHost();
    ASSERT_TRUE(chats().masterDetail()->masterHidden());
    resize({1400, 800});
    EXPECT_EQ(chats().detailKey(), key);
    EXPECT_EQ(chats().detailHost(), host.data());
    EXPECT_FALSE(chats().masterDetail()->masterHidden());
    // isVisibleTo() asks whether the button would show if the chat's page did, so the answer
    // depends on the button and not on the window being visible.
    EXPECT_FALSE(static_cast<ChatDetailScreen *>(chats().detail())->backButton()->isVisibleTo(chats().detail()))
        << "no back control beside the list";
}

TEST_F(ShellTest, TheChatsBackHandlersAreAskedFirst)
{
    threeChats();
    build({500, 800});
    open(QStringLiteral("c-a"));
    DetailPaneController *controller = chats().paneController();
    int asked = 0;
    // A handler that returns true has dealt with the back action itself, and the chat stays. The
    // returned id is the way to remove it, and it must be removed before `asked` goes out of
    // scope, since the lambda refers to it.
    const auto id = controller->addBackHandler([&] {
        ++asked;
        return true;
    });
    EXPECT_TRUE(chats().popDetail());
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(chats().selection().has_value()) << "the handler consumed the back action";
    controller->removeBackHandler(id);
    // The same call as before, now with no handler in the way, closes the chat. So popDetail()
    // asks the handlers first and clears the selection only when none has taken the action.
    chats().popDetail();
    settle();
    EXPECT_FALSE(chats().selection().has_value());
    EXPECT_FALSE(shell->detailOpen(0));
}

// ---- the section pane -----------------------------------------------------------


TEST_F(ShellTest, PoppingTheSectionPageClosesThePaneOnce)
{
    std::vector<bool> reports;
    LargeSectionWorkspace *workspace = showSectionWorkspace(reports);
    EXPECT_TRUE(workspace->masterDetail()->emptyPane()->isVisible());
    workspace->select({.key = QStringLiteral("/accounts"), .builder = [] { return new QWidget; }});
    settle();
    // The section lives in a navigator of its own, named after its key, with the section's page on
    // the route "/detail". Popping that page is therefore how the section closes itself from
    // inside.
    ASSERT_TRUE(workspace->sectionNavigator());
    EXPECT_EQ(workspace->sectionNavigator()->objectName(), QStringLiteral("section-detail-/accounts"));
    EXPECT_EQ(workspace->sectionNavigator()->navigator()->topRouteName(), QStringLiteral("/detail"));
    workspace->sectionNavigator()->navigator()->pop();
    settle();
    // Comparing the whole list catches a repeated report as well: the pop and the cleared
    // selection are one closing, so there is a single false after the single true.
    EXPECT_EQ(reports, (std::vector<bool>{true, false}));
    EXPECT_FALSE(workspace->selectedKey().has_value());
    EXPECT_TRUE(workspace->masterDetail()->emptyPane()->isVisible());
}

// The shown section's row picked again, with a page the section opened over
// its own: the section's page shows again, and the section stays.
TEST_F(ShellTest, PickingTheShownSectionAgainShowsItsOwnPage)
{
    std::vector<bool> reports;
    LargeSectionWorkspace *workspace = showSectionWorkspace(reports);
    const SectionDetailSelection look{.key = QStringLiteral("/look"), .builder = [] { return new QWidget; }};
    workspace->select(look);
    settle();
    ASSERT_TRUE(workspace->sectionNavigator());
    Navigator *section = workspace->sectionNavigator()->navigator();
    for (const char *route : {"/look/chat", "/look/chat/colours"})
        spawnDetached(withoutResult(section->push(new QWidget, QString::fromLatin1(route))));
    section->finishTransition();
    settle();
    // The section's navigator stands at depth 2 with nothing pushed over the section, since
    // "/detail" has a page beneath it. The two routes pushed above make 4, and going back to the
    // section's own page means 2 and not 1.
    ASSERT_EQ(section->depth(), 4);
    workspace->select(look);
    // The pages over the section may leave in more than one step, so each turn ends the running
    // transition and looks at the depth again until it is down to 2.
    ASSERT_TRUE(processEventsUntil([&] {
        section->finishTransition();
        return section->depth() == 2;
    }));
    EXPECT_EQ(section->topRouteName(), QStringLiteral("/detail"));
    // Now "/detail" is on top already. Another pop here would close the pane, so this pick has to
    // do nothing, and the single true in `reports` shows that the pane never closed on the way.
    workspace->select(look);
    settle();
    EXPECT_EQ(section->depth(), 2) << "a pick of the section at its own page took it away";
    EXPECT_EQ(workspace->selectedKey(), look.key);
    EXPECT_EQ(reports, (std::vector<bool>{true}));
}

// A wide window shows the menu's section beside the menu: picking another
// row while the profile's edit there holds an unsaved name asks first, as
// its back arrow does; "Отмена" keeps the edit and its section, "Не
// сохранять" lets the pick go on.
TEST_F(ShellTest, PickingAnotherSectionAsksTheShownOneFirst)
{
    build({1400, 800});
    settle();
    // Clicks through the window at the widget's place, so whatever lies on top there gets the
    // click, a dialog included. A failed ASSERT leaves only this lambda, which is why the callers
    // wrap it in ASSERT_NO_FATAL_FAILURE.
    const auto press = [&](QWidget *widget) {
        ASSERT_TRUE(widget && widget->isVisible());
        QTest::mouseClick(root.windowHandle(), Qt::LeftButton, {}, widget->mapTo(&root, widget->rect().center()));
        settle();
    };
    const auto shownLabel = [&](const QString &text) -> QWidget * {
        for (QLabel *label : root.findChildren<QLabel *>())
            if (label->isVisible() && label->text() == text)
                return label;
        return nullptr;
    };
    const auto menuRow = [&](const QString &title) -> QWidget * {
        for (QAbstractButton *row : root.findChildren<QAbstractButton *>(QStringLiteral("menu-row")))
            if (row->isVisible() && row->text() == title)
                return row;
        return nullptr;
    };
    // Waits for the button and the question's title to be visible together, so a button with the
    // same text elsewhere in the window is not taken while no question is up. Gives null when the
    // wait runs out, which the callers check before pressing.
    const auto answer = [&](const QString &action) -> QWidget * {
        QWidget *found = nullptr;
        processEventsUntil([&] {
            for (QAbstractButton *button : root.findChildren<QAbstractButton *>())
                if (button->isVisible() && button->text() == action && shownLabel(QStringLiteral("Сохранить изменения?")))
                    found = button;
            return found != nullptr;
        });
        return found;
    };
    // The rail's entries follow the tabs, so index 4 is the menu, the same tab the settings
    // command leads to.
    ASSERT_NO_FATAL_FAILURE(press(shell->railEntries().at(4)));
    ASSERT_NO_FATAL_FAILURE(press(root.findChild<QWidget *>(QStringLiteral("menu-avatar"))));
    QLineEdit *name = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        name = root.findChild<QLineEdit *>(QStringLiteral("profile-edit-name-edit"));
        return name && name->isVisible();
    })) << "the profile's edit did not open in the section";
    ASSERT_NO_FATAL_FAILURE(press(name));
    // The click put the cursor wherever it landed in the name; End moves it behind the last
    // letter, so that " Z" is added at the end and the check on `typed` holds.
    QTest::keyClick(root.windowHandle(), Qt::Key_End);
    QTest::keyClicks(name, QStringLiteral(" Z"));
    const QString typed = name->text();
    ASSERT_TRUE(typed.endsWith(QStringLiteral(" Z")));
    LargeSectionWorkspace *sections = shell->settingsWorkspace();
    ASSERT_TRUE(sections);
    // Taken before the first pick, so that both answers are compared with the section that held
    // the edit.
    const std::optional<QString> shown = sections->selectedKey();

    ASSERT_NO_FATAL_FAILURE(press(menuRow(QStringLiteral("Оформление"))));
    QWidget *stay = answer(QStringLiteral("Отмена"));
    ASSERT_TRUE(stay) << "the pick went without asking";
    ASSERT_NO_FATAL_FAILURE(press(stay));
    // After staying, three things must be as before: the selected section, the visible field and
    // the typed text. A section rebuilt under the same key would pass the first check and lose the
    // text.
    EXPECT_EQ(sections->selectedKey(), shown);
    ASSERT_TRUE(name && name->isVisible()) << "the edit went though the person stayed";
    EXPECT_EQ(name->text(), typed);

    ASSERT_NO_FATAL_FAILURE(press(menuRow(QStringLiteral("Оформление"))));
    QWidget *drop = answer(QStringLiteral("Не сохранять"));
    ASSERT_TRUE(drop);
    ASSERT_NO_FATAL_FAILURE(press(drop));
    // The pick goes on after the question has closed, so the change is waited for and not expected
    // at once.
    EXPECT_TRUE(processEventsUntil([&] { return sections->selectedKey() != shown; })) << "the pick did not go on";
}

// ---- next and previous chat -----------------------------------------------------

TEST_F(ShellTest, NextAndPreviousChatWrapAround)
{
    const auto chat = [](const char *id, const char *name) {
        return Chat::make({.id = QString::fromLatin1(id), .type = QStringLiteral("group"), .name = QString::fromUtf8(name)});
    };
    struct Row {
        int chats;
        std::optional<QString> open;
        int direction;
        QString expected;
    };
    // With no chat open, stepping forward begins at the first chat and stepping back at the last.
    // From c-c forward wraps to c-a, and from c-a back wraps to c-c. An open id that is not in the
    // list, "gone", counts as none open, so back gives c-c. A single chat leads to itself in
    // either direction.
    const Row rows[] = {
        {1, std::nullopt, 1, QStringLiteral("c-a")},
        {1, std::nullopt, -1, QStringLiteral("c-a")},
        {1, QStringLiteral("c-a"), 1, QStringLiteral("c-a")},
        {1, QStringLiteral("c-a"), -1, QStringLiteral("c-a")},
        {3, std::nullopt, 1, QStringLiteral("c-a")},
        {3, std::nullopt, -1, QStringLiteral("c-c")},
        {3, QStringLiteral("c-c"), 1, QStringLiteral("c-a")},
        {3, QStringLiteral("c-a"), -1, QStringLiteral("c-c")},
        {3, QStringLiteral("c-a"), 1, QStringLiteral("c-b")},
        {3, QStringLiteral("gone"), -1, QStringLiteral("c-c")},
    };
    build({1400, 800});
    for (const Row &row : rows) {
        std::vector<ChatPtr> list{chat("c-a", "Альфа")};
        if (row.chats == 3)
            list = {chat("c-a", "Альфа"), chat("c-b", "Бета"), chat("c-c", "Гамма")};
        ChatsStateTestAccess::setChats(state->chats(), list);
        // The expected ids rest on the sorted order starting with c-a, so that is checked before
        // the step; otherwise a change in sorting would look like a fault in stepping.
        ASSERT_EQ(state->chats().sortedChats()->size(), list.size());
        ASSERT_EQ(state->chats().sortedChats()->front()->id, QStringLiteral("c-a"));
        // The previous round's chat is closed first, or a step that did nothing could pass on the
        // selection left behind.
        chats().clearSelection();
        settle();
        // The step counts from this id and not from the workspace's selection, which has just been
        // cleared.
        state->setOpenChatId(row.open);
        shell->stepChat(row.direction);
        settle();
        ASSERT_TRUE(chats().selection().has_value());
        EXPECT_EQ(chats().selection()->chatId, row.expected)
            << row.chats << " chats, open " << row.open.value_or("none").toStdString() << ", " << row.direction;
    }
    ChatsStateTestAccess::setChats(state->chats(), {});
    chats().clearSelection();
    shell->stepChat(1);
    settle();
    EXPECT_FALSE(chats().selection().has_value()) << "no chats: nothing opens";
}

// ---- notices --------------------------------------------------------------------

TEST_F(ShellTest, ANoticeShowsAtMostTenLinesForFiveSeconds)
{
    build({500, 800});
    QStringList lines;
    for (int i = 1; i <= 30; ++i)
        lines << QStringLiteral("строка %1").arg(i);
    // Pushing only puts the notice in the state's queue; notifyListeners() below is what makes the
    // shell fetch it. The queue must be empty afterwards, or the same notice would show again at
    // the next change.
    state->pushNotice(lines.join(QLatin1Char('\n')));
    state->notifyListeners();
    settle();
    EXPECT_TRUE(state->notices().isEmpty());
    ASSERT_TRUE(overlays->currentSnack());
    const QStringList shown = overlays->currentSnack()->text().split(QLatin1Char('\n'));
    // Thirty lines are cut to ten, and the ellipsis joins the tenth line instead of taking a line
    // of its own, so the notice stays ten lines high.
    ASSERT_EQ(shown.size(), 10);
    EXPECT_EQ(shown.last(), QStringLiteral("строка 10…"));
    // The test's clock runs the snack bar's time: at 4999 ms it still shows, and the next
    // millisecond completes the five seconds.
    clock.advance(4999ms);
    EXPECT_TRUE(overlays->currentSnack());
    clock.advance(1ms);
    EXPECT_FALSE(overlays->currentSnack());
    // A text within the limit comes back unchanged, with no ellipsis.
    EXPECT_EQ(MainShell::noticeText(QStringLiteral("одна\nдве")), QStringLiteral("одна\nдве"));
}

TEST_F(ShellTest, ANoticeWithoutASnackBarHostIsDropped)
{
    // Without a host the notice cannot be shown, yet it must still leave the queue, so that
    // notices do not pile up there.
    build({500, 800}, false);
    state->pushNotice(QStringLiteral("Сообщение не отправлено"));
    state->notifyListeners();
    settle();
    EXPECT_TRUE(state->notices().isEmpty());
}

// ---- desktop commands -----------------------------------------------------------

TEST_F(ShellTest, CommandsAreNotConsumedUnderACoveringPage)
{
    build({500, 800});
    // dispatch() gives true when a command was taken. The shell goes back to the first tab
    // afterwards, so that a command wrongly taken under the covering page would show as a change
    // of tab.
    EXPECT_TRUE(commands.dispatch(DesktopCommand::settings));
    EXPECT_EQ(shell->currentTab(), 4);
    shell->selectTab(0);

    spawnDetached(withoutResult(navigator->push(new PlaceholderScreen({.name = QStringLiteral("Page")}))));
    navigator->finishTransition();
    settle();
    EXPECT_FALSE(commands.dispatch(DesktopCommand::settings));
    EXPECT_FALSE(commands.dispatch(DesktopCommand::nextChat));
    EXPECT_EQ(shell->currentTab(), 0);
    // A digit still picks the tab behind the page.
    ASSERT_TRUE(commands.tabSelector);
    commands.tabSelector(3);
    EXPECT_EQ(shell->currentTab(), 3);
    // The tabs run from 0 to 4, so 7 names none of them and the current tab stays.
    commands.tabSelector(7);
    EXPECT_EQ(shell->currentTab(), 3);

    // The shell goes with this page, and `shell` must not be used below; the fixture's `commands`
    // lives on and shows that neither the tab selector nor a command handler was left behind.
    delete page;
    settle();
    EXPECT_FALSE(commands.tabSelector) << "the shell's slot leaves with it";
    EXPECT_FALSE(commands.dispatch(DesktopCommand::settings));
}

TEST_F(ShellTest, ATranslucentPageOverTheShellTakesTheBannerFromTheListUntilItGoes)
{
    // Both are in place before the shell arrives, so by the end of build() the placement already
    // knows that the chat list is in front.
    auto *placement = new LiveSessionMiniBannerPlacement(&root);
    new LiveSessionMiniBannerRouteObserver(&root, *navigator);
    threeChats();
    build({500, 800});
    ASSERT_TRUE(placement->chatListInFront());
    // The offset the list asks for while it is in front. The same value has to come back once the
    // panel goes, so it is remembered here and not written out as a number.
    const double underHeader = placement->headerOffset();
    std::vector<double> offsets;
    QObject::connect(placement, &LiveSessionMiniBannerPlacement::headerOffsetChanged, placement,
                     [&](double offset) { offsets.push_back(offset); });
    const auto pushTranslucent = [&] {
        auto *panel = new PlaceholderScreen({.name = QStringLiteral("Panel"), .withBack = true});
        // The page is marked before the push, so that the navigator and its observer meet it as
        // translucent from the start. The shell stays visible beneath such a page, so visibility
        // alone cannot tell it that the list has lost the front.
        Navigator::setTranslucentPage(panel);
        spawnDetached(withoutResult(navigator->push(panel)));
        navigator->finishTransition();
        settle();
    };
    const auto popTop = [&] {
        navigator->pop();
        navigator->finishTransition();
        settle();
    };

    pushTranslucent();
    EXPECT_FALSE(placement->chatListInFront());
    // The whole list is compared, so a passing value on the way to the default offset would fail
    // too: one push makes one change, and one pop makes one more.
    EXPECT_EQ(offsets, (std::vector<double>{LiveSessionMiniBannerPlacement::kDefaultOffset}));
    popTop();
    EXPECT_TRUE(placement->chatListInFront());
    EXPECT_EQ(offsets, (std::vector<double>{LiveSessionMiniBannerPlacement::kDefaultOffset, underHeader}));

    // A shell that has gone is told nothing.
    delete page;
    settle();
    // The shell's leaving may itself have moved the banner; that is not what is tested here, so
    // the record starts empty.
    offsets.clear();
    // A page of its own goes underneath first, so that the panel again has something to cover and
    // to give way to.
    auto *first = new PlaceholderScreen({.name = QStringLiteral("Home")});
    spawnDetached(withoutResult(navigator->push(first)));
    navigator->finishTransition();
    settle();
    pushTranslucent();
    popTop();
    EXPECT_TRUE(offsets.empty());
}

// ---- the bar's items ------------------------------------------------------------

TEST_F(ShellTest, BadgesAndAccessibleLabels)
{
    EXPECT_EQ(GlassBottomNav::badgeText(99), QStringLiteral("99"));
    EXPECT_EQ(GlassBottomNav::badgeText(100), QStringLiteral("99+"));
    auto *nav = new GlassBottomNav({.selectedIndex = 0,
                                    .items = {{iconly(0xE922), QStringLiteral("Чаты"), 100},
                                              {iconly(0xE91B), QStringLiteral("Звонки"), 0}}},
                                   &root);
    root.resize(400, 200);
    nav->setGeometry(0, 100, 400, nav->sizeHint().height());
    root.show();
    settle();
    const QList<GlassNavButton *> buttons = nav->buttons();
    ASSERT_EQ(buttons.size(), 2);
    // The spoken label carries the full count, 100, though the badge would show "99+". With a
    // count of 0, as in the second item, the label is the bare title and the badge has no area.
    EXPECT_EQ(buttons[0]->accessibleName(), QStringLiteral("Чаты, непрочитанных: 100"));
    EXPECT_FALSE(buttons[0]->badgeRect().isEmpty());
    EXPECT_TRUE(buttons[0]->isChecked());
    EXPECT_EQ(buttons[1]->accessibleName(), QStringLiteral("Звонки"));
    EXPECT_TRUE(buttons[1]->badgeRect().isEmpty());
    EXPECT_FALSE(buttons[1]->isChecked());
}

TEST_F(ShellTest, AFloatingBarStands23PxAboveTheEdgeWith20PxPadding)
{
    root.resize(400, 300);
    root.show();
    auto *floating = new GlassBottomNav({.items = {{iconly(0xE922), QStringLiteral("Чаты"), 0}},
                                         .floating = true,
                                         .bottomPadding = 20},
                                        &root);
    auto *docked = new GlassBottomNav({.items = {{iconly(0xE922), QStringLiteral("Чаты"), 0}},
                                       .floating = false,
                                       .bottomPadding = 20},
                                      &root);
    // Each bar gets the height it asks for and is set against the window's lower edge, so the gap
    // measured below is the bar's own doing.
    for (GlassBottomNav *nav : {floating, docked})
        nav->setGeometry(0, 300 - nav->sizeHint().height(), 400, nav->sizeHint().height());
    settle();
    // 23 is the 20 px of padding and a 3 px margin. The same margin on both sides leaves 400 - 2 *
    // 3 = 394 px of width. Docked, the bar has no margin and takes the padding in: 54 + 20 = 74.
    EXPECT_EQ(floating->height() - (floating->barRect().y() + floating->barRect().height()), 23);
    EXPECT_EQ(floating->barRect().height(), 54);
    EXPECT_EQ(floating->barRect().x(), 3);
    EXPECT_EQ(floating->barRect().width(), 394);
    EXPECT_EQ(docked->barRect(), QRect(0, 0, 400, 74)) << "docked, it reaches the edge and holds the padding";
    // The buttons start 1 px below the bar's top, so 53 px of button and that pixel make up the
    // 54.
    EXPECT_EQ(docked->buttons().first()->height() + 1, 54);
}

TEST_F(ShellTest, TheBarTurnsIntoAPillOver200MsUnlessMotionIsReduced)
{
    media->setReducedMotion(false);
    const QList<VelminaNavigationItem> items{{iconly(0xE922), QStringLiteral("Чаты"), 0}};
    auto *nav = new GlassBottomNav({.items = items}, &root);
    root.resize(400, 300);
    root.show();
    // The height the bar asks for depends on whether it floats, so it has to be placed again after
    // each change of its parameters.
    const auto place = [&] {
        nav->setGeometry(0, 300 - nav->sizeHint().height(), 400, nav->sizeHint().height());
        settle();
    };
    const auto radius = [&] { return nav->surface()->options().borderRadius->topLeft; };
    place();
    ASSERT_EQ(nav->barRect(), QRect(0, 0, 400, 54));

    nav->setParams({.items = items, .floating = true});
    place();
    QVariantAnimation *animation = nav->shapeAnimation();
    ASSERT_EQ(animation->state(), QAbstractAnimation::Running);
    EXPECT_EQ(animation->duration(), 200);
    // Held here, so a slow machine's event loop cannot move it on.
    animation->pause();
    animation->setCurrentTime(0);
    // Docked, the bar is 54 high and stands at 300 - 54 = 246. Floating, the widget is 57 high and
    // starts at 243, so the picture must begin 3 px down inside it to stay at 246; otherwise the
    // bar would jump before it moves.
    EXPECT_EQ(nav->barRect(), QRect(0, 3, 400, 54)) << "it starts where the docked bar stood";
    animation->setCurrentTime(100);
    saveScreenshot(&root, QStringLiteral("main_shell_bar_half_pill"));
    EXPECT_GT(nav->barRect().x(), 0);
    EXPECT_LT(nav->barRect().x(), 3);
    EXPECT_GT(radius(), 0);
    EXPECT_LT(radius(), 27);
    animation->setCurrentTime(200);
    // At the end there are 3 px free on the left, on the right and below, and the corner radius is
    // 27, half of the 54 px height, which makes the ends round.
    EXPECT_EQ(nav->barRect(), QRect(3, 0, 394, 54));
    EXPECT_EQ(radius(), 27);

    media->setReducedMotion(true);
    nav->setParams({.items = items, .floating = false});
    place();
    // With reduced motion the new shape is there as soon as the bar is placed; the animation must
    // not be left running towards the old one.
    EXPECT_NE(animation->state(), QAbstractAnimation::Running);
    EXPECT_EQ(nav->barRect(), QRect(0, 0, 400, 54));
    EXPECT_EQ(radius(), 0);
}

TEST_F(ShellTest, TheSettingsPreviewMovesAnItemHeldAndDragged)
{
    const QStringList ids{"chats", "calls", "contacts", "menu"};
    QList<VelminaNavigationItem> items;
    for (const QString &id : ids)
        items.append({iconly(0xE922), id, 0});
    std::vector<std::pair<int, int>> moves;
    std::vector<int> taps;
    auto *nav = new GlassBottomNav({.selectedIndex = 0,
                                    .onTap = [&](int i) { taps.push_back(i); },
                                    .items = items,
                                    .includeBottomSafeArea = false,
                                    .itemIds = ids,
                                    .onReorder = [&](int from, int to) { moves.emplace_back(from, to); },
                                    .clock = &clock},
                                   &root);
    root.resize(400, 200);
    nav->setGeometry(0, 100, 400, nav->sizeHint().height());
    root.show();
    settle();
    for (int i = 0; i < ids.size(); ++i) {
        auto *button = nav->findChild<GlassNavButton *>(QStringLiteral("nav-preview-") + ids[i]);
        ASSERT_TRUE(button) << ids[i].toStdString();
        // Four items share 400 px, so the button at index i starts at 100 * i, 1 px down and 53
        // high. The drag checks below count in these 100 px slots.
        EXPECT_EQ(button->geometry(), QRect(100 * i, 1, 100, 53));
    }
    const QList<GlassNavButton *> buttons = nav->buttons();
    // Events as the window delivers them to the pressed button.
    const auto mouse = [&](QEvent::Type type, GlassNavButton *to, int navX) {
        // `navX` is in the bar's coordinates and is mapped into the button, so a drag can go far
        // outside the pressed button. As Qt does, a move names no button that changed but has the
        // left one held, and a release names the left one with none held any more.
        const QPoint local = to->mapFrom(nav, QPoint(navX, 20));
        QMouseEvent event(type, local, to->mapToGlobal(local), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(to, &event);
    };

    // A short press is a tap.
    mouse(QEvent::MouseButtonPress, buttons[2], 250);
    mouse(QEvent::MouseButtonRelease, buttons[2], 250);
    EXPECT_EQ(taps, std::vector<int>{2});

    // Held long enough, the item follows the pointer and the others make room.
    mouse(QEvent::MouseButtonPress, buttons[0], 50);
    // The hold runs on the test's clock: 499 ms is not enough, and the next millisecond lifts the
    // item.
    clock.advance(499ms);
    EXPECT_EQ(nav->draggedIndex(), -1);
    clock.advance(1ms);
    EXPECT_EQ(nav->draggedIndex(), 0);
    mouse(QEvent::MouseMove, buttons[0], 350);
    // The pointer at 350 is in the last slot, 300 to 399, so item 0 goes to 300. The items it
    // passed move one slot to the left: 1 goes to 0 and 3 goes to 200.
    EXPECT_EQ(buttons[1]->x(), 0);
    EXPECT_EQ(buttons[3]->x(), 200);
    EXPECT_EQ(buttons[0]->x(), 300);
    saveScreenshot(nav, QStringLiteral("main_shell_preview_drag"));
    mouse(QEvent::MouseButtonRelease, buttons[0], 350);
    // The reorder is reported once, on release, as the old index and the new one: from 0 to 3. The
    // tap list is unchanged, so a release ends either a drag or a tap and not both.
    EXPECT_EQ(moves, (std::vector<std::pair<int, int>>{{0, 3}}));
    EXPECT_EQ(taps, std::vector<int>{2}) << "a drag is no tap";
    EXPECT_FALSE(buttons[0]->isDown());
    EXPECT_EQ(nav->draggedIndex(), -1);

    // Moving before the hold is over is no drag.
    mouse(QEvent::MouseButtonPress, buttons[1], 150);
    // The pointer moves 40 px before the hold is over and stays inside the same button's slot, 100
    // to 199. That alone calls the hold off, so the 500 ms that follow lift nothing and the
    // release reports no second move.
    mouse(QEvent::MouseMove, buttons[1], 190);
    clock.advance(500ms);
    EXPECT_EQ(nav->draggedIndex(), -1);
    mouse(QEvent::MouseButtonRelease, buttons[1], 190);
    EXPECT_EQ(moves.size(), 1u);
}

TEST_F(ShellTest, TheSelectedPillOnTheLightPageColour)
{
    VelminaColors colors = VelminaColors::of(&root);
    // This exact page colour gets a fixed pill colour. One step away in the blue channel, FD for
    // FE, the rule falls back to the accent at 15% opacity, so the match is on the whole value and
    // not on lightness.
    colors.bgBody = QColor::fromRgba(0xFFFBFCFE);
    EXPECT_EQ(GlassBottomNav::pillColor(colors).rgba(), 0xFFE1ECF5);
    colors.bgBody = QColor::fromRgba(0xFFFBFCFD);
    QColor accent = colors.accent;
    accent.setAlphaF(0.15);
    EXPECT_EQ(GlassBottomNav::pillColor(colors), accent);
}

// ---- clicks ---------------------------------------------------------------------

TEST_F(ShellTest, ClicksOnTheBarTheRailAndTheBackControl)
{
    threeChats();
    build({500, 800});
    QTest::mouseClick(shell->bottomNav()->buttons().at(1), Qt::LeftButton);
    settle();
    EXPECT_EQ(shell->currentTab(), 1);
    EXPECT_TRUE(shell->tabPage(0)->isOffstage()) << "hidden, kept";
    EXPECT_TRUE(shell->bottomNav()->buttons().at(1)->isChecked());
    QTest::mouseClick(shell->bottomNav()->buttons().at(0), Qt::LeftButton);
    settle();
    EXPECT_EQ(shell->currentTab(), 0);

    // A row covers the list with its chat; the back control closes it.
    auto *list = shell->findChild<ChatsTab *>();
    ASSERT_TRUE(list);
    const QRect row = list->rowsView()->rowRect(QStringLiteral("c-b"));
    // An empty rectangle would mean that the row is not laid out, and the click would land
    // somewhere else.
    ASSERT_FALSE(row.isEmpty());
    QTest::mouseClick(list->rowsView(), Qt::LeftButton, {}, row.center());
    settle();
    ASSERT_TRUE(chats().selection().has_value());
    EXPECT_EQ(chats().selection()->chatId, QStringLiteral("c-b"));
    // The title comes from the clicked row, since no request was made that could have brought one.
    EXPECT_EQ(chats().selection()->title, QStringLiteral("Дмитрий"));
    EXPECT_FALSE(shell->bottomNav()->isVisible());
    auto *detail = static_cast<ChatDetailScreen *>(chats().detail());
    ASSERT_TRUE(detail->backButton()->isVisible());
    QTest::mouseClick(detail->backButton(), Qt::LeftButton);
    settle();
    EXPECT_FALSE(chats().selection().has_value());
    EXPECT_TRUE(shell->bottomNav()->isVisible());

    resize({1400, 800});
    const QList<QAbstractButton *> rail = shell->railEntries();
    // The rail has one entry for each of the five tabs, in the same order, so an entry's index is
    // also the tab's index.
    ASSERT_EQ(rail.size(), 5);
    QTest::mouseClick(rail.at(3), Qt::LeftButton);
    settle();
    EXPECT_EQ(shell->currentTab(), 3);
    EXPECT_TRUE(rail.at(3)->isChecked());
    EXPECT_FALSE(rail.at(0)->isChecked());
    QTest::mouseClick(rail.at(0), Qt::LeftButton);
    settle();
    EXPECT_EQ(shell->currentTab(), 0);
}

TEST_F(ShellTest, AHiddenTabKeepsItsScrollPositionAndDoesNoLayout)
{
    // The list has to be much taller than the window: a scroll bar clamps its value to its range,
    // so with few rows 500 would not be kept even at the start.
    Json many = Json::array();
    for (int i = 0; i < 40; ++i)
        many.push_back(chatWith(QStringLiteral("c-%1").arg(i), QStringLiteral("u-%1").arg(i), "Собеседник", 100 - i));
    load(many);
    build({500, 800});
    auto *area = shell->findChild<QAbstractScrollArea *>(QStringLiteral("chat-list"));
    ASSERT_TRUE(area);
    area->verticalScrollBar()->setValue(500);
    shell->selectTab(2);
    // Measured after the tab is hidden and before the resize, so that any layout done while hidden
    // would show as a difference.
    const QSize before = shell->tabPage(0)->child()->size();
    resize({520, 700});
    EXPECT_EQ(shell->tabPage(0)->child()->size(), before) << "no layout while hidden";
    shell->selectTab(0);
    settle();
    // The resize made while the tab was hidden is caught up with when it shows again. The scroll
    // position has to come through that late layout, which is why it is read last.
    EXPECT_EQ(shell->tabPage(0)->child()->size(), shell->tabPage(0)->size());
    EXPECT_EQ(area->verticalScrollBar()->value(), 500);
}

// ---- the battery saver's notice ---------------------------------------------------

TEST_F(ShellTest, TheBatteryNoticeClosesFromItsIconAndThenLetsClicksThrough)
{
    PerformanceSettings performance;
    performance.setBatterySaverEnabled(true);
    performance.applyBatteryStatus(15, false);
    // The later steps mean nothing unless the notice is really up, so the saver and the battery
    // status are set and checked before the window is built.
    ASSERT_TRUE(performance.batteryNoticeVisible());
    build({500, 800});
    auto *overlay = new BatterySaverNoticeOverlay(performance, &root);
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
        theme->setThemeKey(key);
        for (const int width : {500, 1400}) {
            resize({width, 800});
            saveScreenshot(&root, QStringLiteral("main_shell_battery_notice_%1_%2").arg(width).arg(key));
        }
    }
    ASSERT_FALSE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
    auto *close = overlay->findChild<QToolButton *>();
    ASSERT_TRUE(close);
    EXPECT_EQ(close->accessibleName(), QStringLiteral("Закрыть уведомление"));
    EXPECT_FALSE(close->icon().isNull());
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(performance.batteryNoticeVisible());
    // The overlay stays over the window after closing, so it has to let the mouse through; if it
    // did not, it would go on swallowing clicks meant for the page while showing nothing.
    EXPECT_TRUE(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST_F(ShellTest, TheShownBatteryNoticeTakesOnlyClicksOnItsCard)
{
    PerformanceSettings performance;
    performance.setBatterySaverEnabled(true);
    performance.applyBatteryStatus(15, false);
    build({1400, 800});
    auto *overlay = new BatterySaverNoticeOverlay(performance, &root);
    settle();
    ASSERT_TRUE(performance.batteryNoticeVisible());
    // Put into the window's coordinates, like the rail entry's point below, so that the two can be
    // compared and clicked in one system.
    const QRect card(overlay->card()->mapTo(&root, QPoint()), overlay->card()->size());
    const QList<QAbstractButton *> rail = shell->railEntries();
    ASSERT_EQ(rail.size(), 5);
    const QPoint entry = rail.at(3)->mapTo(&root, rail.at(3)->rect().center());
    ASSERT_GT(entry.y(), card.bottom()) << "the entry lies below the card";
    // Through the window, as a pointer would: the window picks the widget.
    QTest::mouseClick(root.windowHandle(), Qt::LeftButton, {}, entry);
    settle();
    EXPECT_EQ(shell->currentTab(), 3) << "a click below the card reaches the page";
    // Looks up the widget at a point left of the card's middle. Either the card or something
    // inside it may answer; any other widget would mean that the card lets its clicks fall
    // through.
    QWidget *onCard = root.childAt(card.center() - QPoint(card.width() / 4, 0));
    EXPECT_TRUE(onCard == overlay->card() || overlay->card()->isAncestorOf(onCard))
        << "the card itself still takes its clicks";
}

// ---- pictures against the test server -------------------------------------------

class ShellShots : public ShellTest {
protected:
    void SetUp() override
    {
        // The order matters: the server must be there before it can be reset, the reset comes
        // before the messages so that it does not wipe them, and the chats are fetched only after
        // signing in. This replaces the usual setup, so the window is made here too, at the end,
        // over the finished state.
        makeOnServer();
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        control.post(QStringLiteral("/__test/messages"),
                     Json{{"chatId", "6650a1f0c0ffee00000000c1"}, {"senderId", "6650a1f0c0ffee0000000002"},
                          {"count", 3}, {"content", "Привет! Как дела"}});
        signIn(kAnna, tokensFor(kAnna));
        runTask(state->chats().refreshChats());
        // Unread messages for the badges.
        state->chats().setUnreadCount(QStringLiteral("6650a1f0c0ffee00000000c1"), 3);
        // The unread count was set after the refresh, so that fetching the chats could not
        // overwrite it, and before the window, so that the first picture already has the badge.
        makeWindow();
    }

    void shoot(const QString &name)
    {
        saveScreenshot(&root, QStringLiteral("main_shell_") + name);
    }
};

TEST_F(ShellShots, TheShellAtFourWidthsLightAndDark)
{
    // Checked first, because a picture of an empty list or a bar without its badge would be saved
    // without complaint.
    ASSERT_GE(state->chats().sortedChats()->size(), 3u);
    ASSERT_GT(state->chats().unreadChatsCount(), 0) << "the badge has a count to show";
    for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
        theme->setThemeKey(key);
        // One width for each arrangement: covering with the bar, with the rail, split with the bar
        // under the list, and split with the rail.
        for (const int width : {500, 700, 820, 1400}) {
            // The shell is built once, in the first round; the later widths and the second theme
            // are applied to it as it stands.
            if (!shell)
                build({width, 800});
            else
                resize({width, 800});
            shoot(QStringLiteral("%1_%2").arg(width).arg(key));
        }
        // A row click: the chat beside the list, then over it.
        auto *list = shell->findChild<ChatsTab *>();
        // The loop above ended at 1400 px, so the click opens the chat beside the list, and the
        // resize to 500 then makes it cover the list and the bar.
        const QString first = state->chats().sortedChats()->front()->id;
        QTest::mouseClick(list->rowsView(), Qt::LeftButton, {}, list->rowsView()->rowRect(first).center());
        settle();
        ASSERT_TRUE(chats().selection().has_value());
        shoot(QStringLiteral("1400_%1_open").arg(key));
        resize({500, 800});
        shoot(QStringLiteral("500_%1_open").arg(key));
        EXPECT_FALSE(shell->bottomNav()->isVisible());
        // The chat is closed before the theme changes, or the next round's pictures by width would
        // have it open.
        chats().clearSelection();
        settle();
    }
    // The floating bar.
    options.setNavigationFloating(kAnna, true);
    settle();
    // The theme is still the dark one from the last round of the loop, which is why the picture's
    // name says so.
    resize({500, 800});
    shoot(QStringLiteral("500_dark_floating"));
}

// The chat list's security card opens the account centre itself in the
// window (the list alone, below that page, opens a named placeholder).
TEST_F(ShellTest, TheSecurityCardOpensTheAccountCentre)
{
    // Set before the shell is built, so that the list comes up with its warning already showing.
    state->session().setAccountWarningVisible(true);
    build({400, 760});
    settle();
    ChatsTab *tab = root.findChild<ChatsTab *>();
    ASSERT_TRUE(tab && tab->securityBanner() && !tab->securityBanner()->isHidden());
    QTest::mouseClick(tab->securityBanner(), Qt::LeftButton, {}, QPoint(100, 30));
    // The page arrives some turns after the click, so it is waited for. It is looked for under
    // `root` and not under the shell, because it opens in the window.
    EXPECT_TRUE(processEventsUntil([&] { return root.findChild<AccountCenterScreen *>() != nullptr; }))
        << "the card opened no account centre";
}

} // namespace
