// What the chat page puts around its rows and over its composer: the swipe
// that answers a message, the header of a selection, the texts waiting out
// their undo window with their rings, and the undo toast's ring.

#include "ui/chat_state/chat_screen_test_support.h"
#include "ui/chat_page/chat_page_window.h"

#include "offline/undo_send_queue.h"
#include "state/app_state.h"
#include "state/chats/chats_state.h"
#include "state/messages/messages_state.h"
#include "storage/local_chat_options.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat/chat_detail_screen_state.h"
#include "ui/chat/chat_header.h"
#include "ui/chat/message_deletion.h"
#include "ui/chat/message_row_chrome.h"
#include "ui/chat/message_selection_header.h"
#include "ui/chat/message_text_sheets.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/chat/pending_send_bubble.h"
#include "ui/chat/swipe_to_reply.h"
#include "ui/composer/message_text_field.h"
#include "ui/layout/countdown_ring.h"
#include "utils/async.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QTextCursor>
#include <QtTest/QTest>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

namespace velmina::testing {
namespace {

using std::chrono::milliseconds;

// ---- the swipe on its own -------------------------------------------------

struct SwipeRig {
    // The clock has to be declared before the swipe, which is constructed with a reference to it.
    // Both callbacks capture this rig, so a rig must stay where it was made: a copy's swipe would
    // go on counting into the old one.
    FakeClock clock;
    int impacts = 0;
    int repaints = 0;
    SwipeToReply swipe{clock, {.armed = [this] { ++impacts; }, .repaint = [this] { ++repaints; }}};
};

// Each case feeds single steps, not positions, to a fresh rig, and the drag is their sum: {-45,
// -10, 5, -20} ends at -70. Up to 45 the row follows the drag one to one; past that it lags
// behind. The expected 82.5 at 270 fits 45 + 45 * x / (x + 45) with x the excess: x = 225 gives
// 37.5 more.
TEST(SwipeToReply, OnlyALeftDragOf45ArmsAndOnlyTheArmingPlaysTheImpact)
{
    struct Case {
        // Changes of position since the last event, negative to the left. The last case jumps by
        // 1000 in one step to show that the drag itself is capped, not only the number of steps.
        std::vector<double> moves;
        // Where the row must stand after the last move. A drag to the right leaves it at 0, since
        // this swipe has only one direction.
        double shift;
        bool armed;
        // Counts the crossings into the armed state, so {-50, 10, -5} needs 2: armed at 50,
        // disarmed at 40, armed again at 45.
        int impacts;
        const char *why;
    };
    for (const Case &c : {
             Case{{30}, 0, false, 0, "a drag to the right does nothing"},
             Case{{-44}, -44, false, 0, "44 is not enough"},
             Case{{-45}, -45, true, 1, "45 arms with one impact"},
             Case{{-45, -10, 5, -20}, SwipeToReply::shiftForDrag(70), true, 1, "moving while armed plays nothing more"},
             Case{{-50, 10}, -40, false, 1, "back under 45 disarms silently"},
             Case{{-50, 10, -5}, -45, true, 2, "arming again plays again"},
             Case{{-1000}, -82.5, true, 1, "the 270 limit shows 82.5"},
         }) {
        SwipeRig rig;
        rig.swipe.begin(QStringLiteral("row"));
        for (const double dx : c.moves)
            rig.swipe.update(dx);
        EXPECT_NEAR(rig.swipe.shift(QStringLiteral("row")), c.shift, 1e-9) << c.why;
        EXPECT_EQ(rig.swipe.armed(), c.armed) << c.why;
        EXPECT_EQ(rig.impacts, c.impacts) << c.why;
        EXPECT_EQ(rig.swipe.shift(QStringLiteral("other")), 0) << "only the swiped row moves";
        // Ending comes last because it starts the way back; the shift and the armed state have to
        // be read before it. The velocity of 0 leaves the release decided by the armed state
        // alone.
        EXPECT_EQ(rig.swipe.end(0), c.armed) << c.why << ": a reply starts only when released armed";
    }
    // The band tends to 90 and never reaches it.
    for (double d = 0; d <= 270; d += 0.5)
        EXPECT_GT(SwipeToReply::shiftForDrag(d), -90) << d;
}

// Opacity and scale grow at different rates. A shift of 15 gives opacity 0.5, which fits 15 / 30,
// and scale 0.5 + 0.5 * 15 / 45, about 0.67. So the icon is half visible while still well short of
// its full size.
TEST(SwipeToReply, TheIconFadesInWithTheShiftAndPopsOnArming)
{
    SwipeRig rig;
    const QString row = QStringLiteral("row");
    rig.swipe.begin(row);
    EXPECT_EQ(rig.swipe.iconOpacity(row), 0) << "at rest nothing is drawn";
    rig.swipe.update(-15);
    EXPECT_NEAR(rig.swipe.iconOpacity(row), 0.5, 1e-9);
    EXPECT_NEAR(rig.swipe.iconScale(row), 0.5 + 0.5 / 3, 1e-9);
    // Steps add up, so this takes the drag from 15 to 45 and arms it. The pop is timed from here,
    // and the scale is still exactly 1 until the clock moves.
    rig.swipe.update(-30);
    // The pop: 1.28 at 40 % of its 280 ms, back to 1 at the end.
    EXPECT_NEAR(rig.swipe.iconScale(row), 1.0, 1e-9);
    rig.clock.advance(milliseconds(112));
    EXPECT_NEAR(rig.swipe.iconScale(row), 1.28, 1e-6);
    // 112 + 168 makes the full 280 ms, so the pop is over although the drag is still held.
    rig.clock.advance(milliseconds(168));
    EXPECT_NEAR(rig.swipe.iconScale(row), 1.0, 1e-9);
    EXPECT_EQ(rig.swipe.iconOpacity(row), 1);
}

// The spring reads nothing but the fake clock, which makes its path repeatable: two runs with the
// same effective velocity give the same numbers bit for bit, and whole traces can be compared with
// ==.
TEST(SwipeToReply, TheRowSpringsBackOnTheClockWithTheFlingClampedTo4000)
{
    // Plays one release at the given velocity and returns the shift after each 16 ms frame. Each
    // call has its own rig and clock, so no run inherits time or position from another.
    const auto trace = [](double velocity) {
        SwipeRig rig;
        rig.swipe.begin(QStringLiteral("row"));
        rig.swipe.update(-60);
        rig.swipe.end(velocity);
        std::vector<double> shifts;
        // The 40 frames, 640 ms, are a guard against a spring that does not stop; the check after
        // the loop then fails instead of the test hanging.
        for (int frame = 0; frame < 40 && rig.swipe.settling(); ++frame) {
            rig.clock.advance(milliseconds(16));
            shifts.push_back(rig.swipe.shift(QStringLiteral("row")));
        }
        EXPECT_FALSE(rig.swipe.settling()) << "the spring comes to rest";
        EXPECT_EQ(rig.swipe.shift(QStringLiteral("row")), 0);
        for (const double shift : shifts)
            EXPECT_LE(shift, 0) << "never past its place";
        return shifts;
    };
    const std::vector<double> still = trace(0);
    // An ASSERT, because the next lines index into the vector. Three frames also prove that the
    // row travels back rather than jumping.
    ASSERT_GE(still.size(), 3u);
    EXPECT_LT(still[0], 0);
    EXPECT_GT(still[0], -56.25) << "it starts back at once";
    EXPECT_EQ(trace(10000), trace(4000)) << "a fast fling is clamped";
    // A negative velocity throws the row further left, away from its place, so its path must
    // differ from that of a release at rest.
    EXPECT_NE(trace(-4000), still);

    // A drag caught while settling takes over from where the row is.
    SwipeRig rig;
    rig.swipe.begin(QStringLiteral("row"));
    rig.swipe.update(-80);
    rig.swipe.end(0);
    rig.clock.advance(milliseconds(16));
    const double caught = rig.swipe.shift(QStringLiteral("row"));
    // No end comes between: begin has to accept a row that is still on its way back and stop the
    // spring where it stands.
    rig.swipe.begin(QStringLiteral("row"));
    EXPECT_NEAR(rig.swipe.shift(QStringLiteral("row")), caught, 1e-9);
    // A step of 0 shows what distance the new drag started from. Counting from 0 would drop the
    // row to its place, and keeping the old 80 would throw it back to about -64.7. It has to start
    // from the distance that belongs to the caught shift; the wider tolerance leaves room for
    // rounding in that conversion.
    rig.swipe.update(0);
    EXPECT_NEAR(rig.swipe.shift(QStringLiteral("row")), caught, 1e-6);
}

// Reduced motion takes away the spring and the pop, but not the impact or the reply: end still
// returns true for an armed row, and the shift is 0 without the clock moving.
TEST(SwipeToReply, WithReducedMotionTheRowJumpsBackAndTheIconDoesNotPop)
{
    SwipeRig rig;
    rig.swipe.setReducedMotion(true);
    rig.swipe.begin(QStringLiteral("row"));
    rig.swipe.update(-60);
    EXPECT_EQ(rig.impacts, 1);
    EXPECT_NEAR(rig.swipe.iconScale(QStringLiteral("row")), 1.0, 1e-9) << "full size, no pop";
    rig.clock.advance(milliseconds(112));
    EXPECT_NEAR(rig.swipe.iconScale(QStringLiteral("row")), 1.0, 1e-9);
    EXPECT_TRUE(rig.swipe.end(2000));
    EXPECT_EQ(rig.swipe.shift(QStringLiteral("row")), 0);
    EXPECT_FALSE(rig.swipe.settling());
}

// ---- the ring -------------------------------------------------------------

TEST(UndoCountdown, ItCountsWholeSecondsDownAndShowsZeroOnlyAtTheEnd)
{
    FakeClock clock;
    UndoCountdown ring(clock, 5, Qt::black);
    struct Step {
        Duration at;
        int shown;
    };
    Duration now{};
    for (const Step &s : {Step{milliseconds(0), 5}, Step{milliseconds(999), 5}, Step{milliseconds(1000), 4},
                          Step{milliseconds(1001), 4}, Step{milliseconds(4000), 1}, Step{milliseconds(4950), 1},
                          Step{milliseconds(5000), 0}, Step{milliseconds(9000), 0}}) {
        // The steps are listed as times since the start while the clock takes differences, so the
        // time already passed is subtracted. The list must therefore stay in rising order.
        clock.advance(s.at - now);
        now = s.at;
        EXPECT_EQ(ring.secondsLeft(), s.shown) << s.at.count();
    }
    EXPECT_EQ(ring.fraction(), 0);
    EXPECT_EQ(ring.sweep(), 0) << "the ring has emptied";
    // A second ring made later starts full, whatever the first shows.
    UndoCountdown later(clock, 5, Qt::black);
    // The clock stands at 9 s here, so a full count shows that each ring measures from its own
    // creation and not from the clock's zero.
    EXPECT_EQ(later.secondsLeft(), 5);
    // A full sweep is the rounded 6.2832, not 2 * pi: the two differ by about 0.000015, far more
    // than the tolerance allows.
    EXPECT_NEAR(later.sweep(), 6.2832, 1e-9);
}

TEST(UndoCountdown, TheArcEmptiesClockwiseFromTheTop)
{
    // Half a ring left: the arc covers the right half only.
    QImage image(48, 48, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it has to be filled before anything is painted or
    // measured on it.
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the pixels are read.
        QPainter painter(&image);
        // The ring is laid out in 24 units and drawn on 48 pixels, so each point sampled below is
        // doubled as well.
        painter.scale(2, 2);
        CountdownRing::paintRing(painter, QRectF(0, 0, 24, 24), 0.5, Qt::black);
    }
    // 0 for the white background and 255 for full black, so a higher number means more ink.
    const auto darkness = [&](int x, int y) { return 255 - qGray(image.pixel(x, y)); };
    // The circle of radius 10.6 about (12, 12), at 2x.
    EXPECT_GT(darkness(2 * 22, 2 * 12), 150) << "the right side holds the arc";
    // Two bounds on one pixel: under 100 rules out the arc, over 10 rules out bare background.
    // What remains is the paler track beneath.
    EXPECT_LT(darkness(2 * 2, 2 * 12), 100) << "the left side holds only the track";
    EXPECT_GT(darkness(2 * 2, 2 * 12), 10) << "the track shows there";
}

// ---- the selection header -------------------------------------------------

class SelectionHeaderTest : public ::testing::Test {
protected:
    // The header joins the window's layout, which makes it a child of the root widget, so the root
    // deletes it and the test keeps a plain pointer. Events are run once at the end so that sizes
    // and visibility are settled before a test reads them.
    void SetUp() override
    {
        window = makeChatPageWindow(QStringLiteral("light"), {400, 200}, clock);
        // Motion is switched on here because the tests follow the bar as it widens; with reduced
        // motion it would be at its final width at once.
        window.root->findChild<MediaSettings *>()->setReducedMotion(false);
        header = new MessageSelectionHeader(clock, {.cancel = [this] { ++cancels; },
                                                    .deleteForMe = [this] { ++deletes; },
                                                    .forward = [this] { ++forwards; },
                                                    .menu = [this] { ++menus; }});
        window.root->layout()->addWidget(header);
        window.root->show();
        QCoreApplication::processEvents();
    }
    // Declared before the window, so it is destroyed after it: the widgets that hold a reference
    // to the clock go first.
    FakeClock clock;
    ChatPageWindow window;
    MessageSelectionHeader *header = nullptr;
    int cancels = 0, deletes = 0, forwards = 0, menus = 0;
};

TEST_F(SelectionHeaderTest, NothingChosenLeavesOnlyTheDimmedMenuAndOneChosenWidensTheBar)
{
    // 44 is one button's cell and 132 is three. With nothing chosen only the menu keeps its cell,
    // greyed out so that a click on it does not reach the callback.
    EXPECT_EQ(header->actionsWidth(), 44);
    EXPECT_EQ(header->actionsBar()->width(), 44);
    EXPECT_EQ(header->title()->text(), QStringLiteral("Выбрано (0)"));
    EXPECT_FALSE(header->menuButton()->isEnabled());
    EXPECT_FALSE(header->deleteButton()->isVisible());
    EXPECT_FALSE(header->forwardButton()->isVisible());
    QTest::mouseClick(header->menuButton(), Qt::LeftButton);
    EXPECT_EQ(menus, 0);
    saveScreenshot(window.root.get(), QStringLiteral("selection_header_0_400_light"));

    header->setCount(1);
    EXPECT_EQ(header->actionsWidth(), 44) << "the bar moves, not jumps";
    // Two halves of a 160 ms widening. A steady pace would stand at 44 + 44 = 88 after the first
    // half, so anything above that shows the easing.
    clock.advance(milliseconds(80));
    const int midway = header->actionsWidth();
    EXPECT_GT(midway, 44 + (132 - 44) / 2) << "ease-out: past half at half the time";
    EXPECT_LT(midway, 132);
    clock.advance(milliseconds(80));
    EXPECT_EQ(header->actionsWidth(), 132);
    EXPECT_EQ(header->actionsBar()->width(), 132);
    EXPECT_EQ(header->title()->text(), QStringLiteral("Выбрано (1)"));
    ASSERT_TRUE(header->menuButton()->isEnabled());
    // The cells from the right: menu, forward, delete.
    const int right = header->actionsBar()->width();
    // QRect::right() is the last pixel inside the rectangle, one less than the edge, hence the +
    // 1. With a bar of 132 the right edges lie at 132, 88 and 44.
    EXPECT_EQ(header->menuButton()->geometry().right() + 1, right);
    EXPECT_EQ(header->forwardButton()->geometry().right() + 1, right - 44);
    EXPECT_EQ(header->deleteButton()->geometry().right() + 1, right - 88);
    for (QToolButton *button : {header->cancelButton(), header->deleteButton(), header->forwardButton(),
                                header->menuButton()})
        QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(cancels + deletes + forwards + menus, 4);
    EXPECT_EQ(header->deleteButton()->toolTip(), QStringLiteral("Удалить у меня"));
    saveScreenshot(window.root.get(), QStringLiteral("selection_header_1_400_light"));

    // Back to none: narrows again, and with reduced motion at once.
    window.root->findChild<MediaSettings *>()->setReducedMotion(true);
    // The setting changed after the header was built, so this also shows that the header looks at
    // it anew when the count changes. The clock does not move between the two lines.
    header->setCount(0);
    EXPECT_EQ(header->actionsWidth(), 44);
}

TEST_F(SelectionHeaderTest, ANarrowHeaderShowsTheNumberAloneButKeepsTheWordsForTheTooltip)
{
    header->setCount(128);
    // Longer than the 160 ms the bar needs, so the title is measured against the bar at its full
    // 132 and not at a width in between.
    clock.advance(milliseconds(200));
    EXPECT_EQ(header->title()->text(), QStringLiteral("Выбрано (128)")) << "400 wide: the words fit";
    // At 220 wide the bar's 132 leaves 88 for the cancel button and the title together, too little
    // for the words.
    window.root->resize(220, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(header->title()->text(), QStringLiteral("128"));
    EXPECT_EQ(header->title()->toolTip(), QStringLiteral("Выбрано (128)"));
    EXPECT_EQ(header->title()->accessibleName(), QStringLiteral("Выбрано (128)"));
    saveScreenshot(window.root.get(), QStringLiteral("selection_header_128_narrow_light"));
}

// ---- the page ---------------------------------------------------------------

class RowWrappersPageTest : public ChatScreenTest {
protected:
    void SetUp() override { signInConnectedWithList(); }
    // The page was built on the state and the chat options, so it has to be destroyed before the
    // base class takes those down. The plain pointer is cleared first because deleting the root
    // deletes the page with it.
    void TearDown() override
    {
        page = nullptr;
        root.reset();
        ChatScreenTest::TearDown();
    }
    // Builds the window and the page and returns once the first history load is over, since rows
    // cannot be looked up before that. The motion setting is made before the page exists, so the
    // page starts with it. An ASSERT in here leaves only this helper; the test that called it goes
    // on.
    void openPage(int width = 400, const QString &theme = QStringLiteral("light"), bool reducedMotion = false)
    {
        ChatPageWindow window = makeChatPageWindow(theme, {width, 760}, clock);
        window.root->findChild<MediaSettings *>()->setReducedMotion(reducedMotion);
        // Only the root and the overlay host outlive the local window struct. The root is the
        // owner; the host and the page are plain pointers that are good only as long as it lives.
        root = std::move(window.root);
        overlays = window.overlays;
        page = new ChatDetailScreen(*state, {.chatId = kServerChat, .title = QStringLiteral("Борис")}, true, [] {},
                                    nullptr, &chatOptions);
        root->layout()->addWidget(page);
        root->show();
        ASSERT_TRUE(processEventsUntil([&] { return !page->screenState().history().initialLoading(); }));
    }
    // Gives the middle of a message's bubble in viewport coordinates, waiting first for its row to
    // arrive. The checks are EXPECTs because a function that returns a value cannot use ASSERT; if
    // the row does not come, row 0 is used and the failure is already recorded.
    QPoint bubbleCentre(const QString &key)
    {
        EXPECT_TRUE(processEventsUntil([&] { return page->list()->rowIndexOf(key).has_value(); })) << key.toStdString();
        // Brings the row positions up to date; without it rowRect could still describe the list
        // from before the latest row.
        page->list()->layoutNow();
        const int index = page->list()->rowIndexOf(key).value_or(0);
        // The bubble's layout depends on the width it is given, so it has to be the viewport's,
        // the same space the row rectangle is in. Its rectangle is relative to the row, so the
        // row's corner is added.
        const auto layout = page->bubbles().layoutAt(index, page->list()->rows()[std::size_t(index)],
                                                    page->list()->viewport()->width());
        return (page->list()->rowRect(index).topLeft() + layout->bubble.center()).toPoint();
    }
    // Sends one event straight to the viewport, handled before the call returns. By Qt's
    // convention a move names no button as its cause and reports the held ones in `buttons`, while
    // a release names the button but no longer lists it as held.
    void mouse(QEvent::Type type, QPoint at, Qt::MouseButtons buttons)
    {
        QWidget *viewport = page->list()->viewport();
        QMouseEvent event(type, at, viewport->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier);
        QApplication::sendEvent(viewport, &event);
    }
    // Presses on the bubble, drags `dx` sideways in two moves (the first
    // just past the drag distance) and, unless `hold`, lets go.
    void drag(const QString &key, int dx, bool hold = false)
    {
        const QPoint at = bubbleCentre(key);
        mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
        // The first move only has to get past Qt's drag distance so that the gesture counts as a
        // drag, and it must go the same way as `dx`. With a distance of 10 a drag of -44 passes
        // through -12.
        const int first = (QApplication::startDragDistance() + 2) * (dx < 0 ? -1 : 1);
        mouse(QEvent::MouseMove, at + QPoint(first, 0), Qt::LeftButton);
        mouse(QEvent::MouseMove, at + QPoint(dx, 0), Qt::LeftButton);
        if (!hold)
            mouse(QEvent::MouseButtonRelease, at + QPoint(dx, 0), Qt::NoButton);
    }
    // The id of the message being answered, or an empty string when there is none, so tests can
    // compare it with a posted id directly.
    QString repliedTo() const
    {
        const std::optional<Json> &reply = page->screenState().replyTo();
        return reply ? idToString(field(*reply, "_id")) : QString();
    }

    std::unique_ptr<QWidget> root;
    OverlayHost *overlays = nullptr;
    ChatDetailScreen *page = nullptr;
};

TEST_F(RowWrappersPageTest, ASwipeLeftPastTheThresholdAnswersTheMessageAndTheRowSpringsBack)
{
    const QStringList posted = post(3);
    openPage();
    const QString key = posted.last();
    ASSERT_TRUE(processEventsUntil([&] { return page->list()->rowIndexOf(key).has_value(); }));

    drag(key, -44);
    EXPECT_TRUE(repliedTo().isEmpty()) << "44 px answers nothing";
    // A second is ample for the spring to finish, so the next drag starts from a row at rest and
    // not from one caught on its way.
    clock.advance(std::chrono::seconds(1));

    for (const int dx : {-30, -45, -90}) {
        drag(key, dx, true);
        // The shift matches the whole distance from the press: the stretch needed to start the
        // drag is not taken off. The function takes a positive distance, hence the sign; by the
        // curve above 90 gives -67.5.
        EXPECT_NEAR(page->swipe().shift(key), SwipeToReply::shiftForDrag(-dx), 1e-9);
        page->list()->viewport()->repaint();
        saveScreenshot(root.get(), QStringLiteral("swipe_to_reply_%1_400_light").arg(-dx));
        // The row was left held by the drag, so the release is sent by hand, at the same point as
        // the last move so that it adds no distance.
        mouse(QEvent::MouseButtonRelease, bubbleCentre(key) + QPoint(dx, 0), Qt::NoButton);
        clock.advance(std::chrono::seconds(1));
        EXPECT_EQ(page->swipe().shift(key), 0) << "back in place";
    }
    EXPECT_EQ(repliedTo(), key) << "released armed, it answers the message";
    // Two of the rounds released armed and left a reply set. It has to go, or the checks for an
    // empty reply below would see the old one.
    page->screenState().clearReply();

    // A drag on a row that is released disarmed answers nothing, and the
    // row's own tap is not taken by the swipe's start.
    drag(posted.first(), -60, true);
    // Back from 60 to 20 left of the press: the drag had armed and falls under 45 again before the
    // release.
    mouse(QEvent::MouseMove, bubbleCentre(posted.first()) + QPoint(-20, 0), Qt::LeftButton);
    EXPECT_FALSE(page->swipe().armed());
    mouse(QEvent::MouseButtonRelease, bubbleCentre(posted.first()) + QPoint(-20, 0), Qt::NoButton);
    EXPECT_TRUE(repliedTo().isEmpty());
    clock.advance(std::chrono::seconds(1));

    // While messages are chosen, rows do not swipe.
    page->screenState().startSelectionWith({posted.first()});
    ASSERT_TRUE(processEventsUntil([&] { return page->selectionHeader()->isVisible(); }));
    drag(key, -90, true);
    EXPECT_EQ(page->swipe().shift(key), 0);
    mouse(QEvent::MouseButtonRelease, bubbleCentre(key) + QPoint(-90, 0), Qt::NoButton);
    EXPECT_TRUE(repliedTo().isEmpty());
}

TEST_F(RowWrappersPageTest, TheSelectionHeaderStandsForTheChatHeaderAndDeletesForTheUser)
{
    // The option is what gives a deletion its undo window; the toast with a countdown checked
    // below depends on it.
    chatOptions.setChatOption(state->currentUserId(), ChatOption::undoDelete, true);
    const QStringList posted = post(3);
    openPage();
    ASSERT_TRUE(processEventsUntil([&] { return page->list()->rowIndexOf(posted.last()).has_value(); }));
    EXPECT_FALSE(page->selectionHeader()->isVisible());
    page->screenState().startSelectionWith({posted.last(), posted.first()});
    ASSERT_TRUE(processEventsUntil([&] { return page->selectionHeader()->isVisible(); }));
    EXPECT_FALSE(page->header()->isVisible()) << "the chat header gives way";
    MessageSelectionHeader *header = page->selectionHeader();
    EXPECT_EQ(header->count(), 2);
    // Lets the header's bar finish widening before the screenshot.
    clock.advance(milliseconds(200));
    saveScreenshot(root.get(), QStringLiteral("selection_header_page_400_light"));

    QTest::mouseClick(header->deleteButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return overlays->currentSnack() != nullptr; }));
    EXPECT_FALSE(page->screenState().messageSelection().active()) << "the choice ends with the deletion";
    EXPECT_TRUE(processEventsUntil([&] { return page->header()->isVisible() && !header->isVisible(); }));
    SnackBar *toast = overlays->currentSnack();
    ASSERT_NE(toast->countdown(), nullptr) << "the toast counts its window down";
    // The full count, because the fake clock has not moved since the click; waiting for events
    // does not use up the undo window.
    EXPECT_EQ(toast->countdown()->secondsLeft(), 5);
    // Over the composer by 70.
    EXPECT_EQ(root->height() - toast->geometry().bottom() - 1, 70);
    saveScreenshot(root.get(), QStringLiteral("undo_snack_ring_400_light"));
    clock.advance(milliseconds(4500));
    EXPECT_EQ(toast->countdown()->secondsLeft(), 1);
    // 4500 + 500 reaches the end of the window exactly. The deletions go to the server only now,
    // one request for each message.
    clock.advance(milliseconds(500));
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("POST /api/messages/:id/delete-for-me")) == 2; }))
        << "both chosen messages go for the user";
    EXPECT_EQ(requestsTo(QStringLiteral("DELETE /api/messages/:id")), 0) << "for the user alone";
}

