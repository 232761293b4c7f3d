/*
 * Puts the three winter games on screen as pages built on WinterGameFrame. In toy pairs and
 * garland memory a press starts a coroutine that changes the game's state, waits with waitOpen and
 * calls refresh, which updates the badges, the result and the child views; the views read the
 * game's state and keep just their own animation. The snow post is driven by frame requests
 * instead: onFrame steps the world, repaints the board and asks for the next frame. When a game
 * ends it calls finish, stores the outcome in m_won and refreshes once more, because the result
 * panel reads m_won.
 */
#include "ui/winter_room/games/winter_minigames.h"

#include "l10n/tr.h"
#include "platform/app_lifecycle.h"
#include "state/winter/winter_game.h"
#include "theme/text_style.h"
#include "ui/winter/art/winter_art.h"
#include "ui/layout/ticker_mode.h"
#include "ui/winter/winter_clock.h"
#include "ui/winter_room/art/tree_toy_painter.h"
#include "utils/async.h"

#include <QtGui/QLinearGradient>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtGui/QRadialGradient>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <tuple>

namespace velmina {

namespace {

// An unset reduceMotion function counts as motion allowed.
bool gameMotionReduced(const WinterMinigameDeps &deps) { return deps.reduceMotion && deps.reduceMotion(); }

// Lays the board out in the space the frame leaves and tells the game.
class GameBoard : public QWidget {
public:
    GameBoard(QWidget *parent, std::function<void()> onResize) : QWidget(parent), m_onResize(std::move(onResize)) {}

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        m_onResize();
    }

private:
    std::function<void()> m_onResize;
};

QColor bulbMix(const QColor &a, const QColor &b, double t) { return winterMixColors(a, b, std::clamp(t, 0.0, 1.0)); }

} // namespace

// ---- Toy pairs ------------------------------------------------------------

class PairCardView : public QWidget {
public:
    PairCardView(ToyPairsGame &game, int index, QWidget *parent)
        : QWidget(parent)
        , m_game(game)
        , m_index(index)
        , m_turn(game.m_deps.clock, 0, QEasingCurve::InOutCubic)
        , m_press(game.m_deps.clock, 1, QEasingCurve::OutBack)
    {
        connect(&m_turn, &ClockTween::valueChanged, this, qOverload<>(&QWidget::update));
        connect(&m_press, &ClockTween::valueChanged, this, qOverload<>(&QWidget::update));
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("pair-card-%1").arg(index));
    }
    double turn() const { return m_turn.value(); }
    double scale() const { return m_press.value(); }
    void sync()
    {
        // A matched card counts as open as well, so it stays face up after flip empties m_open.
        const bool open = m_game.m_open.contains(m_index) || m_game.m_matched.contains(m_index);
        const bool matched = m_game.m_matched.contains(m_index);
        m_turn.animateTo(open ? 1 : 0, gameMotionReduced(m_game.m_deps) ? Duration::zero() : Duration(380ms));
        m_press.animateTo(matched ? 0.94 : 1, 260ms);
        const QString toy = m_game.m_cards.value(m_index);
        // The toy's name is given out only while the card is open, so a screen reader doesn't
        // reveal a closed one. The spoken number counts from 1.
        setAccessibleName(open ? l10n::tr(treeToyName(toy))
                               : l10n::trFormat(QStringLiteral("Закрытая карточка {0}"), {m_index + 1}));
        update();
    }
    // A new deal lies face down at once.
    void jump()
    {
        snap(m_turn);
        snap(m_press);
    }
    // Takes a tween to its target without showing the way there. The target is read first, because
    // stopping a running tween at its current value replaces it.
    static void snap(ClockTween &tween)
    {
        const double target = tween.target();
        if (tween.isRunning())
            tween.animateTo(tween.value(), Duration::zero());
        tween.animateTo(target, Duration::zero());
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // No check is needed here, as flip itself turns down presses on open or matched cards and
        // during a wait.
        if (event->button() == Qt::LeftButton)
            spawnDetached(m_game.flip(m_index));
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const double v = turn();
        // pairTurnTransform makes the same test on v, so the face painted here agrees with the
        // angle the card is turned to.
        const bool front = pairFrontShows(v);
        const bool matched = m_game.m_matched.contains(m_index);
        // Rounding to whole pixels may leave the widget slightly off square, so the card is drawn
        // in a centred square.
        const double side = std::min(width(), height());
        const QSizeF box(side, side);
        p.translate((width() - side) / 2, (height() - side) / 2);
        p.translate(side / 2, side / 2);
        p.scale(scale(), scale());
        p.translate(-side / 2, -side / 2);
        // Qt applies the left factor first: the card turns in its own box, and the result is then
        // scaled and centred. Swapping the factors would turn it about the wrong axis.
        p.setTransform(pairTurnTransform(v, box) * p.transform());
        const QRectF rect(QPointF(0, 0), box);
        const QRectF inner = rect.adjusted(3, 3, -3, -3);
        // The shadow, then the face.
        QPainterPath face;
        face.addRoundedRect(inner, 18, 18);
        if (matched) {
            for (int i = 3; i >= 1; --i)
                p.fillPath(face.translated(0, 0), QColor(0xFF, 0xD9, 0x8A, 0x80 / (i + 1)));
        } else {
            p.fillPath(face.translated(0, 4), QColor::fromRgba(0x4D06102A));
        }
        QLinearGradient fill(inner.topLeft(), inner.bottomRight());
        if (front) {
            fill.setColorAt(0, Qt::white);
            fill.setColorAt(1, QColor::fromRgba(0xFFDCEAF8));
        } else {
            fill.setColorAt(0, QColor::fromRgba(0xFF4D7CC0));
            fill.setColorAt(0.5, QColor::fromRgba(0xFF2A4E8C));
            fill.setColorAt(1, QColor::fromRgba(0xFF3B3F86));
        }
        p.fillPath(face, fill);
        QPen border(matched ? QColor::fromRgba(0xFFFFD98A) : front ? QColor(Qt::white) : QColor::fromRgba(0x8CE8C98A),
                    matched ? 3 : 1.6);
        p.setPen(border);
        p.setBrush(Qt::NoBrush);
        p.drawPath(face);
        const QRectF art = inner.adjusted(10, 10, -10, -10);
        p.translate(art.topLeft());
        if (front)
            TreeToyPainter(m_game.m_cards.value(m_index)).paint(p, art.size());
        else
            paintFlakeIcon(p, art.size(), QColor(255, 255, 255, 153));
    }

