// The full-screen views of the round videos: a video message's page over
// the bubble's own player and a video reaction's viewer with a player of
// its own, their loading rings on the clock, and the rings of the bubbles.

#include "support/fake_clock.h"
#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/bubbles/bubble_row_renderer.h"
#include "ui/bubbles/live_video_players.h"
#include "ui/bubbles/message_records.h"
#include "ui/bubbles/round_video_bubble.h"
#include "ui/bubbles/round_video_viewers.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/message_list/message_list_view.h"
#include "ui/widgets/velmina_dialog.h"
#include "utils/async.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;

// Builds the one picture the fake decoder hands out. The disc sits in the middle, (120, 90) in 240
// by 180, so a view that draws the frame off centre shows it in the screenshots. The tests
// themselves ask no more than that a frame is not null.
QImage viewerFrame()
{
    QImage frame(240, 180, QImage::Format_RGB32);
    frame.fill(QColor(40, 160, 220));
    QPainter painter(&frame);
    painter.setBrush(QColor(250, 200, 60));
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QPointF(120, 90), 50, 50);
    return frame;
}

// Opens on the next turn, or never when `opens` is false; counted alive.
class ViewerDecoder final : public VideoPlayer {
public:
    // The counter is held by reference and must outlive the decoder; the fixture's `decoders`
    // does, being declared ahead of the members that own players. `opens` is copied, so flipping
    // the fixture's flag later changes the next decoder and not this one.
    ViewerDecoder(int &alive, bool opens) : m_alive(alive), m_opens(opens) { ++m_alive; }
    ~ViewerDecoder() override { --m_alive; }
    void setSource(const QString &) override
    {
        // The zero timer puts the answer on a later turn of the event loop, after the caller has
        // returned from setSource. With `this` as its context the callback is dropped when the
        // decoder is destroyed first, which a viewer closed during its load depends on.
        QTimer::singleShot(0, this, [this] {
            // A decoder that does not open reports the failure and nothing else: no duration and
            // no frame follow.
            if (!m_opens) {
                Q_EMIT failed(QStringLiteral("no"));
                return;
            }
            Q_EMIT durationChanged(2000);
            Q_EMIT frameReady(viewerFrame());
        });
    }
    // A sink gives new frames while it plays.
    void play() override
    {
        setPlaying(true);
        // The frame comes a turn after the call, so a test has to run the loop before it looks for
        // a picture. It is sent even when the decoder was already playing.
        QTimer::singleShot(0, this, [this] { Q_EMIT frameReady(viewerFrame()); });
    }
    void pause() override { setPlaying(false); }
    void seek(qint64) override {}
    // The position stands at 0 and no end is reported, so a clip here plays on until something
    // pauses or destroys it.
    qint64 position() const override { return 0; }
    qint64 duration() const override { return 2000; }
    bool isPlaying() const override { return m_playing; }

private:
    void setPlaying(bool playing)
    {
        // std::exchange stores the new value before the signal goes out, so a listener that asks
        // isPlaying() gets the new state. A second play() or pause() in a row emits nothing.
        if (std::exchange(m_playing, playing) != playing)
            Q_EMIT playingChanged(playing);
    }
    int &m_alive;
    bool m_opens;
    bool m_playing = false;
};

// The clip travels inside its own address, so sources() needs no download or cache. Its bytes are
// no real video, which does not matter because ViewerDecoder ignores the path it is given.
const QString kClip = QStringLiteral("data:video/mp4;base64,") + QByteArray("round clip").toBase64();

