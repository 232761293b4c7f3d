// The group call page over the test server with fake rooms (their videos
// are still pictures): it joins only when it must, shows a failed join's
// text, closes itself once when the call ends or its room goes, keeps a
// manager's and a member's controls apart, keeps a refused end on the page
// with the call running, shows the room's video in its tiles, and opens the
// screen-source picker once however often "Экран" is pressed.

#include "state/chats/chats_test_support.h"

#include "services/group_call_service.h"
#include "state/calls/calls_state.h"
#include "state/calls/fake_call_media.h"
#include "support/fake_group_call_room.h"
#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/calls/call_controls.h"
#include "ui/group_call/group_call_screen.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_dialog.h"
#include "utils/async.h"
#include "utils/completion.h"
#include "ui/navigator_test_window.h"

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

// The chat that startCall() calls in and that each page here is opened for; the call posted in the
// member's test carries it too, so page and call name the same chat.
const QString kTeam = QStringLiteral("6650a1f0c0ffee00000000c3");
// The other participant in the room for tests signed in as Anna, and the signed-in user in the
// member's test.
const QString kDmitry = QStringLiteral("6650a1f0c0ffee0000000003");

// A list of screen sources that stays unanswered until the test completes `never`. It holds the
// picker in its waiting state, so a second request can be made while the first is still open.
class HangingDesktop final : public DesktopSources {
public:
    QCoro::Task<QList<DesktopSource>> list() override
    {
        // Counted before the wait, so a request shows in `asked` while it is still hanging.
        ++asked;
        auto waiting = never.wait();
        co_await std::move(waiting);
        co_return {};
    }
    int asked = 0;
    // Once list() has been called, this has to be completed before the object goes: the suspended
    // coroutine belongs to it and would otherwise be left waiting on a destroyed member.
    Completion<> never;
};

// Fixture that puts fake media and fake rooms under the real state, and a real page into a test
// navigator. A test connects first, then calls window(), then open(); most then poll
// screen->view(), because open() does not wait for the join.
class GroupCallScreenTest : public ChatsTest {
protected:
    // The fakes are in place before the base set-up runs, so what it builds can already use them.
    // The room's own identity starts as Anna; a test signed in as someone else has to change it
    // before connecting.
    void SetUp() override
    {
        callMedia = &media;
        rooms.script.localIdentity = kAnna;
        groupCallRooms = rooms.factory();
        // A fatal failure in the base ends only the base's own function, so it has to be passed on
        // here for the set-up to stop.
        ASSERT_NO_FATAL_FAILURE(ChatsTest::SetUp());
    }
    // The window goes before the state because the page was given a reference to it. The fakes are
    // members and outlive both.
    void TearDown() override
    {
        root.reset();
        state.reset();
    }
    CallsState &calls() { return state->calls(); }
    GroupCallService &service() { return state->groupCalls(); }