// The undo window of a text is 4 s on the page's clock. The first text is sent at 0 and the second
// at 2000 ms, so their rings must read 2 and 4 at the same moment.
TEST_F(RowWrappersPageTest, EachWaitingTextKeepsItsOwnRingAndALateCancelRestoresNothing)
{
    chatOptions.setChatOption(kAnna, ChatOption::undoSend, true);
    openPage();
    // Searches the page anew on each call, so it reflects bubbles added or removed since the last
    // one.
    const auto bubbles = [&] { return page->findChildren<PendingSendBubble *>(); };
    page->composerField()->setFocus();
    QTest::keyClicks(page->composerField(), QStringLiteral("first one"));
    QTest::keyClick(page->composerField(), Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return bubbles().size() == 1; }));
    PendingSendBubble *first = bubbles().front();
    EXPECT_EQ(first->chip()->countdown()->secondsLeft(), 4);
    EXPECT_LT(first->entranceProgress(), 1) << "it fades in";
    clock.advance(PendingSendBubble::kEntrance + milliseconds(16));
    EXPECT_EQ(first->entranceProgress(), 1);
    // A graphics effect makes Qt draw the widget through an off-screen picture on every repaint,
    // so it is dropped once the fade is done.
    EXPECT_EQ(first->graphicsEffect(), nullptr) << "entered, it keeps no effect";
    // The steps already taken are subtracted, which puts the clock at exactly 2000 ms whatever
    // kEntrance is.
    clock.advance(milliseconds(2000) - PendingSendBubble::kEntrance - milliseconds(16));
    QTest::keyClicks(page->composerField(), QStringLiteral("second one"));
    QTest::keyClick(page->composerField(), Qt::Key_Return);
    ASSERT_TRUE(processEventsUntil([&] { return bubbles().size() == 2; }));
    EXPECT_TRUE(bubbles().contains(first)) << "the first bubble is kept, not made again";
    EXPECT_EQ(first->chip()->countdown()->secondsLeft(), 2) << "its ring goes on";
    // The search result is not relied on for its order, so the second bubble is found as the one
    // that is not the first.
    PendingSendBubble *second = bubbles().front() == first ? bubbles().back() : bubbles().front();
    EXPECT_EQ(second->chip()->countdown()->secondsLeft(), 4);
    // In queue order, once the column is laid out.
    EXPECT_TRUE(processEventsUntil([&] { return first->y() < second->y(); })) << "in queue order";
    // The clock now stands at 2300 ms, so 1.7 s and 3.7 s are left and both texts are still
    // waiting when their chips are clicked.
    clock.advance(milliseconds(300));
    saveScreenshot(root.get(), QStringLiteral("pending_send_two_400_light"));

    // The queue sent the second already: its cancel puts nothing back.
    UndoSendQueue *queue = state->undoSendQueue();
    // Taking the item out of the queue by hand stands for its sending. No events run before the
    // click, so the bubble is still there to be clicked although its item is gone.
    ASSERT_TRUE(queue->remove(second->itemId()).has_value());
    QTest::mouseClick(second->chip(), Qt::LeftButton);
    EXPECT_TRUE(page->composerField()->toPlainText().isEmpty());
    // The first one's cancel brings its text back.
    QTest::mouseClick(first->chip(), Qt::LeftButton);
    EXPECT_EQ(page->composerField()->toPlainText(), QStringLiteral("first one"));
}