// Each test runs a small window with a navigator for pages and an overlay host for layers, on a
// clock that moves when told to. `message` and `chip` are the bubble-side owners of players; they
// share one queue, pool and budget, while `decoders` counts the players alive and `opens` decides
// whether the next one works.
class RoundVideoViewers : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings and the theme controller are children of the root: they are deleted with
        // it, and tests reach them again through findChild. Reduced motion is turned off
        // explicitly because the rings rest under it.
        root = std::make_unique<QWidget>();
        (new MediaSettings(root.get()))->setReducedMotion(false);
        (new ThemeController(root.get()))->setThemeKey(QStringLiteral("dark"));
        host = new OverlayHost(root.get(), clock);
        auto *column = new QVBoxLayout(root.get());
        column->setContentsMargins(0, 0, 0, 0);
        // The navigator is made without a parent; adding it to the root's layout gives it one.
        // From then on `host`, `navigator` and `chatPage` are plain pointers that die with the
        // root.
        navigator = new Navigator;
        column->addWidget(navigator);
        chatPage = new QWidget;
        navigator->push(chatPage);
        root->resize(400, 700);
        root->show();
        // Visibility checks and clicks need a window that is really on screen. A failure here is
        // fatal, so the test body is not run.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root.get()));
    }
    void TearDown() override
    {
        // The widgets go first, so no open page or layer outlives the `message` or `chip` it was
        // opened for.
        root.reset();
        chip.reset();
        message.reset();
        settle();
        // Work that still waits on the fake clock gets ten seconds to finish, with the event loop
        // run before and after, so that the counts below are taken at rest.
        clock.advance(10s);
        settle();
        EXPECT_EQ(decoders, 0) << "every decoder was disposed";
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty()) << "no temp file outlives its player";
    }
    P2pVideoSources sources()
    {
        // The factory reads `opens` each time a player is made, so a test sets the flag before the
        // step that makes one. It captures the fixture, which outlives the players.
        return {.clock = clock, .tempDir = dir.path(), .makePlayer = [this] {
                    return std::unique_ptr<VideoPlayer>(new ViewerDecoder(decoders, opens));
                }};
    }
    LiveVideoServices services() { return {queue, pool, budget, sources()}; }
    void settle()
    {
        // One pass is not enough: a callback may queue another, and a zero timer set in one pass
        // fires in a later one. The fake clock does not move here.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
    // The loop runs and the clock moves a little whenever the condition is
    // not met yet (an open's retries wait on it).
    bool until(const std::function<bool()> &condition)
    {
        // At most 300 turns of 50 ms, or 15 s of fake time, so a condition that is never met ends
        // in a failed test and not in a hang. The condition is asked before the clock moves, so
        // one that is already met costs no time.
        for (int turn = 0; turn < 300; ++turn) {
            settle();
            if (condition())
                return true;
            clock.advance(50ms);
        }
        return condition();
    }
    // Null whenever another page is on top, so a null result also serves as "no viewer is open".
    P2pVideoViewerScreen *viewerPage() const { return qobject_cast<P2pVideoViewerScreen *>(navigator->top()); }
    LiveVideoReactionViewer *reactionViewer() const
    {
        // Null both when there is no layer and when the top layer holds something else.
        OverlayLayer *top = host->topLayer();
        return top ? qobject_cast<LiveVideoReactionViewer *>(top->content()) : nullptr;
    }

    // Members are destroyed in reverse order, so the player states at the end go before the
    // budget, pool, queue and clock they were given. Keep that order when adding one.
    TempDir dir;
    FakeClock clock;
    int decoders = 0;
    bool opens = true;
    PassiveMediaWorkQueue queue{[] { return 2; }};
    PassiveVideoLeasePool pool{[] { return 2; }};
    // The budget refers to the pool and has to be declared after it.
    PassiveDecoderBudget budget{pool};
    std::unique_ptr<QWidget> root;
    OverlayHost *host = nullptr;
    Navigator *navigator = nullptr;
    QWidget *chatPage = nullptr;
    std::unique_ptr<P2pVideoMessagePlayerState> message;
    std::unique_ptr<LiveVideoReactionChipState> chip;
};

