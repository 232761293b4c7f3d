/*
 * Works out the deals, prizes, timings and board geometry of the three games, and runs the snow
 * post's simulation. Randomness comes in through a WinterRandom that the caller hands over, so a
 * seeded generator can repeat a deal or a round. SnowPostWorld keeps the state of one round: steer
 * sets a target, and step eases the sleigh towards it, drops and catches items, and tells the
 * caller whether something moved or the round ended. PostLabels is a separate store of drawn texts
 * that lives as long as the process.
 */
#include "ui/winter_room/games/winter_minigame_rules.h"

#include "l10n/tr.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmina {

namespace {

// Clamping t holds the ramp at b once t passes 1. a may be the larger end, as in the shrinking
// delay between spawns.
double postRamp(double a, double b, double t) { return a + (b - a) * std::clamp(t, 0.0, 1.0); }

constexpr int kPostLabelLimit = 40;

} // namespace

Mt19937Random::Mt19937Random()
    : m_engine((std::uint64_t(std::random_device{}()) << 32) ^ std::random_device{}())
{
}

double Mt19937Random::nextDouble() { return std::uniform_real_distribution<double>(0.0, 1.0)(m_engine); }

int Mt19937Random::nextInt(int bound)
{
    // A distribution whose upper end lies below its lower end is undefined, so a bound of 1 or
    // less gives 0 without a draw.
    return bound <= 1 ? 0 : std::uniform_int_distribution<int>(0, bound - 1)(m_engine);
}

WinterRandomFactory systemRandomFactory()
{
    return [] { return std::make_unique<Mt19937Random>(); };
}

void winterShuffle(QStringList &list, WinterRandom &random)
{
    // The swap may pick n - 1 itself and leave the entry where it is. Lists of 0 or 1 entries skip
    // the loop.
    for (qsizetype n = list.size(); n >= 2; --n)
        list.swapItemsAt(n - 1, random.nextInt(int(n)));
}

const QStringList &pairsToys()
{
    static const QStringList toys = {
        QStringLiteral("ball_red"), QStringLiteral("ball_gold"), QStringLiteral("ball_blue"), QStringLiteral("bell"),
        QStringLiteral("bow"),      QStringLiteral("cane"),      QStringLiteral("ginger"),    QStringLiteral("heart"),
        QStringLiteral("lantern"),  QStringLiteral("mitten"),    QStringLiteral("cone"),      QStringLiteral("house"),
        QStringLiteral("flake"),    QStringLiteral("star")};
    return toys;
}

QStringList dealPairs(WinterRandom &random)
{
    QStringList toys = pairsToys();
    winterShuffle(toys, random);
    // The first shuffle decides which 8 toys take part; the second mixes their 16 doubled cards.
    QStringList deck = toys.mid(0, kPairsCards / 2);
    deck += deck;
    winterShuffle(deck, random);
    return deck;
}

// A perfect game of 8 moves pays 48 and scores 92. The prize bottoms out at 12 from 44 moves, the
// score at 1 from 99.
int pairsPrize(int moves) { return std::max(56 - moves, 12); }
int pairsScore(int moves) { return std::max(100 - moves, 1); }

PairsGrid pairsGrid(QSizeF board)
{
    PairsGrid grid;
    if (board.width() > board.height()) {
        grid.columns = 8;
        grid.rows = 2;
    }
    // A 360 by 500 board keeps 4 by 4: across is (360 - 32 - 30) / 4 = 74.5, down is 109.5, and
    // the smaller one becomes the side.
    const double across = (board.width() - 32 - 10.0 * (grid.columns - 1)) / grid.columns;
    const double down = (board.height() - 32 - 10.0 * (grid.rows - 1)) / grid.rows;
    grid.side = std::max(std::min(across, down), 28.0);
    return grid;
}

QTransform pairTurnTransform(double v, QSizeF size)
{
    // The back turns from 0 to 90 degrees and the front from -90 back to 0, so the front ends
    // unmirrored. At v = 0.25 on a box 100 wide, the left edge lands at -35.4 / 1.049 = -33.7 from
    // the centre and the right edge at 35.4 / 0.951 = 37.2.
    const double angle = pairFrontShows(v) ? (v - 1) * std::numbers::pi : v * std::numbers::pi;
    // Qt's own rotation about Y projects at a distance of its own choosing:
    // the perspective row is written out instead. A point (x, y, 0) turns
    // to z = -x sin(angle) and is divided by w = 1 + 0.0014 z.
    const QTransform turn(std::cos(angle), 0, -0.0014 * std::sin(angle), 0, 1, 0, 0, 0, 1);
    const double cx = size.width() / 2;
    const double cy = size.height() / 2;
    return QTransform::fromTranslate(-cx, -cy) * turn * QTransform::fromTranslate(cx, cy);
}

