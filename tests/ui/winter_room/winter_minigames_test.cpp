// The three winter mini-games: their rules on their own (deals, prizes,
// light times, the snow post's world frame by frame, the board's label
// cache) and each game as a page in its frame, played by clicks on a fake
// clock, with the result card, the veil and what reaches the winter game.

#include "config/preferences.h"
#include "platform/app_lifecycle.h"
#include "state/winter/winter_game.h"
#include "support/fake_clock.h"
#include "support/test_support.h"
#include "ui/navigator_test_window.h"
#include "ui/winter/winter_fixture.h"
#include "ui/winter/winter_clock.h"
#include "ui/winter_room/games/winter_minigames.h"

#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <gtest/gtest.h>
#include <cmath>
#include <numbers>

using namespace velmina;
using namespace velmina::testing;
using namespace std::chrono_literals;

namespace winter_minigames_test {

// A fixed offset of three hours from UTC keeps the season's days the same whatever zone the
// machine runs in.
const QTimeZone kZone = QTimeZone(3 * 3600);
const QString kAccount = QStringLiteral("u1");

// Reads the date and hour as wall time in kZone and gives microseconds since the epoch; Qt counts
// milliseconds, hence the factor 1000. Noon on 10 December is 09:00 UTC, so the default hour stays
// well away from a change of day in either zone.
std::int64_t localMicros(int year, int month, int day, int hour = 12)
{
    return QDateTime(QDate(year, month, day), QTime(hour, 0), kZone).toMSecsSinceEpoch() * 1000;
}

// Always the same draw: a fixed double and the lowest index.
class FixedRandom final : public WinterRandom {
public:
    explicit FixedRandom(double value) : m_value(value) {}
    double nextDouble() override { return m_value; }
    // The index scales with the fixed value: 0.99 of 4 is 3.96, so 3, and 0.1 of 4 is 0. The
    // minimum keeps a value of 1 inside the bound, as 1 × 4 would otherwise give 4.
    int nextInt(int bound) override { return std::min(int(m_value * bound), bound - 1); }

private:
    double m_value;
};

// Each call of the factory makes a generator with the next seed: seeded(7) gives 7, then 8. A new
// round therefore gets another deal, while a whole run of the test repeats exactly. The counter
// lives in the lambda, which has to be mutable for that, and a copied factory counts on its own.
WinterRandomFactory seeded(std::uint64_t seed)
{
    return [seed]() mutable { return std::make_unique<Mt19937Random>(seed++); };
}

// ---- Rules ---------------------------------------------------------------

TEST(WinterMinigameRules, PairsPrizeAndScoreFollowTheMoves)
{
    struct Case {
        int moves, prize, score;
    };
    // The prize matches 56 − moves with a floor of 12, the score 100 − moves with a floor of 1.
    // Eight moves is the perfect game. 43 and 44 stand on both sides of the point where the prize
    // meets its floor (13, then 12), and 140 would make the score negative without the floor.
    for (const Case c : {Case{8, 48, 92}, Case{43, 13, 57}, Case{44, 12, 56}, Case{60, 12, 40}, Case{99, 12, 1},
                         Case{140, 12, 1}}) {
        EXPECT_EQ(pairsPrize(c.moves), c.prize) << c.moves;
        EXPECT_EQ(pairsScore(c.moves), c.score) << c.moves;
    }
}

TEST(WinterMinigameRules, ADealHoldsEightToysTwiceEachAndDealsDiffer)
{
    QSet<QString> firstDeal;
    for (std::uint64_t seed = 1; seed <= 20; ++seed) {
        Mt19937Random random(seed);
        const QStringList deck = dealPairs(random);
        ASSERT_EQ(deck.size(), 16);
        // Eight different toys with a count of exactly two each account for all 16 cards. A deal
        // with a toy used four times would have the right size and still fail here.
        QMap<QString, int> counts;
        for (const QString &toy : deck) {
            EXPECT_TRUE(pairsToys().contains(toy)) << toy.toStdString();
            counts[toy] += 1;
        }
        EXPECT_EQ(counts.size(), 8);
        for (int n : counts)
            EXPECT_EQ(n, 2);
        if (seed == 1)
            firstDeal = QSet<QString>(deck.begin(), deck.end());
    }
    // The lists are compared in order, so two deals of the same toys still differ when the cards
    // lie in other places.
    Mt19937Random a(1), b(2);
    EXPECT_NE(dealPairs(a), dealPairs(b));
}

TEST(WinterMinigameRules, CardSideOnLandscapePortraitAndTinyBoards)
{
    // The width limits both boards: 32 px of margins and 10 px between cards come off first. Eight
    // columns have seven gaps, so (1000 − 32 − 70) / 8 = 112.25; four columns have three, so (400
    // − 32 − 30) / 4 = 84.5.
    const PairsGrid wide = pairsGrid(QSizeF(1000, 400));
    EXPECT_EQ(wide.columns, 8);
    EXPECT_EQ(wide.rows, 2);
    EXPECT_DOUBLE_EQ(wide.side, 112.25);
    const PairsGrid tall = pairsGrid(QSizeF(400, 800));
    EXPECT_EQ(tall.columns, 4);
    EXPECT_DOUBLE_EQ(tall.side, (400 - 32 - 30) / 4.0);
    // On a 60 px width the margins and gaps leave less than nothing for the cards, so the side
    // falls back to its minimum of 28.
    EXPECT_DOUBLE_EQ(pairsGrid(QSizeF(60, 50)).side, 28);
}

TEST(WinterMinigameRules, ACardTurnsEdgeOnHalfwayAndShowsEachFaceUnmirrored)
{
    const QSizeF box(100, 100);
    // Face down and face up: no turn at all.
    EXPECT_TRUE(pairTurnTransform(0, box).map(QPointF(90, 50)) == QPointF(90, 50));
    // The full turn goes through trigonometry, hence the tolerance. The point at 90 must come out
    // at 90, not at the mirrored 10, or the toy's picture would read backwards.
    EXPECT_NEAR(pairTurnTransform(1, box).map(QPointF(90, 50)).x(), 90, 1e-9);
    // Mid-turn (a quarter of the way) the card narrows by cos(π/4) and
    // its edges differ in height: the perspective.
    const QTransform quarter = pairTurnTransform(0.25, box);
    const QPointF right = quarter.map(QPointF(100, 0));
    const QPointF left = quarter.map(QPointF(0, 0));
    // Dividing by the box's 100 px gives the narrowing as a ratio, about 0.707. Perspective moves
    // the two edges by slightly different amounts, which the 0.02 allows for.
    EXPECT_NEAR((right.x() - left.x()) / 100, std::cos(std::numbers::pi / 4), 0.02);
    EXPECT_NE(std::abs(quarter.map(QPointF(100, 100)).y() - right.y()), 100.0);
    // At 0.5 the card stands edge-on and its right edge falls on the centre line, x 50. The faces
    // are swapped at this point, where the card has no width and the change can't be seen. Exactly
    // 0.5 still counts as the back.
    EXPECT_NEAR(pairTurnTransform(0.5, box).map(QPointF(100, 50)).x(), 50, 1e-6);
    EXPECT_FALSE(pairFrontShows(0.5));
    EXPECT_TRUE(pairFrontShows(0.51));
    // Past halfway the front comes round unmirrored: its right edge right.
    EXPECT_GT(pairTurnTransform(0.75, box).map(QPointF(100, 50)).x(), 50);
}

TEST(WinterMinigameRules, GarlandLightTimesPrizesAndTheSmallestBulb)
{
    // The times match 520 − 24 × n with a floor of 230: 5 lights give 520 − 120 = 400, 12 give
    // 232, and 13 would give 208, so the floor takes over from there.
    const std::pair<int, int> times[] = {{1, 496}, {5, 400}, {12, 232}, {13, 230}, {20, 230}};
    for (const auto &[n, ms] : times)
        EXPECT_EQ(garlandLightMs(n), ms) << n;
    // Six snowflakes a light up to a cap of 70: 5 give 30, while 12 would give 72 and are cut to
    // 70.
    EXPECT_EQ(garlandPrize(0), 0);
    EXPECT_EQ(garlandPrize(5), 30);
    EXPECT_EQ(garlandPrize(12), 70);
    // The side is 0.42 of the smaller of the width and the height less 60. Here 400 is below 560 −
    // 60, so the width decides and gives 168. The next board leaves about 94 px of height, which
    // makes 39.6, and the minimum of 40 steps in.
    EXPECT_DOUBLE_EQ(garlandBulbSide(QSizeF(400, 560)), 400 * 0.42);
    EXPECT_DOUBLE_EQ(garlandBulbSide(QSizeF(400, 60 + 40 / 0.42 - 1)), 40);
}

TEST(WinterMinigameRules, ALitBulbIsBrighterThanAnUnlitOne)
{
    // Paints one bulb on black and averages the HSV value, 0 to 1, over a patch of 16 × 14 pixels.
    // The black ground makes a translucent glow count by its own light alone, and the painter is
    // ended before the pixels are read.
    const auto brightness = [](double glow) {
        QImage image(120, 120, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::black);
        QPainter p(&image);
        paintGarlandBulb(p, QSizeF(120, 120), garlandBulbColor(2), glow);
        p.end();
        // The lower half of the glass, under the filament and the shine.
        double sum = 0;
        int n = 0;
        for (int y = 92; y < 106; ++y)
            for (int x = 52; x < 68; ++x, ++n)
                sum += QColor(image.pixel(x, y)).valueF();
        return sum / n;
    };
    // The margin of 0.15 asks for a difference that shows, not one of a rounding step.
    EXPECT_GT(brightness(1), brightness(0) + 0.15);
}

// A world on a 400 × 600 board with the sleigh in the middle (x 200) and
// the catch line at 536.
struct PostBoard {
    SnowPostWorld world{std::make_unique<FixedRandom>(0.99)};
    QSizeF board{400, 600};
    PostBoard() { world.spawnIn = 100; } // nothing falls by itself