// Follows one player through a whole visit: the bubble makes it, the page borrows it, and closing
// gives it back. Comparing pointers and counting decoders shows that no second one was made on the
// way.
TEST_F(RoundVideoViewers, TheMessagesPagePlaysTheBubblesPlayerAndHandsItBackPaused)
{
    message = std::make_unique<P2pVideoMessagePlayerState>(services(), kClip);
    message->setVisibleFraction(1);
    bool opened = false;
    bool done = false;
    // The lambda captures nothing and takes pointers as parameters, because a coroutine keeps its
    // parameters in its frame while captures would live in the temporary closure, gone at the end
    // of this statement. `done` is set after the await, so it tells that the page has closed.
    spawnDetached([](QWidget *where, P2pVideoMessagePlayerState *owner, Clock *clock, bool *opened,
                     bool *done) -> QCoro::Task<> {
        *opened = co_await openP2pVideoViewer(where, owner, *clock);
        *done = true;
    }(chatPage, message.get(), &clock, &opened, &done));
    ASSERT_TRUE(until([&] { return viewerPage() != nullptr; })) << "no page opened";
    // Ends the page's entry animation, so the page is in its final place before it is clicked.
    navigator->finishTransition();
    P2pVideoViewerScreen *page = viewerPage();
    VideoPlayer *player = message->player();
    ASSERT_TRUE(player);
    EXPECT_EQ(page->player(), player) << "the page shows the bubble's own player";
    EXPECT_TRUE(message->viewerOpen());
    // The page may come up before its first frame does; the checks on the button and the ring hold
    // once it is no longer busy.
    ASSERT_TRUE(until([&] { return !page->busy() && !page->frame().isNull(); }));
    EXPECT_TRUE(page->isPlaying());
    // The message and the page answer differently for the same player: the page says it plays,
    // while the message speaks for the circle in the chat, which keeps its resting side.
    EXPECT_FALSE(message->playing()) << "the circle does not grow while the viewer plays";
    EXPECT_EQ(message->circleSide(), 146);
    EXPECT_TRUE(page->playButton()->isVisible());
    EXPECT_FALSE(page->ring()->isVisible());

    // A tap pauses and plays; the zoom stays within 1..4.
    QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(200, 300));
    EXPECT_FALSE(page->isPlaying());
    // The second half of the tap check calls toggle() directly, and both results can be read at
    // once because the fake decoder changes its state within the call.
    page->toggle();
    EXPECT_TRUE(page->isPlaying());
    // 0.5 is raised to 1, 9 is cut to 4 and 2.5 is kept as asked. These numbers are exact in
    // binary, so plain equality is enough.
    for (const auto &[asked, kept] : {std::pair{0.5, 1.0}, std::pair{2.5, 2.5}, std::pair{9.0, 4.0}}) {
        page->setZoom(asked);
        EXPECT_EQ(page->zoom(), kept) << asked;
    }

    // Hidden for longer than 30 s with the page open: the player stays.
    message->setVisibleFraction(0);
    // One second past the limit, so a timer that ignored the open page would have dropped the
    // player by now.
    clock.advance(31s);
    settle();
    EXPECT_TRUE(message->hasPlayer());

    QTest::mouseClick(page->closeButton(), Qt::LeftButton);
    // The coroutine resumes when the page is gone, so waiting for `done` also keeps the locals it
    // points to alive until it has written them.
    ASSERT_TRUE(until([&] { return done; }));
    EXPECT_TRUE(opened);
    EXPECT_EQ(navigator->top(), chatPage);
    EXPECT_FALSE(message->viewerOpen());
    ASSERT_TRUE(message->hasPlayer()) << "the bubble still owns its player";
    EXPECT_FALSE(message->player()->isPlaying()) << "handed back paused";
    // Still the one decoder that the bubble started with.
    EXPECT_EQ(decoders, 1);
}

// The failing counterpart: the await has to come back with false and leave the navigator as it
// was.
TEST_F(RoundVideoViewers, AMessageThatCannotOpenShowsNoPage)
{
    // Set before the message makes a player, since each decoder copies the flag when it is built.
    opens = false;
    message = std::make_unique<P2pVideoMessagePlayerState>(services(), kClip);
    // Starts as true, so the check for false below proves that the coroutine wrote its answer.
    bool opened = true;
    bool done = false;
    spawnDetached([](QWidget *where, P2pVideoMessagePlayerState *owner, Clock *clock, bool *opened,
                     bool *done) -> QCoro::Task<> {
        *opened = co_await openP2pVideoViewer(where, owner, *clock);
        *done = true;
    }(chatPage, message.get(), &clock, &opened, &done));
    // The failure is final after the open's retries, and those wait on the fake clock; until()
    // moves it on.
    ASSERT_TRUE(until([&] { return done; }));
    EXPECT_FALSE(opened);
    EXPECT_EQ(navigator->top(), chatPage);
    EXPECT_FALSE(message->viewerOpen());
    EXPECT_TRUE(message->failed()) << "the bubble shows its error sign";
}