    // Gives the test a fresh window and replaces `navigator` and `themes`, which belong to the
    // window before it. Earlier pages go with their window, so open() has to be called again.
    void window(QSize size = {400, 760}, const QString &theme = QStringLiteral("light"))
    {
        // The old window is destroyed before the new one is built, so two never exist side by
        // side.
        root.reset();
        NavigatorTestWindow shown = showNavigatorTestWindow(clock, size, theme);
        root = std::move(shown.root);
        themes = shown.themes;
        navigator = shown.navigator;
    }
    // Needs window() first. It returns once the push transition is finished, while the page may
    // still be connecting. No renderer factory is passed, so a test about video frames builds its
    // page itself.
    GroupCallScreen *open(const QString &callId)
    {
        auto *page = new GroupCallScreen({.state = *state, .desktopSources = &desktop}, kTeam, callId);
        screen = page;
        // The navigator and the page are parameters, not captures: a coroutine copies its
        // parameters into its frame, while captures stay in the lambda object, which is gone at
        // the end of this statement even if the push is still waiting.
        spawnDetached([](Navigator *n, QWidget *p) -> QCoro::Task<> { (void)co_await n->push(p); }(navigator, page));
        navigator->finishTransition();
        return page;
    }
    // False both when the page has been destroyed and when another page is on top, so the tests
    // can use it as "closed" in either case.
    bool onTop() const { return screen && navigator->top() == screen.data(); }
    // Starts the team's call as the signed-in user and returns its id, or an empty string if no
    // call is active afterwards. The check is an EXPECT because gtest's ASSERT macros cannot be
    // used in a function that returns a value.
    QString startCall()
    {
        EXPECT_EQ(runTask(calls().startChatGroupCall(kTeam)), std::nullopt);
        const std::optional<Json> started = service().activeCallForChat(kTeam);
        return started ? readText(*started, {"id"}) : QString();
    }
    // Finds a widget of the page's current build. A rebuild can leave old widgets behind marked
    // "gone", so those are skipped, and the last match wins. Returns null if the page is destroyed
    // or has no such widget, which is how the tests check that a control is absent. Dialogs lie
    // outside the page and have to be searched from `root`.
    template <typename T> T *named(const char *name)
    {
        if (!screen)
            return nullptr;
        T *found = nullptr;
        for (T *w : screen->findChildren<T *>(QString::fromLatin1(name)))
            if (!w->property("gone").toBool())
                found = w;
        return found;
    }
    // The room's change, past the service's throttle.
    void announce()
    {
        // Needs a live room. Changes to `remotes` or `streams` made before this call reach the
        // page through it.
        rooms.log->live->announce();
        clock.advance(GroupCallService::kNotifyWindow);
    }
    // Waits up to two seconds for the page's direct children to be visible. The outcome of the
    // wait is not checked, so a late page still gives a picture, and a destroyed page ends the
    // wait at once.
    void shoot(const QString &name)
    {
        navigator->finishTransition();
        // The newest build's widgets are shown once the loop has run.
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

    FakeCallMedia media;
    FakeGroupCallRooms rooms;
    HangingDesktop desktop;
    // Owns the window, and with it whatever `navigator` and `themes` point to.
    std::unique_ptr<QWidget> root;
    Navigator *navigator = nullptr;
    ThemeController *themes = nullptr;
    // Turns null by itself when the page is destroyed, so tests in which the page may close check
    // it before each use.
    QPointer<GroupCallScreen> screen;
};

TEST_F(GroupCallScreenTest, OpeningOnTheConnectedCallJoinsNothingAndShowsTheTilesAtOnce)
{
    connectedOnSeededServer(kAnna);
    const QString id = startCall();
    // The room is joined before there is a page, so the counts taken next already include this
    // join and anything above them would come from the page.
    ASSERT_EQ(runTask(calls().joinGroupCallById(id)), std::nullopt);
    const int made = rooms.log->made;
    const int joins = int(control.receivedEvents(QStringLiteral("group_call:join")).size());
    window();
    open(id);
    ASSERT_TRUE(processEventsUntil([&] { return screen->view() == GroupCallScreen::View::inCall; }));
    ASSERT_TRUE(screen->participantArea());
    // One tile: the user alone in the room.
    EXPECT_EQ(screen->participantArea()->tiles().size(), 1);
    EXPECT_EQ(rooms.log->made, made);
    EXPECT_EQ(int(control.receivedEvents(QStringLiteral("group_call:join")).size()), joins);
    EXPECT_TRUE(service().screenVisible());
    // The owner ends for all: "Завершить", and the header's action.
    EXPECT_TRUE(named<QToolButton>("group-call-end-for-all"));
    EXPECT_EQ(named<VelminaCallControl>("group-call-hang-up")->text(), QStringLiteral("Завершить"));
    // Going back keeps the call and gives the screen flag back.
    navigator->pop();
    navigator->finishTransition();
    ASSERT_TRUE(processEventsUntil([&] { return !service().screenVisible(); }));
    EXPECT_TRUE(service().isRoomConnected());
}

TEST_F(GroupCallScreenTest, AFailedJoinsTextReplacesTheTiles)
{
    connectedOnSeededServer(kAnna);
    window();
    // No call with this id was started, so the join has to fail.
    open(QStringLiteral("gc-missing"));
    ASSERT_TRUE(processEventsUntil([&] { return screen->view() == GroupCallScreen::View::failed; }));
    ASSERT_TRUE(screen->errorText());
    EXPECT_FALSE(screen->errorText()->isEmpty());
    EXPECT_TRUE(named<QLabel>("group-call-error"));
    EXPECT_FALSE(screen->participantArea());
    EXPECT_TRUE(named<VelminaCallControl>("group-call-microphone")); // the controls stay
    // A call never seen active stays open without a room.
    clock.advance(1s);
    QCoreApplication::processEvents();
    EXPECT_TRUE(onTop());
}

TEST_F(GroupCallScreenTest, AnEndedCallClosesThePageOnceOverManyRebuilds)
{
    connectedOnSeededServer(kAnna);
    const QString id = startCall();
    window();
    open(id);
    ASSERT_TRUE(processEventsUntil([&] { return screen && screen->view() == GroupCallScreen::View::inCall; }));
    // Taken with the page on the stack. With a depth of 2 here, one close gives 1 and a second
    // close would give 0.
    const int depth = navigator->depth();
    Json ended = *service().currentCall();
    ended["status"] = "ended";
    // Raises the version above the one held, for example from 1 to 6, so the ended state counts as
    // newer. The loop below applies the same version again and again to make the page rebuild
    // while it is closing.
    ended["version"] = ended.value("version", 0) + 5;
    service().applyCall(ended);
    for (int i = 0; i < 5 && screen; ++i) {
        service().applyCall(ended);
        QCoreApplication::processEvents();
    }
    ASSERT_TRUE(processEventsUntil([&] { return navigator->depth() == depth - 1; }));
    navigator->finishTransition();
    // Lets the navigator's retry time pass, so a second close that is still pending would happen
    // before the depth is checked again.
    clock.advance(Navigator::kEndedPageRetry);
    QCoreApplication::processEvents();
    EXPECT_EQ(navigator->depth(), depth - 1) << "closed once, the page below stays";
}

TEST_F(GroupCallScreenTest, ACallSeenActiveClosesWhenItsRoomGoes)
{
    connectedOnSeededServer(kAnna);
    const QString id = startCall();
    window();
    open(id);
    ASSERT_TRUE(processEventsUntil([&] { return screen && screen->view() == GroupCallScreen::View::inCall; }));
    // Only the room is dropped; the call is not marked as ended. The page has to close because it
    // has already seen this call active.
    runTask(service().disconnect());
    ASSERT_TRUE(processEventsUntil([&] { return !screen || !onTop(); }));
}

TEST_F(GroupCallScreenTest, AMemberLeavesAndHasNoEndNorModeration)
{
    // Set before connecting, so that the room's own participant and the signed-in user are the
    // same person.
    rooms.script.localIdentity = kDmitry;
    connectedOnSeededServer(kDmitry);
    // Anna is both the owner and the only participant. The page therefore has to join by itself,
    // and Dmitry gets a member's controls.
    const Json call{{"id", "gc-anna"}, {"chatId", kTeam.toStdString()}, {"status", "active"}, {"version", 1},
                    {"ownerId", kAnna.toStdString()}, {"startedAt", "2026-03-01T10:00:00.000Z"},
                    {"participants", Json::array({kAnna.toStdString()})}, {"mediaRestrictions", Json::array()}};
    control.post(QStringLiteral("/__test/group-calls"), Json{{"calls", Json::array({call})}});
    window();
    open(QStringLiteral("gc-anna"));
    ASSERT_TRUE(processEventsUntil([&] { return screen && screen->view() == GroupCallScreen::View::inCall; }));
    EXPECT_FALSE(screen->canManage());
    EXPECT_FALSE(named<QToolButton>("group-call-end-for-all"));
    EXPECT_EQ(named<VelminaCallControl>("group-call-hang-up")->text(), QStringLiteral("Выйти"));
    GroupCallParticipant anna{.identity = kAnna, .name = QStringLiteral("anna")};
    // The models list the user first and the remotes after, so Anna becomes model 1 in the checks
    // below.
    rooms.log->live->remotes = {anna};
    announce();
    ASSERT_TRUE(processEventsUntil([&] { return screen->tileModels().size() == 2; }));
    for (const GroupCallTileModel &m : screen->tileModels()) {
        EXPECT_FALSE(m.canModerate) << m.participant.identity.toStdString();
    }
    EXPECT_TRUE(screen->tileModels()[1].muted) << "no audio publication";
    ASSERT_TRUE(named<VelminaCallControl>("group-call-hang-up"));
    // A member's press leaves at once; there is no dialog to answer, unlike the owner's press in
    // the tests below.
    named<VelminaCallControl>("group-call-hang-up")->click();
    ASSERT_TRUE(processEventsUntil([&] { return !screen || !onTop(); }));
    EXPECT_FALSE(service().isRoomConnected());
}

TEST_F(GroupCallScreenTest, TheOwnerModeratesOthersButNeitherHerselfNorTheCallsOwner)
{
    connectedOnSeededServer(kAnna);
    const QString id = startCall();
    window();
    open(id);
    ASSERT_TRUE(processEventsUntil([&] { return screen && screen->view() == GroupCallScreen::View::inCall; }));
    // The metadata is broken on purpose: it must neither stop the tile from being built nor hide
    // the avatar the app already knows.
    GroupCallParticipant dmitry{.identity = kDmitry, .name = QStringLiteral("dmitry"),
                                .metadata = QStringLiteral("{not json")};
    // An unmuted microphone publication is what makes `muted` false. Anna in the member's test has
    // no publication and counts as muted.
    dmitry.publications = {{.id = "a1", .track = "t1", .muted = false, .kind = GroupCallTrackKind::audio,
                            .source = GroupCallTrackSource::microphone}};
    rooms.log->live->remotes = {dmitry};
    announce();
    ASSERT_TRUE(processEventsUntil([&] { return screen->tileModels().size() == 2; }));
    // Copied once, so the checks below all read the same build of the models: Anna at 0, Dmitry at
    // 1.
    const std::vector<GroupCallTileModel> models = screen->tileModels();
    EXPECT_FALSE(models[0].canModerate) << "not oneself";
    EXPECT_TRUE(models[1].canModerate);
    EXPECT_FALSE(models[1].muted);
    EXPECT_TRUE(models[0].hideCamera) << "the own camera is off";
    // Metadata that is not JSON names no avatar: the one the app knows stands.
    EXPECT_EQ(models[1].avatarUrl, state->chats().userAvatarUrl(kDmitry, std::nullopt));
    GroupCallParticipant stranger{.identity = QStringLiteral("u-stranger"), .name = QStringLiteral("stranger"),
                                  .metadata = QStringLiteral(R"({"avatar": "/uploads/stranger.png"})")};
    rooms.log->live->remotes = {dmitry, stranger};
    announce();
    ASSERT_TRUE(processEventsUntil([&] { return screen->tileModels().size() == 3; }));
    // Asserted first because the next line dereferences the optional. Only the end of the address
    // is compared, which leaves room for a server address in front of the path.
    ASSERT_TRUE(screen->tileModels()[2].avatarUrl);
    EXPECT_TRUE(screen->tileModels()[2].avatarUrl->endsWith(QStringLiteral("/uploads/stranger.png")));
    rooms.log->live->remotes = {dmitry};
    announce();
    ASSERT_TRUE(processEventsUntil([&] { return screen->tileModels().size() == 2; }));
    // Focus, pager and a leaver.
    ASSERT_TRUE(processEventsUntil([&] {
        return screen->participantArea() && screen->participantArea()->tiles().size() == 2
            && screen->participantArea()->tiles()[1]->width() > 0;
    }));
    QTest::mouseClick(screen->participantArea()->tiles()[1], Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return screen->participantArea() && screen->participantArea()->pager(); }));
    // Dmitry is the second of two tiles, so focusing him puts the pager at "2 / 2".
    EXPECT_EQ(screen->participantArea()->pager()->positionText(), QStringLiteral("2 / 2"));
    screen->participantArea()->pager()->pinButton()->click();
    ASSERT_TRUE(processEventsUntil([&] { return screen->focus().pinnedIdentity() == kDmitry; }));
    shoot(QStringLiteral("group_call_focus_pinned_400_light"));
    rooms.log->live->remotes.clear();
    announce();
    // Leaving has to clear the focus and the pin together; the pin is checked right after the
    // focus, without a wait of its own.
    ASSERT_TRUE(processEventsUntil([&] { return !screen->focus().focusedIdentity(); }));
    EXPECT_FALSE(screen->focus().pinnedIdentity());
}