private:
    ToyPairsGame &m_game;
    int m_index;
    ClockTween m_turn;
    ClockTween m_press;
};

// The cast is unchecked: the widget must be one of those returned by ToyPairsGame::cardViews.
double pairCardTurn(const QWidget *card) { return static_cast<const PairCardView *>(card)->turn(); }
double pairCardScale(const QWidget *card) { return static_cast<const PairCardView *>(card)->scale(); }

QList<QWidget *> ToyPairsGame::cardViews() const { return {m_views.begin(), m_views.end()}; }

// deps is read for the frame before it is moved into m_deps, since the base is constructed first.
// From then on m_deps has to be used, also by the card views, which take their clock from it.
ToyPairsGame::ToyPairsGame(WinterMinigameDeps deps, QWidget *parent)
    : WinterGameFrame(l10n::tr(QStringLiteral("Найди пару")), deps.clock, deps.stills, parent)
    , m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("ToyPairsGame"));
    m_board = new GameBoard(this, [this] { placeCards(); });
    m_board->setObjectName(QStringLiteral("pairs-board"));
    for (int i = 0; i < kPairsCards; ++i)
        m_views << new PairCardView(*this, i, m_board);
    setBody(m_board);
    // Dealing comes last because it refreshes and snaps the views created above.
    deal();
}

ToyPairsGame::~ToyPairsGame() = default;

// Starts a game, both the first and a restarted one. A generator is made for this deal and dropped
// at the end of it.
void ToyPairsGame::deal()
{
    std::unique_ptr<WinterRandom> random = m_deps.random();
    m_cards = dealPairs(*random);
    m_open.clear();
    m_matched.clear();
    m_moves = 0;
    m_busy = false;
    refresh();
    // refresh has just set the tweens' targets to face down; jump takes them there at once. In the
    // other order the cards would snap to the old targets.
    for (PairCardView *view : m_views)
        view->jump();
}

PairsGrid ToyPairsGame::grid() const { return pairsGrid(QSizeF(m_board->size())); }

void ToyPairsGame::placeCards()
{
    const PairsGrid g = grid();
    const double side = g.side;
    const double gap = 10;
    // Rows wrap where the width runs out (at the smallest side too).
    const int perRow = std::max(1, std::min(g.columns, int((m_board->width() + gap) / (side + gap))));
    const int rows = (kPairsCards + perRow - 1) / perRow;
    const double blockW = perRow * side + (perRow - 1) * gap;
    const double blockH = rows * side + (rows - 1) * gap;
    const double left = (m_board->width() - blockW) / 2;
    const double top = (m_board->height() - blockH) / 2;
    for (int i = 0; i < m_views.size(); ++i) {
        const int row = i / perRow;
        const int column = i % perRow;
        m_views[i]->setGeometry(QRectF(left + column * (side + gap), top + row * (side + gap), side, side).toRect());
    }
}

// Turns a card up and, if it is the second one, settles the pair. The first card just stays in
// m_open and the coroutine ends; the second counts as one move, locks the board through m_busy,
// waits so the player can see it, and then either matches both or lets them close.
QCoro::Task<> ToyPairsGame::flip(int index)
{
    // m_busy keeps a third card out of m_open during the wait, so the code after it can rely on
    // exactly two entries.
    if (m_busy || m_open.contains(index) || m_matched.contains(index) || index < 0 || index >= m_cards.size())
        co_return;
    m_open.append(index);
    refresh();
    if (m_open.size() < 2)
        co_return;
    m_moves += 1;
    m_busy = true;
    const bool match = m_cards[m_open[0]] == m_cards[m_open[1]];
    refresh();
    // A match waits for the 380 ms turn to finish; a mismatch stays visible about 440 ms longer.
    // When waitOpen gives false the page is no longer open, and the game's members are left alone.
    if (!co_await waitOpen(match ? 380ms : 820ms))
        co_return;
    // The indexes go into m_matched before m_open is cleared and the views are refreshed, so a
    // found pair doesn't start to close.
    if (match)
        m_matched << m_open[0] << m_open[1];
    m_open.clear();
    m_busy = false;
    refresh();
    // Each match adds two indexes, so the sizes meet at 16 after the eighth pair.
    if (m_matched.size() == m_cards.size()) {
        m_won = m_deps.game.finish(QStringLiteral("pairs"), pairsPrize(m_moves), pairsScore(m_moves),
                                   {{QStringLiteral("pairs"), 1}});
        // The refresh above has already put up the result, but with m_won from before finish; this
        // one shows the new value.
        refresh();
    }
}

