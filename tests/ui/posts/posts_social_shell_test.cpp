// The posts section's home against the test server, on the fake clock: a
// burst of posts notices asks for the unread number once, 300 ms after the
// last; nothing is asked while the tab is hidden; the badge shows the whole
// number of a whole "unreadCount" and none without one; a notice during a
// running request brings exactly one more after it; an old account's
// answer lands nowhere; another account starts over on "Лента" with new
// pages; back leads to the feed, then out; the profile and activity load
// afresh on each visit while the feed keeps its list and place. The
// pills, the badge and the row scrolled to the selected pill are looked at
// in both themes and widths.

#include "ui/posts/posts_view_test.h"

#include "state/posts/posts_events.h"
#include "theme/theme_scope.h"
#include "theme/velmina_theme.h"
#include "ui/posts/post_card_column.h"
#include "ui/posts/posts_activity_screen.h"
#include "ui/posts/posts_profile_screen.h"
#include "ui/posts/posts_search_screen.h"
#include "ui/posts/posts_social_shell.h"
#include "ui/posts/posts_settings_screen.h"
#include "ui/posts/posts_tab.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/initials_avatar.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

namespace velmina::testing {
namespace {

// The same "METHOD path" string finds the requests in the server's record, names the route for a
// fault and names it again for the release, so the three must stay identical.
const QString kSummary = QStringLiteral("GET /api/posts/notifications/summary");

// The fixture drives one shell by hand. Time moves only where a test advances the clock, so a
// refresh takes two steps: advance past the delay, then process events until the answer is in.
class PostsSocialShellTest : public PostsViewTest {
public:
    // Opens a new window and pushes a new shell into it. The exit callback only counts, so leaving
    // the section closes nothing here. Tests that loop over themes call this once per pass, after
    // dropping the previous window's root.
    PostsSocialShell *showShell(bool active = true, QSize size = QSize(400, 760), const QString &theme = QStringLiteral("light"))
    {
        openWindow(size, theme);
        shell = new PostsSocialShell(*state, active, [this] { ++exits; }, deps());
        push(shell);
        settleEvents();
        return shell;
    }
    // Counts every summary request the server has recorded, a held one included. The total keeps
    // growing, so most tests take it as "before" and compare differences.
    int summaries() { return static_cast<int>(requests(kSummary).size()); }
    // Lets the debounce run out and the request it starts come back.
    void settleRefresh()
    {
        // If nothing was pending, the wait below ends at once. That lets a test call this a second
        // time to show that no further request follows.
        clock.advance(PostsSocialShell::kRefreshDelay);
        ASSERT_TRUE(processEventsUntil([&] { return !shell->refreshing(); }));
        settleEvents();
    }
    // Calls the state's handler directly with an empty object. The tests here need only the
    // arrival of a notice, not anything in it.
    void notice() { state->posts().onPostsNotification(Json::object()); }
    // Must be set before the clock reaches the request it is meant for. With the default of one
    // use, each request that needs a canned answer needs its own call.
    void answerSummary(const Json &body, int times = 1)
    {
        fault(Json{{"route", kSummary.toStdString()}, {"status", 200}, {"body", body}, {"times", times}});
    }
    // Keeps an answer back until releaseSummary(), which leaves the shell in its refreshing state
    // for as long as a test needs.
    void holdSummary() { fault(Json{{"route", kSummary.toStdString()}, {"afterRoute", true}, {"hold", true}}); }
    void releaseSummary() { control.post(QStringLiteral("/__test/release"), Json{{"route", kSummary.toStdString()}}); }
    // Adds "count" likes from Boris to Anna's notices. The server can hold unread ones for her
    // without this call, so the tests compare with "at least" rather than with the exact number.
    void seedUnread(int count)
    {
        Json notices = Json::array();
        for (int i = 0; i < count; ++i)
            notices.push_back(Json{{"type", "like"}, {"actor", Json{{"id", kBoris.toStdString()}, {"name", "boris"}}}});
        control.post(QStringLiteral("/__test/posts/notices"), Json{{"userId", kAnna.toStdString()}, {"notices", notices}});
    }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Sent straight to the shell and handled before sendEvent returns, so the result does not
        // depend on which widget has the focus.
        QKeyEvent event(QEvent::KeyPress, key, modifiers);
        QCoreApplication::sendEvent(shell, &event);
        settleEvents();
    }