// Unlike the message's page, this viewer makes a second player with a second temp file. The test
// checks that both are there while it is open and both gone after it, and that the chip stops and
// resumes around it.
TEST_F(RoundVideoViewers, TheReactionViewerPausesTheChipPlaysItsOwnAndLeavesNothingBehind)
{
    chip = std::make_unique<LiveVideoReactionChipState>(services(), kClip);
    chip->setVisibleFraction(1);
    // The chip must be playing first, or the check that the viewer paused it would prove nothing.
    ASSERT_TRUE(until([&] { return chip->isPlaying(); }));
    spawnDetached(openLiveVideoReactionViewer(chatPage, chip.get(), sources()));
    ASSERT_TRUE(until([&] { return reactionViewer() != nullptr; }));
    LiveVideoReactionViewer *viewer = reactionViewer();
    EXPECT_FALSE(chip->isPlaying()) << "the chip pauses under its viewer";
    ASSERT_TRUE(until([&] { return viewer->loaded() && !viewer->frame().isNull(); }));
    // One decoder for the chip, which is paused but kept, and one for the viewer.
    EXPECT_EQ(decoders, 2) << "the viewer's player is its own";
    ASSERT_TRUE(viewer->tempPath());
    EXPECT_TRUE(QFileInfo::exists(*viewer->tempPath()));
    // The window is 400 wide and the circle takes that less 48.
    EXPECT_EQ(viewer->circle().width(), 352);
    // Copied, because the viewer that holds the path is gone when the file is checked at the end.
    const QString file = *viewer->tempPath();

    QTest::mouseClick(viewer->closeButton(), Qt::LeftButton);
    ASSERT_TRUE(until([&] { return reactionViewer() == nullptr; }));
    // The layer leaves after its closing fade.
    ASSERT_TRUE(processEventsUntil([&] { return host->layers().isEmpty(); }));
    EXPECT_TRUE(chip->isPlaying()) << "the chip plays again once its viewer closed";
    EXPECT_EQ(decoders, 1);
    EXPECT_FALSE(QFileInfo::exists(file)) << "the viewer's file goes with its player";
}

TEST_F(RoundVideoViewers, AReactionViewerClosedDuringItsLoadKeepsNothingAndAFailedOneShowsItsSign)
{
    {
        auto viewer = std::make_unique<LiveVideoReactionViewer>(sources(), kClip);
        // No event has been processed since the constructor, so the decoder's answer cannot have
        // arrived. until() runs the loop before it counts, which gives a late result the chance to
        // show up.
        viewer.reset(); // before its open has come back
        ASSERT_TRUE(until([&] { return decoders == 0; }));
    }
    opens = false;
    LiveVideoReactionViewer failing(sources(), kClip);
    ASSERT_TRUE(until([&] { return failing.failed(); }));
    EXPECT_FALSE(failing.loaded());
    // This viewer is never shown, so isVisible() would be false whatever the ring did.
    // isVisibleTo() asks whether the ring would be seen if its viewer were, so it tells a hidden
    // ring from an unshown parent.
    EXPECT_FALSE(failing.ring()->isVisibleTo(&failing));
}