TEST_F(GroupCallScreenTest, TheEndDialogCancelledChangesNothingAndConfirmedEndsForAll)
{
    // Holds the room's release until the gate is completed, so confirming cannot finish the
    // release by itself.
    rooms.script.holdDisconnect = true;
    connectedOnSeededServer(kAnna);
    const QString id = startCall();
    window();
    open(id);
    ASSERT_TRUE(processEventsUntil([&] { return screen && screen->view() == GroupCallScreen::View::inCall; }));
    // Cancelled: nothing.
    named<VelminaCallControl>("group-call-hang-up")->click();
    // Searched from the window, since the dialog is in an overlay and named() looks only inside
    // the page.
    ASSERT_TRUE(processEventsUntil([&] { return root->findChild<QWidget *>("group-call-end-dialog") != nullptr; }));
    shoot(QStringLiteral("group_call_end_dialog_400_light"));
    root->findChild<VelminaDialogAction *>("group-call-end-cancel")->click();
    ASSERT_TRUE(processEventsUntil([&] { return !OverlayHost::of(root.get())->topLayer(); }));
    EXPECT_TRUE(onTop());
    // Confirmed: the call ends for all and the page closes.
    named<VelminaCallControl>("group-call-hang-up")->click();
    // Searches only the top layer, so that widgets left from the cancelled dialog are not taken
    // for the new one. Null until the second dialog is up.
    const auto confirmButton = [&]() -> VelminaDialogAction * {
        OverlayLayer *top = OverlayHost::of(root.get())->topLayer();
        return top ? top->findChild<VelminaDialogAction *>("group-call-end-confirm") : nullptr;
    };
    ASSERT_TRUE(processEventsUntil([&] { return confirmButton() != nullptr; }));
    confirmButton()->click();
    // The release begins at some point after the confirmation, so the gate is completed on each
    // pass. The room may already be gone, hence the null check.
    ASSERT_TRUE(processEventsUntil([&] {
        if (rooms.log->live)
            rooms.log->live->disconnectGate.complete();
        return !screen || !onTop();
    }));
    // Read from the server, to show that the call ended there for all and not just in the local
    // state.
    EXPECT_EQ(readText(control.get(QStringLiteral("/__test/group-calls"))["calls"][0], {"status"}), QStringLiteral("ended"));

}