    // The defaults put the item on the sleigh and on the catch line, and a speed of 0 keeps it
    // there, so the very next step catches it. Other coordinates are for items that must fly past
    // or be pulled.
    void drop(PostFall kind, double x = 200, double y = 536)
    {
        world.items.append(PostItem{.kind = kind, .toy = QStringLiteral("bell"), .x = x, .y = y, .speed = 0,
                                    .size = kind == PostFall::flake ? 26.0 : 44.0});
    }
    // Drops and steps in one go, discarding what step returns; a test that needs the result calls
    // drop and step itself.
    void catchOne(PostFall kind)
    {
        drop(kind);
        world.step(0.01, board);
    }
};

TEST(WinterMinigameRules, GiftsScoreByStreakAndAFlakeByTheMultiplier)
{
    PostBoard post;
    QList<int> gains;
    // The gain is read as a difference, as the score only ever holds the total.
    for (int i = 1; i <= 13; ++i) {
        const int before = post.world.score;
        post.catchOne(PostFall::gift);
        gains << post.world.score - before;
    }
    // A gift is worth 2 times the multiplier, and the streak already includes the gift just
    // caught: gifts 1 to 4 count once, 5 to 11 twice, 12 and on three times. The fifth gift is
    // thus the first to bring 4.
    EXPECT_EQ(gains, (QList<int>{2, 2, 2, 2, 4, 4, 4, 4, 4, 4, 4, 6, 6}));
    EXPECT_EQ(post.world.caught, 13);
    PostBoard seven;
    for (int i = 0; i < 7; ++i)
        seven.catchOne(PostFall::gift);
    // At a streak of 7 the multiplier is 2, and a flake is worth 1 before it, hence 2.
    const int before = seven.world.score;
    seven.catchOne(PostFall::flake);
    EXPECT_EQ(seven.world.score - before, 2);
    EXPECT_EQ(seven.world.streak, 7) << "a flake leaves the streak";
    // Seven gifts and one flake make eight catches of nine sparks each. The eight steps last 0.08
    // s in all, too short for the first sparks to have gone.
    EXPECT_EQ(seven.world.sparks.size(), 8 * 9);
}

TEST(WinterMinigameRules, OnlyAMissedGiftBreaksTheStreakAndCoalCostsALife)
{
    // Each kind gets a fresh board with a streak of 1, so that a lost streak shows as 0. Every
    // kind but the gift is on the list, and coal that falls past costs no life.
    for (PostFall kind : {PostFall::flake, PostFall::coal, PostFall::magnet, PostFall::slow, PostFall::heart}) {
        PostBoard post;
        post.catchOne(PostFall::gift);
        // x 390 is 190 away from the sleigh and y 650 is below the 600 px board, so the step can
        // only drop the item as missed.
        post.drop(kind, 390, 650); // off to the side, already under the board
        post.world.step(0.01, post.board);
        EXPECT_TRUE(post.world.items.isEmpty());
        EXPECT_EQ(post.world.streak, 1) << int(kind);
        EXPECT_EQ(post.world.lives, 3);
    }
    PostBoard missed;
    missed.catchOne(PostFall::gift);
    missed.drop(PostFall::gift, 390, 650);
    missed.world.step(0.01, missed.board);
    EXPECT_EQ(missed.world.streak, 0);

    PostBoard coal;
    // The gift first gives the streak something to lose; without it the 0 below would prove
    // nothing.
    coal.catchOne(PostFall::gift);
    coal.catchOne(PostFall::coal);
    EXPECT_EQ(coal.world.streak, 0);
    EXPECT_EQ(coal.world.lives, 2);
    EXPECT_DOUBLE_EQ(coal.world.shake, 0.5);
}

TEST(WinterMinigameRules, AHeartStopsAtFourLivesAndTheThirdCoalEndsTheGame)
{
    PostBoard post;
    post.catchOne(PostFall::heart);
    post.catchOne(PostFall::heart);
    // From three lives, two hearts would make five; the second one changes nothing.
    EXPECT_EQ(post.world.lives, 4);
    PostBoard coal;
    coal.catchOne(PostFall::coal);
    coal.catchOne(PostFall::coal);
    EXPECT_FALSE(coal.world.over);
    // The last coal goes through drop and step because the result is wanted: the step that takes
    // the last life is the one that reports the end.
    coal.drop(PostFall::coal);
    EXPECT_EQ(coal.world.step(0.01, coal.board), SnowPostWorld::Step::over);
    EXPECT_EQ(coal.world.lives, 0);
}

TEST(WinterMinigameRules, TheMagnetPullsNeitherCoalNorHighNorFarItemsAndRestarts)
{
    PostBoard post;
    post.catchOne(PostFall::magnet);
    EXPECT_DOUBLE_EQ(post.world.magnet, 6);
    // Set below its full 6 s so that a restart can be told from an addition: 2 + 6 would be 8.
    post.world.magnet = 2;
    post.catchOne(PostFall::magnet);
    EXPECT_DOUBLE_EQ(post.world.magnet, 6) << "restarted, not added";
    // With a speed of 0, only the magnet can move these items. It reaches down from 35 % of the
    // board's height, 210 px here, and 100 px to the side is near enough while 170 is not. At y
    // 400 they are still above the catch line, so none is caught and all four keep their places in
    // the list.
    post.drop(PostFall::gift, 100, 400);  // pulled
    post.drop(PostFall::coal, 100, 400);  // coal
    post.drop(PostFall::gift, 100, 200);  // above 35 % of 600
    post.drop(PostFall::gift, 30, 400);   // 170 away
    post.world.step(0.01, post.board);
    ASSERT_EQ(post.world.items.size(), 4);
    EXPECT_GT(post.world.items[0].x, 100);
    EXPECT_DOUBLE_EQ(post.world.items[1].x, 100);
    EXPECT_DOUBLE_EQ(post.world.items[2].x, 100);
    EXPECT_DOUBLE_EQ(post.world.items[3].x, 30);
}

TEST(WinterMinigameRules, SlowHalvesTheFallButNotTheSpin)
{
    PostBoard post;
    // At x 30 the gift is clear of the sleigh. The first step falls the full 200 × 0.05 = 10, the
    // slowed one only 5, ending at 15. The spin runs on at full rate through both: 2 × 0.05 = 0.1.
    post.world.items.append(PostItem{.kind = PostFall::gift, .x = 30, .y = 0, .speed = 200, .spin = 1});
    post.world.step(0.05, post.board);
    EXPECT_DOUBLE_EQ(post.world.items[0].y, 10);
    post.world.slow = 6;
    post.world.step(0.05, post.board);
    EXPECT_DOUBLE_EQ(post.world.items[0].y, 15);
    EXPECT_DOUBLE_EQ(post.world.items[0].angle, 0.1);
}

TEST(WinterMinigameRules, TheSleighStopsAtTheBoardsEdgesAndThePrizeCaps)
{
    SnowPostWorld world(std::make_unique<FixedRandom>(0.5));
    // steer takes a place in pixels and the board's width and sets a target as a share of that
    // width. −50 / 400 would be −0.125 and 500 / 400 would be 1.25; both are pulled in to 0.08 and
    // 0.92.
    world.steer(-50, 400);
    EXPECT_DOUBLE_EQ(world.target, 0.08);
    world.steer(500, 400);
    EXPECT_DOUBLE_EQ(world.target, 0.92);
    // One snowflake for every three points, rounded down: 209 / 3 gives 69, 210 the full 70, and
    // 600 would give 200 without the cap.
    EXPECT_EQ(postPrize(209), 69);
    EXPECT_EQ(postPrize(210), 70);
    EXPECT_EQ(postPrize(600), 70);
}

TEST(WinterMinigameRules, StreakLabelsAndTheMagnetHalo)
{
    // The label starts at the streak where the multiplier first exceeds 1, so 4 has none, and it
    // steps to ×3 at 12, just as the score does.
    EXPECT_EQ(postStreakLabel(4), QString());
    EXPECT_EQ(postStreakLabel(5), QStringLiteral("×2  серия 5"));
    EXPECT_EQ(postStreakLabel(12), QStringLiteral("×3  серия 12"));
    // The start values are the wrong way round on purpose, so the first sample replaces both.
    // Sampling every millisecond over 3 s finds the pulse's real extremes within the tolerance.
    double low = 1, high = 0;
    for (double t = 0; t < 3; t += 0.001) {
        low = std::min(low, postHaloOpacity(t));
        high = std::max(high, postHaloOpacity(t));
    }
    EXPECT_NEAR(low, 0.05, 1e-4);
    EXPECT_NEAR(high, 0.15, 1e-4);
}

TEST(WinterMinigameRules, TheFortyFirstLabelEmptiesTheCache)
{
    // The cache is shared by the whole process, so the test counts changes from where it finds it,
    // not from zero.
    PostLabels &labels = PostLabels::shared();
    QFont font;
    // Fill to 41 distinct entries (the cache may hold some already).
    for (int i = 0; labels.size() < 41; ++i)
        labels.label(QStringLiteral("label %1").arg(i), font, Qt::white);
    ASSERT_EQ(labels.size(), 41);
    // Reaching 41 does not empty the cache yet; the next call does, even though it asks for a
    // label that is already in there. That is why the count of layouts goes up by one for a known
    // text.
    const int laid = labels.layouts();
    labels.label(QStringLiteral("label 0"), font, Qt::white);
    EXPECT_EQ(labels.size(), 1) << "emptied, then the one asked for";
    EXPECT_EQ(labels.layouts(), laid + 1) << "laid out again";
    labels.label(QStringLiteral("label 0"), font, Qt::white);
    EXPECT_EQ(labels.layouts(), laid + 1) << "then found";
}

// ---- The games as pages ----------------------------------------------------

class MinigamePage : public ::testing::Test {
protected:
    TempDir dir;
    // The file lies in this test's own temporary directory, so no test sees another's snowflakes
    // or records.
    Preferences prefs{dir.file(QStringLiteral("prefs.json"))};
    FakeClock clock{localMicros(2026, 12, 10)};
    // Frames come only when a test delivers them and timers only when it advances the clock. The
    // snow post's world moves by the first, its result card by the second, so neither runs on by
    // itself.
    ManualFrames frames;
    ManualAppLifecycle lifecycle;
    std::unique_ptr<WinterGame> game;
    NavigatorTestWindow window;
    bool reduce = false;

