// The drawing page: what presses and drags make of the sheet (pen, move,
// eraser, their reach and limits), the history, the stored form of the
// strokes, and what the page closes with.

#include "support/fake_clock.h"
#include "support/test_support.h"
#include "ui/navigator_test_window.h"

#include "ui/notebook/notebook_drawing.h"
#include "ui/notebook/notebook_views.h"

#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// Checks the drawing sheet at two levels: the state object alone, fed presses, drags and releases
// in pixels of a fixed sheet, and the whole page in a window, clicked with the mouse. The state
// keeps points as fractions of the sheet, so the tests give pixels and expect values between 0 and
// 1. A stroke begins with a press that returns true, grows with drags and enters the history at
// release. The page tests push the page on a navigator and read what it closes with from a shared
// optional, filled when the push ends.
constexpr QSizeF kPaper{360, 480};

// A stroke through these normalised points.
std::shared_ptr<const NotebookStroke> stroke(std::vector<QPointF> points, double width = 4, QRgb color = 0xFF27323B)
{
    // The default width and colour are the ones a fresh pen draws with, as the first test below
    // checks, so a built stroke and a drawn dot differ only in their points.
    return std::make_shared<NotebookStroke>(color, width, std::move(points));
}

// A pen tap at a pixel of the 360 × 480 sheet.
void dot(NotebookDrawingState &state, QPointF at)
{
    // A failed assertion here returns from this helper alone, not from the test that called it, so
    // the caller goes on with one stroke fewer and fails at its own count.
    ASSERT_TRUE(state.press(at, kPaper));
    state.release();
}

TEST(NotebookDrawingState, ThePenMakesADotAndALineKeepingOnlyPointsApart)
{
    NotebookDrawingState state;
    dot(state, {180, 240});
    ASSERT_EQ(state.strokes().size(), 1u);
    EXPECT_EQ(state.strokes()[0]->points(), std::vector<QPointF>{QPointF(0.5, 0.5)});
    EXPECT_EQ(state.strokes()[0]->width(), 4.0);
    EXPECT_EQ(state.strokes()[0]->color(), 0xFF27323Bu);

    ASSERT_TRUE(state.press({0, 0}, kPaper));
    state.drag({0.5, 0.5}, kPaper);     // 0.0014 away: too close to keep
    state.drag({36, 0}, kPaper);        // 0.1 along
    // Each axis is held on its own: -50 becomes 0, and 900 / 480 = 1.875 becomes 1, which gives
    // the last point {0, 1}.
    state.drag({-50, 900}, kPaper);     // off the sheet: held at its edge
    EXPECT_TRUE(state.isDrawing());
    // The dot made earlier could be undone, yet while a stroke is in progress the state reports no
    // undo at all, so the history can't change under an open stroke.
    EXPECT_FALSE(state.canUndo()) << "no history while a stroke is drawn";
    state.release();
    ASSERT_EQ(state.strokes().size(), 2u);
    EXPECT_EQ(state.strokes()[1]->points(), (std::vector<QPointF>{{0, 0}, {0.1, 0}, {0, 1}}));
    // One point from the dot and three kept from the line; the drag that was too close adds
    // nothing to the sum.
    EXPECT_EQ(state.pointCount(), 4);
}

TEST(NotebookDrawingState, TheOldestOfTwentyNineChangesIsForgotten)
{
    NotebookDrawingState state;
    for (int i = 0; i < 29; ++i)
        dot(state, {10.0 + i * 10, 100});
    // The history holds 28 steps. With 29 dots, the step from the empty sheet to the first dot has
    // dropped out, so 28 undos leave 29 - 28 = 1 stroke.
    for (int i = 0; i < 28; ++i) {
        ASSERT_TRUE(state.canUndo()) << "after " << i << " undos";
        state.undo();
    }
    EXPECT_FALSE(state.canUndo());
    EXPECT_EQ(state.strokes().size(), 1u) << "back to the first change, not to the empty sheet";
    EXPECT_TRUE(state.canRedo());
    state.redo();
    EXPECT_EQ(state.strokes().size(), 2u);
    dot(state, {300, 300});
    EXPECT_FALSE(state.canRedo()) << "a new change after undo empties the redo list";
}