    // Turns null by itself when the window takes the shell down with it.
    QPointer<PostsSocialShell> shell;
    // How often the shell has asked to be left. It is not reset within a test, so compare it with
    // a value read just before the step.
    int exits = 0;
};

TEST_F(PostsSocialShellTest, TenNoticesFiftyMillisecondsApartAskOnce300MillisecondsAfterTheLast)
{
    showShell();
    // The shell asks once of its own accord when it is shown. That request has to be over before
    // the count is taken, or it would be mistaken for the burst's.
    settleRefresh();
    const int before = summaries();
    // The loop covers 500 ms, longer than the delay. A timer that was not restarted by each notice
    // would fire at 300 ms, in the middle of the burst, and the count below would be off.
    for (int i = 0; i < 10; ++i) {
        notice();
        clock.advance(std::chrono::milliseconds(50));
    }
    // 50 ms of the 300 have passed since the last notice.
    clock.advance(std::chrono::milliseconds(249));
    settleEvents();
    EXPECT_FALSE(shell->refreshing());
    EXPECT_EQ(summaries(), before);
    // The last notice came at 450 ms and the loop ended at 500 ms. Adding 249 gives 299 ms since
    // that notice, and this last millisecond makes it 300.
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(processEventsUntil([&] { return summaries() == before + 1 && !shell->refreshing(); }));
    // Another full delay, to show that the burst left no second request behind.
    settleRefresh();
    EXPECT_EQ(summaries(), before + 1);
}

TEST_F(PostsSocialShellTest, ANoticeWhileTheTabIsHiddenAsksNothingAndShowingItAsksOnce)
{
    showShell(false);
    notice();
    clock.advance(std::chrono::seconds(2));
    settleEvents();
    EXPECT_EQ(summaries(), 0);
    // The hidden shell does not even start the delay, so no timer is left to fire later.
    EXPECT_FALSE(shell->refreshPending());
    // Showing the tab starts the same delay as a notice does, hence the steps of 299 and 1 ms.
    shell->setActive(true);
    clock.advance(std::chrono::milliseconds(299));
    settleEvents();
    EXPECT_EQ(summaries(), 0);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(processEventsUntil([&] { return summaries() == 1 && !shell->refreshing(); }));
    // Hidden again: its notices wait for the next showing.
    shell->setActive(false);
    notice();
    clock.advance(std::chrono::seconds(1));
    settleEvents();
    EXPECT_EQ(summaries(), 1);
}

TEST_F(PostsSocialShellTest, TheBadgeShowsTheWholeNumberOfUnreadNotices)
{
    showShell();
    settleRefresh();
    // The order matters: "no count" follows a badge of 3 and "null" follows 250, so their 0 shows
    // that such an answer clears the old number. 3.7 is cut to 3, not rounded to 4, and 250 is not
    // capped.
    const struct {
        const char *name;
        Json answer;
        int badge;
    } cases[] = {
        {"three and a bit", Json{{"unreadCount", 3.7}}, 3},
        {"no count", Json::object(), 0},
        {"250", Json{{"unreadCount", 250}}, 250},
        {"null", Json{{"unreadCount", nullptr}}, 0},
        {"a text", Json{{"unreadCount", "7"}}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        answerSummary(c.answer);
        notice();
        settleRefresh();
        EXPECT_EQ(shell->unreadCount(), c.badge);
        EXPECT_EQ(shell->pill(PostsSocialShell::activity)->badge(), c.badge);
        // The badge has an empty rectangle exactly when its number is 0, so a pill without unread
        // notices reserves no place for it.
        EXPECT_EQ(shell->pill(PostsSocialShell::activity)->badgeRect().isEmpty(), c.badge == 0);
    }
    // The service's own count of the seeded notices, and a failure that
    // leaves it standing.
    seedUnread(2);
    notice();
    settleRefresh();
    // Read back instead of assumed, because the server's count may include more than the two
    // seeded notices. The failure below is then checked against this very number.
    const int seeded = shell->unreadCount();
    EXPECT_GE(seeded, 2);
    // The failed request must also end the refreshing state, or settleRefresh() would wait in
    // vain.
    fault(Json{{"route", kSummary.toStdString()}, {"status", 400}});
    notice();
    settleRefresh();
    EXPECT_EQ(shell->unreadCount(), seeded);
}

TEST_F(PostsSocialShellTest, ANoticeDuringARunningRequestBringsOneMoreAfterIt)
{
    showShell();
    settleRefresh();
    const int before = summaries();
    // Set before the notice, so that the request this notice leads to is the one held.
    holdSummary();
    notice();
    clock.advance(PostsSocialShell::kRefreshDelay);
    ASSERT_TRUE(processEventsUntil([&] { return summaries() == before + 1; }));
    ASSERT_TRUE(shell->refreshing());
    // Two notices while it runs: one more request, not two.
    seedUnread(4);
    // Each of the two notices gets a full delay of its own, so the debounce runs out twice while
    // the first request is still held. The count must stay at before + 1 all the same.
    notice();
    clock.advance(PostsSocialShell::kRefreshDelay);
    notice();
    clock.advance(PostsSocialShell::kRefreshDelay);
    settleEvents();
    EXPECT_EQ(summaries(), before + 1);
    releaseSummary();
    // The clock is not advanced after the release. The follow-up request starts when the running
    // one ends, without a new delay.
    ASSERT_TRUE(processEventsUntil([&] { return summaries() == before + 2 && !shell->refreshing(); }));
    settleEvents();
    EXPECT_EQ(summaries(), before + 2);
    // The later answer counts the notices that came meanwhile.
    EXPECT_GE(shell->unreadCount(), 4);
}

TEST_F(PostsSocialShellTest, AnotherAccountStartsOverAndTheOldAccountsAnswerLandsNowhere)
{
    seedUnread(3);
    showShell();
    settleRefresh();
    ASSERT_GE(shell->unreadCount(), 3);
    // Leaves the feed, so that the return to it after the change of account can be seen, and has a
    // search page at hand whose end can be checked.
    shell->selectSection(PostsSocialShell::search);
    // These pointers turn null when the pages are destroyed, which is how the test tells new pages
    // from old ones kept for the next account.
    QPointer<PostsTab> annasFeed = shell->feedPage();
    QPointer<PostsSearchScreen> annasSearch = shell->searchPage();

    // Anna's request is held while Boris signs in; his own answer is 1.
    const int before = summaries();
    holdSummary();
    notice();
    clock.advance(PostsSocialShell::kRefreshDelay);
    // Anna's request must have reached the server before the next answer is set up. It takes the
    // hold, and the canned 1 is left for Boris's request.
    ASSERT_TRUE(processEventsUntil([&] { return summaries() == before + 1; }));
    answerSummary(Json{{"unreadCount", 1}});
    signIn(kBoris, tokensFor(kBoris));
    settleEvents();
    EXPECT_EQ(shell->section(), PostsSocialShell::feed);
    // The clock has not moved since the sign-in, so this 0 comes from the change of account itself
    // and not from an answer.
    EXPECT_EQ(shell->unreadCount(), 0);
    EXPECT_EQ(shell->api()->accountId(), std::optional(kBoris));
    EXPECT_FALSE(annasFeed) << "Anna's feed outlived her";
    EXPECT_FALSE(annasSearch) << "Anna's search outlived her";
    ASSERT_TRUE(shell->feedPage() && shell->searchPage() && shell->followingPage());
    // The key begins with the account's id, which keeps what is stored for one account's feed
    // apart from another's.
    EXPECT_EQ(shell->feedPage()->property("storageKey").toString(), kBoris + QStringLiteral(":home"));
    EXPECT_TRUE(shell->pill(PostsSocialShell::feed)->selected());

    // Boris's request does not wait for Anna's.
    clock.advance(PostsSocialShell::kRefreshDelay);
    // Anna's answer is still held here. A shell that let her running request block the next one
    // would never reach before + 2.
    ASSERT_TRUE(processEventsUntil([&] { return summaries() == before + 2 && !shell->refreshing(); }));
    settleEvents();
    EXPECT_EQ(shell->unreadCount(), 1);
    releaseSummary();
    // Nothing visible should happen, so there is no condition to wait for. Several rounds of
    // events give the late answer time to arrive and be dropped.
    for (int i = 0; i < 20; ++i)
        settleEvents();
    EXPECT_EQ(shell->unreadCount(), 1) << "Anna's answer landed in Boris's badge";
}

TEST_F(PostsSocialShellTest, BackLeadsToTheFeedThenOutAndOnlyWhileTheTabIsShown)
{
    showShell();
    // Both ways back run through the same checks. Each entry gets the fixture as an argument,
    // because the lambdas capture nothing.
    const struct {
        const char *name;
        std::function<void(PostsSocialShellTest &)> back;
    } ways[] = {
        {"Escape", [](PostsSocialShellTest &t) { t.press(Qt::Key_Escape); }},
        {"the mouse's back button",
         [](PostsSocialShellTest &t) {
             QTest::mousePress(t.shell, Qt::BackButton, {}, QPoint(5, 5));
             settleEvents();
         }},
    };
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        for (const int from : {int(PostsSocialShell::activity), int(PostsSocialShell::profile), int(PostsSocialShell::search)}) {
            shell->selectSection(from);
            // Read anew for each start, since the counter has already grown by one when the second
            // way is tried.
            const int exited = exits;
            way.back(*this);
            EXPECT_EQ(shell->section(), PostsSocialShell::feed);
            EXPECT_EQ(exits, exited);
        }
        const int exited = exits;
        // Now the feed is selected, so the same step calls the exit callback once and leaves the
        // section as it was.
        way.back(*this);
        EXPECT_EQ(exits, exited + 1);
        EXPECT_EQ(shell->section(), PostsSocialShell::feed);
    }
    // Hidden, the shell takes no key.
    shell->setActive(false);
    // Selecting a section from code works while hidden. Activity is chosen because a handled
    // Escape would change it back to the feed.
    shell->selectSection(PostsSocialShell::activity);
    // Built here instead of through press(), because the test has to read afterwards whether the
    // event was accepted. A key event starts out accepted, so the shell must refuse it explicitly.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(shell, &escape);
    EXPECT_FALSE(escape.isAccepted());
    EXPECT_EQ(shell->section(), PostsSocialShell::activity);
    EXPECT_FALSE(shell->back());
}

TEST_F(PostsSocialShellTest, TheProfileLoadsOnEachVisitWhileTheFeedKeepsItsListAndPlace)
{
    // Enough posts to make the feed scroll well beyond 300 pixels; the assertion on the bar's
    // maximum guards this.
    Json posts = Json::array();
    for (int i = 0; i < 12; ++i)
        posts.push_back(Json{{"text", QStringLiteral("Пост Бориса %1").arg(i + 1).toStdString()}});
    control.post(QStringLiteral("/__test/posts"), Json{{"userId", kBoris.toStdString()}, {"posts", posts}});
    showShell();
    // Kept as a plain address to compare later: returning to the feed must bring back this same
    // page, not an equal new one.
    PostsTab *feed = shell->feedPage();
    ASSERT_TRUE(processEventsUntil([&] { return !feed->loading() && feed->posts().size() >= 10; }));
    settleEvents();
    QScrollBar *bar = feed->column()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 300);
    bar->setValue(300);
    settleEvents();
    // Counts the loads of the feed alone. Requests to the same route with another mode, or with
    // none, are left out.
    const auto feedLoads = [&] {
        int count = 0;
        for (const Json &request : requests(QStringLiteral("GET /api/posts")))
            count += readText(request.value("query", Json::object()), {"mode"}) == QLatin1String("for-you") ? 1 : 0;
        return count;
    };
    const int feedAsked = feedLoads();
    ASSERT_EQ(feedAsked, 1);
    const QString profileRoute = QStringLiteral("GET /api/posts/profiles/:id");