void ToyPairsGame::refresh()
{
    // m_matched holds card indexes, two for each pair.
    setBadges(QString::number(m_matched.size() / 2) + QStringLiteral(" / 8"),
              l10n::trFormat(QStringLiteral("Ходов: {0}"), {m_moves}));
    for (PairCardView *view : m_views)
        view->sync();
    // Without the test for an empty deal, zero matched cards out of zero would count as a win.
    if (!m_cards.isEmpty() && m_matched.size() == m_cards.size())
        setResult(WinterGameResult{.title = l10n::tr(QStringLiteral("Все пары найдены!")),
                                   .lines = {l10n::trFormat(QStringLiteral("Ходов: {0}"), {m_moves})},
                                   .flakes = m_won,
                                   .onRestart = [this] { deal(); }});
    else
        setResult(std::nullopt);
}

// ---- Garland memory -------------------------------------------------------

void paintGarlandBulb(QPainter &p, QSizeF size, const QColor &color, double glow)
{
    const double w = size.width();
    const double h = size.height();
    const double s = std::min(w, h);
    const double r = 0.33 * s;
    const QPointF c(w / 2, h / 2 + 0.05 * h);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The wire.
    QPainterPath wire(QPointF(0, 0.06 * h));
    wire.quadTo(QPointF(w / 2, 0.14 * h), QPointF(w, 0.06 * h));
    QPen wirePen(QColor::fromRgba(0xFF16352C), 0.09 * r, Qt::SolidLine, Qt::RoundCap);
    p.strokePath(wire, wirePen);
    p.setPen(Qt::NoPen);
    if (glow > 0) {
        // The outer halo reaches 2.1 * 0.33 = 0.693 of the side from the centre, 0.193 past the
        // box's edge sideways. kHaloRoom has to leave space for that.
        for (const auto &[radius, alpha] : {std::pair{2.1 * r, 0.38}, std::pair{1.5 * r, 0.6}}) {
            QRadialGradient halo(c, radius);
            halo.setColorAt(0, winterAlpha(color.rgba(), alpha * glow));
            halo.setColorAt(1, winterAlpha(color.rgba(), 0));
            p.setBrush(halo);
            p.drawEllipse(c, radius, radius);
        }
    }
    // The glass: a pear from the neck down to a round bottom.
    QPainterPath glass;
    const double top = c.y() - 1.02 * r;
    const double bottom = c.y() + 1.22 * r;
    // The outline runs down the left side, through the bottom and up the right side, mirrored
    // about c.x(). The cut across the neck is hidden later by the cap, which reaches from 1.45 r
    // to 0.95 r above the centre.
    glass.moveTo(c.x() - 0.34 * r, top);
    glass.cubicTo(c.x() - 0.4 * r, c.y() - 0.6 * r, c.x() - 1.1 * r, c.y() - 0.2 * r, c.x() - 1.1 * r, c.y() + 0.25 * r);
    glass.cubicTo(c.x() - 1.1 * r, c.y() + 0.85 * r, c.x() - 0.6 * r, bottom, c.x(), bottom);
    glass.cubicTo(c.x() + 0.6 * r, bottom, c.x() + 1.1 * r, c.y() + 0.85 * r, c.x() + 1.1 * r, c.y() + 0.25 * r);
    glass.cubicTo(c.x() + 1.1 * r, c.y() - 0.2 * r, c.x() + 0.4 * r, c.y() - 0.6 * r, c.x() + 0.34 * r, top);
    glass.closeSubpath();
    QRadialGradient shine(c + QPointF(-0.22 * r, -0.3 * r), 1.7 * r);
    // Glow lifts the white in the centre from 0.3 to 0.95 and cuts the black at the rim from 0.5
    // to 0.08. An unlit bulb is therefore darker but still shows its colour.
    shine.setColorAt(0, bulbMix(color, Qt::white, 0.65 * glow + 0.3));
    shine.setColorAt(0.45, bulbMix(bulbMix(color, Qt::black, 0.12), Qt::white, 0.35 * glow));
    shine.setColorAt(1, bulbMix(color, Qt::black, 0.5 - 0.42 * glow));
    p.fillPath(glass, shine);
    // The filament.
    QPainterPath filament(QPointF(c.x() - 0.28 * r, c.y() - 0.55 * r));
    // Four strokes of 0.14 r carry the zigzag from -0.28 r to +0.28 r, the odd points lower than
    // the even ones.
    for (int i = 1; i <= 4; ++i)
        filament.lineTo(c.x() - 0.28 * r + i * 0.14 * r, c.y() - (i % 2 ? 0.3 : 0.55) * r);
    QPen filamentPen(bulbMix(QColor::fromRgba(0x66000000), QColor::fromRgba(0xFFFFFBE6), glow), 0.05 * r);
    filamentPen.setJoinStyle(Qt::RoundJoin);
    p.strokePath(filament, filamentPen);
    // The highlights.
    QPainterPath crescent;
    crescent.moveTo(c.x() - 0.8 * r, c.y() - 0.1 * r);
    crescent.quadTo(c.x() - 0.9 * r, c.y() + 0.6 * r, c.x() - 0.35 * r, c.y() + 0.95 * r);
    crescent.quadTo(c.x() - 0.7 * r, c.y() + 0.5 * r, c.x() - 0.8 * r, c.y() - 0.1 * r);
    p.fillPath(crescent, QColor(255, 255, 255, int(255 * (0.3 * glow + 0.42))));
    p.setBrush(QColor(255, 255, 255, int(255 * 0.35)));
    p.drawEllipse(c + QPointF(0.34 * r, 0.5 * r), 0.09 * r, 0.09 * r);
    // The cap.
    const QRectF cap(c.x() - 0.4 * r, c.y() - 1.2 * r - 0.25 * r, 0.8 * r, 0.5 * r);
    QLinearGradient metal(cap.topLeft(), cap.topRight());
    metal.setColorAt(0, QColor::fromRgba(0xFF4E5A6E));
    metal.setColorAt(0.42, QColor::fromRgba(0xFFB9C5D6));
    metal.setColorAt(1, QColor::fromRgba(0xFF465063));
    p.setBrush(metal);
    p.drawRoundedRect(cap, 0.12 * r, 0.12 * r);
    QPen thread(QColor::fromRgba(0x59202A3A), 0.05 * r);
    p.setPen(thread);
    for (double y : {0.35, 0.7})
        p.drawLine(QPointF(cap.left(), cap.top() + y * cap.height() - 0.06 * r),
                   QPointF(cap.right(), cap.top() + y * cap.height() + 0.06 * r));
    p.restore();
}