// The window's lifecycle reaches every chip of the page, those made while
// it is away too.
TEST_F(RoundVideoViewers, ThePagesChipsPlayOnlyWhileTheAppIsResumed)
{
    RoundVideoPlayers players(services());
    // The fractions are given by key before either chip exists, so chipFor() has to apply what was
    // stored. "m2" gets its chip only while the app is away.
    players.setVisibleFractions({{QStringLiteral("m1"), 1.0}, {QStringLiteral("m2"), 1.0}});
    LiveVideoReactionChipState &first = players.chipFor(QStringLiteral("m1"), kClip);
    ASSERT_TRUE(until([&] { return first.isPlaying(); }));
    players.setAppResumed(false);
    // The player and the lease go but the chip's state stays, which is why `first` can still be
    // used after the return.
    ASSERT_TRUE(until([&] { return !first.hasPlayer() && !first.holdsLease(); })) << "away: the chip lets go";
    LiveVideoReactionChipState &later = players.chipFor(QStringLiteral("m2"), kClip);
    settle();
    EXPECT_FALSE(later.shouldPlay()) << "a chip made while away waits too";
    players.setAppResumed(true);
    ASSERT_TRUE(until([&] { return first.isPlaying() && later.isPlaying(); })) << "back: both play again";
}

// The message's page playing, the reaction's viewer playing and failed, at
// 400 and 1200, light and dark.
TEST_F(RoundVideoViewers, Screens)
{
    // Two widths and two themes make four rounds of three pictures each, twelve in all.
    for (const int width : {400, 1200}) {
        for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
            const QString suffix = QStringLiteral("_%1_%2").arg(width).arg(key);
            root->findChild<ThemeController *>()->setThemeKey(key);
            root->resize(width, 760);
            // The round before ended with the failing viewer and left the flag false.
            opens = true;
            message = std::make_unique<P2pVideoMessagePlayerState>(services(), kClip);
            bool done = false;
            spawnDetached([](QWidget *where, P2pVideoMessagePlayerState *owner, Clock *clock,
                             bool *done) -> QCoro::Task<> {
                co_await openP2pVideoViewer(where, owner, *clock);
                *done = true;
            }(chatPage, message.get(), &clock, &done));
            // viewerPage() is tested first, so the other two calls are not made on a null page.
            ASSERT_TRUE(until([&] { return viewerPage() && !viewerPage()->busy() && !viewerPage()->frame().isNull(); }));
            navigator->finishTransition();
            settle();
            EXPECT_FALSE(saveScreenshot(root.get(), QStringLiteral("p2p_video_viewer") + suffix).isEmpty());
            // Closed through the navigator this time, not by the button; the waiting coroutine has
            // to finish either way.
            navigator->pop();
            ASSERT_TRUE(until([&] { return done; }));
            navigator->finishTransition();

            chip = std::make_unique<LiveVideoReactionChipState>(services(), kClip);
            for (const bool works : {true, false}) {
                // Set before the viewer opens, because its decoder takes the flag when it is made:
                // the first pass gives a frame, the second the failure sign.
                opens = works;
                spawnDetached(openLiveVideoReactionViewer(chatPage, chip.get(), sources()));
                ASSERT_TRUE(until([&] {
                    LiveVideoReactionViewer *viewer = reactionViewer();
                    return viewer && (works ? !viewer->frame().isNull() : viewer->failed());
                }));
                // At 1 the layer has finished opening, so the picture does not catch it half
                // faded.
                ASSERT_TRUE(processEventsUntil([&] { return host->topLayer()->progress() >= 1.0; }));
                EXPECT_FALSE(saveScreenshot(root.get(), QStringLiteral("video_reaction_viewer") +
                                                            (works ? QString() : QStringLiteral("_failed")) + suffix)
                                 .isEmpty());
                closeEnclosingLayer(reactionViewer(), QVariant());
                // The old layer must be gone before the next pass, or reactionViewer() could
                // return the viewer that is closing.
                ASSERT_TRUE(processEventsUntil([&] { return host->layers().isEmpty(); }));
            }
            chip.reset();
            message.reset();
            settle();
        }
    }
}

TEST(LiveVideoReactionViewerCircle, TheWidthLess48Within240And420)
{
    // 200 - 48 = 152 is raised to 240, 400 - 48 = 352 lies within the bounds, and 1200 - 48 = 1152
    // is cut to 420.
    for (const auto &[width, side] : {std::pair{200.0, 240.0}, std::pair{400.0, 352.0}, std::pair{1200.0, 420.0}})
        EXPECT_EQ(LiveVideoReactionViewer::diameterFor(width), side) << width;
}