    for (int visit = 1; visit <= 2; ++visit) {
        SCOPED_TRACE(visit);
        QTest::mouseClick(shell->pill(PostsSocialShell::profile), Qt::LeftButton);
        ASSERT_TRUE(shell->profilePage());
        EXPECT_TRUE(shell->profilePage()->isVisible());
        // One request in all after the first visit and two after the second, so neither a skipped
        // load nor a double one passes.
        ASSERT_TRUE(processEventsUntil([&] { return static_cast<int>(requests(profileRoute).size()) == visit; }));
        // The page is new on each visit and its own count of loads starts over, so at least 1 is
        // the right check both times.
        ASSERT_TRUE(processEventsUntil([&] { return shell->profilePage()->loadsFinished() >= 1; }));
        // Selecting the profile must not build the activity page, which has not been visited yet.
        EXPECT_FALSE(shell->activityPage());
        QTest::mouseClick(shell->pill(PostsSocialShell::feed), Qt::LeftButton);
        settleEvents();
        EXPECT_FALSE(shell->profilePage()) << "the profile stayed built";
        EXPECT_EQ(shell->feedPage(), feed);
        EXPECT_TRUE(feed->isVisible());
        // The scroll place lives in the feed's own bar, so it survives only if the page is hidden
        // and not rebuilt.
        EXPECT_EQ(bar->value(), 300);
    }
    EXPECT_EQ(feedLoads(), feedAsked) << "the feed loaded again";