// 12 lights shine 232 ms each; from 13 on the floor of 230 holds.
int garlandLightMs(int length) { return std::max(520 - 24 * length, 230); }
int garlandPrize(int repeated) { return std::min(6 * repeated, 70); }

double garlandBulbSide(QSizeF board)
{
    return std::max(std::min(board.width(), board.height() - 60) * 0.42, 40.0);
}

QColor garlandBulbColor(int index)
{
    // The order must match garlandBulbName, since both are read with the same index. An index out
    // of range takes the nearest end.
    static const QRgb colors[] = {0xFFFF6B6B, 0xFFFFD166, 0xFF5FD39A, 0xFF6FA8FF};
    return QColor::fromRgba(colors[std::clamp(index, 0, 3)]);
}

QString garlandBulbName(int index)
{
    static const char *names[] = {"Красный", "Жёлтый", "Зелёный", "Синий"};
    return QString::fromUtf8(names[std::clamp(index, 0, 3)]);
}

int postMultiplier(int streak) { return streak >= 12 ? 3 : streak >= 5 ? 2 : 1; }
int postPrize(int score) { return std::min(score / 3, 70); }

QString postStreakLabel(int streak)
{
    if (streak < 5)
        return {};
    return l10n::trFormat(QStringLiteral("×{0}  серия {1}"), {postMultiplier(streak), streak});
}

double postHaloOpacity(double time) { return 0.1 + 0.05 * std::sin(9 * time); }

namespace {

const QStringList &postGiftToys()
{
    static const QStringList toys = {
        QStringLiteral("ball_red"),    QStringLiteral("ball_gold"), QStringLiteral("ball_blue"),
        QStringLiteral("ball_green"),  QStringLiteral("ball_violet"), QStringLiteral("bell"),
        QStringLiteral("bow"),         QStringLiteral("cane"),      QStringLiteral("ginger"),
        QStringLiteral("heart"),       QStringLiteral("star"),      QStringLiteral("mitten")};
    return toys;
}

QColor postBurstColor(PostFall kind)
{
    switch (kind) {
    case PostFall::gift:
        return QColor::fromRgba(0xFFFFD98A);
    case PostFall::flake:
        return QColor::fromRgba(0xFFCFEBFF);
    case PostFall::coal:
        return QColor::fromRgba(0xFF3B3B45);
    case PostFall::magnet:
        return QColor::fromRgba(0xFFFF7A7A);
    case PostFall::slow:
        return QColor::fromRgba(0xFF8AA8FF);
    case PostFall::heart:
        break;
    }
    return QColor::fromRgba(0xFFFF8FA3);
}

} // namespace

SnowPostWorld::Step SnowPostWorld::step(double dt, QSizeF board)
{
    const double w = board.width();
    const double h = board.height();
    // Nothing changes on an idle step, not even the clock, so a first frame with dt 0 is harmless.
    if (over || w <= 0 || h <= 0 || dt <= 0)
        return Step::idle;
    time += dt;
    magnet = std::max(magnet - dt, 0.0);
    slow = std::max(slow - dt, 0.0);
    shake = std::max(shake - dt, 0.0);
    // sleigh and target are fractions of the board's width, so a resize keeps them valid. The cap
    // at 1 stops a step longer than 1/14 s from overshooting.
    sleigh += (target - sleigh) * std::min(14 * dt, 1.0);
    spawnIn -= dt;
    // spawnIn starts at 0, so the first step drops an item at once. Spawning happens before the
    // loop because an append could move the list under the loop's references.
    if (spawnIn <= 0) {
        spawn(board);
        spawnIn = postRamp(0.62, 0.26, time / kPostLength);
    }
    const double k = slow > 0 ? 0.5 : 1;
    const double sx = sleigh * w;
    const double y0 = h - kPostCatchLine;
    for (PostItem &item : items) {
        item.y += item.speed * dt * k;
        item.angle += item.spin * dt;
        if (magnet > 0 && item.kind != PostFall::coal) {
            const double d = sx - item.x;
            if (std::abs(d) < 170 && item.y > 0.35 * h)
                item.x += d * dt * 4.5;
        }
        // x and y are the item's centre. A 44 px item is caught within 59.2 px of the sleigh, a 26
        // px flake within 53.8.
        if (!item.done && std::abs(item.y - y0) < 34 && std::abs(item.x - sx) < 0.3 * item.size + 46) {
            // Marked before the catch so that the miss test below skips it; removal waits until
            // the loop is over.
            item.done = true;
            caught_(item, y0);
        }
        if (!item.done && item.y > h + 40) {
            item.done = true;
            // Only a missed gift breaks the streak; the other kinds may fall past freely.
            if (item.kind == PostFall::gift)
                streak = 0;
        }
    }
    items.removeIf([](const PostItem &item) { return item.done; });
    for (PostSpark &spark : sparks) {
        // A spark lasts 1 / 1.7, about 0.59 s. Those at age 1 are removed below, which keeps the
        // painter's 1 - age above zero.
        spark.age += 1.7 * dt;
        spark.x += spark.vx * dt;
        spark.y += spark.vy * dt + 60 * dt * spark.age;
    }
    sparks.removeIf([](const PostSpark &spark) { return spark.age >= 1; });
    if (time >= kPostLength || lives <= 0) {
        over = true;
        return Step::over;
    }
    return Step::moved;
}

