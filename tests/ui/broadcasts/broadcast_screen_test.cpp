// The broadcast page over the test server: Эмма runs a broadcast in her
// channel and Анна watches it. The page joins only when it must, closes
// itself once when the broadcast ends or Анна is no longer in it, keeps
// Анна in it when she goes back, shows a refused leave and still closes,
// and shows each place in the broadcast its own header, cards, rows and
// controls.

#include "state/chats/chats_test_support.h"
#include "state/session/second_device.h"

#include "services/call_services.h"
#include "services/channel_broadcast_service.h"
#include "state/broadcasts/broadcast_test_access.h"
#include "state/broadcasts/broadcast_screen_states.h"
#include "state/broadcasts/broadcasts_state.h"
#include "state/broadcasts/fake_broadcast_media.h"
#include "state/calls/calls_state.h"
#include "state/calls/fake_call_media.h"
#include "support/fake_group_call_room.h"
#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "theme/velmina_colors.h"
#include "ui/broadcasts/broadcast_controls_bar.h"
#include "ui/broadcasts/broadcast_join_request_banner.h"
#include "ui/broadcasts/broadcast_poll_card.h"
#include "ui/broadcasts/broadcast_live_overlays.h"
#include "ui/broadcasts/broadcast_screen.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "utils/async.h"
#include "utils/completion.h"
#include "ui/navigator_test_window.h"

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QVBoxLayout>

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

// kEmma owns the channel and runs the broadcasts on a second device. kDmitryId is spelled out once
// more inside a chip name in EachButtonOpensItsSheet, so the two must change together.
const QString kEmma = QStringLiteral("6650a1f0c0ffee0000000004");
const QString kDmitryId = QStringLiteral("6650a1f0c0ffee0000000003");

TEST(BroadcastScreenTexts, ViewerCountsTakeTheirLanguagesPluralForms)
{
    // Russian goes by the last digit, except that 11 and 12 go by the last two. So 21 counts like
    // 1 and 22 like 3, while 11 and 12 take the same form as 5, and 0 takes it too.
    const struct {
        qint64 count;
        const char *russian;
    } counts[] = {{1, "1 зритель"}, {3, "3 зрителя"}, {5, "5 зрителей"}, {21, "21 зритель"},
                  {11, "11 зрителей"}, {12, "12 зрителей"}, {22, "22 зрителя"}, {0, "0 зрителей"}};
    for (const auto &c : counts)
        EXPECT_EQ(viewerCountLabel(c.count, QStringLiteral("ru")), QString::fromUtf8(c.russian)) << c.count;
    // English rules pick the "one" form only for exactly 1 (21 is "other").
    EXPECT_EQ(viewerCountLabel(1, QStringLiteral("en")), QStringLiteral("1 зритель"));
    EXPECT_EQ(viewerCountLabel(21, QStringLiteral("en")), QStringLiteral("21 зрителей"));
    // By Russian rules 3 would give "3 зрителя". English has no "few" form, so every count but 1
    // falls to the "other" text, here "зрителей".
    EXPECT_EQ(viewerCountLabel(3, QStringLiteral("en")), QStringLiteral("3 зрителей"));
}

TEST(BroadcastScreenTexts, AnUnknownConnectionIsBeingCheckedWithoutARoundTrip)
{
    EXPECT_EQ(connectionQualityLabel(QStringLiteral("unknown")), QStringLiteral("Определяется"));
    // An empty quality string and "unknown" must read alike, so that the label is never blank.
    EXPECT_EQ(connectionQualityLabel(QStringLiteral("")), QStringLiteral("Определяется"));
    EXPECT_EQ(connectionQualityLabel(QStringLiteral("fair")), QStringLiteral("Среднее"));
    // Without a round trip the tooltip ends after the quality. With one, " · 42 мс" is added to
    // it.
    EXPECT_EQ(connectionQualityTooltip(QStringLiteral("unknown"), std::nullopt),
              QStringLiteral("Качество соединения: Определяется"));
    EXPECT_EQ(connectionQualityTooltip(QStringLiteral("good"), 42), QStringLiteral("Качество соединения: Хорошее · 42 мс"));
}

TEST(BroadcastScreenTexts, OnlyADropBelowOnePercentWarnsAndOnlyAManager)
{
    // A fall of exactly 1.0 is still quiet; the warning starts beyond it. The text drops the sign,
    // since the arrow shows the direction, and rounds to whole percent: 1.4 gives 1 and 37.6 gives
    // 38.
    EXPECT_EQ(viewerDropWarning(-1.0, true), std::nullopt);
    EXPECT_EQ(viewerDropWarning(-1.4, true), QStringLiteral("↓ 1% за последние 2 минуты"));
    EXPECT_EQ(viewerDropWarning(-1.4, false), std::nullopt);
    EXPECT_EQ(viewerDropWarning(-37.6, true), QStringLiteral("↓ 38% за последние 2 минуты"));
    // No measured growth is not the same as a growth of zero, but it must not warn either, even
    // for a manager.
    EXPECT_EQ(viewerDropWarning(std::nullopt, true), std::nullopt);
}