// The active chat is one value shared by all pages. Closing the upper page leaves it empty instead
// of giving it back, so the page below has to claim it again when it is shown, not only when it is
// built.
TEST_F(RowWrappersPageTest, AChatShownAgainAfterAnotherClosedOverItIsTheOpenChatAgain)
{
    openPage();
    ASSERT_EQ(state->openChatId(), std::optional<QString>(kServerChat));
    // Another chat's page opened over it and released itself on closing.
    page->hide();
    state->messages().setActiveChat(QStringLiteral("6650a1f0c0ffee0000000999"));
    state->messages().clearActiveChat(QStringLiteral("6650a1f0c0ffee0000000999"));
    EXPECT_FALSE(state->openChatId());
    page->show();
    EXPECT_EQ(state->openChatId(), std::optional<QString>(kServerChat)) << "what arrives now is read";
}

// Four rounds over one signed-in state, which outlives each page. Every round therefore has to
// clear its reply, let its waiting text go and end its selection, or these would show up in the
// next screenshots.
TEST_F(RowWrappersPageTest, TheWrappersInEveryLook)
{
    chatOptions.setChatOption(kAnna, ChatOption::undoSend, true);
    const QStringList posted = post(4);
    for (const int width : {400, 1200})
        for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            const QString look = QStringLiteral("%1_%2").arg(width).arg(theme);
            openPage(width, theme, true);
            ASSERT_TRUE(processEventsUntil([&] { return page->list()->rowIndexOf(posted.last()).has_value(); }));
            // Released armed at 60, this sets a reply, which is cleared right after so that the
            // composer is bare for the next picture. With reduced motion the row is back at once
            // and the clock need not move.
            drag(posted.last(), -60, true);
            page->list()->viewport()->repaint();
            saveScreenshot(root.get(), QStringLiteral("swipe_to_reply_60_") + look);
            mouse(QEvent::MouseButtonRelease, bubbleCentre(posted.last()) + QPoint(-60, 0), Qt::NoButton);
            page->screenState().clearReply();

            page->composerField()->setFocus();
            QTest::keyClicks(page->composerField(), QStringLiteral("A text that waits its turn to be sent"));
            QTest::keyClick(page->composerField(), Qt::Key_Return);
            ASSERT_TRUE(processEventsUntil([&] { return !page->findChildren<PendingSendBubble *>().isEmpty(); }));
            QCoreApplication::processEvents();
            saveScreenshot(root.get(), QStringLiteral("pending_send_") + look);
            // Past the 4 s a text waits, so the bubble has had its time before the selection is
            // photographed.
            clock.advance(std::chrono::seconds(5));

            page->screenState().startSelectionWith({posted.last()});
            ASSERT_TRUE(processEventsUntil([&] { return page->selectionHeader()->isVisible(); }));
            QCoreApplication::processEvents();
            saveScreenshot(root.get(), QStringLiteral("selection_header_page_") + look);
            // The selection is changed directly, so listeners have to be told by hand; the
            // notification is what makes the page look again and bring its own header back.
            page->screenState().messageSelection().set(false, {});
            state->notifyChanged();
            ASSERT_TRUE(processEventsUntil([&] { return !page->selectionHeader()->isVisible(); }));
            // Page and window go before the next openPage, so two pages are not alive on the same
            // state at once.
            page = nullptr;
            root.reset();
        }
}

