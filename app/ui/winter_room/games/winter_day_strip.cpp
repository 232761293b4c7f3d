// The winter games' calendar strip: a cell for each day, today's gift
// shaking, dragged and scrolled sideways, a day's cell opening its gift.

#include "ui/winter_room/games/winter_game_page.h"

#include "ui/winter_room/games/winter_game_parts.h"

namespace velmina {

using namespace winter_game_parts;

// Today's gift, shaking three times every 1.8 s; it repaints alone.
class WinterDayStrip::Wiggle : public QWidget {
public:
    Wiggle(Clock &clock, std::function<bool()> reduceMotion, QWidget *parent)
        : QWidget(parent)
        , m_clock(clock)
        , m_reduceMotion(std::move(reduceMotion))
    {
        // Presses go through to the strip beneath, so a tap or drag that starts on the gift works
        // like one on the rest of today's cell.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(int(kWiggleSide), int(kWiggleSide));
    }
    // The shake as radians. Its fraction v runs from 0 to 1 over 1.8 s; up to 0.35 (0.63 s) the
    // sine makes three full swings whose 0.16 swing fades linearly to nothing, and the rest of the
    // cycle is still. At v = 0.35 / 12 the sine peaks at 1 and the angle is 0.16 × 11/12, about
    // 0.147 or 8.4°.
    double angle() const
    {
        if (!m_timer)
            return 0;
        const double v = std::fmod(double((m_clock.monotonic() - m_start).count()) / 1.8e6, 1.0);
        return v < 0.35 ? std::sin(6 * std::numbers::pi * v / 0.35) * 0.16 * (1 - v / 0.35) : 0;
    }
    void follow()
    {
        // Visibility is asked relative to the strip, so the gift's own shown flag decides even
        // while the page is not on screen. A timer that already runs keeps its start, so scrolling
        // does not begin the shake anew.
        const bool run = isVisibleTo(parentWidget()) && !(m_reduceMotion && m_reduceMotion());
        if (run && !m_timer) {
            m_start = m_clock.monotonic();
            m_timer = m_clock.repeating(16ms, [this] { update(); });
        } else if (!run) {
            // Without a timer angle() is 0, so the update below paints the gift upright.
            m_timer.reset();
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The turn is about the middle: move the centre to the origin, rotate, move back.
        p.translate(width() / 2.0, height() / 2.0);
        p.rotate(angle() * 180 / std::numbers::pi);
        p.translate(-width() / 2.0, -height() / 2.0);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The same inset as the other symbols get in the strip's paintEvent(), which also leaves
        // the turning picture some room at the corners.
        const QRectF box = QRectF(rect()).adjusted(4, 4, -4, -4);
        m_gift.paint(p, box.topLeft(), box.size(), devicePixelRatioF(), 0, [box](QPainter &q) {
            paintEmojiFit(q, QRectF(QPointF(0, 0), box.size()), QStringLiteral("🎁"));
        });
    }

private:
    WinterKeptPicture m_gift;
    Clock &m_clock;
    std::function<bool()> m_reduceMotion;
    Duration m_start{0};
    // Set only while the gift shakes; angle() takes its absence as "at rest".
    Timer m_timer;
};

WinterDayStrip::WinterDayStrip(WinterGame &game, Clock &clock, std::function<bool()> reduceMotion, QWidget *parent)
    : QWidget(parent)
    , m_game(game)
    , m_clock(clock)
    , m_reduceMotion(std::move(reduceMotion))
{
    setObjectName(QStringLiteral("winter-days"));
    installPaintedItemsAccessibility();
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The member is passed on, as the parameter has already been moved from.
    m_wiggle = new Wiggle(clock, m_reduceMotion, this);
    m_wiggle->hide();
    followTextScale();
}

QSize WinterDayStrip::sizeHint() const { return {400, height()}; }

double WinterDayStrip::textScale() const { return textScaleOf(this); }

void WinterDayStrip::followTextScale()
{
    // Only the text part grows with the scaler: if it turns 28 into 42, the strip is 112 tall.
    // paintEvent() starts its texts at 50 and stacks them by font height.
    const int tall = int(std::ceil(70 + textScalerOf(this).scale(28)));
    if (tall != height())
        setFixedHeight(tall);
    update();
}

WinterDayStrip::CellShown WinterDayStrip::cellShown(int day) const
{
    // A cell that has not changed since it was first seen has no tween and shows its plain end
    // state, 0 or 1.
    const WinterDayLook look = winterDayLook(m_game, day);
    const CellEase &ease = m_ease[size_t(day - 1)];
    return {ease.tint ? ease.tint->value() : (look.opened ? 1.0 : 0.0),
            ease.ring ? ease.ring->value() : (look.border ? 1.0 : 0.0)};
}

void WinterDayStrip::easeCells()
{
    // A box's look eases over 260 ms when it changes (a gift opened, a new
    // today); the first look of a cell is shown as it is.
    const auto ease = [this](std::unique_ptr<ClockTween> &tween, bool was, bool now) {
        if (!tween) {
            tween = std::make_unique<ClockTween>(m_clock, was ? 1.0 : 0.0, QEasingCurve::Linear);
            // update() is overloaded; the empty qOverload picks the one without arguments.
            connect(tween.get(), &ClockTween::valueChanged, this, qOverload<>(&QWidget::update));
        }
        tween->animateTo(now ? 1.0 : 0.0, 260ms);
    };
    for (int day = 1; day <= kWinterDays; ++day) {
        const WinterDayLook look = winterDayLook(m_game, day);
        CellEase &cell = m_ease[size_t(day - 1)];
        // Compared with the look remembered from the last call, so refreshing without a change
        // starts no animation. The memory is overwritten only after both comparisons have used it.
        if (cell.known && cell.opened != look.opened)
            ease(cell.tint, cell.opened, look.opened);
        if (cell.known && cell.border != look.border)
            ease(cell.ring, cell.border, look.border);
        cell.known = true;
        cell.opened = look.opened;
        cell.border = look.border;
    }
}
QWidget *WinterDayStrip::wiggle() const { return m_wiggle; }
double WinterDayStrip::wiggleAngle() const { return m_wiggle->angle(); }

// Zero when all days fit, which keeps the strip from scrolling at all.
double WinterDayStrip::maxOffset() const { return std::max(kWinterDays * kWinterDayWidth - width(), 0.0); }

void WinterDayStrip::setOffset(double offset)
{
    offset = std::clamp(offset, 0.0, maxOffset());
    if (offset == m_offset)
        return;
    m_offset = offset;
    // The gift is a child widget, not part of the painted cells, so it has to be moved along with
    // them.
    placeWiggle();
    update();
}

// In widget coordinates, for days counted from 1. Cells start kWinterDayWidth apart and the gap is
// taken off the right end.
QRectF WinterDayStrip::cellRect(int day) const
{
    return {(day - 1) * kWinterDayWidth - m_offset, 0, kWinterDayWidth - kDayGap, double(height())};
}

void WinterDayStrip::refresh()
{
    easeCells();
    placeWiggle();
    update();
}

void WinterDayStrip::placeWiggle()
{
    const std::optional<int> today = m_game.seasonDay();
    // Hidden outside the season, once today's gift is opened, or when its cell is scrolled out of
    // view; the timer then stops too.
    const bool shown = today && !m_game.isOpened(*today) && cellRect(*today).right() > 0 && cellRect(*today).left() < width();
    if (shown) {
        const QRectF cell = cellRect(*today);
        m_wiggle->move(int(cell.center().x() - kWiggleSide / 2), 10);
    }
    // Visibility first: follow() reads it to decide whether to run the timer.
    m_wiggle->setVisible(shown);
    m_wiggle->follow();
}

void WinterDayStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // A wider strip has less to scroll: with 1000 of cells, an offset of 600 at width 400 drops to
    // 300 at width 700. setOffset() would return early on an unchanged offset and leave the gift
    // unplaced.
    m_offset = std::clamp(m_offset, 0.0, maxOffset());
    placeWiggle();
}

void WinterDayStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const VelminaColors &colors = VelminaColors::of(this);
    m_painted.clear();
    // The texts follow the text scale; the strip is as much taller.
    const double scale = textScale();
    const QFont dayFont = pageFont(16 * scale, QFont::Bold);
    const QFont monthFont = pageFont(12 * scale);
    const double dayLine = QFontMetricsF(dayFont).height();
    const double monthLine = QFontMetricsF(monthFont).height();
    // Only cells that reach into view are painted. If a cell were 100 wide, offset 250 and width
    // 400 would give days 3 to 7.
    const int first = std::max(1, int(std::floor(m_offset / kWinterDayWidth)) + 1);
    const int last = std::min(kWinterDays, int(std::ceil((m_offset + width()) / kWinterDayWidth)));
    for (int day = first; day <= last; ++day) {
        const WinterDayLook look = winterDayLook(m_game, day);
        const QRectF cell = cellRect(day);
        m_painted << day;
        const CellShown shown = cellShown(day);
        p.save();
        p.setOpacity(look.opacity);
        QPainterPath box;
        // The inset is half the ring's 2.4 pen, so the stroke stays inside the cell.
        box.addRoundedRect(cell.adjusted(1.2, 1.2, -1.2, -1.2), 20, 20);
        p.fillPath(box, winterMixColors(colors.surface, winterAlpha(colors.accent.rgba(), 0.12), shown.tint));
        if (shown.border > 0) {
            QColor ring = colors.accent;
            ring.setAlphaF(ring.alphaF() * shown.border);
            p.strokePath(box, QPen(ring, 2.4));
        }
        const QRectF symbol(cell.center().x() - kWiggleSide / 2, 10, kWiggleSide, kWiggleSide);
        // A look's symbol is "tick", "wiggle" or the emoji itself. For "wiggle" nothing is drawn,
        // as the child widget shows the gift in this same place. Emoji pictures are kept by their
        // text, so days with the same emoji share one.
        if (look.symbol == QStringLiteral("tick"))
            VelminaIcons::paint(p, symbol, kTick, colors.accent);
        else if (look.symbol != QStringLiteral("wiggle")) {
            const QRectF box = symbol.adjusted(4, 4, -4, -4);
            m_symbols[look.symbol].paint(p, box.topLeft(), box.size(), devicePixelRatioF(), 0,
                                         [box, emoji = look.symbol](QPainter &q) {
                                             paintEmojiFit(q, QRectF(QPointF(0, 0), box.size()), emoji);
                                         });
        }
        p.setPen(colors.textMain);
        p.setFont(dayFont);
        p.drawText(QRectF(cell.left(), 50, cell.width(), dayLine), Qt::AlignCenter, QString::number(look.dayOfMonth));
        p.setPen(colors.textSec);
        p.setFont(monthFont);
        p.drawText(QRectF(cell.left(), 50 + dayLine, cell.width(), monthLine), Qt::AlignCenter, look.month);
        p.restore();
    }
}