TEST_F(GroupCallScreenTest, ScreenTwiceOpensOnePickerAndDismissingItLeavesSharingOff)
{
    connectedOnSeededServer(kAnna);
    const QString id = startCall();
    window();
    open(id);
    ASSERT_TRUE(processEventsUntil([&] { return screen && screen->view() == GroupCallScreen::View::inCall; }));
    named<VelminaCallControl>("group-call-screen-share")->click();
    ASSERT_TRUE(processEventsUntil([&] { return GroupCallScreen::screenPickerOpen(); }));
    // Called directly instead of clicked, while the first request is still waiting for the
    // desktop's list. It has to return without asking the desktop again or adding a layer.
    spawnDetached(screen->toggleScreenShare());
    QCoreApplication::processEvents();
    EXPECT_EQ(desktop.asked, 1);
    EXPECT_EQ(OverlayHost::of(root.get())->layers().size(), 1);
    OverlayHost::of(root.get())->topLayer()->close();
    // The flag is asked of the class and not of one page, so it has to fall before another picker
    // can be expected to open.
    ASSERT_TRUE(processEventsUntil([&] { return !GroupCallScreen::screenPickerOpen(); }));
    EXPECT_FALSE(service().screenShareEnabled());
    // The desktop's hanging answer ends before the desktop does.
    desktop.never.complete();
    QCoreApplication::processEvents();
}