TEST(PendingSendBubble, ALongTextShowsSixLinesWithinThreeQuartersOfTheWidth)
{
    FakeClock clock;
    ChatPageWindow window = makeChatPageWindow(QStringLiteral("light"), {400, 400}, clock);
    QString text;
    for (int i = 0; i < 40; ++i)
        text += QStringLiteral("слово%1 ").arg(i);
    // The layout takes over the bubble when it is added below, so nothing here deletes it.
    auto *bubble = new PendingSendBubble(clock, QStringLiteral("1"), text, QStringLiteral("tailed"), [] {});
    bubble->setAvailableWidth(400);
    window.root->layout()->addWidget(bubble);
    window.root->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(bubble->shownLines(), PendingSendBubble::kMaxLines);
    EXPECT_TRUE(bubble->shownText().endsWith(QChar(0x2026))) << bubble->shownText().toStdString();
    // The limit is 74 % of the available width, 296 of 400, not a full three quarters.
    EXPECT_LE(bubble->bubble()->width(), int(400 * 0.74));
    const auto short_ = new PendingSendBubble(clock, QStringLiteral("2"), QStringLiteral("ок"), QStringLiteral("outline"),
                                              [] {});
    short_->setAvailableWidth(400);
    window.root->layout()->addWidget(short_);
    QCoreApplication::processEvents();
    EXPECT_EQ(short_->shownLines(), 1);
    EXPECT_LT(short_->bubble()->width(), 100) << "a short text keeps a short bubble";
    // The bubble widget fills the row and the visible bubble sits inside it, so a left edge beyond
    // 200 means it is in the right half.
    EXPECT_GT(short_->bubble()->geometry().left(), 200) << "on the own side";
    // Reduced motion: both show at full opacity at once.
    EXPECT_EQ(bubble->entranceProgress(), 1);
    EXPECT_EQ(bubble->graphicsEffect(), nullptr);
    saveScreenshot(window.root.get(), QStringLiteral("pending_send_tailed_outline_400_light"));
}