// One bulb of the garland. Like a card it keeps only its tween and takes its state from the game,
// lighting up while m_lit equals its index. Its geometry is set by placeBulbs and includes the
// halo's margin, which canvas() takes off again for painting and for hit tests.
class GarlandBulbView : public QWidget {
public:
    // The halo reaches past the canvas: the view is that much larger.
    static constexpr double kHaloRoom = 0.2;

    GarlandBulbView(GarlandMemoryGame &game, int index, QWidget *parent)
        : QWidget(parent)
        , m_game(game)
        , m_index(index)
        , m_glow(game.m_deps.clock, 0, QEasingCurve::Linear)
    {
        connect(&m_glow, &ClockTween::valueChanged, this, qOverload<>(&QWidget::update));
        setObjectName(QStringLiteral("garland-bulb-%1").arg(index));
        setAccessibleName(l10n::trFormat(QStringLiteral("{0} огонёк"), {l10n::tr(garlandBulbName(index))}));
        setCursor(Qt::PointingHandCursor);
    }
    double glow() const { return m_glow.value(); }
    // The fade of 110 ms is shorter than the pause of 150 ms between lights, so a colour that
    // comes twice in a row goes dark in between.
    void sync() { m_glow.animateTo(m_game.m_lit == m_index ? 1 : 0, 110ms); }
    QRectF canvas() const
    {
        // Reverses the enlargement made by placeBulbs: a view 140 wide holds a canvas of 100 that
        // starts at 20.
        const double side = width() / (1 + 2 * kHaloRoom);
        return {kHaloRoom * side, kHaloRoom * side, side, side};
    }

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        // At the touch itself, not on release.
        if (event->button() == Qt::LeftButton && canvas().contains(event->position()))
            spawnDetached(m_game.press(m_index));
        else
            event->ignore();
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.translate(canvas().topLeft());
        paintGarlandBulb(p, canvas().size(), garlandBulbColor(m_index), glow());
    }

private:
    GarlandMemoryGame &m_game;
    int m_index;
    ClockTween m_glow;
};

// The cast is unchecked: the widget must come from GarlandMemoryGame::bulbs.
double garlandBulbGlow(const QWidget *bulb) { return static_cast<const GarlandBulbView *>(bulb)->glow(); }

QList<QWidget *> GarlandMemoryGame::bulbs() const { return {m_bulbs.begin(), m_bulbs.end()}; }