    void SetUp() override
    {
        prefs.load();
        // A season already dated once: the gate opens from the local clock.
        prefs.setString(WinterGame::stateKey(kAccount), QStringLiteral("{\"season\":2026}"));
        // The dated season has to be stored before the game loads the account, or the load would
        // not find it.
        game = std::make_unique<WinterGame>(WinterGame::Deps{.preferences = prefs, .clock = clock, .zone = kZone});
        game->load(kAccount);
        runTask(game->refresh());
        // A fatal failure here makes GoogleTest skip the test's body, so no game is played against
        // a closed gate.
        ASSERT_EQ(game->gate(), WinterGameGate::open);
        window = showNavigatorTestWindow(clock, QSize(400, 800), QStringLiteral("light"));
    }
    void TearDown() override
    {
        // The window goes first: its pages hold a reference to the winter game and must not
        // outlive it.
        window.root.reset();
        game.reset();
    }

    // The default argument is evaluated at each call, so every page made without a factory of its
    // own starts from seed 7 and gets the same first deal. The reduceMotion callback reads the
    // fixture's flag when asked, so a test may set it at any time before that.
    WinterMinigameDeps deps(WinterRandomFactory random = seeded(7))
    {
        return {.game = *game,
                .clock = clock,
                .random = std::move(random),
                .reduceMotion = [this] { return reduce; },
                .frames = &frames,
                .lifecycle = &lifecycle};
    }
    template <class Page>
    Page *push(Page *page)
    {
        // The push is started and not awaited, since the test goes on while the page is open. The
        // transition is then finished by hand, and the wait for a body with a width makes sure
        // that cards and bulbs have a place before anything clicks them.
        spawnDetached(withoutResult(window.navigator->push(page)));
        window.navigator->finishTransition();
        QCoreApplication::processEvents();
        EXPECT_TRUE(processEventsUntil([&] { return page->isVisible() && page->body()->width() > 0; }));
        return page;
    }
    void click(QWidget *widget, QPoint at = {})
    {
        // A null point means the widget's centre, so the exact corner (0, 0) can't be clicked
        // through this helper.
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
        QCoreApplication::processEvents();
    }
    void clickCard(ToyPairsGame *pairs, int index) { click(pairs->cardViews()[index]); }
    // The partner of a card in the deck.
    static int partner(const ToyPairsGame *pairs, int index)
    {
        // In a full deal each toy lies twice, so this finds the one other card; −1 would mean a
        // broken deal and is not a usable index.
        for (int i = 0; i < pairs->cards().size(); ++i)
            if (i != index && pairs->cards()[i] == pairs->cards()[index])
                return i;
        return -1;
    }
    static int other(const ToyPairsGame *pairs, int index)
    {
        for (int i = 0; i < pairs->cards().size(); ++i)
            if (pairs->cards()[i] != pairs->cards()[index])
                return i;
        return -1;
    }
};

TEST_F(MinigamePage, PairsIgnoreAThirdCardAndADoubleTap)
{
    auto *pairs = push(new ToyPairsGame(deps()));
    EXPECT_EQ(pairs->progressBadge()->text(), QStringLiteral("0 / 8"));
    clickCard(pairs, 0);
    clickCard(pairs, 0);
    EXPECT_EQ(pairs->open(), QList<int>{0});
    EXPECT_EQ(pairs->moves(), 0) << "the same card twice is no move";
    // The first card with another toy, so that the two are sure not to match.
    const int wrong = other(pairs, 0);
    clickCard(pairs, wrong);
    EXPECT_EQ(pairs->moves(), 1);
    EXPECT_EQ(pairs->tallyBadge()->text(), QStringLiteral("Ходов: 1"));
    // The third card is the match of the first: if it did turn, it would also be taken for a pair.
    const int third = partner(pairs, 0);
    clickCard(pairs, third);
    EXPECT_EQ(pairs->open().size(), 2) << "a third card does not turn";
    // A wrong pair stays open for 820 ms. One millisecond short of it the board is still busy; the
    // last one turns both cards back.
    clock.advance(819ms);
    EXPECT_TRUE(pairs->busy());
    clock.advance(1ms);
    EXPECT_TRUE(pairs->open().isEmpty());
    EXPECT_TRUE(pairs->matched().isEmpty());
    EXPECT_FALSE(pairs->busy());
}

TEST_F(MinigamePage, UnderReducedMotionCardsTurnAtOnceAndTheWaitsStay)
{
    reduce = true;
    auto *pairs = push(new ToyPairsGame(deps()));
    clickCard(pairs, 0);
    // The clock has not moved since the click, so a full turn here means there was no animation.
    EXPECT_DOUBLE_EQ(pairCardTurn(pairs->cardViews()[0]), 1);
    clickCard(pairs, partner(pairs, 0));
    // A match is settled after 380 ms, reduced motion or not; the two advances meet that limit
    // from both sides.
    clock.advance(379ms);
    EXPECT_TRUE(pairs->matched().isEmpty());
    clock.advance(1ms);
    EXPECT_EQ(pairs->matched().size(), 2);
    EXPECT_EQ(pairs->progressBadge()->text(), QStringLiteral("1 / 8"));
    saveScreenshot(window.root.get(), QStringLiteral("winter_pairs_playing"));
}

TEST_F(MinigamePage, ACardMidTurnIsTurnedPartWay)
{
    auto *pairs = push(new ToyPairsGame(deps()));
    clickCard(pairs, 3);
    // 190 ms is about the middle of the turn, with wide bounds to leave room for the easing. After
    // 390 ms it must be exactly 1, as a card left slightly short would be drawn narrowed.
    clock.advance(190ms);
    const double v = pairCardTurn(pairs->cardViews()[3]);
    EXPECT_GT(v, 0.3);
    EXPECT_LT(v, 0.7);
    clock.advance(200ms);
    EXPECT_DOUBLE_EQ(pairCardTurn(pairs->cardViews()[3]), 1);
}

TEST_F(MinigamePage, APerfectGameIsReportedOnceAndTheVeilBlocksTheBoard)
{
    reduce = true;
    auto *pairs = push(new ToyPairsGame(deps()));
    QSet<int> done;
    for (int i = 0; i < 16; ++i) {
        if (done.contains(i))
            continue;
        const int j = partner(pairs, i);
        clickCard(pairs, i);
        clickCard(pairs, j);
        // The pair has to be settled before the next click, because a busy board ignores cards.
        clock.advance(380ms);
        done << i << j;
    }
    // Eight pairs in eight moves: the prize is 56 − 8 = 48 and the score 100 − 8 = 92.
    EXPECT_EQ(pairs->moves(), 8);
    EXPECT_EQ(pairs->won(), 48);
    EXPECT_EQ(game->flakes(), 48);
    EXPECT_EQ(game->best().at(QStringLiteral("pairs")), 92);
    EXPECT_EQ(game->counters().at(QStringLiteral("pairs")), 1);
    ASSERT_TRUE(pairs->veil()->isVisible());
    EXPECT_EQ(pairs->resultFlakes()->text(), QStringLiteral("+48"));
    EXPECT_FALSE(pairs->resultNote()->isVisible());
    // A press where a card lies lands on the veil (or the card over it).
    for (QWidget *card : pairs->cardViews()) {
        // childAt finds the topmost widget at the card's centre, in the window's coordinates,
        // which is what a real press would hit.
        QWidget *hit = window.root->childAt(card->mapTo(window.root.get(), card->rect().center()));
        EXPECT_TRUE(hit == pairs->veil() || pairs->veil()->isAncestorOf(hit));
    }
    clock.advance(500ms);
    saveScreenshot(window.root.get(), QStringLiteral("winter_pairs_result"));
    click(pairs->againButton());
    EXPECT_FALSE(pairs->veil()->isVisible());
    EXPECT_EQ(pairs->moves(), 0);
    EXPECT_EQ(pairs->won(), 48) << "kept until the next answer";
}

TEST_F(MinigamePage, ClosingDuringTheLastWaitReportsNothing)
{
    reduce = true;
    auto *pairs = push(new ToyPairsGame(deps()));
    // Partners stand next to each other in this list, so each step of two is one pair.
    QList<int> order;
    for (int i = 0; i < 16; ++i)
        if (!order.contains(i))
            order << i << partner(pairs, i);
    // The condition k + 2 < 16 stops after k = 12, which plays seven pairs and leaves entries 14
    // and 15 for the end.
    for (int k = 0; k + 2 < order.size(); k += 2) {
        clickCard(pairs, order[k]);
        clickCard(pairs, order[k + 1]);
        clock.advance(380ms);
    }
    clickCard(pairs, order[14]);
    clickCard(pairs, order[15]);
    ASSERT_TRUE(pairs->busy());
    // The page goes away within the 380 ms wait of the last pair. From here on only the winter
    // game is looked at, not the page, and the second that follows is long enough for a timer left
    // behind to have reported.
    window.navigator->pop();
    window.navigator->finishTransition();
    clock.advance(1s);
    QCoreApplication::processEvents();
    EXPECT_EQ(game->best().count(QStringLiteral("pairs")), 0u);
    EXPECT_EQ(game->flakes(), 0);
}

TEST_F(MinigamePage, TheResultCardOvershootsInScaleButNeverInOpacity)
{
    auto *garland = push(new GarlandMemoryGame(deps()));
    // One round of one light: 700 ms of pause, 496 ms lit, 150 ms dark, then it is the player's
    // turn.
    clock.advance(700ms + 496ms + 150ms);
    ASSERT_FALSE(garland->showing());
    // The next colour round the four is never the right one: 3 becomes (3 + 1) % 4 = 0.
    const int wrong = (garland->sequence()[0] + 1) % 4;
    QTest::mousePress(garland->bulbs()[wrong], Qt::LeftButton, {}, garland->bulbs()[wrong]->rect().center());
    QCoreApplication::processEvents();
    ASSERT_TRUE(garland->over());
    double maxScale = 0, maxOpacity = 0;
    // Both curves are sampled every 4 ms. The scale goes past 1 and settles on it exactly, while
    // the opacity has to be held at 1, where the same overshoot would leave its valid range.
    for (int ms = 0; ms <= 440; ms += 4) {
        maxScale = std::max(maxScale, garland->resultScale());
        maxOpacity = std::max(maxOpacity, garland->resultOpacity());
        clock.advance(4ms);
    }
    EXPECT_GT(maxScale, 1.0);
    EXPECT_LE(maxOpacity, 1.0);
    EXPECT_DOUBLE_EQ(garland->resultScale(), 1.0);
    EXPECT_TRUE(garland->resultCard()->isVisible());
}

TEST_F(MinigamePage, AWrongFirstPressAsksForNothingAndShowsPlusZeroWithItsLine)
{
    auto *garland = push(new GarlandMemoryGame(deps()));
    EXPECT_TRUE(garland->showing());
    EXPECT_EQ(garland->prompt(), QStringLiteral("Запоминайте"));
    EXPECT_EQ(garland->progressBadge()->text(), QStringLiteral("Огней: 1"));
    EXPECT_EQ(garland->tallyBadge()->text(), QStringLiteral("Рекорд: 0"));
    clock.advance(700ms);
    // lit holds the index of the bulb that is on, and −1 when none is.
    EXPECT_EQ(garland->lit(), garland->sequence()[0]);
    clock.advance(496ms);
    EXPECT_EQ(garland->lit(), -1);
    clock.advance(150ms);
    EXPECT_EQ(garland->prompt(), QStringLiteral("Повторите по порядку"));
    const int wrong = (garland->sequence()[0] + 1) % 4;
    QTest::mousePress(garland->bulbs()[wrong], Qt::LeftButton, {}, garland->bulbs()[wrong]->rect().center());
    QCoreApplication::processEvents();
    ASSERT_TRUE(garland->over());
    EXPECT_EQ(garland->won(), 0);
    EXPECT_EQ(garland->resultFlakes()->text(), QStringLiteral("+0"));
    clock.advance(500ms);
    EXPECT_TRUE(garland->resultNote()->isVisible());
    EXPECT_EQ(game->counters().at(QStringLiteral("lights")), 0);
    // The card's lines are found by their text, among all the labels it holds.
    const QList<QLabel *> labels = garland->resultCard()->findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](QLabel *l) { return l->text() == QStringLiteral("Повторено огней: 0"); }));
    saveScreenshot(window.root.get(), QStringLiteral("winter_garland_result_zero"));
}