// Through the renderers the app hands the page: a shared screen shows
// letter-boxed in its tile, a participant without video shows the avatar.
TEST_F(GroupCallScreenTest, ATileShowsTheFramesOfTheRoomsStream)
{
    connectedOnSeededServer(kAnna);
    const QString id = startCall();
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        for (const int width : {400, 1200}) {
            window({width, 760}, theme);
            // Built by hand because open() passes no renderer factory, and without one this test
            // would have no frames to look at.
            auto *page = new GroupCallScreen(
                {.state = *state, .desktopSources = &desktop, .makeRenderer = groupCallRoomRenderers(*state)}, kTeam, id);
            screen = page;
            spawnDetached([](Navigator *n, QWidget *p) -> QCoro::Task<> { (void)co_await n->push(p); }(navigator, page));
            navigator->finishTransition();
            ASSERT_TRUE(processEventsUntil([&] { return screen && screen->view() == GroupCallScreen::View::inCall; }));
            // A wide screen, green with a red band down its middle.
            QImage picture(320, 180, QImage::Format_RGB32);
            picture.fill(QColor(0, 160, 0));
            for (int x = 150; x < 170; ++x)
                for (int y = 0; y < 180; ++y)
                    picture.setPixelColor(x, y, Qt::red);
            GroupCallParticipant dmitry{.identity = kDmitry, .name = QStringLiteral("Дмитрий")};
            dmitry.publications = {{.id = QStringLiteral("TR_screen"), .track = QStringLiteral("TR_screen"),
                                    .kind = GroupCallTrackKind::video, .source = GroupCallTrackSource::screenShare}};
            rooms.log->live->remotes = {dmitry};
            // The key is the participant's identity, a slash and the track's id, matching the
            // publication above. The stream is stored before announce(), so it is there when the
            // page looks for it.
            rooms.log->live->streams[kDmitry + QStringLiteral("/TR_screen")] = std::make_shared<PictureStream>(picture);
            announce();
            // Looked up anew at each use, because a rebuild may replace the tiles and leave the
            // old ones marked "gone". Null while the participant has no current tile.
            const auto tileOf = [&](const QString &who) -> GroupCallParticipantTile * {
                GroupCallParticipantArea *area = screen ? screen->participantArea() : nullptr;
                if (!area)
                    return nullptr;
                for (GroupCallParticipantTile *tile : area->tiles())
                    if (tile->model().participant.identity == who && !tile->property("gone").toBool())
                        return tile;
                return nullptr;
            };
            // Each pass also moves the test clock on, so timers driven by it can run until the
            // tile has a frame.
            ASSERT_TRUE(processEventsUntil([&] {
                clock.advance(33ms);
                return tileOf(kDmitry) && !tileOf(kDmitry)->frameRect().isEmpty();
            }));
            GroupCallParticipantTile *tile = tileOf(kDmitry);
            EXPECT_EQ(tile->videoChoice().kind, GroupCallTileVideo::screen);
            const QRectF shown = tile->frameRect();
            // Letter-boxing keeps the picture's shape: a frame 400 wide would be 225 high. The
            // half pixel allowed below covers rounding at the tile's edges.
            EXPECT_NEAR(shown.width() / shown.height(), 320.0 / 180.0, 0.01);
            EXPECT_LE(shown.width(), tile->width() + 0.5);
            EXPECT_LE(shown.height(), tile->height() + 0.5);
            const QImage drawn = tile->grab().toImage();
            // frameRect() is in the tile's own units while the grabbed image is in device pixels.
            // At a ratio of 2, the point (200, 100) is read at (400, 200).
            const QPointF centre = shown.center() * drawn.devicePixelRatio();
            const QColor middle = drawn.pixelColor(centre.toPoint());
            // The band is a sixteenth of the frame's width, 25 units in a frame 400 wide, so
            // rounding the centre does not miss it. The colour limits are loose because scaling
            // blends the edges.
            EXPECT_GT(middle.red(), 200) << "the frame's red band at the tile's centre";
            const QColor side = drawn.pixelColor((shown.center() - QPointF(shown.width() / 4, 0)).toPoint() * drawn.devicePixelRatio());
            EXPECT_GT(side.green(), 120);
            EXPECT_LT(side.red(), 80);
            // The user's own tile has no video: no frame.
            ASSERT_TRUE(tileOf(kAnna));
            EXPECT_TRUE(tileOf(kAnna)->frameRect().isEmpty());
            shoot(QStringLiteral("group_call_shared_screen_%1_%2").arg(width).arg(theme));
            // The room outlives the page, so the sharer and the stream are removed by hand;
            // otherwise the next size or theme would start with them already present.
            rooms.log->live->remotes = {};
            rooms.log->live->streams.clear();
            announce();
            navigator->pop();
            navigator->finishTransition();
            QCoreApplication::processEvents();
        }
    }
}