    // The activity page's own count sets the badge.
    QTest::mouseClick(shell->pill(PostsSocialShell::activity), Qt::LeftButton);
    ASSERT_TRUE(shell->activityPage());
    ASSERT_TRUE(processEventsUntil([&] { return !shell->activityPage()->loading() && shell->unreadCount() > 0; }));
}

TEST_F(PostsSocialShellTest, ThePillsTheBadgeAndTheRowLookRightInBothThemesAndWidths)
{
    // Two themes, two widths and two numbers make eight passes, each with a shell and a window of
    // its own.
    for (const char *theme : {"light", "dark"}) {
        for (const int width : {400, 1200}) {
            for (const int badge : {3, 250}) {
                const QString name = QStringLiteral("posts_shell_%1_%2_%3").arg(QString::fromLatin1(theme)).arg(width).arg(badge);
                SCOPED_TRACE(name.toStdString());
                showShell(true, QSize(width, 760), QString::fromLatin1(theme));
                // Registered before the first delay runs out, so the shell's opening request
                // already gets this number.
                answerSummary(Json{{"unreadCount", badge}});
                settleRefresh();
                ASSERT_EQ(shell->unreadCount(), badge);
                // The feed's cards need not have come for the pills' look.
                PostsSectionPill *selected = shell->pill(PostsSocialShell::feed);
                const ColorScheme &scheme = themeOf(selected).scheme;
                EXPECT_DOUBLE_EQ(selected->fill(), 1.0);
                const QImage pill = selected->grab().toImage();
                // The grabbed picture is measured in device pixels while widget coordinates are
                // logical, so positions are multiplied by this ratio. At a ratio of 2, x = 6
                // becomes 12. The picture's height is in device pixels already.
                const qreal ratio = pill.devicePixelRatio();
                const QColor filled = pill.pixelColor(QPoint(static_cast<int>(6 * ratio), static_cast<int>(pill.height() / 2)));
                // The differences of the three channels are added up. Being off by 4 in each gives
                // 12 and passes; 5 in each gives 15 and fails.
                EXPECT_LE(std::abs(filled.red() - scheme.primaryContainer.red()) + std::abs(filled.green() - scheme.primaryContainer.green())
                              + std::abs(filled.blue() - scheme.primaryContainer.blue()),
                          12)
                    << filled.name().toStdString() << " for " << scheme.primaryContainer.name().toStdString();
                EXPECT_DOUBLE_EQ(shell->pill(PostsSocialShell::search)->fill(), 0.0);
                PostsSectionPill *events = shell->pill(PostsSocialShell::activity);
                const QRect badgeBox = events->badgeRect();
                ASSERT_FALSE(badgeBox.isEmpty());
                const QImage eventsPicture = events->grab().toImage();
                // Three logical pixels inside the badge's left edge at half its height: within the
                // fill, but close to the edge to keep clear of the digits.
                const QColor badgeEdge = eventsPicture.pixelColor(
                    QPoint(static_cast<int>((badgeBox.left() + 3) * ratio), static_cast<int>(badgeBox.center().y() * ratio)));
                EXPECT_LE(std::abs(badgeEdge.red() - scheme.primary.red()) + std::abs(badgeEdge.green() - scheme.primary.green())
                              + std::abs(badgeEdge.blue() - scheme.primary.blue()),
                          12)
                    << badgeEdge.name().toStdString() << " for " << scheme.primary.name().toStdString();
                // The number in the on-primary colour somewhere in the badge.
                bool ink = false;
                for (int y = badgeBox.top(); y <= badgeBox.bottom() && !ink; ++y)
                    for (int x = badgeBox.left(); x <= badgeBox.right() && !ink; ++x) {
                        const QColor at = eventsPicture.pixelColor(QPoint(static_cast<int>(x * ratio), static_cast<int>(y * ratio)));
                        ink = std::abs(at.red() - scheme.onPrimary.red()) + std::abs(at.green() - scheme.onPrimary.green())
                                  + std::abs(at.blue() - scheme.onPrimary.blue())
                              < 40;
                    }
                EXPECT_TRUE(ink) << "no on-primary number in the badge";
                saveScreenshot(window.root.get(), name);
                // The narrow window with the three-digit badge makes the row widest against its
                // space, and so the pills need scrolling.
                if (width == 400 && badge == 250) {
                    // The last pill scrolled into the narrow row.
                    shell->selectSection(PostsSocialShell::profile);
                    settleEvents();
                    QScrollArea *row = shell->pillRow();
                    // The pill's geometry is relative to the scrolled content. Taking off the
                    // scroll value gives its place in the viewport: a right edge at 470 with a
                    // scroll of 90 is shown at 380.
                    const QRect shown = shell->pill(PostsSocialShell::profile)->geometry().translated(-row->horizontalScrollBar()->value(), 0);
                    EXPECT_GT(row->horizontalScrollBar()->maximum(), 0);
                    EXPECT_LE(shown.right(), row->viewport()->width());
                    saveScreenshot(window.root.get(), name + QStringLiteral("_profile"));
                }
                // The page and the window go before the next pass opens its own, so that no two
                // shells answer to the same state.
                window.navigator->pop();
                window.root.reset();
                settleEvents();
            }
        }
    }
}