void SnowPostWorld::spawn(QSizeF board)
{
    PostItem item;
    const double u = m_random->nextDouble();
    item.kind = u < 0.6    ? PostFall::gift
                : u < 0.76 ? PostFall::flake
                : u < 0.93 ? PostFall::coal
                : u < 0.955 ? PostFall::magnet
                : u < 0.98 ? PostFall::slow
                           : PostFall::heart;
    // The toy is drawn for other kinds too, so each item takes five draws in a fixed order;
    // reordering them changes what a seed produces.
    item.toy = postGiftToys().at(m_random->nextInt(int(postGiftToys().size())));
    item.x = (board.width() - 60) * m_random->nextDouble() + 30;
    item.speed = postRamp(170, 330, time / kPostLength) * (0.8 + 0.4 * m_random->nextDouble());
    item.spin = (m_random->nextDouble() - 0.5) * 2.4;
    item.size = item.kind == PostFall::flake ? 26 : 44;
    item.y = -40;
    items.append(item);
}

void SnowPostWorld::caught_(PostItem &item, double y0)
{
    switch (item.kind) {
    case PostFall::gift:
        streak += 1;
        caught += 1;
        bestStreak = std::max(bestStreak, streak);
        // The streak has already grown here, so the fifth gift in a row is the first to pay 4.
        score += 2 * postMultiplier(streak);
        break;
    case PostFall::flake:
        score += postMultiplier(streak);
        break;
    case PostFall::coal:
        lives -= 1;
        streak = 0;
        shake = 0.5;
        break;
    case PostFall::magnet:
        magnet = 6;
        break;
    case PostFall::slow:
        slow = 6;
        break;
    case PostFall::heart:
        lives = std::min(lives + 1, 4);
        break;
    }
    lastCatchKind = int(item.kind);
    const QColor color = postBurstColor(item.kind);
    for (int i = 0; i < 9; ++i) {
        // Nine directions from -10 to -170 degrees in steps of 20; negative y points up.
        const double theta = -(i + 0.5) * std::numbers::pi / 9;
        sparks.append({item.x, y0 - 10, 0, 130 * std::cos(theta), 150 * std::sin(theta), color});
    }
}

void SnowPostWorld::steer(double x, double width)
{
    if (width > 0)
        target = std::clamp(x / width, 0.08, 0.92);
}

// The sleigh and its target are not reset, so a new round begins where the last one left them.
void SnowPostWorld::restart(std::unique_ptr<WinterRandom> random)
{
    m_random = std::move(random);
    items.clear();
    sparks.clear();
    shake = slow = magnet = spawnIn = time = 0;
    score = caught = streak = bestStreak = 0;
    lives = 3;
    over = false;
    lastCatchKind = -1;
}

int SnowPostWorld::secondsLeft() const { return std::max(int(std::ceil(kPostLength - time)), 0); }

// With 41.6 s left, score 17 and 3 lives this gives 4200173. The parts stay apart while lives is
// below 10 and score below 10000.
qint64 SnowPostWorld::hudCode() const { return qint64(std::ceil(kPostLength - time)) * 100000 + score * 10 + lives; }

PostLabels &PostLabels::shared()
{
    // Never disposed as a whole: laid-out texts must not outlive the fonts'
    // owner at exit.
    static PostLabels *labels = new PostLabels;
    return *labels;
}

const PostLabels::Label &PostLabels::label(const QString &text, const QFont &font, const QColor &ink)
{
    // The check runs before the lookup, so a call may drop the very text it asks for and draw it
    // again. A returned reference holds until a later call clears the map.
    if (int(m_texts.size()) > kPostLabelLimit)
        m_texts.clear();
    auto found = m_texts.find(text);
    if (found == m_texts.end()) {
        const QFontMetricsF metrics(font);
        const QSizeF size(std::ceil(metrics.horizontalAdvance(text)) + 2, std::ceil(metrics.height()));
        constexpr double kRatio = 2;
        QImage image((size * kRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(kRatio);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font);
        p.setPen(ink);
        p.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter, text);
        p.end();
        found = m_texts.emplace(text, Label{std::move(image), size}).first;
        ++m_layouts;
    }
    return found->second;
}

} // namespace velmina