// Accessible items count from 0, days from 1.
QString WinterDayStrip::itemName(int index) const { return winterDayLook(m_game, index + 1).spoken; }

void WinterDayStrip::pressItem(int index)
{
    if (onTap)
        onTap(index + 1);
}

void WinterDayStrip::mousePressEvent(QMouseEvent *event)
{
    m_pressAt = event->position();
    // The drag is measured from the press, not from the last move: pressed at 200 with offset 120,
    // a pointer at 150 gives 170.
    m_pressOffset = m_offset;
    m_dragged = false;
}

void WinterDayStrip::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressAt)
        return;
    const double dx = event->position().x() - m_pressAt->x();
    // Once past 6 pixels it stays a drag, even if the pointer comes back, so its release opens
    // nothing.
    if (std::abs(dx) > 6)
        m_dragged = true;
    if (m_dragged)
        setOffset(m_pressOffset - dx);
}

void WinterDayStrip::mouseReleaseEvent(QMouseEvent *event)
{
    const bool tap = m_pressAt && !m_dragged;
    m_pressAt.reset();
    if (!tap)
        return;
    // The division finds the day, then cellRect() rejects a release in the gap between two cells
    // or outside the strip.
    const int day = int(std::floor((event->position().x() + m_offset) / kWinterDayWidth)) + 1;
    if (day >= 1 && day <= kWinterDays && cellRect(day).contains(event->position()) && onTap)
        onTap(day);
}

void WinterDayStrip::wheelEvent(QWheelEvent *event)
{
    const QPoint delta = event->angleDelta();
    const int step = delta.x() != 0 ? delta.x() : delta.y();
    // At either end the event is left to the parent, so a scrolling page around the strip can go
    // on moving. An ordinary vertical wheel also moves the strip sideways.
    if (step == 0 || (step > 0 && m_offset <= 0) || (step < 0 && m_offset >= maxOffset())) {
        event->ignore();
        return;
    }
    setOffset(m_offset - step);
    event->accept();
}

} // namespace velmina