TEST_F(PostsSocialShellTest, TheBarOpensTheSavedPostsTheSettingsAndTheOwnProfile)
{
    showShell();
    // The feed asks for the categories of its own first.
    ASSERT_TRUE(processEventsUntil([&] { return !shell->feedPage()->loading(); }));
    // "Настройки постов": the categories first; a failure says so and opens nothing.
    const int depth = window.navigator->depth();
    fault(Json{{"route", "GET /api/posts/categories"}, {"status", 400}, {"body", Json{{"error", "Темы недоступны"}}}});
    QTest::mouseClick(shell->settingsButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] {
        return window.overlays->currentSnack() && window.overlays->currentSnack()->text() == QStringLiteral("Темы недоступны");
    }));
    EXPECT_EQ(window.navigator->depth(), depth);
    // The fault served one request, so the second click gets the real categories and the page
    // opens.
    QTest::mouseClick(shell->settingsButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return window.navigator->topRouteName() == QStringLiteral("posts/settings"); }));
    // Ends the page animation at once, so that the pages are in their final place for the checks
    // and for the clicks after the pop.
    window.navigator->finishTransition();
    auto *settings = qobject_cast<PostsSettingsScreen *>(window.navigator->top()->findChild<PostsSettingsScreen *>());
    ASSERT_TRUE(settings);
    EXPECT_FALSE(settings->chips().isEmpty()) << "the settings came without the categories";
    // Back to the shell, since its other buttons are clicked next.
    ASSERT_TRUE(window.navigator->pop());
    window.navigator->finishTransition();
    settleEvents();

    // "Сохранённое": the favourites as a page of their own.
    QTest::mouseClick(shell->savedButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return window.navigator->topRouteName() == QStringLiteral("posts/bookmarks"); }));
    window.navigator->finishTransition();
    auto *saved = window.navigator->top()->findChild<PostsTab *>();
    ASSERT_TRUE(saved);
    // The saved posts are an ordinary posts tab whose mode is set to the favourites.
    EXPECT_EQ(saved->choice().mode, QStringLiteral("bookmarks"));
    ASSERT_TRUE(window.navigator->pop());
    window.navigator->finishTransition();
    settleEvents();

    // "Мой профиль": the account's avatar, which selects the profile.
    EXPECT_EQ(shell->profileButton()->toolTip(), QStringLiteral("Мой профиль"));
    EXPECT_EQ(shell->avatar()->height(), 30);
    QTest::mouseClick(shell->profileButton(), Qt::LeftButton);
    // Unlike the two buttons before, this one pushes no page: it switches the section within the
    // shell, with the same result as the profile's pill.
    EXPECT_EQ(shell->section(), PostsSocialShell::profile);
    ASSERT_TRUE(shell->profilePage());
    EXPECT_EQ(shell->profilePage()->property("storageKey").toString(), kAnna + QStringLiteral(":profile"));
}

