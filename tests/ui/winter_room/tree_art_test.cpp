// The tree room's drawings: the room's one geometry, the crown's outline
// and its repeatable needles, the lights' wires and bulbs, the topper tile,
// the toys' recordings, the room's moods and extras and its life at t 0.

#include "ui/winter/art/winter_art.h"
#include "ui/winter_room/art/tree_crown_painter.h"
#include "ui/winter_room/art/tree_lights_painter.h"
#include "ui/winter_room/art/tree_room_life_painter.h"
#include "ui/winter_room/art/tree_room_painter.h"
#include "ui/winter_room/art/tree_toy_painter.h"

#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace velmina;

namespace {

// Comparing the four edges rather than position and size makes a failure name the edge that moved.
// The tolerance is a hundredth of a room unit.
void expectRect(const QRectF &actual, QRectF expected)
{
    EXPECT_NEAR(actual.left(), expected.left(), 0.01);
    EXPECT_NEAR(actual.top(), expected.top(), 0.01);
    EXPECT_NEAR(actual.right(), expected.right(), 0.01);
    EXPECT_NEAR(actual.bottom(), expected.bottom(), 0.01);
}

// Starts from a fully transparent canvas, so two results are equal only where the painters left
// the same pixels. The painter is ended before the image is returned, since the image must not be
// handed on while a QPainter is still active on it.
QImage drawn(QSize size, const std::function<void(QPainter &)> &paint)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paint(p);
    p.end();
    return image;
}

TEST(TreeRoomLayout, PhoneAndWideRooms)
{
    const TreeRoomLayout phone(QSizeF(390, 600));
    EXPECT_DOUBLE_EQ(phone.floorY, 480);
    expectRect(phone.window, QRectF(QPointF(23.4, 54), QPointF(128.7, 217.8)));
    // The fireplace runs past the room's right edge, 405.6 against a width of 390, and stands on
    // the floor line at 480.
    expectRect(phone.fireplace, QRectF(QPointF(288.6, 336), QPointF(405.6, 480)));
    // The tree takes 0.86 of the width, 390 × 0.86 = 335.4, is 1.18 times as high, and is centred:
    // (390 − 335.4) / 2 = 27.3. The unit follows the tree's width: 335.4 / 330 = 1.0164.
    EXPECT_NEAR(phone.tree.width(), 335.4, 1e-9);
    EXPECT_NEAR(phone.tree.height(), 395.772, 1e-3);
    EXPECT_NEAR(phone.tree.left(), 27.3, 1e-9);
    EXPECT_NEAR(phone.tree.bottom(), 549, 1e-9);
    EXPECT_NEAR(phone.unit(), 1.0164, 1e-4);
    expectRect(firebox(phone.fireplace), QRectF(QPointF(307.32, 384.96), QPointF(398.58, 480)));

    const TreeRoomLayout wide(QSizeF(1200, 500));
    // In a low, wide room the height sets the limit: the tree is 350 wide, 0.7 of 500, where 0.86
    // of the width would give 1032. Centring then gives (1200 − 350) / 2 = 425.
    EXPECT_DOUBLE_EQ(wide.tree.width(), 350);
    EXPECT_DOUBLE_EQ(wide.tree.left(), 425);
    EXPECT_DOUBLE_EQ(wide.window.height(), 165);
}

TEST(TreeCrown, HalfWidthAlongTheHeight)
{
    // Above 0.1 there is no crown at all, at 0.1 it starts with a step to 0.045, and below 0.9 it
    // stays at 0.46. The value at 0.4 is 0.201, while a straight line between the ends would give
    // 0.2006, so the tolerance of 1e-9 also tells the outline from a plain triangle.
    const struct {
        double y, half, tolerance;
    } cases[] = {{0.05, 0, 0}, {0.0999, 0, 0}, {0.1, 0.045, 1e-12}, {0.4, 0.201, 1e-9},
                 {0.9, 0.46, 1e-12}, {1.2, 0.46, 1e-12}};
    for (const auto &c : cases)
        EXPECT_NEAR(crownHalfWidth(c.y), c.half, c.tolerance) << c.y;
}

