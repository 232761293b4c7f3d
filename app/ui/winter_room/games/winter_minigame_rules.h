#pragma once

// The rules of the three winter mini-games without their pictures: what a
// deal holds, what a game asks the winter game for, how long a garland light
// shines, and the whole of the snow post's world, stepped frame by frame.
// The views of the games only show these numbers and feed them taps.

#include <QtCore/QList>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtGui/QTransform>
#include <map>
#include <functional>
#include <memory>
#include <random>

namespace velmina {

// Every random draw of a game: a fresh generator per deal or round, seeded
// from the system in the app and by hand in tests.
class WinterRandom {
public:
    virtual ~WinterRandom() = default;
    // Uniform in [0, 1).
    virtual double nextDouble() = 0;
    // Uniform in 0..bound-1.
    virtual int nextInt(int bound) = 0;
};

class Mt19937Random final : public WinterRandom {
public:
    // Seeded from the system's random device.
    Mt19937Random();
    explicit Mt19937Random(std::uint64_t seed) : m_engine(seed) {}
    double nextDouble() override;
    int nextInt(int bound) override;

private:
    std::mt19937_64 m_engine;
};

// Makes the generator of one game; the app's makes system-seeded ones.
using WinterRandomFactory = std::function<std::unique_ptr<WinterRandom>()>;
WinterRandomFactory systemRandomFactory();

// Fisher–Yates from the end.
void winterShuffle(QStringList &list, WinterRandom &random);

// Toy pairs.
inline constexpr int kPairsCards = 16;
const QStringList &pairsToys();
// 8 of the 14 toys, each twice, shuffled.
QStringList dealPairs(WinterRandom &random);
int pairsPrize(int moves);
int pairsScore(int moves);
struct PairsGrid {
    int columns = 4;
    int rows = 4;
    double side = 28;
};
PairsGrid pairsGrid(QSizeF board);

// The card's turn at v (0 face down .. 1 face up) in a box of that size:
// a perspective of 0.0014 about the centre, turned about the vertical axis
// so each face shows unmirrored; edge-on at 0.5.
QTransform pairTurnTransform(double v, QSizeF size);
inline bool pairFrontShows(double v) { return v > 0.5; }

// Garland memory.
int garlandLightMs(int length);
int garlandPrize(int repeated);
// The side of a bulb's canvas in a board of that size.
double garlandBulbSide(QSizeF board);
QColor garlandBulbColor(int index);
QString garlandBulbName(int index); // untranslated

// Snow post.
enum class PostFall { gift, flake, coal, magnet, slow, heart };
inline constexpr double kPostLength = 45;
inline constexpr double kPostCatchLine = 64;
int postMultiplier(int streak);
int postPrize(int score);
// The streak's label ("×2  серия 5"), empty below a streak of 5.
QString postStreakLabel(int streak);
// The magnet halo's opacity at that game time.
double postHaloOpacity(double time);

struct PostItem {
    PostFall kind = PostFall::gift;
    QString toy;
    double x = 0, y = 0, angle = 0, speed = 0, spin = 0, size = 44;
    bool done = false;
};
struct PostSpark {
    double x = 0, y = 0, age = 0, vx = 0, vy = 0;
    QColor color;
};

// One game of the snow post: 45 s, three lives, the sleigh along the bottom.
class SnowPostWorld {
public:
    explicit SnowPostWorld(std::unique_ptr<WinterRandom> random) : m_random(std::move(random)) {}

    enum class Step { idle, moved, over };
    // Advances by dt seconds (already capped) over a board of that size.
    Step step(double dt, QSizeF board);
    // The finger asks for this x on a board of that width.
    void steer(double x, double width);
    void restart(std::unique_ptr<WinterRandom> random);

    // What the header shows: changes only with the seconds, score or lives.
    qint64 hudCode() const;
    int secondsLeft() const;

    // For the painter and tests; tests also place items by hand.
    QList<PostItem> items;
    QList<PostSpark> sparks;
    double time = 0, spawnIn = 0, sleigh = 0.5, target = 0.5;
    double magnet = 0, slow = 0, shake = 0;
    int score = 0, caught = 0, streak = 0, bestStreak = 0, lives = 3;
    bool over = false;
    // Haptics have no desktop counterpart; the catches still count here.
    int lastCatchKind = -1;

private:
    void spawn(QSizeF board);
    void caught_(PostItem &item, double y0);

    std::unique_ptr<WinterRandom> m_random;
};

// The laid-out texts of the post board, shared by every board and looked up
// by the text alone: past 40 entries every one is dropped at once. Each is
// kept drawn (at twice its size), since colour emoji are slow to draw on
// every frame.
class PostLabels {
public:
    struct Label {
        QImage image;
        QSizeF size;
    };
    static PostLabels &shared();
    const Label &label(const QString &text, const QFont &font, const QColor &ink);
    int size() const { return int(m_texts.size()); }
    // How many texts were laid out so far (tests).
    int layouts() const { return m_layouts; }

private:
    std::map<QString, Label> m_texts;
    int m_layouts = 0;
};

} // namespace velmina