TEST_F(PostsSocialShellTest, TheSelectedPillsFillFadesInUnlessMotionIsReduced)
{
    showShell();
    // Motion has to be allowed before the selection, or the fill would jump and the values in
    // between could not be seen.
    window.media->setReducedMotion(false);
    PostsSectionPill *search = shell->pill(PostsSocialShell::search);
    shell->selectSection(PostsSocialShell::search);
    // Not yet filled in the frame of the tap; filled once the fade has run.
    EXPECT_LT(search->fill(), 1.0);
    EXPECT_GT(shell->pill(PostsSocialShell::feed)->fill(), 0.0);
    // Waits for both fades to finish, the one in and the one out. The exact comparison requires
    // them to end on 1.0 and 0.0 themselves, not merely near them.
    ASSERT_TRUE(processEventsUntil([&] { return search->fill() == 1.0 && shell->pill(PostsSocialShell::feed)->fill() == 0.0; }));
    window.media->setReducedMotion(true);
    // No events are processed between this call and the checks, so with reduced motion both fills
    // must have changed within the call.
    shell->selectSection(PostsSocialShell::following);
    EXPECT_EQ(shell->pill(PostsSocialShell::following)->fill(), 1.0);
    EXPECT_EQ(search->fill(), 0.0);
}

TEST_F(PostsSocialShellTest, EachSectionOnANarrowWindow)
{
    for (const char *theme : {"light", "dark"}) {
        showShell(true, QSize(400, 760), QString::fromLatin1(theme));
        for (int section = 0; section < PostsSocialShell::kSections; ++section) {
            shell->selectSection(section);
            if (section == PostsSocialShell::activity) {
                // The number widens the pill, so it has to be there before the pill is measured.
                // Nothing is seeded here; the server's own notices give a number above 0.
                ASSERT_TRUE(processEventsUntil([&] { return !shell->activityPage()->loading() && shell->unreadCount() > 0; }));
            }
            settleEvents();
            EXPECT_TRUE(shell->pill(section)->selected());
            // The selected pill, its badge included, whole in the row.
            QScrollArea *row = shell->pillRow();
            const QRect pill = shell->pill(section)->geometry().translated(-row->horizontalScrollBar()->value(), 0);
            // Both edges are checked, because a row scrolled too far would cut the pill off on the
            // left.
            EXPECT_GE(pill.left(), 0);
            EXPECT_LE(pill.right(), row->viewport()->width());
            saveScreenshot(window.root.get(), QStringLiteral("posts_shell_section_%1_%2").arg(section).arg(QString::fromLatin1(theme)));
        }
        window.root.reset();
        settleEvents();
    }
}