TEST(TreeCrown, TwoPaintsOfOneTreeArePixelIdenticalAndSnowFollowsTheStyle)
{
    // Each call builds a new painter, so equal images mean the needles depend on the branches, the
    // topper and the size, not on anything a former paint left behind.
    const auto crown = [](TreeBranches branches) {
        return drawn({168, 198}, [branches](QPainter &p) {
            TreeCrownPainter(branches, TreeTopper::star).paint(p, QSizeF(168, 198));
        });
    };
    EXPECT_EQ(crown(TreeBranches::snowy), crown(TreeBranches::snowy));
    EXPECT_NE(crown(TreeBranches::green), crown(TreeBranches::snowy));
    // The generator is the standard engine, the same on every library.
    CrownRandom random(7);
    // Shifting 11 of the 64 bits away leaves 53, as many as a double holds exactly, so the result
    // lies in [0, 1) without rounding. A library's own distribution could turn the same engine
    // output into other numbers.
    std::mt19937_64 engine(7);
    EXPECT_EQ(random.next(), double(engine() >> 11) * 0x1.0p-53);
}

TEST(TreeLights, RowsBulbsAndGlowsAtTimeZero)
{
    const QSizeF box(335.4, 395.772);
    // No time at all (nullopt) is a different case from time 0: without a beat the bulbs burn in
    // full, while at 0.0 the twinkle has already dimmed the first bulb to 0.65.
    const TreeLightsShape lit = treeLightsShape(box, WinterGarlandMotion::twinkle, std::nullopt);
    ASSERT_EQ(lit.wires.size(), 6u);
    ASSERT_EQ(lit.bulbs.size(), 39u);
    EXPECT_NEAR(lit.radius, 3.5217, 1e-4);
    // Wires are compared as fractions of the box, so the expected numbers hold for a tree of any
    // size.
    const auto fractions = [&](QPointF p) { return QPointF(p.x() / box.width(), p.y() / box.height()); };
    // In both rows the wire's ends lie evenly about 0.5, the right end hangs 0.038 lower than the
    // left, and the control point 0.1 lower, which gives the sag.
    const struct {
        int row;
        QPointF from, control, to;
    } rows[] = {{0, {0.4032, 0.218}, {0.5, 0.318}, {0.5968, 0.256}}, {5, {0.1527, 0.778}, {0.5, 0.878}, {0.8473, 0.816}}};
    for (const auto &row : rows) {
        const TreeLightWire &wire = lit.wires[row.row];
        for (auto [actual, expected] : {std::pair(wire.from, row.from), std::pair(wire.control, row.control),
                                        std::pair(wire.to, row.to)}) {
            EXPECT_NEAR(fractions(actual).x(), expected.x(), 1e-4) << row.row;
            EXPECT_NEAR(fractions(actual).y(), expected.y(), 1e-4) << row.row;
        }
    }
    for (const TreeLightBulb &bulb : lit.bulbs)
        EXPECT_EQ(bulb.glow, 1) << "without a beat every bulb is lit";
    // Bulbs are listed row by row and row 1 starts at index 4. The 39 bulbs fit rows of 4, 5, 6,
    // 7, 8 and 9.
    EXPECT_EQ(lit.bulbs[4].row, 1);
    EXPECT_EQ(lit.bulbs[4].colour % 3, 1) << "a palette of three: row 1 begins with colour 1";
    EXPECT_NEAR(treeLightsShape(box, WinterGarlandMotion::twinkle, 0.0).bulbs[0].glow, 0.65, 1e-12);
    EXPECT_NEAR(treeLightsShape(box, WinterGarlandMotion::wave, 0.0).bulbs[0].glow, 0.356, 1e-3);
    EXPECT_EQ(treeLightsShape(box, WinterGarlandMotion::steady, 3.0).bulbs[7].glow, 1);
}