TEST_F(RoundVideoViewers, TheLoadingRingTurnsOnTheClockAndRestsWithoutMotion)
{
    RoundLoadingRing ring(clock, 40, 3, root.get());
    // A child added to a window already on screen stays hidden until it is shown, and the ring has
    // to be visible to turn.
    ring.show();
    settle();
    ASSERT_TRUE(ring.isTurning());
    const double before = ring.phase();
    clock.advance(250ms);
    settle();
    // A quarter of a second is a quarter of a turn, so a full turn takes one second. The fmod
    // covers the wrap: from 0.9 the ring goes to 0.15.
    EXPECT_NEAR(ring.phase(), std::fmod(before + 0.25, 1.0), 0.05);
    // Changed while the ring is turning, so the ring has to follow the setting live; it stops and
    // goes back to phase 0 rather than freezing where it was.
    root->findChild<MediaSettings *>()->setReducedMotion(true);
    settle();
    EXPECT_FALSE(ring.isTurning());
    EXPECT_EQ(ring.phase(), 0);
}

} // namespace
} // namespace velmina::testing

namespace velmina::testing {
namespace {

// A round video still on its way spins its card's ring on the clock, asking
// for its row's next frame only while it spins and motion may run.
TEST(RoundVideoRing, APendingCardsRingTurnsOnTheClockOnlyWhileItSpins)
{
    FakeClock clock;
    BubbleRowRenderer renderer;
    renderer.setClock(&clock);
    int repaints = 0;
    // There is no list view here. The renderer asks for frames through this callback, and counting
    // the calls shows when it wants one.
    renderer.setRowRepaint([&](const QString &) { ++repaints; });
    renderer.setEnvironment({}, QFont(QStringLiteral("DejaVu Sans")));
    const Json message{{"_id", "temp_1"}, {"type", "p2p_video"}, {"content", "🎥 Видеосообщение"},
                       {"sender", Json{{"_id", "me"}}}, {"createdAt", "2026-03-01T10:00:00.000Z"}};
    MessageListRow row{QStringLiteral("temp_1"), 1};
    QImage frame(400, 240, QImage::Format_ARGB32_Premultiplied);
    // Gives the renderer one row with this upload state and paints it. The message takes its id
    // from `row.key`, so a new key makes a row the renderer has not seen, with nothing left over
    // from the last one.
    const auto paintWith = [&](const Json &upload) {
        Json shown = message;
        shown["_id"] = row.key.toStdString();
        BubbleInputs inputs{.message = record(shown), .isMine = true, .chatType = QStringLiteral("private"),
                            .uploadEntry = std::make_shared<const Json>(upload)};
        renderer.setRows({{false, {}, inputs}});
        // Cleared each time, so two pictures differ only by what the two paints drew.
        frame.fill(Qt::white);
        QPainter painter(&frame);
        renderer.paint(painter, 0, row, QRectF(0, 0, 400, 240));
        return frame.copy();
    };
    // The entry carries a fraction, yet the look is expected to be indeterminate: the status
    // decides here, not the number.
    const Json processing{{"status", "processing"}, {"progress", 0.5}};
    const QImage first = paintWith(processing);
    ASSERT_TRUE(renderer.layoutAt(0, row, 400)->mediaParts.roundVideo);
    EXPECT_TRUE(renderer.layoutAt(0, row, 400)->mediaParts.roundVideo->pendingLook.indeterminate);
    EXPECT_TRUE(renderer.repaintsOnClock(row.key));
    clock.advance(std::chrono::milliseconds(300));
    // 300 ms without a new paint bring one request, not one for every frame that would have fitted
    // in.
    EXPECT_EQ(repaints, 1);
    EXPECT_NE(paintWith(processing), first) << "the ring did not turn with the clock";

    // A known fraction stands still: no frames asked for.
    clock.advance(std::chrono::milliseconds(40));
    // The 40 ms above let the request from the last paint arrive first; counted later, it would
    // look as if the standing ring had asked.
    const int before = repaints;
    row.key = QStringLiteral("temp_2");
    // The same 0.5 as before under another status; now it is a real share and the ring has nothing
    // to animate.
    paintWith(Json{{"status", "uploading"}, {"progress", 0.5}});
    EXPECT_FALSE(renderer.repaintsOnClock(row.key));
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(repaints, before);

    // Nor does a spinning one where motion may not run.
    row.key = QStringLiteral("temp_3");
    renderer.setMotionEffects(false);
    // The same upload that spun at the start, so the motion switch is the one thing that can stop
    // it.
    paintWith(processing);
    EXPECT_FALSE(renderer.repaintsOnClock(row.key));
}

} // namespace
} // namespace velmina::testing