// The fixture keeps two signed-in devices on one test server: the inherited state is Anna's, whose
// page is under test, and emma() is the other side. A test can change things for real through Emma
// or the control calls, or feed a payload straight into Anna's service with apply(), which the
// server and Emma never see.
class BroadcastScreenTest : public ChatsTest {
protected:
    void SetUp() override
    {
        // The fakes and factories are put in place before the base SetUp and makeOnServer() run,
        // so that Anna's state is built with them.
        callMedia = &media;
        rooms.script.localIdentity = kAnna;
        groupCallRooms = rooms.factory();
        // The lambda holds its own copy of the shared pointer, so each media object made for Anna
        // writes to the one log, which lives as long as anything still uses it.
        broadcastMedia = [log = annaMedia] { return std::make_unique<FakeBroadcastMedia>(log); };
        // A fatal failure inside a called function ends only that function. The macro makes this
        // SetUp stop as well, before it builds on a half-made base.
        ASSERT_NO_FATAL_FAILURE(ChatsTest::SetUp());
        makeOnServer();
        // The reset goes before the channel is made, so that it cannot take the new channel away
        // with it.
        control.post(QStringLiteral("/__test/reset"), Json{{"store", true}});
        // Boris and Dmitry are members by id only. No device signs in for them, and what they do
        // in the tests is written into payloads by hand.
        const Json made = control.post(QStringLiteral("/__test/chat"),
            Json{{"type", "channel"}, {"name", "Новости Velmina"}, {"owner", kEmma.toStdString()},
                 {"participants", Json::array({kEmma.toStdString(), kAnna.toStdString(), kBoris.toStdString(),
                                               kDmitryId.toStdString()})}});
        channelId = readText(made, {"chatId"});
        ASSERT_FALSE(channelId.isEmpty());
        // Anna's chats are loaded after she signs in and after the channel exists, so her list
        // holds the channel by the time a page is opened for it.
        signInConnected(kAnna);
        runTask(chats().refreshChats());
    }
    // The page was given a reference to *state, so the window that holds it must go before the
    // state does.
    void TearDown() override
    {
        root.reset();
        emmaDevice.reset();
        state.reset();
    }
    ChannelBroadcastService &service() { return state->channelBroadcasts(); }
    // Emma's device is made at the first call, which signs her in, connects her socket and loads
    // her chats. Later calls return the same state, so a broadcast she started stays hers through
    // the whole test.
    AppState &emma()
    {
        if (!emmaDevice) {
            emmaDevice = std::make_unique<SecondDevice>(clock, [log = emmaMedia](AppStateDeps &deps) {
                deps.broadcastMedia = [log] { return std::make_unique<FakeBroadcastMedia>(log); };
            });
            const Tokens t = tokensFor(kEmma);
            runTask(emmaDevice->state->session().activateAccount(User::make({.id = kEmma}), t.access, t.refresh));
            // The connect is only started here. The loop below runs the event loop until the flag
            // turns true, and chats are refreshed after that.
            spawnDetached(emmaDevice->state->session().ensureSocketConnected());
            // EXPECT rather than ASSERT, because ASSERT macros return without a value and cannot
            // be used in a function that returns one. emmaLive() and annaWatching() follow the
            // same rule.
            EXPECT_TRUE(processEventsUntil([&] { return emmaDevice->state->session().socketConnectedFlag(); }));
            clock.advance(100ms);
            runTask(emmaDevice->state->chats().refreshChats());
        }
        return *emmaDevice->state;
    }
    // Starts a broadcast as Emma and returns its id, or an empty string when there is no current
    // broadcast after the start.
    QString emmaLive(const char *mode = "audio")
    {
        EXPECT_EQ(runTask(emma().broadcasts().startChannelBroadcast(channelId, QString::fromLatin1(mode),
                                                                    QStringLiteral("Утренний эфир"))),
                  std::nullopt);
        const auto &current = emma().channelBroadcasts().currentBroadcast();
        const QString id = current ? current->id : QString();
        // The wait is on Anna's service, not Emma's. Without it a test could join or open the page
        // before the news of the broadcast has reached Anna's device.
        EXPECT_TRUE(processEventsUntil([&] { return service().liveBroadcastForChat(channelId).has_value(); }));
        return id;
    }
    // Joins through the state before any page exists, so a page opened afterwards finds Anna
    // already in the broadcast and has nothing to join.
    QString annaWatching(const char *mode = "audio")
    {
        const QString id = emmaLive(mode);
        EXPECT_EQ(runTask(state->broadcasts().joinChannelBroadcast(id)), std::nullopt);
        EXPECT_TRUE(service().joined());
        return id;
    }
    // Counts joins as the server received them, whatever it answered: a held or refused join
    // counts too. Filtering by user keeps other people's joins out of the number.
    int joinsBy(const QString &userId)
    {
        int n = 0;
        for (const Json &entry : control.receivedEvents(QStringLiteral("channel_broadcast:join")))
            if (readText(entry, {"userId"}) == userId)
                ++n;
        return n;
    }
    // Replaces the whole window. The old one goes first together with any page in it, so screen
    // turns null, and pointers taken from the old window, page or overlay host must not be used
    // after this call.
    void window(QSize size = {400, 760}, const QString &theme = QStringLiteral("light"))
    {
        root.reset();
        NavigatorTestWindow shown = showNavigatorTestWindow(clock, size, theme);
        root = std::move(shown.root);
        themes = shown.themes;
        navigator = shown.navigator;
    }
    // Pushes a new page for the broadcast and ends the entering transition at once, so the page
    // stands in its final place. It needs window() to have run. The page may still be joining when
    // this returns, so tests wait on opened() or on the join.
    ChannelBroadcastScreen *open(const QString &broadcastId)
    {
        auto *page = new ChannelBroadcastScreen({.state = *state}, channelId, broadcastId);
        screen = page;
        // The navigator and page are passed as arguments, not captured: a coroutine keeps its
        // parameters in its own frame, while captures would die with this temporary lambda as soon
        // as the line ends.
        spawnDetached([](Navigator *n, QWidget *p) -> QCoro::Task<> { (void)co_await n->push(p); }(navigator, page));
        navigator->finishTransition();
        return page;
    }
    // False both when the page has been deleted and when another page lies over it. The null check
    // has to come first.
    bool onTop() const { return screen && navigator->top() == screen.data(); }
    // Past the first frame and showing the broadcast.
    bool opened() const
    {
        return screen && screen->view() == ChannelBroadcastScreen::View::live && state->channelBroadcasts().screenVisible();
    }
    // Finds a child of the page by object name, skipping widgets marked "gone", which are still
    // children of the page but no longer count as shown. A widget without that property counts as
    // present. With several matches the last one wins; with none, or with no page, the result is
    // null.
    template <typename T> T *named(const QString &name)
    {
        T *found = nullptr;
        if (screen)
            for (T *w : screen->findChildren<T *>(name))
                if (!w->property("gone").toBool())
                    found = w;
        return found;
    }
    // Reads the accessible name of the label, not its drawn text. A label that is not there gives
    // an empty string, so comparing it with an expected text fails instead of crashing.
    QString lineText(const char *name)
    {
        QLabel *label = named<QLabel>(QString::fromLatin1(name));
        return label ? label->accessibleName() : QString();
    }
    // The broadcast as the server would now describe it, changed.
    Json changedBroadcast(const std::function<void(Json &)> &change)
    {
        // Starts from the server's own record each time, so changes do not add up from call to
        // call: a test that wants to keep an earlier change must make it again. Anna's service
        // must hold a current broadcast, since its id picks the record.
        const Json all = control.get(QStringLiteral("/__test/broadcasts"));
        Json record;
        for (const Json &r : all["broadcasts"])
            if (readText(r, {"id"}) == service().currentBroadcast()->id)
                record = r;
        // "sockets" is an entry of the control record and is not handed on to the service as part
        // of a broadcast.
        record.erase("sockets");
        change(record);
        return record;
    }
    void apply(const std::function<void(Json &)> &change)
    {
        // Only Anna's service takes the payload; the server's record stays as it was. Events are
        // then run once, so that a rebuild queued by the change has happened before the caller
        // looks at the page.
        service().applyBroadcastPayload(changedBroadcast(change));
        QCoreApplication::processEvents();
    }
    // One entry of the speakers list. The tests use the status values "invited", "backstage" and
    // "active", and the role "moderator" beside the default. The id stands both in userId and in
    // the nested user, and the two must agree.
    Json speaker(const QString &userId, const char *status, const char *role = "speaker", bool muted = false)
    {
        return Json{{"userId", userId.toStdString()}, {"status", status}, {"role", role}, {"muted", muted},
                    {"user", Json{{"_id", userId.toStdString()}, {"username", "Участник"}}}};
    }
    // Takes the picture when nothing is still on its way in: it waits until each direct child of
    // the page that is not marked "gone" is visible. The result of the wait is dropped, so a
    // picture is saved even if the wait runs out or the page has closed.
    void shoot(const QString &name)
    {
        navigator->finishTransition();
        processEventsUntil([&] {
            if (!screen)
                return true;
            for (QWidget *w : screen->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
                if (!w->property("gone").toBool() && !w->isVisible())
                    return false;
            return true;
        }, 2000);
        QCoreApplication::processEvents();
        saveScreenshot(root.get(), name);
    }
    // The page in each size and theme.
    void shootAround(const QString &name, const std::function<void()> &setUp)
    {
        // Two sizes and two themes give four runs of setUp, each in a new window, so setUp has to
        // open the page itself. The files are named like broadcast_screen_viewer_400_light. An
        // ASSERT that fails in setUp leaves only setUp, and the picture is still taken. The last
        // window, 1200 wide and dark, stays open for checks after the call.
        for (const QSize size : {QSize(400, 760), QSize(1200, 800)})
            for (const char *theme : {"light", "dark"}) {
                window(size, QString::fromLatin1(theme));
                setUp();
                shoot(QStringLiteral("broadcast_screen_%1_%2_%3").arg(name).arg(size.width()).arg(theme));
            }
    }

    FakeCallMedia media;
    FakeGroupCallRooms rooms;
    // Each device has its own log, so what Anna's media did is never mixed with Emma's.
    std::shared_ptr<BroadcastMediaLog> annaMedia = std::make_shared<BroadcastMediaLog>();
    std::shared_ptr<BroadcastMediaLog> emmaMedia = std::make_shared<BroadcastMediaLog>();
    std::unique_ptr<SecondDevice> emmaDevice;
    QString channelId;
    std::unique_ptr<QWidget> root;
    // navigator and themes belong to the window in root and are null until window() has run.
    Navigator *navigator = nullptr;
    ThemeController *themes = nullptr;
    // A page that closes is deleted by others, so the tests hold it weakly: the pointer turns null
    // by itself and can be asked whether the page still exists.
    QPointer<ChannelBroadcastScreen> screen;
};

TEST_F(BroadcastScreenTest, AnAlreadyJoinedBroadcastShowsNoProgressAndSendsNoJoin)
{
    const QString id = annaWatching();
    // Taken after annaWatching() has joined, so the check below compares with this number and sees
    // only a join sent by the page.
    const int joins = joinsBy(kAnna);
    window();
    open(id);
    ASSERT_TRUE(processEventsUntil([&] { return service().screenVisible(); }));
    // Gives a late join or a late progress a second of clock time to show up before the checks
    // that there was none.
    clock.advance(1s);
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->view(), ChannelBroadcastScreen::View::live);
    // view() tells only what stands there now. A progress that came and went earlier would pass
    // that check, so it is asked for separately.
    EXPECT_FALSE(screen->showedProgress());
    EXPECT_EQ(joinsBy(kAnna), joins);
    EXPECT_TRUE(onTop());
    // Nobody is on stage but the host: one on stage.
    EXPECT_EQ(lineText("broadcast-audience"), QStringLiteral("2 зрителя · 1 на сцене"));
    EXPECT_EQ(lineText("broadcast-connection-label"), QStringLiteral("Определяется"));
    EXPECT_EQ(named<QWidget>(QStringLiteral("broadcast-connection"))->toolTip(),
              QStringLiteral("Качество соединения: Определяется"));
}