TEST(TreeTopper, TilePlacement)
{
    // The tree is five times the tile's width, 40 × 5 = 200. The anchor is then moved to the
    // centre: 20 − 0.5 × 200 = −80 across and 20 − 0.062 × 200 = 7.6 down.
    const auto square = TreeTopperPainter::placement(QSizeF(40, 40));
    EXPECT_DOUBLE_EQ(square.treeWidth, 200);
    EXPECT_NEAR(square.offset.x(), -80, 1e-9);
    EXPECT_NEAR(square.offset.y(), 7.6, 1e-9);
    const auto tall = TreeTopperPainter::placement(QSizeF(40, 60));
    EXPECT_DOUBLE_EQ(tall.treeWidth, 200);
    // The topper's anchor (0.5 a, 0.062 a) lands in the tile's centre.
    EXPECT_NEAR(tall.offset.x() + 100, 20, 1e-9);
    EXPECT_NEAR(tall.offset.y() + 0.062 * 200, 30, 1e-9);
    // With no topper the painter must leave the canvas untouched, so it is compared with a canvas
    // nobody painted on.
    const QImage none = drawn({40, 40}, [](QPainter &p) { TreeTopperPainter(TreeTopper::none).paint(p, {40, 40}); });
    EXPECT_EQ(none, drawn({40, 40}, [](QPainter &) {}));
}