TEST_F(MinigamePage, EachPressDimsAfterItsOwnTimeAndTheLastOfAPassStaysLit)
{
    // Always colour 0: every pass is 0, 0, 0, …
    auto *garland = push(new GarlandMemoryGame(deps([] { return std::make_unique<FixedRandom>(0.1); })));
    // The first playback runs out here: 700 + 496 + 150 ms.
    clock.advance(700ms + 496ms + 150ms);
    QWidget *red = garland->bulbs()[0];
    // The pass of one: its press lights the bulb and the next playback
    // begins at once, so the bulb stays lit past 200 ms.
    QTest::mousePress(red, Qt::LeftButton, {}, red->rect().center());
    QCoreApplication::processEvents();
    EXPECT_TRUE(garland->showing());
    // A press lights its bulb for 200 ms, so at 250 ms an ordinary press would have gone dark.
    clock.advance(250ms);
    EXPECT_EQ(garland->lit(), 0) << "the pass's last press stays lit";
    clock.advance(450ms); // the playback lights 0 itself
    EXPECT_EQ(garland->lit(), 0);
    // The second round shows two lights of 520 − 48 = 472 ms, each followed by 150 ms of dark.
    // Only then are presses taken again.
    clock.advance(std::chrono::milliseconds(garlandLightMs(2)) + 150ms + std::chrono::milliseconds(garlandLightMs(2)) + 150ms);
    ASSERT_FALSE(garland->showing());
    // Two quick presses: the first's timer dims the bulb even though the
    // second came in between.
    QTest::mousePress(red, Qt::LeftButton, {}, red->rect().center());
    clock.advance(100ms);
    EXPECT_EQ(garland->lit(), 0);
    // 200 ms after the press the bulb is dark, and step is 1: one of the round's two lights is
    // repeated, so no new playback has begun.
    clock.advance(100ms);
    EXPECT_EQ(garland->lit(), -1);
    EXPECT_EQ(garland->step(), 1);
}