TEST_F(BroadcastScreenTest, OpeningJoinsOnceBehindTheProgressAndAFailedJoinKeepsAWayBack)
{
    const QString id = emmaLive();
    // The server takes the join but keeps its answer back until "release" is posted below, so the
    // progress view stays for as long as the pictures need.
    control.post(QStringLiteral("/__test/broadcasts"), Json{{"ack", "held"}, {"event", "channel_broadcast:join"}});
    window();
    open(id);
    ASSERT_TRUE(processEventsUntil([&] { return joinsBy(kAnna) == 1; }));
    EXPECT_TRUE(screen->screenState().joining());
    EXPECT_EQ(screen->view(), ChannelBroadcastScreen::View::progress);
    EXPECT_TRUE(named<QWidget>(QStringLiteral("broadcast-progress")));
    // The same page is resized and given another theme in place. Calling window() here would
    // delete it while its join is still waiting.
    for (const QSize size : {QSize(400, 760), QSize(1200, 800)})
        for (const char *theme : {"light", "dark"}) {
            themes->setThemeKey(QString::fromLatin1(theme));
            root->resize(size);
            shoot(QStringLiteral("broadcast_screen_joining_%1_%2").arg(size.width()).arg(QString::fromLatin1(theme)));
        }
    control.post(QStringLiteral("/__test/broadcasts"), Json{{"release", true}});
    ASSERT_TRUE(processEventsUntil([&] { return opened(); }));
    EXPECT_TRUE(service().joined());
    // Still one: turning from progress to live must not send a second join.
    EXPECT_EQ(joinsBy(kAnna), 1);

    // A broadcast that is gone: the join is refused, its text shown, and
    // the progress keeps a way back.
    navigator->pop();
    navigator->finishTransition();
    // Popping the page leaves Anna in the broadcast. She has to leave it as well, so that the next
    // page starts from not joined.
    runTask(state->broadcasts().leaveBroadcastLiveSession(id));
    control.post(QStringLiteral("/__test/broadcasts"), Json{{"notFound", "channel_broadcast:join"}});
    open(QStringLiteral("br-gone"));
    // The count of 2 is the join above plus the refused one. It is needed beside joining(), which
    // is also false before a join has begun.
    ASSERT_TRUE(processEventsUntil([&] { return !screen->screenState().joining() && joinsBy(kAnna) == 2; }));
    OverlayHost *host = OverlayHost::of(screen.data());
    EXPECT_TRUE(processEventsUntil([&] { return host->currentSnack() != nullptr; }));
    QAbstractButton *back = named<QAbstractButton>(QStringLiteral("broadcast-back"));
    ASSERT_TRUE(back);
    // This is the back button of the progress view, as the broadcast was never shown. Without it a
    // failed join would leave the user stuck on the page.
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_TRUE(processEventsUntil([&] { return !onTop(); }));
}

