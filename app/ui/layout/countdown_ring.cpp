/*
 * Draws a ring with the seconds left in its middle and, in UndoCountdown, runs it from a monotonic
 * clock. Each tick turns the elapsed time into a fraction and a whole number for setState, which
 * asks for a repaint when either differs. The painting functions take all they draw as arguments,
 * so the same ring can be painted without a CountdownRing.
 */
#include "ui/layout/countdown_ring.h"

#include "ui/layout/snack_face.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>
#include <cmath>

namespace velmina {

namespace {
constexpr Duration kRingFrame = std::chrono::milliseconds(50);
constexpr double kRingTurn = 6.2832;
} // namespace

CountdownRing::CountdownRing(QColor colour, QWidget *parent) : QWidget(parent), m_colour(colour)
{
    setFixedSize(kSize, kSize);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CountdownRing::setState(double fraction, int secondsLeft)
{
    fraction = std::clamp(fraction, 0.0, 1.0);
    if (fraction == m_fraction && secondsLeft == m_secondsLeft)
        return;
    m_fraction = fraction;
    m_secondsLeft = secondsLeft;
    update();
}

void CountdownRing::setColour(QColor colour)
{
    if (colour == m_colour)
        return;
    m_colour = colour;
    update();
}

double CountdownRing::sweep() const
{
    return m_fraction * kRingTurn;
}

void CountdownRing::paintRing(QPainter &painter, const QRectF &square, double fraction, const QColor &colour)
{
    // The 2 px pen is centred on the outline, so 1 px of it falls outside; the inset leaves room
    // for that and the smoothed edge.
    const QRectF ring = square.adjusted(1.4, 1.4, -1.4, -1.4);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor track = colour;
    track.setAlphaF(colour.alphaF() * 0.24);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(track, 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(ring);
    // From the top, clockwise: Qt's angles run counter-clockwise in 1/16 °.
    const double sweep = std::clamp(fraction, 0.0, 1.0) * kRingTurn;
    painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::RoundCap));
    // 90 * 16 is the top and a negative span runs clockwise: fraction 0.25 gives -1440, a quarter
    // turn.
    painter.drawArc(ring, 90 * 16, -int(std::lround(sweep * 180 / M_PI * 16)));
    painter.restore();
}

void paintCountdownFace(QPainter &painter, const QRectF &square, double fraction, int secondsLeft,
                        const QColor &colour)
{
    CountdownRing::paintRing(painter, square, fraction, colour);
    // The seconds at 0.46 of the ring, not scaled with the system's text.
    painter.save();
    QFont font = painter.font();
    font.setPixelSize(std::max(1, int(std::lround(square.height() * 0.46))));
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(square, Qt::AlignCenter, QString::number(secondsLeft));
    painter.restore();
}

void CountdownRing::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintCountdownFace(painter, QRectF(rect()), m_fraction, m_secondsLeft, m_colour);
}

// At least one second, as tick divides by the total. The first tick runs before the ticker exists,
// so the ring is right from its first paint.
UndoCountdown::UndoCountdown(Clock &clock, int seconds, QColor colour, QWidget *parent)
    : CountdownRing(colour, parent), m_clock(clock), m_seconds(std::max(1, seconds)), m_start(clock.monotonic())
{
    setObjectName(QStringLiteral("undo-countdown"));
    tick();
    m_ticker = m_clock.repeating(kRingFrame, [this] { tick(); });
}

void UndoCountdown::tick()
{
    const double total = double(std::chrono::duration_cast<Duration>(std::chrono::seconds(m_seconds)).count());
    const double t = std::clamp(double((m_clock.monotonic() - m_start).count()) / total, 0.0, 1.0);
    const double left = 1 - t;
    // Rounded up, so 4.95 s left of 5 still reads 5. The tiny subtraction keeps a floating-point
    // excess over a whole second from showing one second too many.
    setState(left, int(std::ceil(left * m_seconds - 1e-9)));
    if (t >= 1)
        m_ticker.reset();
}

} // namespace velmina