// ---- the sheets ------------------------------------------------------------

TEST(MessageTextSelectionSheet, AFragmentIsOfferedOnlyForARealSelectionInsideTheText)
{
    // 13 characters: the word takes 0 to 5, the comma 6, three blanks 7 to 9 and the last word 10
    // to 12. An end of 13 is therefore still valid and 14 is not.
    const QString text = QStringLiteral("Привет,   мир");
    struct Case {
        int start, end;
        // Three outcomes in two layers: no value means no reply entry, an empty string means an
        // entry whose fragment was only blanks, and otherwise it is the fragment itself.
        std::optional<QString> offer;
        const char *why;
    };
    for (const Case &c : {Case{0, 6, QStringLiteral("Привет"), "a word"},
                          Case{6, 0, QStringLiteral("Привет"), "selected backwards"},
                          Case{7, 10, QString(), "blanks only: offered, empty"},
                          Case{3, 3, std::nullopt, "a caret only"},
                          Case{-1, 3, std::nullopt, "no selection"},
                          Case{5, 14, std::nullopt, "beyond the text"},
                          Case{10, 13, QStringLiteral("мир"), "to the very end"}})
        EXPECT_EQ(replyFragmentOffer(text, c.start, c.end), c.offer) << c.why;
}

// Turns a task with a result into one without, dropping what the sheet returned. The task is taken
// by value so that it lives in this coroutine's frame for as long as the sheet is shown.
QCoro::Task<> sheetClosed(QCoro::Task<std::optional<QVariant>> shown)
{
    co_await std::move(shown);
}