// Ending for all that the server refuses keeps the call: its room, the
// session and the page, which says why in place of the tiles.
TEST_F(GroupCallScreenTest, ARefusedEndKeepsTheCallAndThePageWithItsText)
{
    connectedOnSeededServer(kAnna);
    const QString id = startCall();
    window();
    open(id);
    ASSERT_TRUE(processEventsUntil([&] { return screen && screen->view() == GroupCallScreen::View::inCall; }));
    // Refuses only the end request, and is set after the page is in the call, so starting and
    // joining go through as usual.
    control.post(QStringLiteral("/__test/group-calls"), Json{{"refuse", "group_call:end"}});
    named<VelminaCallControl>("group-call-hang-up")->click();
    const auto confirmButton = [&]() -> VelminaDialogAction * {
        OverlayLayer *top = OverlayHost::of(root.get())->topLayer();
        return top ? top->findChild<VelminaDialogAction *>("group-call-end-confirm") : nullptr;
    };
    ASSERT_TRUE(processEventsUntil([&] { return confirmButton() != nullptr; }));
    confirmButton()->click();
    // Also stops when the page is gone, so that a wrongly closed page fails at the next check with
    // the room's steps printed, not by a null access here.
    ASSERT_TRUE(processEventsUntil([&] { return !screen || screen->errorText().has_value(); }));
    ASSERT_TRUE(screen) << rooms.log->steps.join(QStringLiteral(", ")).toStdString();
    const QString expected = QStringLiteral("Сервер не подтвердил завершение звонка. Сервер отклонил запрос");
    EXPECT_EQ(*screen->errorText(), expected);
    // The page's rebuilds after the answer keep it.
    announce();
    clock.advance(Navigator::kEndedPageRetry);
    QCoreApplication::processEvents();
    ASSERT_TRUE(screen);
    EXPECT_TRUE(onTop());
    EXPECT_EQ(screen->view(), GroupCallScreen::View::failed);
    ASSERT_TRUE(named<QLabel>("group-call-error"));
    EXPECT_EQ(named<QLabel>("group-call-error")->text(), expected);
    // The room must not even have begun to disconnect: letting go of it has to wait for the
    // server's consent, or a refusal would leave the user outside a running call.
    EXPECT_TRUE(service().isRoomConnected());
    EXPECT_EQ(rooms.log->disposed, 0);
    EXPECT_FALSE(rooms.log->steps.contains(QStringLiteral("disconnect")));
    EXPECT_EQ(calls().liveSessionPhase(), LiveSessionPhase::active);
    EXPECT_EQ(readText(control.get(QStringLiteral("/__test/group-calls"))["calls"][0], {"status"}), QStringLiteral("active"));
}