TEST_F(MinigamePage, ARestartStopsAPlaybackUnderWay)
{
    auto *garland = push(new GarlandMemoryGame(deps([] { return std::make_unique<FixedRandom>(0.1); })));
    // Stops inside the first light, which lasts from 700 to 1196 ms.
    clock.advance(700ms + 100ms);
    EXPECT_EQ(garland->lit(), 0);
    garland->restart();
    EXPECT_EQ(garland->sequence().size(), 1);
    EXPECT_EQ(garland->lit(), -1);
    // The old playback would dim now and show the prompt at 1346 ms; the
    // new one owns the garland: it lights at 700 ms from the restart.
    clock.advance(600ms);
    // 1400 ms after the first start is past the old playback's prompt at 1346, so showing would be
    // false if that one were still running.
    EXPECT_TRUE(garland->showing());
    EXPECT_EQ(garland->lit(), -1);
    clock.advance(100ms);
    EXPECT_EQ(garland->lit(), 0);
}

TEST_F(MinigamePage, TheSnowPostRunsFortyFiveSecondsWithoutJumpingOverAPause)
{
    // Hearts only: nothing ends the game but the time.
    auto *post = push(new SnowPostGame(deps([] { return std::make_unique<FixedRandom>(0.99); })));
    EXPECT_EQ(post->progressBadge()->text(), QStringLiteral("45 с"));
    // Only the differences between stamps count. The first frame sets the base and moves nothing,
    // so the 200 frames after it make exactly 10 s.
    Duration stamp = 1s;
    const auto frame = [&](Duration step) {
        stamp += step;
        frames.deliver(stamp);
    };
    frame(0ms);
    for (int i = 0; i < 200; ++i)
        frame(50ms);
    EXPECT_NEAR(post->world().time, 10, 1e-6);
    lifecycle.set(LifecycleState::hidden);
    EXPECT_FALSE(post->ticking());
    // The stamps run on for a minute while the page is hidden. After the return the frame of 0 ms
    // sets a new base, and only the 50 ms behind it are added.
    frame(60s);
    lifecycle.set(LifecycleState::resumed);
    frame(0ms);
    frame(50ms);
    EXPECT_NEAR(post->world().time, 10.05, 1e-6) << "no jump over the pause";
    // A slow frame moves at most 0.05 s.
    frame(2s);
    EXPECT_NEAR(post->world().time, 10.1, 1e-6);
    // Going from 10.1 to 10.11 s leaves the whole seconds on the badge as they are, so the header
    // is not touched.
    const int changes = post->hudChanges();
    frame(10ms);
    EXPECT_EQ(post->hudChanges(), changes) << "the header changes only with its numbers";
    // Covered by another page, it stops too; uncovered, it goes on.
    spawnDetached(withoutResult(window.navigator->push(new QWidget)));
    window.navigator->finishTransition();
    QCoreApplication::processEvents();
    EXPECT_FALSE(post->ticking());
    window.navigator->pop();
    window.navigator->finishTransition();
    QCoreApplication::processEvents();
    EXPECT_TRUE(post->ticking());
    frame(0ms);
    // The loop relies on the world ending at 45 s; the remaining 35 s take about 700 frames.
    while (!post->world().over)
        frame(50ms);
    EXPECT_FALSE(post->ticking());
    EXPECT_EQ(post->progressBadge()->text(), QStringLiteral("0 с"));
    clock.advance(500ms);
    const QList<QLabel *> labels = post->resultCard()->findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](QLabel *l) { return l->text() == QStringLiteral("Почта доставлена!"); }));
    // This is the account's first game of snow post, so its own score is the record.
    const QString record = QStringLiteral("Рекорд: %1").arg(post->world().score);
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel *l) { return l->text() == record; }));
    EXPECT_EQ(game->counters().at(QStringLiteral("combo")), post->world().bestStreak);
    saveScreenshot(window.root.get(), QStringLiteral("winter_post_result"));
}