class TextSheetsTest : public RowWrappersPageTest {
protected:
    // Shows a sheet and returns once it is visible, leaving its task to run on its own so that the
    // test can work on the open sheet. A sheet is deleted when it closes, so callers keep the
    // result in a QPointer and wait for that to become null.
    template <typename Sheet>
    Sheet *open(Sheet *sheet)
    {
        spawnDetached(sheetClosed(overlays->showSheet(sheet, {.isScrollControlled = true})));
        EXPECT_TRUE(processEventsUntil([&] { return sheet->isVisible(); }));
        return sheet;
    }
    // Sets the anchor at `start` and the caret at `end`; equal values leave a bare caret.
    // textCursor() returns a copy, so the selection takes effect only when the cursor is set back.
    void select(QPlainTextEdit *view, int start, int end)
    {
        QTextCursor cursor = view->textCursor();
        cursor.setPosition(start);
        cursor.setPosition(end, QTextCursor::KeepAnchor);
        view->setTextCursor(cursor);
    }
};

TEST_F(TextSheetsTest, TheSelectionSheetRepliesWithTheFragmentAndCopiesTheWholeText)
{
    openPage(400, QStringLiteral("light"), true);
    const QString text = QStringLiteral("Первая строка\nвторая  строка\n\nконец");
    // Without fragment replies only the usual entries.
    QPointer<MessageTextSelectionSheet> plain = open(new MessageTextSelectionSheet(text, {}));
    select(plain->textView(), 0, 6);
    EXPECT_EQ(plain->menuLabels(), (QStringList{QStringLiteral("Копировать"), QStringLiteral("Выбрать все")}));
    saveScreenshot(root.get(), QStringLiteral("text_selection_sheet_400_light"));
    closeEnclosingLayer(plain);
    ASSERT_TRUE(processEventsUntil([&] { return !plain; }));

    QStringList replied;
    QPointer<MessageTextSelectionSheet> sheet =
        open(new MessageTextSelectionSheet(text, [&](QString fragment) { replied << fragment; }));
    select(sheet->textView(), 3, 3);
    EXPECT_FALSE(sheet->menuLabels().contains(QStringLiteral("Ответить на фрагмент"))) << "a caret offers none";
    // Position 13 is the line break, the second line begins at 14, and 20 and 21 are the two
    // blanks between its words.
    select(sheet->textView(), 20, 22);
    ASSERT_TRUE(sheet->menuLabels().contains(QStringLiteral("Ответить на фрагмент"))) << "blanks are offered";
    sheet->replyWithSelection();
    EXPECT_TRUE(replied.isEmpty()) << "but a fragment of blanks does nothing";
    EXPECT_TRUE(sheet);
    // The word alone, 14 to 19. The earlier attempt on blanks left the sheet open, so the same
    // sheet is used again.
    select(sheet->textView(), 14, 20);
    sheet->replyWithSelection();
    EXPECT_EQ(replied, QStringList{QStringLiteral("вторая")});
    ASSERT_TRUE(processEventsUntil([&] { return !sheet; })) << "the reply closes the sheet";

    sheet = open(new MessageTextSelectionSheet(text, {}));
    QTest::mouseClick(sheet->copyAllButton(), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text) << "exactly, line breaks and all";
    ASSERT_TRUE(processEventsUntil([&] { return !sheet; }));
    ASSERT_NE(overlays->currentSnack(), nullptr);
    EXPECT_EQ(overlays->currentSnack()->text(), QStringLiteral("Скопировано"));
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(processEventsUntil([&] { return overlays->currentSnack() == nullptr; })) << "for one second";
}