TEST_F(BroadcastScreenTest, ABroadcastLeavingLiveClosesThePageOnceOverManyBuilds)
{
    const QString id = annaWatching();
    window();
    open(id);
    ASSERT_TRUE(processEventsUntil([&] { return opened(); }));
    // The depth counts this page, so closing it once must bring the depth to exactly one less.
    const int depth = navigator->depth();
    const int builds = screen->rebuilds();
    // Four payloads in a row, with no events run between them, each say that the broadcast is no
    // longer live. Each may ask the page to close, but it may do so only once.
    for (const char *status : {"ended", "ended", "ending", "ended"}) {
        Json ended = changedBroadcast([&](Json &b) { b["status"] = status; });
        service().applyBroadcastPayload(ended);
    }
    // If the page is already deleted its count can't be read, and the comparison passes with
    // builds + 1 in its place.
    EXPECT_GT(screen ? screen->rebuilds() : builds + 1, builds);
    ASSERT_TRUE(processEventsUntil([&] { return navigator->depth() == depth - 1; }));
    // Waits well past the retry time of an ended page. A second close would take away the page
    // underneath and lower the depth again.
    clock.advance(Navigator::kEndedPageRetry * 4);
    QCoreApplication::processEvents();
    EXPECT_EQ(navigator->depth(), depth - 1);
    if (screen) {
        EXPECT_EQ(screen->closeRequests(), 1);
    }
}

TEST_F(BroadcastScreenTest, BeingJoinedNoLongerClosesThePageButNeverJoinedLeavesItOpen)
{
    // Never joined: no join goes (held), the service is not joined, the
    // page stays.
    const QString id = emmaLive();
    // With "missing" the join reaches the server but no answer comes back, so the service stays
    // not joined.
    control.post(QStringLiteral("/__test/broadcasts"), Json{{"ack", "missing"}, {"event", "channel_broadcast:join"}});
    window();
    open(id);
    ASSERT_TRUE(processEventsUntil([&] { return joinsBy(kAnna) == 1; }));
    // The new count rebuilds the page while Anna is not joined. That must not be read as having
    // lost her place, because she never had one.
    service().applyBroadcastPayload(changedBroadcast([](Json &b) { b["viewerCount"] = 7; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(onTop());
    // Lets the wait for the answer run out on the test clock. The join then counts as failed, and
    // the page still stays.
    clock.advance(ChannelBroadcastService::kAnswerWait);
    ASSERT_TRUE(processEventsUntil([&] { return !screen->screenState().joining(); }));
    EXPECT_FALSE(service().joined());
    EXPECT_TRUE(onTop());

    // Joined, then no longer: closed.
    ASSERT_EQ(runTask(state->broadcasts().joinChannelBroadcast(id)), std::nullopt);
    QCoreApplication::processEvents();
    // joinedOnce() is what tells the two halves apart: the same "not joined" closes the page only
    // after it has been joined.
    ASSERT_TRUE(screen->screenState().joinedOnce());
    // Takes Anna out of the broadcast while the broadcast itself goes on, so the page must close
    // for that reason and not because of an ended status.
    runTask(service().disconnect());
    EXPECT_TRUE(processEventsUntil([&] { return !onTop(); }));
}

TEST_F(BroadcastScreenTest, JoinedToAnotherBroadcastClosesThePage)
{
    const QString id = annaWatching();
    window();
    open(id);
    ASSERT_TRUE(processEventsUntil([&] { return opened(); }));
    ASSERT_TRUE(screen->screenState().joinedOnce());
    // Эмма's second channel and its broadcast, which Анна then joins.
    const Json made = control.post(QStringLiteral("/__test/chat"),
        Json{{"type", "channel"}, {"name", "Второй канал"}, {"owner", kEmma.toStdString()},
             {"participants", Json::array({kEmma.toStdString(), kAnna.toStdString()})}});
    const QString second = readText(made, {"chatId"});
    // The channel was made through the control call, so Emma's chats are loaded again before she
    // starts a broadcast in it.
    runTask(emma().chats().refreshChats());
    runTask(emma().broadcasts().endBroadcast(id));
    ASSERT_EQ(runTask(emma().broadcasts().startChannelBroadcast(second, QStringLiteral("audio"), QStringLiteral("Второй"))),
              std::nullopt);
    const QString otherId = emma().channelBroadcasts().currentBroadcast()->id;
    // The end may close the page first; what matters is that a page of the
    // first broadcast never stays over the second one.
    runTask(chats().refreshChats());
    (void)runTask(service().join(otherId));
    EXPECT_TRUE(processEventsUntil([&] { return !onTop(); }));
}

TEST_F(BroadcastScreenTest, BackPopsThePageAndKeepsTheUserInTheBroadcast)
{
    const QString id = annaWatching();
    window();
    open(id);
    ASSERT_TRUE(processEventsUntil([&] { return opened(); }));
    ASSERT_TRUE(service().screenVisible());
    QAbstractButton *back = named<QAbstractButton>(QStringLiteral("broadcast-back"));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->toolTip(), QStringLiteral("Назад"));
    QTest::mouseClick(back, Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !onTop(); }));
    navigator->finishTransition();
    // Going back must tell the service that the page is no longer shown, and nothing more: Anna
    // stays joined and on air, and no leave reaches the server.
    EXPECT_TRUE(processEventsUntil([&] { return !service().screenVisible(); }));
    EXPECT_TRUE(service().joined());
    EXPECT_TRUE(service().isOnAir());
    EXPECT_TRUE(control.receivedEvents(QStringLiteral("channel_broadcast:leave")).empty());
}