TEST_F(PostsSocialShellTest, SignedOutTheShellShowsNothingAndAsksNothing)
{
    showShell();
    settleRefresh();
    // Kept because the same account returns at the end, and its id is needed for the new user
    // object.
    const UserPtr anna = state->currentUser();
    const int before = summaries();
    // Changes the user without telling anyone; the shell reacts to the notification on the next
    // line.
    AppStateTestAccess::forgetCurrentUser(*state);
    state->notifyListeners();
    settleEvents();
    EXPECT_FALSE(shell->api()->accountId());
    EXPECT_FALSE(shell->feedPage());
    // Asks whether the pill would show if the shell did, so the answer does not depend on the
    // state of the window.
    EXPECT_FALSE(shell->pill(PostsSocialShell::feed)->isVisibleTo(shell));
    EXPECT_FALSE(shell->savedButton()->isVisibleTo(shell));
    notice();
    // More than three times the delay, so a request that was merely waiting would have gone out.
    clock.advance(std::chrono::seconds(1));
    settleEvents();
    EXPECT_EQ(summaries(), before);
    // Back again: the bar, new pages, the number and her name on the avatar.
    AppStateTestAccess::restoreCurrentUser(
        *state, User::make({.id = anna->id, .username = QStringLiteral("anna"), .avatar = QStringLiteral(" /uploads/anna.png ")}));
    state->notifyListeners();
    settleEvents();
    ASSERT_TRUE(shell->feedPage());
    EXPECT_TRUE(shell->pill(PostsSocialShell::feed)->isVisibleTo(shell));
    EXPECT_EQ(shell->avatar()->name(), QStringLiteral("anna"));
    // No notice has been sent since her return: the shell asks for the number on its own, once,
    // after the usual delay.
    settleRefresh();
    EXPECT_EQ(summaries(), before + 1);
}

} // namespace
} // namespace velmina::testing
