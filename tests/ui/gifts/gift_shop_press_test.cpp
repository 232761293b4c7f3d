// A shop tile pressed shrinks to 96 % of its size, picture and texts with
// it, easing out over 130 ms on the clock, and grows back the same way on
// release; under reduced motion both happen at once.

#include "support/fake_clock.h"
#include "theme/media_settings.h"
#include "ui/gifts/gift_grids.h"
#include "ui/glass/motion_loop.h"

#include <QtGui/QImage>
#include <QtTest/QTest>
#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::FakeClock;
using namespace std::chrono_literals;

namespace {

QList<GiftItem> twoGifts()
{
    return {GiftItem{.id = QStringLiteral("g-rose"), .title = QStringLiteral("Роза"), .price = 150},
            GiftItem{.id = QStringLiteral("g-bear"), .title = QStringLiteral("Мишка"), .price = 300}};
}

// Whether any tile is drawn at the point.
bool drawnAt(QWidget &grid, QPoint at)
{
    QImage canvas(grid.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    grid.render(&canvas, QPoint(), QRegion(), QWidget::DrawChildren); // the tiles, not the page behind
    return qAlpha(canvas.pixel(at)) > 0;
}

TEST(GiftShopPress, APressedTileEasesToNinetySixPercentAndBack)
{
    FakeClock clock;
    QWidget root;
    (new MediaSettings(&root))->setReducedMotion(false);
    auto *grid = new GiftShopGrid(twoGifts(), nullptr, clock, &root);
    grid->resize(400, grid->heightForWidth(400));
    root.show();
    const QRect first = grid->tileRect(0);
    // The card's left edge at its middle: drawn at rest, bare once the
    // card has drawn in 2 % of its width on each side.
    const QPoint edge(first.left() + 1, first.center().y());
    ASSERT_TRUE(drawnAt(*grid, edge));

    QTest::mousePress(grid, Qt::LeftButton, {}, first.center());
    EXPECT_DOUBLE_EQ(grid->pressScale(0), 1) << "the shrink is not at once";
    clock.advance(65ms);
    const double halfway = grid->pressScale(0);
    EXPECT_LT(halfway, 0.98) << "easing out: past half the way at half the time";
    EXPECT_GT(halfway, 0.96);
    clock.advance(65ms + kMotionFrameInterval); // to the first frame past the end
    EXPECT_DOUBLE_EQ(grid->pressScale(0), 0.96);
    EXPECT_DOUBLE_EQ(grid->pressScale(1), 1) << "only the pressed tile";
    EXPECT_FALSE(drawnAt(*grid, edge)) << "the drawing follows the scale";

    QTest::mouseRelease(grid, Qt::LeftButton, {}, first.center());
    EXPECT_DOUBLE_EQ(grid->pressScale(0), 0.96) << "the release eases back too";
    clock.advance(65ms);
    EXPECT_GT(grid->pressScale(0), 0.98);
    EXPECT_LT(grid->pressScale(0), 1);
    clock.advance(65ms + kMotionFrameInterval);
    EXPECT_DOUBLE_EQ(grid->pressScale(0), 1);
    EXPECT_TRUE(drawnAt(*grid, edge));
}

TEST(GiftShopPress, UnderReducedMotionThePressShowsAtOnce)
{
    FakeClock clock;
    QWidget root;
    (new MediaSettings(&root))->setReducedMotion(true);
    auto *grid = new GiftShopGrid(twoGifts(), nullptr, clock, &root);
    grid->resize(400, grid->heightForWidth(400));
    root.show();
    const QPoint centre = grid->tileRect(1).center();
    QTest::mousePress(grid, Qt::LeftButton, {}, centre);
    EXPECT_DOUBLE_EQ(grid->pressScale(1), 0.96);
    QTest::mouseRelease(grid, Qt::LeftButton, {}, centre);
    EXPECT_DOUBLE_EQ(grid->pressScale(1), 1);
}

TEST(GiftShopPress, AnotherTilePressedWhileOneEasesBackLeavesThatOneWhole)
{
    FakeClock clock;
    QWidget root;
    (new MediaSettings(&root))->setReducedMotion(false);
    auto *grid = new GiftShopGrid(twoGifts(), nullptr, clock, &root);
    grid->resize(400, grid->heightForWidth(400));
    root.show();
    QTest::mousePress(grid, Qt::LeftButton, {}, grid->tileRect(0).center());
    clock.advance(GiftShopGrid::kPressMotion + kMotionFrameInterval);
    QTest::mouseRelease(grid, Qt::LeftButton, {}, grid->tileRect(0).center());
    clock.advance(30ms);
    QTest::mousePress(grid, Qt::LeftButton, {}, grid->tileRect(1).center());
    EXPECT_DOUBLE_EQ(grid->pressScale(0), 1);
    clock.advance(GiftShopGrid::kPressMotion + kMotionFrameInterval);
    EXPECT_DOUBLE_EQ(grid->pressScale(1), 0.96);
}

} // namespace