TEST_F(BroadcastScreenTest, ARefusedLeaveShowsItsTextAndStillCloses)
{
    const QString id = annaWatching();
    window();
    open(id);
    ASSERT_TRUE(processEventsUntil([&] { return opened(); }));
    control.post(QStringLiteral("/__test/broadcasts"), Json{{"refuse", "channel_broadcast:leave"}});
    // The leave is only started, not run to its end, so the overlay host can be taken from the
    // page while the page still exists. The message is then read from the host, after the page has
    // closed.
    spawnDetached(screen->leave());
    OverlayHost *host = OverlayHost::of(screen.data());
    ASSERT_TRUE(processEventsUntil([&] { return !onTop(); }));
    ASSERT_TRUE(processEventsUntil([&] { return host->currentSnack() != nullptr; }));
    EXPECT_EQ(host->currentSnack()->text(), QStringLiteral("Сервер отклонил запрос"));
}

TEST_F(BroadcastScreenTest, EachPlaceSeesItsOwnControls)
{
    const QString id = annaWatching("video");
    window();
    open(id);
    ASSERT_TRUE(processEventsUntil([&] { return opened(); }));
    // Reads the bar afresh at each call, because a change of place in the broadcast changes its
    // buttons. A page without a bar gives an empty list.
    const auto labels = [&] {
        QStringList out;
        if (ChannelBroadcastPrimaryControls *bar = screen->controls())
            for (BroadcastPrimaryControl *c : bar->controls())
                out << c->text();
        return out;
    };
    EXPECT_EQ(labels(), (QStringList{QStringLiteral("Поднять руку"), QStringLiteral("Реакция"),
                                     QStringLiteral("Комментарии"), QStringLiteral("Ещё")}));
    EXPECT_FALSE(named<QWidget>(QStringLiteral("broadcast-settings")));
    EXPECT_FALSE(named<QWidget>(QStringLiteral("broadcast-invite")));
    EXPECT_FALSE(screen->controls()->inputs().canEnd);

    apply([](Json &b) { b["joinRequestMode"] = "off"; b["commentsEnabled"] = false; });
    EXPECT_EQ(labels().first(), QStringLiteral("Запросы закрыты"));
    // A closed control stays in the bar but is disabled. Controls are looked up by their label, so
    // the hand is found here under its changed text.
    EXPECT_FALSE(screen->controls()->control(QStringLiteral("Запросы закрыты"))->isEnabled());
    EXPECT_FALSE(screen->controls()->control(QStringLiteral("Комментарии"))->isEnabled());

    // Backstage counts as on stage; a video stage has the camera.
    apply([&](Json &b) { b["speakers"] = Json::array({speaker(kAnna, "backstage")}); });
    EXPECT_EQ(labels(), (QStringList{QStringLiteral("Микрофон"), QStringLiteral("Камера"), QStringLiteral("Комментарии"),
                                     QStringLiteral("Ещё")}));
    EXPECT_TRUE(named<QWidget>(QStringLiteral("broadcast-backstage-notice")));
    // The speakers are given again because apply() starts from the server's record; with mediaMode
    // alone Anna would be a plain viewer again. The second button, "Камера" before, becomes
    // "Источник" when the broadcast shows a screen.
    apply([&](Json &b) { b["mediaMode"] = "screen"; b["speakers"] = Json::array({speaker(kAnna, "backstage")}); });
    EXPECT_EQ(labels().at(1), QStringLiteral("Источник"));

    // A moderator may comment with comments off; a channel admin manages.
    apply([&](Json &b) { b["speakers"] = Json::array({speaker(kAnna, "active", "moderator")}); });
    EXPECT_TRUE(screen->controls()->control(QStringLiteral("Комментарии"))->isEnabled());
    // Being a moderator of the broadcast does not open its settings. That takes admin rights in
    // the channel, which are given next.
    EXPECT_FALSE(named<QWidget>(QStringLiteral("broadcast-settings")));
    // With an "id" the call changes the existing channel instead of making a new one. Anna's
    // device learns of it from the refresh that follows.
    control.post(QStringLiteral("/__test/chat"),
                 Json{{"id", channelId.toStdString()}, {"admins", Json::array({kEmma.toStdString(), kAnna.toStdString()})}});
    runTask(chats().refreshChats());
    ASSERT_TRUE(processEventsUntil([&] { return screen->canEnd(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(named<QWidget>(QStringLiteral("broadcast-settings")));
    EXPECT_TRUE(named<QWidget>(QStringLiteral("broadcast-invite")));
    EXPECT_TRUE(screen->controls()->inputs().canEnd);
}

TEST_F(BroadcastScreenTest, TheLiveBadgeIsOnTheDangerColour)
{
    const QString id = annaWatching();
    window();
    open(id);
    ASSERT_TRUE(processEventsUntil([&] { return opened(); }));
    // Used here for its waiting as much as for the picture: the transition is finished and the
    // widgets are visible before the badge is grabbed.
    shoot(QStringLiteral("broadcast_screen_badge_probe"));
    QWidget *badge = named<QWidget>(QStringLiteral("broadcast-live-badge"));
    ASSERT_TRUE(badge);
    const QImage picture = badge->grab().toImage();
    const QColor danger = VelminaColors::of(badge).danger();
    // A point inside the rounded fill, clear of the letters.
    const QColor probe = picture.pixelColor(QPoint(2, picture.height() / 2) * picture.devicePixelRatio());
    // Each colour channel may be off by 2 steps out of 255, so rounding while drawing does not
    // fail the test.
    EXPECT_LE(std::abs(probe.red() - danger.red()), 2);
    EXPECT_LE(std::abs(probe.green() - danger.green()), 2);
    EXPECT_LE(std::abs(probe.blue() - danger.blue()), 2);
}

TEST_F(BroadcastScreenTest, ThePollSlotStandsUnderThePinnedCard)
{
    const QString id = annaWatching();
    window();
    open(id);
    ASSERT_TRUE(processEventsUntil([&] { return opened(); }));
    // -1 means that there is no poll and so no slot.
    EXPECT_EQ(screen->pollSlotTop(), -1);
    const Json poll{{"id", "po-1"}, {"question", "Что дальше?"}, {"closed", false},
                    {"options", Json::array({Json{{"id", "a"}, {"text", "Папки"}}, Json{{"id", "b"}, {"text", "Темы"}}})}};
    apply([&](Json &b) { b["activePoll"] = poll; });
    ASSERT_TRUE(processEventsUntil([&] { return screen->pollSlotTop() >= 0; }));
    // Alone the slot starts 10 below the top. With a pinned card above it, it starts at 92, which
    // is 82 lower. The poll is put into the second payload again, or it would be gone from it.
    EXPECT_EQ(screen->pollSlotTop(), 10);
    apply([&](Json &b) {
        b["activePoll"] = poll;
        b["pinnedOverlay"] = Json{{"sourceType", "message"}, {"text", "Добро пожаловать"}};
    });
    EXPECT_EQ(screen->pollSlotTop(), 92);
    shoot(QStringLiteral("broadcast_screen_poll_under_pinned_400_light"));
}

TEST_F(BroadcastScreenTest, AViewersTapOnACommentReachesTheStageAndAModeratorsTheCapsule)
{
    const QString id = annaWatching();
    window();
    open(id);
    ASSERT_TRUE(processEventsUntil([&] { return opened(); }));
    service().onComment(Json{{"id", "cm-1"}, {"broadcastId", id.toStdString()}, {"text", "Привет всем"},
                             {"user", Json{{"_id", kBoris.toStdString()}, {"username", "Boris Petrov"}}}});
    ChannelBroadcastCommentOverlay *overlay = screen->commentOverlay();
    // The capsule must be visible before the hit test, because childAt() passes over hidden
    // widgets.
    ASSERT_TRUE(processEventsUntil([&] { return overlay->capsules().size() == 1 && overlay->capsules().first()->isVisible(); }));
    // Finds which widget of the window lies at the middle of the capsule, as a real tap would.
    // Clicking the capsule directly would prove nothing, since a test click is sent straight to
    // the widget it names.
    const auto hitAtCapsule = [&] {
        QWidget *capsule = overlay->capsules().first();
        const QPoint point = capsule->mapTo(root.get(), capsule->rect().center());
        return std::make_pair(capsule, root->childAt(point));
    };
    auto [capsule, hit] = hitAtCapsule();
    ASSERT_TRUE(hit);
    // For a viewer the tap must fall through the capsule and the whole overlay, yet still land on
    // something in the page.
    EXPECT_FALSE(hit == capsule || capsule->isAncestorOf(hit) || overlay->isAncestorOf(hit));
    EXPECT_TRUE(screen->isAncestorOf(hit));

    // A moderator's tap reaches the capsule and opens its actions.
    apply([&](Json &b) { b["speakers"] = Json::array({speaker(kAnna, "active", "moderator")}); });
    ASSERT_TRUE(processEventsUntil([&] { return overlay->canManage() && overlay->capsules().size() == 1; }));
    // The capsule is looked up again, since the overlay may have built a new one when Anna became
    // a moderator.
    std::tie(capsule, hit) = hitAtCapsule();
    ASSERT_TRUE(hit);
    EXPECT_TRUE(hit == capsule || capsule->isAncestorOf(hit));
    QTest::mouseClick(capsule, Qt::LeftButton, {}, capsule->rect().center());
    OverlayHost *host = OverlayHost::of(screen.data());
    // The sheet is looked for in the top layer of the overlay host, because it lies over the page
    // and is not one of the page's children.
    EXPECT_TRUE(processEventsUntil([&] {
        return host->topLayer()
            && host->topLayer()->findChild<QWidget *>(QStringLiteral("broadcast-comment-sheet"));
    }));
}

// The page's own buttons open the parts they stand for: a click on each
// shows its sheet over the page.
TEST_F(BroadcastScreenTest, EachButtonOpensItsSheet)
{
    const QString id = annaWatching();
    // Settings and invite are shown only to someone who manages the channel, so Anna is made an
    // admin before the first page is opened.
    control.post(QStringLiteral("/__test/chat"),
                 Json{{"id", channelId.toStdString()}, {"admins", Json::array({kEmma.toStdString(), kAnna.toStdString()})}});
    runTask(chats().refreshChats());
    const struct {
        const char *button;
        const char *sheet;
    } cases[] = {{"broadcast-audio-output", "broadcast-audio-output-sheet"},
                 {"broadcast-settings", "broadcast-management-sheet"},
                 {"broadcast-invite", "broadcast-invite-sheet"},
                 {"broadcast-speaker-chip-" "6650a1f0c0ffee0000000003", "broadcast-participant-sheet"},
                 {"broadcast-backstage-chip-open", "broadcast-participant-sheet"}};
    // Each button gets a new window, so a sheet left open by the case before cannot be taken for
    // the one expected now.
    for (const auto &c : cases) {
        window();
        open(id);
        ASSERT_TRUE(processEventsUntil([&] { return opened() && screen->canManage(); })) << c.button;
        // Boris backstage brings the backstage chip and Dmitry on stage the speaker chip. They are
        // applied in each round, although only the last two cases click a chip.
        apply([&](Json &b) {
            b["speakers"] = Json::array({speaker(kBoris, "backstage"), speaker(kDmitryId, "active", "speaker", true)});
        });
        QWidget *button = named<QWidget>(QString::fromLatin1(c.button));
        ASSERT_TRUE(button) << c.button;
        ASSERT_TRUE(processEventsUntil([&] { return button->isVisible(); })) << c.button;
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        OverlayHost *host = OverlayHost::of(screen.data());
        EXPECT_TRUE(processEventsUntil([&] {
            return host->topLayer() && host->topLayer()->findChild<QWidget *>(QString::fromLatin1(c.sheet));
        })) << c.button << " opened no " << c.sheet;
    }

    // "Ещё" → "Вопросы" opens the questions panel, "Ещё" → "Настройки эфира"
    // the management sheet.
    const struct {
        BroadcastMoreAction action;
        const char *sheet;
    } more[] = {{BroadcastMoreAction::questions, "broadcast-questions-panel"},
                {BroadcastMoreAction::settings, "broadcast-management-sheet"}};
    for (const auto &m : more) {
        window();
        open(id);
        ASSERT_TRUE(processEventsUntil([&] { return opened() && screen->canManage(); }));
        QWidget *moreButton = screen->controls()->control(QStringLiteral("Ещё"));
        ASSERT_TRUE(moreButton);
        QTest::mouseClick(moreButton, Qt::LeftButton, {}, moreButton->rect().center());
        OverlayHost *host = OverlayHost::of(screen.data());
        QAbstractButton *row = nullptr;
        // The menu row is stored by the condition itself and must also be visible, so the click
        // below goes to the row that was found in the open menu.
        ASSERT_TRUE(processEventsUntil([&] {
            return host->topLayer()
                && (row = host->topLayer()->findChild<QAbstractButton *>(broadcastMoreActionName(m.action)))
                && row->isVisible();
        })) << m.sheet;
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
        // The top layer is asked for again, as it is now the opened panel or sheet and no longer
        // the menu.
        EXPECT_TRUE(processEventsUntil([&] {
            return host->topLayer() && host->topLayer()->findChild<QWidget *>(QString::fromLatin1(m.sheet));
        })) << "no " << m.sheet;
    }
}

// Emma's poll lies over Anna's stage in its slot, takes Anna's vote to the
// server, and goes once the closed poll has had its while.
TEST_F(BroadcastScreenTest, ThePollCardComesWithAPollVotesAndGoesWhenItEnds)
{
    const QString id = annaWatching();
    window();
    open(id);
    ASSERT_TRUE(processEventsUntil([&] { return opened(); }));
    EXPECT_FALSE(screen->pollCard());
    // Emma makes the poll through her own service, so it travels over the server to Anna, unlike
    // the polls that other tests write into a payload.
    ASSERT_EQ(runTask(emma().channelBroadcasts().createPoll(QStringLiteral("Что дальше?"),
                                                            {QStringLiteral("Папки"), QStringLiteral("Темы")})),
              std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return screen->pollCard() && screen->pollCard()->isVisible(); }));
    BroadcastPollCard *card = screen->pollCard();
    const QWidget *area = card->parentWidget();
    EXPECT_EQ(card->geometry().left(), 12);
    EXPECT_EQ(card->geometry().top(), 10);
    // QRect::right() is the last column inside the rectangle, hence the extra 1. In an area 400
    // wide, a card 300 wide at 12 has its right at 311, and 400 - 311 - 1 leaves 88.
    EXPECT_EQ(area->width() - card->geometry().right() - 1, 88);
    // A viewer cannot close the poll: the button may be absent or hidden, and both pass.
    EXPECT_FALSE(card->closeButton() && card->closeButton()->isVisible());

    ASSERT_EQ(card->optionRows().size(), 2);
    // Taken before the click, since the card may get a changed poll once the vote has been sent.
    const QString first = card->poll().options.front().id;
    QWidget *row = card->optionRows().front();
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    // Looks in the server's log for a vote sent by Anna for this very option. The arguments are
    // tested for being empty before the first is read.
    ASSERT_TRUE(processEventsUntil([&] {
        for (const Json &entry : control.receivedEvents(QStringLiteral("channel_broadcast:poll_vote")))
            if (readText(entry, {"userId"}) == kAnna && !entry["args"].empty() && readText(entry["args"][0], {"optionId"}) == first)
                return true;
        return false;
    })) << "the vote did not reach the server";
    // The same card takes the closed poll: it stays a while, then goes.
    ASSERT_EQ(runTask(emma().channelBroadcasts().closePoll()), std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return screen->pollCard() && screen->pollCard()->poll().closed; }));
    // The same object has to be there: the closed poll is put into the existing card, not into a
    // new one.
    EXPECT_EQ(screen->pollCard(), card);
    // One second past the time a closed poll is shown, so the check does not sit on the exact end.
    clock.advance(ChannelBroadcastService::kClosedPollShown + 1s);
    EXPECT_TRUE(processEventsUntil([&] { return !screen->pollCard(); })) << "the ended poll stayed";
    EXPECT_EQ(screen->pollSlotTop(), -1);
}