TEST(NotebookDrawingState, AMovedStrokeStopsAtTheEdgeAndMovesBackFromWhereItBegan)
{
    NotebookDrawingState state({stroke({{0.8, 0.5}, {0.9, 0.6}})});
    state.setTool(NotebookTool::move);
    // Pixel (288, 240) is exactly the stroke's first point, so the press picks the stroke up and
    // later drags are measured from there.
    ASSERT_TRUE(state.press({0.8 * 360, 240}, kPaper));
    EXPECT_EQ(state.selectedIndex(), 0);
    state.drag({359, 240}, kPaper); // far to the right
    // Reads the stroke from the state at each call, so every check sees the points as the latest
    // drag left them.
    const auto points = [&] { return state.strokes()[0]->points(); };
    EXPECT_DOUBLE_EQ(points()[1].x(), 1.0) << "the outermost point reaches the edge";
    EXPECT_NEAR(points()[0].x(), 0.9, 1e-9);
    // The shift counts from the press, not from where the edge stopped the stroke: 0.7 - 0.8 =
    // -0.1 puts the points at 0.7 and 0.8. Added to the stopped position, the way back from 359 /
    // 360 would leave the first point near 0.6.
    state.drag({0.7 * 360, 240}, kPaper); // back, within the same drag
    EXPECT_NEAR(points()[0].x(), 0.7, 1e-9);
    EXPECT_NEAR(points()[1].x(), 0.8, 1e-9);
    state.release();
    EXPECT_EQ(state.selectedIndex(), 0) << "a moved stroke stays picked";
    state.undo();
    EXPECT_NEAR(points()[0].x(), 0.8, 1e-9) << "one drag is one undo step";
    // The stroke the state was built with is no history step, so undoing the drag leaves nothing
    // more to undo.
    EXPECT_FALSE(state.canUndo());
}

TEST(NotebookDrawingState, ThinStrokesAreCaughtWithinFourteenPixelsAndTheTopOneFirst)
{
    // A horizontal line across the middle, 1 unit wide, and a thick one over
    // its left half.
    NotebookDrawingState state({stroke({{0.1, 0.5}, {0.9, 0.5}}, 1), stroke({{0.1, 0.5}, {0.4, 0.5}}, 16)});
    // The cases fit a reach of half the width plus 8, but no less than 14 pixels: width 1 gives
    // 8.5, so 14 holds, and width 16 gives 16. The thick line ends at 0.4 × 360 = 144, so the
    // cases at x = 270 meet the thin one alone.
    const struct {
        QPointF at;
        std::optional<int> hit;
    } cases[] = {
        {{270, 240 + 13.9}, 0},      // the thin one, just within 14 px
        {{270, 240 + 14.5}, std::nullopt},
        {{100, 240 + 15.9}, 1},      // the thick one reaches 16 / 2 + 8
        {{100, 240}, 1},             // both: the one drawn last
        {{335, 240}, 0},             // past its end, within reach of the last point
        {{36, 240 + 200}, std::nullopt},
    };
    for (const auto &c : cases)
        EXPECT_EQ(state.hitTest(c.at, kPaper), c.hit) << c.at.x() << ", " << c.at.y();
    state.setTool(NotebookTool::erase);
    // The point lies on both lines, so what is left shows which one the eraser took.
    ASSERT_TRUE(state.press({100, 240}, kPaper));
    state.release();
    ASSERT_EQ(state.strokes().size(), 1u);
    EXPECT_EQ(state.strokes()[0]->width(), 1.0) << "the eraser takes the one on top";
}