GarlandMemoryGame::GarlandMemoryGame(WinterMinigameDeps deps, QWidget *parent)
    : WinterGameFrame(l10n::tr(QStringLiteral("Огоньки")), deps.clock, deps.stills, parent)
    , m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("GarlandMemoryGame"));
    m_board = new GameBoard(this, [this] { placeBulbs(); });
    m_board->setObjectName(QStringLiteral("garland-board"));
    m_prompt = new QLabel(m_board);
    m_prompt->setObjectName(QStringLiteral("garland-prompt"));
    m_prompt->setAlignment(Qt::AlignCenter);
    m_prompt->setStyleSheet(QStringLiteral("color: white; font-size: 18px; font-weight: 600;"));
    for (int i = 0; i < 4; ++i)
        m_bulbs << new GarlandBulbView(*this, i, m_board);
    setBody(m_board);
    refresh();
    // The first round starts by itself. nextRound creates the generator, as m_random is still
    // empty here.
    spawnDetached(nextRound());
}

GarlandMemoryGame::~GarlandMemoryGame() = default;

QString GarlandMemoryGame::prompt() const
{
    return l10n::tr(m_showing ? QStringLiteral("Запоминайте") : QStringLiteral("Повторите по порядку"));
}

void GarlandMemoryGame::placeBulbs()
{
    const QSizeF board(m_board->size());
    const double a = std::min(board.width(), board.height() - 60) * 0.42;
    const double side = garlandBulbSide(board);
    const double boxWidth = 2 * a + 20;
    // Two bulbs a row while they fit the box, else one.
    const int perRow = 2 * side + 20 <= boxWidth + 0.5 ? 2 : 1;
    const int rows = (4 + perRow - 1) / perRow;
    // The prompt takes the first 44 px and the rows follow, 14 px apart. A block taller than the
    // board starts at the top edge, so the prompt stays visible.
    const double blockH = 44 + rows * side + (rows - 1) * 14;
    const double top = std::max((board.height() - blockH) / 2, 0.0);
    m_prompt->setGeometry(QRectF(0, top, board.width(), 44).toRect());
    const double rowWidth = perRow * side + (perRow - 1) * 20;
    const double left = (board.width() - rowWidth) / 2;
    // The view is placed one margin further out on each side, so the canvas itself lands exactly
    // on the grid.
    const double room = GarlandBulbView::kHaloRoom * side;
    for (int i = 0; i < 4; ++i) {
        const double x = left + (i % perRow) * (side + 20);
        const double y = top + 44 + (i / perRow) * (side + 14);
        m_bulbs[i]->setGeometry(QRectF(x - room, y - room, side + 2 * room, side + 2 * room).toRect());
    }
    // Later bulbs' rooms overlap earlier canvases: the board keeps the
    // canvases on top in order, so a press lands on the bulb it is over.
    for (GarlandBulbView *bulb : m_bulbs)
        bulb->raise();
}

// Adds one light and plays the whole sequence back, with presses blocked by m_showing until the
// end. For 3 lights that takes 700 + 3 * (448 + 150) = 2494 ms. The sequence grows from round to
// round and is emptied by restart.
QCoro::Task<> GarlandMemoryGame::nextRound()
{
    // restart raises m_generation, so a playback that was waiting at that moment finds a different
    // number when it wakes and leaves the new game's state alone.
    const int generation = m_generation;
    // The generator is kept for the whole game; restart replaces it.
    if (!m_random)
        m_random = m_deps.random();
    m_sequence.append(m_random->nextInt(4));
    m_step = 0;
    m_showing = true;
    refresh();
    // Only read after a wait that found the page open.
    const auto still = [this, generation] { return m_generation == generation; };
    if (!co_await waitOpen(700ms) || !still())
        co_return;
    const auto light = std::chrono::milliseconds(garlandLightMs(int(m_sequence.size())));
    // The loop runs over a copy, because a restart during one of its waits clears m_sequence.
    const QList<int> sequence = m_sequence;
    for (int color : sequence) {
        if (!still())
            co_return;
        m_lit = color;
        refresh();
        if (!co_await waitOpen(light) || !still())
            co_return;
        m_lit = -1;
        refresh();
        // The generation isn't tested here, since the loop's head or the check after the loop does
        // so before anything is written.
        if (!co_await waitOpen(150ms))
            co_return;
    }
    if (!still())
        co_return;
    m_showing = false;
    refresh();
}

// Takes the player's answer one light at a time. A right press moves m_step on and, at the end of
// the sequence, starts the next round, which sets m_step back to 0; a wrong one ends the game.
QCoro::Task<> GarlandMemoryGame::press(int color)
{
    if (m_showing || m_over)
        co_return;
    m_lit = color;
    refresh();
    // The timers' handles are held in m_dims; dropping the finished ones on each accepted press
    // keeps the list from growing over a long game.
    std::erase_if(m_dims, [](const Timer &timer) { return !timer || !timer->isActive(); });
    m_dims.push_back(m_deps.clock.singleShot(200ms, [this] {
        // Once the next playback has begun, m_lit belongs to nextRound, and a late timer must not
        // put out its light.
        if (m_showing || !stillOpen())
            return;
        m_lit = -1;
        refresh();
    }));
    if (m_step < m_sequence.size() && color == m_sequence[m_step]) {
        m_step += 1;
        if (m_step == m_sequence.size())
            co_await nextRound();
        co_return;
    }
    // The last sequence was not completed, so it doesn't count: a miss among 5 lights gives 4
    // repeated and a prize of 24.
    const int repeated = int(m_sequence.size()) - 1;
    m_over = true;
    refresh();
    m_won = m_deps.game.finish(QStringLiteral("lights"), garlandPrize(repeated), repeated, {},
                               {{QStringLiteral("lights"), repeated}});
    refresh();
}