// A viewer's raised hand shows its banner to a manager, and "Пригласить"
// invites that viewer.
TEST_F(BroadcastScreenTest, AJoinRequestShowsItsBannerAndInvites)
{
    const QString id = annaWatching();
    control.post(QStringLiteral("/__test/chat"),
                 Json{{"id", channelId.toStdString()}, {"admins", Json::array({kEmma.toStdString(), kAnna.toStdString()})}});
    runTask(chats().refreshChats());
    window();
    open(id);
    ASSERT_TRUE(processEventsUntil([&] { return opened() && screen->canManage(); }));
    EXPECT_FALSE(named<ChannelBroadcastJoinRequestBanner>(QStringLiteral("broadcast-join-request-banner")));
    // Set before the hand goes up, so the request arrives while the broadcast is in popup mode.
    apply([](Json &b) { b["joinRequestMode"] = "popup"; });
    service().onHandRaised(Json{{"broadcastId", id.toStdString()},
                                {"user", Json{{"_id", kBoris.toStdString()}, {"username", "Boris Petrov"}}}});
    ChannelBroadcastJoinRequestBanner *banner = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        banner = named<ChannelBroadcastJoinRequestBanner>(QStringLiteral("broadcast-join-request-banner"));
        return banner && banner->isVisible();
    }));
    // The expected name is asked from the chats state, because the name shown for Boris need not
    // be the username sent in the event.
    EXPECT_TRUE(banner->shownText().contains(chats().userDisplayName(kBoris, QStringLiteral("Boris Petrov"))))
        << banner->shownText().toStdString();
    QTest::mouseClick(banner->inviteButton(), Qt::LeftButton, {}, banner->inviteButton()->rect().center());
    // Here the id is read from the arguments, as Boris is the one invited. In the log of votes the
    // id beside the arguments is the sender's.
    ASSERT_TRUE(processEventsUntil([&] {
        for (const Json &entry : control.receivedEvents(QStringLiteral("channel_broadcast:invite")))
            if (!entry["args"].empty() && readText(entry["args"][0], {"userId"}) == kBoris)
                return true;
        return false;
    })) << "the invite did not reach the server";
    EXPECT_TRUE(processEventsUntil([&] {
        return !named<ChannelBroadcastJoinRequestBanner>(QStringLiteral("broadcast-join-request-banner"));
    })) << "the answered request kept its banner";

    // The close button drops the next request's banner without an invite.
    service().onHandRaised(Json{{"broadcastId", id.toStdString()},
                                {"user", Json{{"_id", kDmitryId.toStdString()}, {"username", "Dmitry"}}}});
    ASSERT_TRUE(processEventsUntil([&] {
        banner = named<ChannelBroadcastJoinRequestBanner>(QStringLiteral("broadcast-join-request-banner"));
        return banner && banner->isVisible();
    }));
    QTest::mouseClick(banner->dismissButton(), Qt::LeftButton, {}, banner->dismissButton()->rect().center());
    EXPECT_TRUE(processEventsUntil([&] {
        return !named<ChannelBroadcastJoinRequestBanner>(QStringLiteral("broadcast-join-request-banner"));
    }));
    // Closing the banner has to drop the request in the service too, or the banner would come back
    // with the next rebuild.
    EXPECT_FALSE(service().pendingJoinRequest());
}