TEST(TreeToys, OneRecordingPerArtIdAndNoneForAnEmptyBox)
{
    // The count is taken as a difference, because recordings outlive the painter that made them:
    // the painters below are all temporaries, yet the second snowman finds the first one's
    // picture. The two ids counted here must not have been drawn earlier in the same process.
    const int before = treeToyRecordings();
    QImage canvas(60, 60, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    TreeToyPainter(QStringLiteral("snowman")).paint(p, QSizeF(0, 40));
    EXPECT_EQ(treeToyRecordings(), before) << "an empty box records nothing";
    TreeToyPainter(QStringLiteral("snowman")).paint(p, QSizeF(40, 40));
    TreeToyPainter(QStringLiteral("snowman")).paint(p, QSizeF(60, 60));
    EXPECT_EQ(treeToyRecordings(), before + 1) << "a second size replays the same picture";
    TreeToyPainter(QStringLiteral("no-such-toy")).paint(p, QSizeF(40, 40));
    EXPECT_EQ(treeToyRecordings(), before + 2) << "an unknown id gets its own entry";
    p.end();
    // An unknown id is drawn as the house.
    const auto toy = [](const QString &art) {
        return drawn({50, 50}, [art](QPainter &q) { TreeToyPainter(art).paint(q, {50, 50}); });
    };
    EXPECT_EQ(toy(QStringLiteral("no-such-toy")), toy(QStringLiteral("house")));
    EXPECT_NE(toy(QStringLiteral("ball_red")), toy(QStringLiteral("ball_blue")));
    EXPECT_TRUE(TreeToyPainter(QStringLiteral("bell")).shouldRepaint(TreeToyPainter(QStringLiteral("bow"))));
    EXPECT_FALSE(TreeToyPainter(QStringLiteral("bell")).shouldRepaint(TreeToyPainter(QStringLiteral("bell"))));
    EXPECT_EQ(treeFreeToys().size(), 18);
    EXPECT_EQ(treeRewardToys().size(), 8);
    EXPECT_EQ(treeToyName(QStringLiteral("globe")), QStringLiteral("Снежный шар"));
}

// Draws at the size the tests give to TreeRoomLayout, so a point computed from the layout is the
// pixel to read.
QImage room(const QString &extras, TreeMood mood, bool fireplace = true, int gifts = 4)
{
    return drawn({390, 600}, [&](QPainter &p) { TreeRoomPainter(extras, mood, fireplace, gifts).paint(p, {390, 600}); });
}

TEST(TreeRoomPainter, TheNutcrackerOnlyWhenListedAndTheMoonOnlyAfterMorning)
{
    const TreeRoomLayout layout(QSizeF(390, 600));
    // The shako, well above the feet.
    const QPoint shako = (nutcrackerFeet(layout) + QPointF(0, -110 * 1.05 * layout.unit())).toPoint();
    // The train and the cat leave this pixel as the empty room has it, so a change there can come
    // only from the nutcracker.
    const QRgb plain = room(QStringLiteral("train,cat"), TreeMood::evening).pixel(shako);
    EXPECT_EQ(room(QString(), TreeMood::evening).pixel(shako), plain);
    EXPECT_NE(room(QStringLiteral("cat,nutcracker"), TreeMood::evening).pixel(shako), plain);

    // Inside the crescent, clear of its bite.
    const double lr = 0.11 * layout.window.width();
    const QPoint moon = (roomSkyLight(layout) + QPointF(-0.7 * lr, 0.3 * lr)).toPoint();
    const QColor night = QColor::fromRgb(room(QString(), TreeMood::night).pixel(moon));
    const QColor morning = QColor::fromRgb(room(QString(), TreeMood::morning).pixel(moon));
    EXPECT_GT(night.lightness(), 150) << "the moon in the night sky";
    EXPECT_GT(morning.red(), 240) << "the sun in its place";
    EXPECT_LT(morning.blue(), 200) << "the sun's warm yellow, not the moon's cream";
    // The wall garland's first bulb hangs at about (10, 16): 8 beside it
    // lies in its glow, 20 below it in none.
    const auto warmth = [](const QImage &image) {
        // Both pixels share a column, so the wall's own colour largely cancels out and the glow's
        // red remains.
        return qRed(image.pixel(18, 16)) - qRed(image.pixel(18, 36));
    };
    EXPECT_GT(warmth(room(QString(), TreeMood::evening)), 5) << "a glow beside the bulb in the evening";
    EXPECT_LE(std::abs(warmth(room(QString(), TreeMood::morning))), 2) << "none in the morning";
}

TEST(TreeRoomLife, AtTimeZero)
{
    const TreeRoomLayout layout(QSizeF(390, 600));
    const auto sparkles = roomSparkles(layout, 0);
    ASSERT_EQ(sparkles.size(), 9u);
    EXPECT_EQ(sparkles[0].brightness, 0);
    // The second sparkle starts 0.37 of a half wave after the first, which is why one is dark at
    // time 0 and the other near its peak.
    EXPECT_NEAR(sparkles[1].brightness, std::sin(0.37 * std::numbers::pi), 1e-12);
    EXPECT_NEAR(sparkles[1].brightness, 0.92, 0.005);
    const RoomTrack track = roomTrack(layout);
    const auto cars = roomTrainCars(layout, 0);
    ASSERT_EQ(cars.size(), 4u);
    // The cars come in drawing order, not in train order, so the locomotive is looked up by its
    // index.
    const auto engine = std::find_if(cars.begin(), cars.end(), [](const RoomTrainCar &c) { return c.index == 0; });
    EXPECT_NEAR(engine->at.x(), track.centre.x() + track.rx, 1e-9);
    EXPECT_NEAR(engine->at.y(), track.centre.y(), 1e-9);
    EXPECT_EQ(engine->direction, 1);
    EXPECT_NEAR(engine->scale, 0.78, 1e-12);
    EXPECT_EQ(cars.back().index, 0) << "the locomotive, in front, is drawn last";
    // A small tree: the cars' gap widens to 0.34 rad, the track keeps 20.
    const TreeRoomLayout small(QSizeF(115.12, 300));
    // 0.86 × 115.12 is about 99, and 99 / 330 = 0.3.
    EXPECT_NEAR(small.unit(), 0.3, 1e-3);
    EXPECT_EQ(roomTrack(small).ry, 20);
    // Equal times, equal frames.
    const TreeRoomLifePainter life(QStringLiteral("train,cat"), TreeMood::night, true, true, WinterGarlandPalette::warm);
    // One painter draws every frame from the time it is given, so a repeated time must give the
    // same picture.
    const auto frame = [&](double t) {
        return drawn({390, 600}, [&](QPainter &p) { life.paint(p, {390, 600}, t); });
    };
    EXPECT_EQ(frame(2.4), frame(2.4));
    EXPECT_NE(frame(2.4), frame(2.5));
}

} // namespace