void GarlandMemoryGame::restart()
{
    // Raised before the state is cleared, so a playback from the previous game can't go on with
    // the new sequence. m_step needs no reset here because nextRound does it.
    m_generation += 1;
    m_random = m_deps.random();
    m_sequence.clear();
    m_over = false;
    m_lit = -1;
    refresh();
    spawnDetached(nextRound());
}

// Pushes the game's state into the badges, the prompt, the bulbs and the result. It is called
// after each change of m_lit, since the bulbs fade only when sync tells them to.
void GarlandMemoryGame::refresh()
{
    // With no record stored yet, the badge shows 0.
    const auto best = m_deps.game.best().find(QStringLiteral("lights"));
    setBadges(l10n::trFormat(QStringLiteral("Огней: {0}"), {qint64(m_sequence.size())}),
              l10n::trFormat(QStringLiteral("Рекорд: {0}"), {best == m_deps.game.best().end() ? 0 : best->second}));
    if (m_prompt->text() != prompt())
        m_prompt->setText(prompt());
    for (GarlandBulbView *bulb : m_bulbs)
        bulb->sync();
    if (m_over)
        setResult(WinterGameResult{
            .title = l10n::tr(QStringLiteral("Гирлянда погасла")),
            .lines = {l10n::trFormat(QStringLiteral("Повторено огней: {0}"), {qint64(m_sequence.size()) - 1})},
            .flakes = m_won,
            .onRestart = [this] { restart(); }});
    else
        setResult(std::nullopt);
}

// ---- Snow post ------------------------------------------------------------

SnowPostBoard::SnowPostBoard(SnowPostWorld &world, QWidget *parent) : QWidget(parent), m_world(world)
{
    setObjectName(QStringLiteral("post-board"));
    setAccessibleName(l10n::tr(QStringLiteral("Ведите пальцем, чтобы двигать сани")));
    setCursor(Qt::OpenHandCursor);
}

// Steering changes just the target and asks for no repaint; the next frame moves the sleigh and
// draws it.
void SnowPostBoard::mousePressEvent(QMouseEvent *event) { m_world.steer(event->position().x(), width()); }
void SnowPostBoard::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton)
        m_world.steer(event->position().x(), width());
}

void SnowPostBoard::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintWorld(p, m_world, QSizeF(size()));
}

namespace {

QFont postEmojiFont()
{
    QFont font;
    font.setFamilies(emojiFallbackFamilies());
    font.setPixelSize(28);
    return font;
}

// A falling thing or the sleigh drawn once per kind, toy, size and the
// board's pixel ratio: a toy replays dozens of gradient paths, too many to
// draw forty of them every frame, while a copy moved into place is cheap.
const QImage &postSprite(PostFall kind, const QString &toy, double side, double ratio)
{
    static std::map<std::tuple<int, QString, int, int>, QImage> sprites;
    // Items of other kinds also carry a random toy. Leaving it out of the key lets them share one
    // image instead of one for each toy name.
    const auto key = std::make_tuple(int(kind), kind == PostFall::gift ? toy : QString(), int(std::lround(side)),
                                     int(std::lround(ratio * 100)));
    if (const auto found = sprites.find(key); found != sprites.end())
        return found->second;
    // The coal's glow reaches past its box; every sprite keeps that room.
    const double room = side * 0.25;
    const int pixels = int(std::ceil(ratio * (side + 2 * room)));
    QImage image(QSize(pixels, pixels), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(room, room);
    const QSizeF box(side, side);
    switch (kind) {
    case PostFall::gift:
        TreeToyPainter(toy).paint(p, box);
        break;
    case PostFall::flake:
        paintFlakeIcon(p, box, QColor::fromRgba(0xFFE4F4FF));
        break;
    case PostFall::coal:
        p.scale(side / 44, side / 44);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(0x55FF8A5C));
        p.drawEllipse(QPointF(22, 22), 27, 27);
        p.setBrush(QColor::fromRgba(0xFF1A1A20));
        p.drawPolygon(QPolygonF({{6, 22}, {16, 6}, {32, 8}, {40, 24}, {32, 38}, {12, 38}}));
        p.setBrush(QColor::fromRgba(0xFF4A4A58));
        p.drawPolygon(QPolygonF({{16, 6}, {32, 8}, {24, 22}}));
        break;
    // These three share a pale disc as their sprite; paintWorld lays the emoji over it.
    case PostFall::magnet:
    case PostFall::slow:
    case PostFall::heart:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 51));
        p.drawEllipse(QPointF(side / 2, side / 2), 0.56 * side, 0.56 * side);
        break;
    }
    p.end();
    // Entries are never removed, and a std::map doesn't move its nodes, so returned references
    // stay valid as more sprites are added.
    return sprites.emplace(key, std::move(image)).first->second;
}