TEST_F(BroadcastScreenTest, Screens)
{
    const QString id = annaWatching();
    const auto live = [&] {
        open(id);
        ASSERT_TRUE(processEventsUntil([&] { return opened(); }));
    };
    // Applies the server's record unchanged. Windows are new for each picture but Anna's service
    // is not, so this clears what an earlier payload left in it.
    const auto reset = [&] { apply([](Json &) {}); };
    shootAround(QStringLiteral("viewer"), [&] { live(); reset(); });
    shootAround(QStringLiteral("invited"), [&] {
        live();
        apply([&](Json &b) { b["speakers"] = Json::array({speaker(kAnna, "invited")}); });
        ASSERT_TRUE(named<QWidget>(QStringLiteral("broadcast-stage-invitation")));
    });
    shootAround(QStringLiteral("backstage"), [&] {
        live();
        apply([&](Json &b) { b["speakers"] = Json::array({speaker(kAnna, "backstage")}); });
        ASSERT_TRUE(named<QWidget>(QStringLiteral("broadcast-backstage-notice")));
    });
    // The pause and an empty stage come in one payload, and the check makes sure that the picture
    // really shows the paused state.
    shootAround(QStringLiteral("paused"), [&] {
        live();
        apply([](Json &b) { b["paused"] = true; b["speakers"] = Json::array(); });
        ASSERT_TRUE(named<QWidget>(QStringLiteral("broadcast-paused")));
    });

    // The host's view: a channel admin with a drop in viewers, a speaker
    // backstage and one on stage.
    control.post(QStringLiteral("/__test/chat"),
                 Json{{"id", channelId.toStdString()}, {"admins", Json::array({kEmma.toStdString(), kAnna.toStdString()})}});
    // The admin rights stay for the rest of the test, so the viewer pictures have to be taken
    // before this point.
    runTask(chats().refreshChats());
    shootAround(QStringLiteral("host"), [&] {
        live();
        apply([&](Json &b) {
            b["viewerCount"] = 90;
            b["speakers"] = Json::array({speaker(kBoris, "backstage"), speaker(kDmitryId, "active", "speaker", true)});
        });
        // Written straight into the service, since a real growth figure would need viewer counts
        // measured over time. At -25.0 the fall is beyond 1 percent and Anna is a manager, so the
        // warning appears.
        ChannelBroadcastServiceTestAccess::setViewerGrowth(service(), -25.0);
        QCoreApplication::processEvents();
        ASSERT_TRUE(named<QWidget>(QStringLiteral("broadcast-viewer-drop")));
        ASSERT_TRUE(named<QWidget>(QStringLiteral("broadcast-backstage-row")));
        ASSERT_TRUE(named<QWidget>(QStringLiteral("broadcast-stage-row")));
    });
    // These lines are read from the last page that shootAround() left open. Boris waits backstage
    // and is not counted, so the 2 on stage are the host and Dmitry.
    EXPECT_EQ(lineText("broadcast-viewer-drop"), QStringLiteral("↓ 25% за последние 2 минуты"));
    EXPECT_EQ(lineText("broadcast-audience"), QStringLiteral("90 зрителей · 2 на сцене"));
    // The host's view with a poll over the stage and a raised hand.
    shootAround(QStringLiteral("host_poll_request"), [&] {
        live();
        apply([&](Json &b) {
            b["joinRequestMode"] = "popup";
            b["speakers"] = Json::array({speaker(kDmitryId, "active", "speaker", true)});
            b["activePoll"] = Json{{"id", "po-1"}, {"question", "Что обсудим дальше?"}, {"closed", false},
                                   {"options", Json::array({Json{{"id", "a"}, {"text", "Папки"}, {"votes", 3}},
                                                            Json{{"id", "b"}, {"text", "Темы"}, {"votes", 1}}})}};
        });
        // Given after the payload that turns popup mode on, and again for each window, so that the
        // banner is there in all four pictures.
        service().onHandRaised(Json{{"broadcastId", id.toStdString()},
                                    {"user", Json{{"_id", kBoris.toStdString()}, {"username", "Boris Petrov"}}}});
        QCoreApplication::processEvents();
        ASSERT_TRUE(screen->pollCard());
        ASSERT_TRUE(named<QWidget>(QStringLiteral("broadcast-join-request-banner")));
    });

    // Leaving: the page says so until it closes. A clear page on top keeps
    // it from closing while it is shot in each size and theme.
    window();
    live();
    auto *cover = new QWidget;
    Navigator::setTranslucentPage(cover);
    spawnDetached([](Navigator *n, QWidget *p) -> QCoro::Task<> { (void)co_await n->push(p); }(navigator, cover));
    navigator->finishTransition();
    // Started without being awaited, so the test can look at the page while it is closing.
    spawnIgnoringText(state->broadcasts().leaveBroadcastLiveSession(id));
    ASSERT_TRUE(processEventsUntil([&] { return screen->view() == ChannelBroadcastScreen::View::terminating; }));
    for (const QSize size : {QSize(400, 760), QSize(1200, 800)})
        for (const char *theme : {"light", "dark"}) {
            // Changed in place as with the joining pictures: a new window would delete the page
            // that is in the middle of leaving.
            themes->setThemeKey(QString::fromLatin1(theme));
            root->resize(size);
            ASSERT_TRUE(screen) << size.width() << theme;
            shoot(QStringLiteral("broadcast_screen_terminating_%1_%2").arg(size.width()).arg(QString::fromLatin1(theme)));
        }
    // Waiting under the cover through four changes of size and theme must not have made the page
    // ask again.
    EXPECT_EQ(screen->closeRequests(), 1);
}

} // namespace
} // namespace velmina::testing