TEST_F(MinigamePage, EachGameRunsInTheDarkTheme)
{
    window.themes->setThemeKey(QStringLiteral("dark"));
    QCoreApplication::processEvents();
    {
        auto *pairs = push(new ToyPairsGame(deps()));
        clickCard(pairs, 0);
        clickCard(pairs, other(pairs, 0));
        // 500 ms is past the turn but short of the 820 ms wait, so both cards lie face up for the
        // picture.
        clock.advance(500ms);
        EXPECT_EQ(pairs->open().size(), 2);
        saveScreenshot(window.root.get(), QStringLiteral("winter_pairs_running_dark"));
        window.navigator->pop();
        window.navigator->finishTransition();
    }
    {
        auto *garland = push(new GarlandMemoryGame(deps()));
        clock.advance(700ms + 200ms);
        EXPECT_EQ(garland->lit(), garland->sequence()[0]);
        saveScreenshot(window.root.get(), QStringLiteral("winter_garland_running_dark"));
        // 200 + 296 ms completes the 496 ms light, and 150 ms of dark follow before the press
        // counts.
        clock.advance(296ms + 150ms);
        QWidget *wrong = garland->bulbs()[(garland->sequence()[0] + 1) % 4];
        QTest::mousePress(wrong, Qt::LeftButton, {}, wrong->rect().center());
        clock.advance(500ms);
        EXPECT_TRUE(garland->over());
        saveScreenshot(window.root.get(), QStringLiteral("winter_garland_result_zero_dark"));
        window.navigator->pop();
        window.navigator->finishTransition();
    }
    auto *post = push(new SnowPostGame(deps()));
    Duration stamp = 1s;
    // 121 frames make 6 s, as the first one only sets the base.
    for (int i = 0; i <= 120; ++i, stamp += 50ms)
        frames.deliver(stamp);
    EXPECT_FALSE(post->world().over);
    EXPECT_NEAR(post->world().time, 6, 1e-6);
    EXPECT_FALSE(post->world().items.isEmpty());
    saveScreenshot(window.root.get(), QStringLiteral("winter_post_running_dark"));
    while (!post->world().over) {
        stamp += 50ms;
        frames.deliver(stamp);
    }
    clock.advance(500ms);
    EXPECT_TRUE(post->resultCard()->isVisible());
    // The card, grown by the answer's snowflakes, fits its box unscrolled.
    auto *box = post->findChild<QScrollArea *>(QStringLiteral("game-result-scroll"));
    ASSERT_TRUE(box);
    EXPECT_FALSE(box->horizontalScrollBar()->isVisible());
    EXPECT_FALSE(box->verticalScrollBar()->isVisible());
    saveScreenshot(window.root.get(), QStringLiteral("winter_post_result_dark"));
    // The filled button's label stands out from the dark theme's light
    // accent: its inkiest pixel against its fill.
    const QImage face = post->againButton()->grab().toImage();
    // Relative luminance as WCAG defines it: each sRGB channel is made linear and then weighted,
    // green the most.
    const auto luminance = [](QColor c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    // Taken at the middle of the width, near the top edge and above the label's letters.
    const double fill = luminance(face.pixelColor(face.width() / 2, 5));
    double contrast = 1;
    // Only the middle half of the width is searched, away from the button's ends. The strongest
    // pixel counts, since the letters' smoothed edges are mixed with the fill. The ratio runs from
    // 1 for equal colours to 21 for black on white.
    for (int y = 0; y < face.height(); ++y)
        for (int x = face.width() / 4; x < 3 * face.width() / 4; ++x) {
            const double l = luminance(face.pixelColor(x, y));
            contrast = std::max(contrast, (std::max(l, fill) + 0.05) / (std::min(l, fill) + 0.05));
        }
    EXPECT_GT(contrast, 4.5);
}

TEST_F(MinigamePage, TheThirdCoalEndsThePostWithAFullSleigh)
{
    auto *post = push(new SnowPostGame(deps([] { return std::make_unique<FixedRandom>(0.99); })));
    Duration stamp = 1s;
    frames.deliver(stamp);
    // The real size of the laid-out board is needed, because the coals are placed by it.
    const QSizeF board(post->board()->size());
    post->world().spawnIn = 100;
    // All three lie on the sleigh, 64 px above the bottom, where the catch line is (536 on a 600
    // px board). A single step catches them all and takes the lives from 3 to 0.
    for (int i = 0; i < 3; ++i)
        post->world().items.append(PostItem{.kind = PostFall::coal,
                                            .x = board.width() * post->world().sleigh,
                                            .y = board.height() - 64,
                                            .speed = 0});
    stamp += 16ms;
    frames.deliver(stamp);
    ASSERT_TRUE(post->world().over);
    clock.advance(500ms);
    const QList<QLabel *> labels = post->resultCard()->findChildren<QLabel *>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [](QLabel *l) { return l->text() == QStringLiteral("Сани полны угольков"); }));
    EXPECT_EQ(frames.pending(), 0) << "the ticker stopped";
    // Playing again must give a new world with full lives and also start the stopped ticker.
    click(post->againButton());
    EXPECT_EQ(post->world().lives, 3);
    EXPECT_FALSE(post->world().over);
    EXPECT_TRUE(post->ticking());
}