// Expects the painter's origin at the top left of the item's box. The room must be the same
// quarter of the side that postSprite adds, or the picture shifts.
void drawPostSprite(QPainter &p, const QImage &sprite, double side)
{
    // The sprite's own edges are clear: its quad needs no smoothing, and
    // a smoothed turned quad splits each row into several spans, enough
    // for the raster engine to hand the copy to its thread pool.
    const double room = side * 0.25;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.drawImage(QPointF(-room, -room), sprite);
    p.restore();
}

void drawPostLabel(QPainter &p, const QString &text, const QFont &font, QPointF centreTop, const QColor &ink)
{
    // The reference is used at once, because a later call to label may empty the store.
    const PostLabels::Label &laid = PostLabels::shared().label(text, font, ink);
    p.drawImage(QRectF(centreTop - QPointF(laid.size.width() / 2, 0), laid.size), laid.image);
}

} // namespace

// Draws the world as it stands without changing it: items first, then sparks, the magnet's halo,
// the sleigh and the streak label on top. Motion such as bobbing and shaking is computed from
// world.time, so it freezes when the game is paused.
void SnowPostBoard::paintWorld(QPainter &p, const SnowPostWorld &world, QSizeF size)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const double ratio = std::clamp(p.device() ? p.device()->devicePixelRatio() : 1.0, 1.0, 3.0);
    for (const PostItem &item : world.items) {
        p.save();
        p.translate(item.x, item.y);
        // Item angles are in radians and QPainter turns in degrees. Moving back by half the size
        // afterwards makes the item spin about its centre.
        p.rotate(item.angle * 180 / std::numbers::pi);
        p.translate(-item.size / 2, -item.size / 2);
        drawPostSprite(p, postSprite(item.kind, item.toy, item.size, ratio), item.size);
        if (item.kind == PostFall::magnet || item.kind == PostFall::slow || item.kind == PostFall::heart) {
            // Colour glyphs ignore the pen; the emoji font draws them.
            const QString emoji = item.kind == PostFall::magnet ? QStringLiteral("🧲")
                                  : item.kind == PostFall::slow ? QStringLiteral("⏳")
                                                                : QStringLiteral("\u2764\uFE0F");
            const PostLabels::Label &laid = PostLabels::shared().label(emoji, postEmojiFont(), Qt::white);
            p.drawImage(QRectF(QPointF((item.size - laid.size.width()) / 2, (item.size - laid.size.height()) / 2),
                               laid.size),
                        laid.image);
        }
        p.restore();
    }
    p.setPen(Qt::NoPen);
    for (const PostSpark &spark : world.sparks) {
        p.setBrush(winterAlpha(spark.color.rgba(), 1 - spark.age));
        // A spark shrinks from 4 px to 0.6 px as it ages from 0 to 1. step has already removed
        // older ones, so neither the radius nor the alpha goes negative.
        const double r = (1 - spark.age) * 3.4 + 0.6;
        p.drawEllipse(QPointF(spark.x, spark.y), r, r);
    }
    const double sx = size.width() * world.sleigh;
    // The same line step uses for catching, so items vanish where the sleigh is seen.
    const double y0 = size.height() - kPostCatchLine;
    // The sleigh leans towards where it is heading and straightens as it arrives. A gap of 0.4
    // would give 0.64 and is held at 0.35 rad, about 20 degrees.
    const double tilt = std::clamp((world.target - world.sleigh) * 1.6, -0.35, 0.35);
    if (world.magnet > 0) {
        p.setBrush(winterAlpha(0xFFFF7A7A, postHaloOpacity(world.time)));
        p.drawEllipse(QPointF(sx, y0), 92, 92);
    }
    p.save();
    p.translate(sx, y0 + 2 * std::sin(5 * world.time));
    p.rotate(tilt * 180 / std::numbers::pi);
    if (world.shake > 0)
        p.translate(5 * world.shake * std::sin(70 * world.time), 0);
    p.translate(-48, -50);
    // The sleigh is requested as a gift because that is the one kind whose toy name postSprite
    // uses.
    drawPostSprite(p, postSprite(PostFall::gift, QStringLiteral("sleigh"), 96, ratio), 96);
    p.restore();
    if (const QString label = postStreakLabel(world.streak); !label.isEmpty()) {
        QFont font;
        font.setPixelSize(16);
        font.setBold(true);
        drawPostLabel(p, label, font, QPointF(sx, y0 - 84), QColor::fromRgba(0xFFFFE29A));
    }
    p.restore();
}

// Sets up the world, the board and the two signals that can start or pause the game. No frame is
// requested here: ticking begins when lifecycleChanged runs and finds the page in front. m_world
// is built from m_deps, so m_deps must stay declared before it.
SnowPostGame::SnowPostGame(WinterMinigameDeps deps, QWidget *parent)
    : WinterGameFrame(l10n::tr(QStringLiteral("Снежная почта")), deps.clock, deps.stills, parent)
    , m_deps(std::move(deps))
    , m_world(m_deps.random())
{
    setObjectName(QStringLiteral("SnowPostGame"));
    m_board = new SnowPostBoard(m_world, this);
    setBody(m_board);
    if (m_deps.lifecycle)
        connect(m_deps.lifecycle, &AppLifecycle::stateChanged, this, [this] { lifecycleChanged(); });
    // A page covered by another, or a hidden window, moves nothing.
    m_tickers = new TickerMode(this);
    connect(m_tickers, &TickerMode::changed, this, [this] { lifecycleChanged(); });
    refresh();
}