TEST_F(TextSheetsTest, TheTranslationSheetShowsTheTrimmedAnswerOrSaysWhyNot)
{
    openPage(400, QStringLiteral("light"), true);
    struct Case {
        const char *mode;
        std::optional<QString> translation;
        std::optional<QString> error;
    };
    // One case for each kind of answer: a translation, an empty one, a refusal and none at all.
    // Translation and error exclude each other.
    for (const Case &c : {Case{"normal", QStringLiteral("[перевод] Привет"), std::nullopt},
                          Case{"blank", std::nullopt, QStringLiteral("Перевод недоступен")},
                          Case{"refuse", std::nullopt, QStringLiteral("ОРВЕН AI не смог перевести этот текст")},
                          Case{"silent", std::nullopt,
                               QStringLiteral("Перевод занял слишком много времени. Попробуйте ещё раз.")}}) {
        // Tells the test server how to answer next. It has to come before the click, and it stays
        // in force until changed, which is why the test sets it back to normal at the end of each
        // part.
        control.post(QStringLiteral("/__test/ai-composer"), Json{{"mode", c.mode}});
        QPointer<MessageTranslationSheet> sheet =
            open(new MessageTranslationSheet(*state, QStringLiteral("Привет"), kServerChat));
        QTest::mouseClick(sheet->translateButton(), Qt::LeftButton);
        // Checked before any events run: the click itself must mark the sheet busy and disable the
        // button, so a second click cannot start another request.
        EXPECT_TRUE(sheet->busy());
        EXPECT_EQ(sheet->translateButton()->text(), QStringLiteral("Переводим…"));
        EXPECT_FALSE(sheet->translateButton()->isEnabled());
        // Only this case needs the clock, as the server gives no answer and the sheet's own
        // timeout has to end the wait. Stopping 1 ms short first, with events run, shows that it
        // does not give up early.
        if (QString::fromLatin1(c.mode) == u"silent") {
            clock.advance(MessageTranslationSheet::kTimeout - milliseconds(1));
            QCoreApplication::processEvents();
            EXPECT_TRUE(sheet->busy()) << "still waiting just before 40 s";
            clock.advance(milliseconds(1));
        }
        ASSERT_TRUE(processEventsUntil([&] { return !sheet->busy(); })) << c.mode;
        EXPECT_EQ(sheet->translation(), c.translation) << c.mode;
        EXPECT_EQ(sheet->error(), c.error) << c.mode;
        EXPECT_EQ(sheet->translateButton()->isVisible(), !c.translation) << "no new run once translated";
        EXPECT_EQ(sheet->errorLabel()->isVisible(), c.error.has_value());
        saveScreenshot(root.get(), QStringLiteral("translation_sheet_%1_400_light").arg(QLatin1String(c.mode)));
        if (c.translation) {
            QTest::mouseClick(sheet->copyButton(), Qt::LeftButton);
            EXPECT_EQ(QGuiApplication::clipboard()->text(), *c.translation);
        }
        // The sheet must be gone before the next round, which opens a new one and reuses the
        // names.
        closeEnclosingLayer(sheet);
        ASSERT_TRUE(processEventsUntil([&] { return !sheet; }));
    }
    control.post(QStringLiteral("/__test/ai-composer"), Json{{"mode", "normal"}});

    // With the inline form the translation goes back to the chat and the
    // sheet closes.
    QStringList handed;
    QPointer<MessageTranslationSheet> sheet = open(new MessageTranslationSheet(
        *state, QStringLiteral("Привет"), kServerChat, [&](QString translation) { handed << translation; }));
    QTest::mouseClick(sheet->translateButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !sheet; }));
    EXPECT_EQ(handed, QStringList{QStringLiteral("[перевод] Привет")});

    // Another account by the answer: the sheet closes without a result.
    control.post(QStringLiteral("/__test/ai-composer"), Json{{"mode", "silent"}});
    sheet = open(new MessageTranslationSheet(*state, QStringLiteral("Привет"), kServerChat,
                                             [&](QString translation) { handed << translation; }));
    QTest::mouseClick(sheet->translateButton(), Qt::LeftButton);
    signIn(kBoris, tokensFor(kBoris));
    // Runs out the timeout so that the waiting request ends under the new account. The sheet then
    // closes without an error to read, and the list still holds only the one translation handed
    // over before.
    clock.advance(MessageTranslationSheet::kTimeout);
    ASSERT_TRUE(processEventsUntil([&] { return !sheet; }));
    EXPECT_EQ(handed.size(), 1);
    control.post(QStringLiteral("/__test/ai-composer"), Json{{"mode", "normal"}});
}

} // namespace
} // namespace velmina::testing