// While the room is let go the page says so and offers the way back to the
// chat; going back leaves the release running.
TEST_F(GroupCallScreenTest, TheTerminatingViewWaitsForTheRoomAndGoesBackToTheChat)
{
    rooms.script.holdDisconnect = true;
    connectedOnSeededServer(kAnna);
    const QString id = startCall();
    window();
    open(id);
    ASSERT_TRUE(processEventsUntil([&] { return screen && screen->view() == GroupCallScreen::View::inCall; }));
    const int depth = navigator->depth();
    // Detached because the release is held: the test has to look at the page while leaving is
    // still under way.
    spawnDetached(screen->leave());
    ASSERT_TRUE(processEventsUntil([&] { return screen && screen->view() == GroupCallScreen::View::terminating; }));
    ASSERT_TRUE(named<QLabel>("group-call-terminating"));
    EXPECT_EQ(named<QLabel>("group-call-terminating")->text(), QStringLiteral("Завершение звонка…"));
    EXPECT_FALSE(screen->participantArea());
    EXPECT_FALSE(named<VelminaCallControl>("group-call-hang-up"));
    EXPECT_TRUE(onTop());
    auto *back = named<VelminaDialogAction>("group-call-back-to-chat");
    ASSERT_TRUE(back);
    back->click();
    ASSERT_TRUE(processEventsUntil([&] { return navigator->depth() == depth - 1; }));
    // The page is gone, yet the session still counts as terminating for this very call; completing
    // the gate is what takes it to terminated.
    EXPECT_TRUE(calls().isLiveSessionTerminating(QStringLiteral("group_call"), id));
    rooms.log->live->disconnectGate.complete();
    ASSERT_TRUE(processEventsUntil([&] { return calls().liveSessionPhase() == LiveSessionPhase::terminated; }));
}