namespace velmina::testing {
namespace {

// The circle's expand button and the reaction's chip are targets of their
// own, ahead of what lies under them.
TEST(RoundVideoTargets, TheExpandButtonAndTheReactionChipOpenTheirViewers)
{
    const QFont font(QStringLiteral("DejaVu Sans"));
    // Returns the place in the target list, or -1 when the name is absent. The place matters
    // because an earlier target wins over a later one that covers the same point.
    const auto targetIndex = [](const BubbleRowLayout &layout, const QString &name) {
        const auto found = std::find_if(layout.targets.begin(), layout.targets.end(),
                                        [&](const auto &t) { return t.first == name; });
        return found == layout.targets.end() ? -1 : int(found - layout.targets.begin());
    };
    const Json round{{"_id", "r1"}, {"type", "p2p_video"}, {"content", "🎥 Видеосообщение"},
                     {"sender", Json{{"_id", "u2"}}}, {"fileUrl", kClip.toStdString()},
                     {"createdAt", "2026-03-01T10:00:00.000Z"}};
    const auto layout = BubbleLayouter::layout({.message = record(round), .chatType = QStringLiteral("private")}, {},
                                               {.font = font});
    ASSERT_TRUE(layout->mediaParts.roundVideo);
    const RoundVideoPart &part = *layout->mediaParts.roundVideo;
    const int expand = targetIndex(*layout, QStringLiteral("round-video-expand"));
    // Needed before the comparison below: a missing button gives -1, which would count as "ahead"
    // and would then be used as an index.
    ASSERT_GE(expand, 0);
    EXPECT_LT(expand, targetIndex(*layout, QStringLiteral("round-video"))) << "the button wins over the circle";
    EXPECT_EQ(layout->targets[std::size_t(expand)].second.size(), QSizeF(34, 34));
    // The button lies inside the circle's box, its top right corner 4 to the left of and 4 below
    // the box's own.
    EXPECT_EQ(layout->targets[std::size_t(expand)].second.topRight(), part.box.topRight() + QPointF(-4, 4));
    // The layout knows targets by name and the click handling by kind, so the name has to parse to
    // the right kind as well.
    EXPECT_EQ(BubbleTarget::parse(QStringLiteral("round-video-expand")).kind, BubbleTarget::Kind::roundVideoExpand);

    const Json reacted{{"_id", "m1"}, {"type", "text"}, {"content", "Смотри"}, {"sender", Json{{"_id", "u2"}}},
                       {"createdAt", "2026-03-01T10:00:00.000Z"},
                       {"videoReactions", Json::array({Json{{"userId", "me"}, {"fileUrl", kClip.toStdString()},
                                                            {"createdAt", "2026-03-01T10:01:00.000Z"}}})}};
    const auto withChip = BubbleLayouter::layout({.message = record(reacted), .chatType = QStringLiteral("private")},
                                                 {}, {.font = font});
    ASSERT_TRUE(withChip->reactions);
    const int chip = targetIndex(*withChip, QStringLiteral("reaction-video"));
    ASSERT_GE(chip, 0);
    // The clickable area is exactly the rectangle the reactions part gives to the video.
    EXPECT_EQ(withChip->targets[std::size_t(chip)].second, withChip->reactions->video);
    EXPECT_EQ(BubbleTarget::parse(QStringLiteral("reaction-video")).kind, BubbleTarget::Kind::reactionVideo);
}

} // namespace
} // namespace velmina::testing