// A frame callback may still be pending when the page goes away; the cleared flag tells it to
// leave the object alone.
SnowPostGame::~SnowPostGame() { *m_alive = false; }

// Begins a new run of frames. Clearing m_tickerStart and m_last makes its first frame count as dt
// 0, so time spent paused isn't added to the game.
void SnowPostGame::startTicker()
{
    m_ticking = true;
    m_tickerRun += 1;
    m_tickerStart.reset();
    m_last.reset();
    requestFrame();
}

// A frame already requested isn't withdrawn; the new run number makes its callback return without
// effect.
void SnowPostGame::stopTicker()
{
    m_ticking = false;
    m_tickerRun += 1;
}

void SnowPostGame::requestFrame()
{
    // Without a frame source the game stays still.
    if (!m_deps.frames)
        return;
    m_deps.frames->requestFrame([this, alive = std::weak_ptr<bool>(m_alive), run = m_tickerRun](Duration stamp) {
        // The flag comes first in the test, since m_tickerRun and m_ticking may be read only while
        // the object exists. The run number then rejects a callback left from before a pause,
        // which would otherwise start a second chain of frames.
        const std::shared_ptr<bool> live = alive.lock();
        if (!live || !*live || run != m_tickerRun || !m_ticking)
            return;
        onFrame(stamp);
    });
}

// Steps the world once and requests the next frame, unless the round has ended. An idle step skips
// the repaint but keeps the chain going, which the first frame with dt 0 depends on.
void SnowPostGame::onFrame(Duration stamp)
{
    if (!m_tickerStart)
        m_tickerStart = stamp;
    const Duration elapsed = stamp - *m_tickerStart;
    // The first frame of a ticker only notes its time; then at most 0.05 s a
    // frame, so a slow frame never teleports the items.
    const double dt = !m_last ? 0 : std::min(double((elapsed - *m_last).count()) / 1e6, 0.05);
    m_last = elapsed;
    const SnowPostWorld::Step step = m_world.step(dt, QSizeF(m_board->size()));
    if (step != SnowPostWorld::Step::idle)
        m_board->update();
    if (step == SnowPostWorld::Step::over) {
        end();
        return;
    }
    // Badges are rebuilt only when the seconds, score or lives differ from those last shown, not
    // on each frame.
    if (step == SnowPostWorld::Step::moved && m_world.hudCode() != m_hud) {
        m_hud = m_world.hudCode();
        refresh();
    }
    requestFrame();
}

// Runs on a change of the app's state or of the ticker mode, and may be called repeatedly: a
// running ticker isn't started again, which would reset its times, and a finished round stays
// stopped. A missing lifecycle counts as resumed.
void SnowPostGame::lifecycleChanged()
{
    const bool front = (!m_deps.lifecycle || m_deps.lifecycle->isResumed()) && m_tickers->enabled();
    if (!front)
        stopTicker();
    else if (!m_world.over && !m_ticking)
        startTicker();
}

void SnowPostGame::end()
{
    stopTicker();
    refresh();
    m_won = m_deps.game.finish(QStringLiteral("post"), postPrize(m_world.score), m_world.score,
                               {{QStringLiteral("caught"), m_world.caught}},
                               {{QStringLiteral("combo"), m_world.bestStreak}});
    // Repeated because the refresh before finish built the result with the earlier m_won and
    // record.
    refresh();
}

// The world is reset first, as lifecycleChanged starts the ticker only when over is false.
// Stopping before that call makes it begin a new run, provided the page is in front.
void SnowPostGame::restart()
{
    m_world.restart(m_deps.random());
    refresh();
    m_board->update();
    stopTicker();
    lifecycleChanged();
}

void SnowPostGame::refresh()
{
    // Counts how often the header was rebuilt.
    m_hudChanges += 1;
    setBadges(l10n::trFormat(QStringLiteral("{0} с"), {m_world.secondsLeft()}),
              QStringLiteral("♥ ") + QString::number(m_world.lives) + QStringLiteral("   ") +
                  QString::number(m_world.score));
    if (!m_world.over) {
        setResult(std::nullopt);
        return;
    }
    // Lives left over mean that the time ran out, which chooses the friendlier title. With no
    // stored record, this round's score is shown as the record.
    const auto best = m_deps.game.best().find(QStringLiteral("post"));
    setResult(WinterGameResult{
        .title = l10n::tr(m_world.lives > 0 ? QStringLiteral("Почта доставлена!") : QStringLiteral("Сани полны угольков")),
        .lines = {l10n::trFormat(QStringLiteral("Подарков: {0}"), {m_world.caught}),
                  l10n::trFormat(QStringLiteral("Лучшая серия: {0}"), {m_world.bestStreak}),
                  l10n::trFormat(QStringLiteral("Рекорд: {0}"),
                                 {best == m_deps.game.best().end() ? qint64(m_world.score) : best->second})},
        .flakes = m_won,
        .onRestart = [this] { restart(); }});
}

} // namespace velmina