TEST(NotebookDrawingState, TheFourHundredAndFirstStrokeIsRefusedUntilOneIsUndone)
{
    NotebookDrawingState state;
    for (int i = 0; i < 400; ++i)
        dot(state, {double(i % 360), double(i / 360 * 10)});
    EXPECT_EQ(state.strokes().size(), 400u);
    // A refused press returns false and opens no stroke, so there is nothing to release
    // afterwards.
    EXPECT_FALSE(state.press({200, 200}, kPaper));
    EXPECT_FALSE(state.isDrawing());
    state.undo();
    EXPECT_TRUE(state.press({200, 200}, kPaper));
    state.release();
    EXPECT_EQ(state.strokes().size(), 400u);

    // Points are capped too: a stroke keeps what it had when the sum ran out.
    NotebookDrawingState full({stroke(std::vector<QPointF>(11'999, QPointF(0.5, 0.5)))});
    // The sheet starts with 11,999 points, so this press takes the last free one; the drag that
    // follows is far enough to be kept, but finds the sum used up.
    ASSERT_TRUE(full.press({0, 0}, kPaper));
    full.drag({100, 100}, kPaper);
    full.release();
    EXPECT_EQ(full.pointCount(), 12'000);
    EXPECT_EQ(full.strokes().back()->points().size(), 1u);
}

TEST(NotebookDrawingState, StrokesAreStoredToFourDecimalsAndReadBack)
{
    const Json stored = notebookStrokesJson({stroke({{0.123456, 0.5}, {0.99999, 0.00004}}, 2.5, 0xFF356799)});
    // 0.123456 is rounded to 0.1235, 0.99999 up to 1.0 and 0.00004 down to 0.0; the colour is
    // 0xFF356799 as a plain unsigned number.
    EXPECT_EQ(stored, Json::parse(R"([{"color":4281690009,"width":2.5,"points":[[0.1235,0.5],[1.0,0.0]]}])"));
    const NotebookStrokes back = notebookStrokesFrom(stored);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]->color(), 0xFF356799u);
    // Reading back gives the rounded value: what the fourth decimal dropped is not restored.
    EXPECT_EQ(back[0]->points()[0], QPointF(0.1235, 0.5));
}

// Opens the drawing page in a light 400 × 760 window and catches what it closes with. A test calls
// open(), works the page by mouse, then waits for `result` to hold a value.
class NotebookDrawingPageTest : public ::testing::Test {
protected:
    void SetUp() override { window = showNavigatorTestWindow(clock, {400, 760}, QStringLiteral("light")); }
    // The window goes first: a page still open ends its push into `result`.
    void TearDown() override { window.root.reset(); }

    NotebookDrawing *open(std::optional<Json> initial)
    {
        auto *page = new NotebookDrawing({.noteTitle = QStringLiteral("Поездка"),
                                          .initialStrokes = std::move(initial),
                                          .pickColor = [](QWidget *, qint64) -> QCoro::Task<std::optional<qint64>> {
                                              // Answers at once with a fixed colour in place of a
                                              // colour dialog, so a click on the custom colour
                                              // button needs no further input.
                                              co_return 0xFF112233;
                                          }});
        // The push may end after the test (its page still open): its answer
        // goes where the coroutine itself holds it.
        spawnDetached([](Navigator *n, NotebookDrawing *p, std::shared_ptr<std::optional<QVariant>> out) -> QCoro::Task<> {
            // The coroutine gets all it uses as parameters, which are copied into its frame.
            // Captures would live in the lambda object, which is gone after this statement, while
            // the push goes on until the page closes.
            auto pushed = n->push(p);
            *out = co_await std::move(pushed);
        }(window.navigator, page, popped));
        // The transition is cut short on each turn, and the wait ends only with the page on top
        // and visible, so that later clicks land on it.
        EXPECT_TRUE(processEventsUntil([&] {
            window.navigator->finishTransition();
            return window.navigator->top() == page && page->isVisible();
        }));
        return page;
    }
    // A point of the sheet as the person taps it.
    void tap(NotebookDrawing *page, QPointF fraction)
    {
        const QRectF paper = page->paper()->paperRect();
        // The sheet may take just a part of its widget, so the fraction is applied to the sheet's
        // rectangle and then rounded to a whole pixel, which is why the stored points are compared
        // with a tolerance.
        const QPoint at = (paper.topLeft() + QPointF(paper.width() * fraction.x(), paper.height() * fraction.y())).toPoint();
        QTest::mouseClick(page->paper(), Qt::LeftButton, {}, at);
    }
    QWidget *named(QWidget *in, const char *name) { return in->findChild<QWidget *>(QString::fromLatin1(name)); }
    void click(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible() && widget->isEnabled()) << widget->objectName().toStdString();
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }

    FakeClock clock;
    NavigatorTestWindow window;
    std::shared_ptr<std::optional<QVariant>> popped = std::make_shared<std::optional<QVariant>>();
    // An alias for short reading. It must stay declared after `popped`, since members are
    // initialised in that order and it is bound to what `popped` points to.
    std::optional<QVariant> &result = *popped;
};

TEST_F(NotebookDrawingPageTest, ADotEnablesInsertAndThePageClosesWithThePictureAndTheStrokes)
{
    NotebookDrawing *page = open(std::nullopt);
    QWidget *insert = named(page, "notebook-drawing-save");
    ASSERT_NE(insert, nullptr);
    EXPECT_EQ(static_cast<QAbstractButton *>(insert)->text(), QStringLiteral("Вставить"));
    EXPECT_FALSE(insert->isEnabled()) << "an empty new drawing cannot be inserted";
    saveScreenshot(window.root.get(), QStringLiteral("notebook_drawing_empty_400_light"));

    click(named(page, "notebook-drawing-custom"));
    // The picker is a coroutine the page awaits, so the test waits for the colour to reach the
    // state; a tap before that could draw in the old one.
    ASSERT_TRUE(processEventsUntil([&] { return page->state().color() == 0xFF112233u; }));
    tap(page, {0.5, 0.25});
    ASSERT_EQ(page->state().strokes().size(), 1u);
    EXPECT_TRUE(insert->isEnabled());
    EXPECT_TRUE(named(page, "notebook-drawing-undo")->isEnabled());
    saveScreenshot(window.root.get(), QStringLiteral("notebook_drawing_dot_400_light"));

    click(insert);
    ASSERT_TRUE(processEventsUntil([&] { return result.has_value(); }));
    const std::optional<NotebookDrawingResult> drawing = notebookDrawingResult(result);
    ASSERT_TRUE(drawing);
    const QImage picture = QImage::fromData(drawing->preview, "PNG");
    ASSERT_EQ(picture.size(), QSize(900, 1200));
    // The tap at (0.5, 0.25) falls at 0.5 × 900 = 450 and 0.25 × 1200 = 300 in the picture, which
    // keeps the sheet's 3:4 shape.
    EXPECT_EQ(picture.pixel(450, 300), 0xFF112233u) << "the dot, in the chosen colour, at the quarter height";
    EXPECT_EQ(picture.pixel(10, 10), 0xFFFFFFFFu);
    ASSERT_EQ(drawing->strokes.size(), 1u);
    const Json &only = drawing->strokes[0];
    EXPECT_EQ(only["color"], 0xFF112233u);
    EXPECT_EQ(only["width"], 4.0);
    ASSERT_EQ(only["points"].size(), 1u);
    EXPECT_NEAR(only["points"][0][0].get<double>(), 0.5, 0.005);
    EXPECT_NEAR(only["points"][0][1].get<double>(), 0.25, 0.005);
}

TEST_F(NotebookDrawingPageTest, AnOldDrawingErasedToNothingIsSavedWhite)
{
    NotebookDrawing *page = open(notebookStrokesJson({stroke({{0.2, 0.5}, {0.8, 0.5}}, 6)}));
    QWidget *save = named(page, "notebook-drawing-save");
    EXPECT_EQ(static_cast<QAbstractButton *>(save)->text(), QStringLiteral("Сохранить"));
    click(named(page, "notebook-drawing-erase"));
    EXPECT_TRUE(named(page, "notebook-drawing-hint")->isVisible());
    EXPECT_EQ(static_cast<QLabel *>(named(page, "notebook-drawing-hint"))->text(),
              QStringLiteral("Коснитесь штриха, чтобы стереть его"));
    tap(page, {0.5, 0.5});
    ASSERT_TRUE(page->state().strokes().empty());
    // click() asserts that the button is enabled, so this also proves that a drawing opened with
    // strokes can be saved empty, unlike a new one.
    click(save);
    ASSERT_TRUE(processEventsUntil([&] { return result.has_value(); }));
    const std::optional<NotebookDrawingResult> drawing = notebookDrawingResult(result);
    ASSERT_TRUE(drawing);
    EXPECT_EQ(drawing->strokes, Json::array());
    const QImage picture = QImage::fromData(drawing->preview, "PNG");
    // The middle of the picture, where the erased line ran.
    EXPECT_EQ(picture.pixel(450, 600), 0xFFFFFFFFu);
}

TEST_F(NotebookDrawingPageTest, APenAtTheLimitSaysSoAndStartsNothing)
{
    NotebookStrokes many;
    // One-point strokes, 100 to a row in four rows at the top (y from 0 to 0.03), so the tap at
    // 0.9 is far from them all.
    for (int i = 0; i < 400; ++i)
        many.push_back(stroke({{0.01 * (i % 100), 0.01 * (i / 100)}}));
    NotebookDrawing *page = open(notebookStrokesJson(many));
    tap(page, {0.5, 0.9});
    EXPECT_EQ(page->state().strokes().size(), 400u);
    EXPECT_TRUE(processEventsUntil([&] {
        // The window runs on the fake clock, so it is moved on by hand on each turn. The search
        // covers the whole window and not just the page, wherever the message is shown.
        clock.advance(std::chrono::milliseconds(100));
        for (QLabel *label : window.root->findChildren<QLabel *>())
            if (label->isVisible() && label->text() == QStringLiteral("Рисунок достиг предела штрихов."))
                return true;
        return false;
    }));
}

} // namespace
} // namespace velmina::testing