TEST_F(MinigamePage, ALongTitleEndsInAnEllipsisOnItsSecondLine)
{
    auto *frame = new WinterGameFrame(
        QStringLiteral("Очень длинное название игры, которое никак не помещается в две строки заголовка "
                       "даже на широком окне, а потому кончается многоточием"),
        clock, nullptr);
    frame->setBody(new QWidget);
    frame->setBadges(QStringLiteral("3 / 8"), QStringLiteral("Ходов: 12"));
    push(frame);
    const QString shown = frame->titleLabel()->text();
    // The break is part of the label's text: exactly one means two lines, and the rest of the
    // title gives way to the ellipsis.
    EXPECT_EQ(shown.count(QLatin1Char('\n')), 1);
    EXPECT_TRUE(shown.endsWith(QChar(0x2026)));
    // The long title must not squeeze the badge beside it below the width it asks for.
    EXPECT_EQ(frame->progressBadge()->width(), frame->progressBadge()->sizeHint().width());
}

// A frame whose pop the page itself refuses.
class KeptPairs : public ToyPairsGame {
public:
    using ToyPairsGame::ToyPairsGame;
    // The answer is always no, so the page can leave only if the exit button goes round the
    // question.
    QCoro::Task<bool> willPop() override { co_return false; }
};

TEST_F(MinigamePage, TheExitButtonAsksAndARefusedPopKeepsThePage)
{
    auto *kept = push(new KeptPairs(deps()));
    click(kept->exitButton());
    window.navigator->finishTransition();
    // Depth 2 is the first page and the kept one. Finishing the transition first would complete a
    // pop that had begun, so an unchanged depth shows that none did.
    EXPECT_EQ(window.navigator->depth(), 2);
    // The same button on an ordinary page, as the other half of the proof: the depth goes to 3 and
    // back to 2, with the kept page on top.
    auto *pairs = push(new ToyPairsGame(deps()));
    click(pairs->exitButton());
    window.navigator->finishTransition();
    EXPECT_EQ(window.navigator->depth(), 2);
    EXPECT_EQ(window.navigator->top(), kept);
}

} // namespace winter_minigames_test