TEST_F(GroupCallScreenTest, PicturesOfJoiningAndTerminating)
{
    connectedOnSeededServer(kAnna);
    const QString id = startCall();
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        for (const int width : {400, 1200}) {
            const QString tag = QStringLiteral("_%1_%2").arg(width).arg(theme);
            // Joining: the room answers when told, and lets go when told.
            runTask(service().disconnect());
            rooms.script.holdConnect = true;
            rooms.script.holdDisconnect = true;
            window({width, 760}, theme);
            open(id);
            ASSERT_TRUE(processEventsUntil([&] {
                // The view alone is not enough for the picture: the room has to exist, still be
                // unconnected, and the connecting widget has to be built.
                return screen && screen->view() == GroupCallScreen::View::connecting && rooms.log->live
                    && !rooms.log->live->isConnected() && named<QWidget>("group-call-connecting");
            }));
            shoot(QStringLiteral("group_call_joining") + tag);
            // Lowered now so that the awaited join at the end of this pass and the awaited
            // disconnect at the start of the next are not held.
            rooms.script.holdConnect = false;
            rooms.script.holdDisconnect = false;
            rooms.log->live->connectGate.complete();
            ASSERT_TRUE(processEventsUntil([&] { return screen && screen->view() == GroupCallScreen::View::inCall; }));
            // Terminating: the room lets go when told.
            spawnDetached(screen->leave());
            ASSERT_TRUE(processEventsUntil([&] { return screen && screen->view() == GroupCallScreen::View::terminating; }));
            shoot(QStringLiteral("group_call_terminating") + tag);
            ASSERT_TRUE(rooms.log->live);
            rooms.log->live->disconnectGate.complete();
            ASSERT_TRUE(processEventsUntil([&] { return calls().liveSessionPhase() == LiveSessionPhase::terminated; }));
            // Goes back into the call, so the next pass has a room to drop.
            ASSERT_EQ(runTask(calls().joinGroupCallById(id)), std::nullopt);
            root.reset();
            QCoreApplication::processEvents();
        }
    }
}

TEST_F(GroupCallScreenTest, Pictures)
{
    connectedOnSeededServer(kAnna);
    const QString id = startCall();
    window();
    for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        for (const int width : {400, 1200}) {
            // Here one window is kept for the whole test and only re-themed and resized, so the
            // page is what gets opened anew each time.
            themes->setThemeKey(theme);
            root->resize(width, 760);
            QCoreApplication::processEvents();
            open(id);
            ASSERT_TRUE(processEventsUntil([&] { return screen && screen->view() == GroupCallScreen::View::inCall; }));
            QList<GroupCallParticipant> others;
            // Four others and the user make the five tiles awaited below. The last name is long,
            // to show how a tile treats text that does not fit.
            for (const auto &[who, name] : {std::pair{kDmitry, "dmitry"}, std::pair{QStringLiteral("6650a1f0c0ffee0000000002"), "boris"},
                                            std::pair{QStringLiteral("6650a1f0c0ffee0000000004"), "emma"},
                                            std::pair{QStringLiteral("u5"), "Гость с очень длинным именем"}}) {
                GroupCallParticipant p{.identity = who, .name = QString::fromUtf8(name)};
                // True only while the list is still empty, so Dmitry speaks and the other three do
                // not.
                p.speaking = others.isEmpty();
                others.append(p);
            }
            rooms.log->live->remotes = others;
            announce();
            ASSERT_TRUE(processEventsUntil([&] { return screen->participantArea() && screen->participantArea()->tiles().size() == 5; }));
            const QString tag = QStringLiteral("_%1_%2").arg(width).arg(theme);
            shoot(QStringLiteral("group_call_grid_five") + tag);
            screen->focus().togglePin(kDmitry);
            ASSERT_TRUE(processEventsUntil([&] { return screen->participantArea() && screen->participantArea()->pager(); }));
            shoot(QStringLiteral("group_call_focus_pinned") + tag);
            // Pin and focus are toggled separately, so it takes two calls to undo the state of the
            // picture before.
            screen->focus().togglePin(kDmitry);
            screen->focus().toggleFocus(kDmitry);
            rooms.log->live->remotes = {};
            announce();
            ASSERT_TRUE(processEventsUntil([&] { return screen->participantArea() && screen->participantArea()->tiles().size() == 1; }));
            shoot(QStringLiteral("group_call_alone") + tag);
            // Detached because the sheet stays open until the test closes its layer below. That
            // layer has to be gone before the page is popped, or it would still be up when the
            // next pass opens its page.
            spawnDetached(screen->invite());
            ASSERT_TRUE(processEventsUntil([&] { return root->findChild<QWidget *>("group-call-invite-sheet") != nullptr; }));
            shoot(QStringLiteral("group_call_invite") + tag);
            OverlayHost::of(root.get())->topLayer()->close();
            ASSERT_TRUE(processEventsUntil([&] { return !OverlayHost::of(root.get())->topLayer(); }));
            navigator->pop();
            navigator->finishTransition();
            QCoreApplication::processEvents();
        }
    }
}

} // namespace
} // namespace velmina::testing
