/*
 * Computes each piece's place, turn, flip and fade from t and a fixed table alone. No state is
 * kept between frames, so any t can be painted in any order.
 */
#include "ui/gifts/gift_confetti.h"

#include <QtCore/QRectF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace velmina {

namespace {

double confettiEaseOut(double x) { return 1 - std::pow(1 - x, 3); }
double confettiEaseIn(double x) { return x * x; }

std::array<ConfettiPiece, kConfettiPieces> makeConfettiPieces()
{
    // The pieces draw from one sequence in field order, so an added, removed or moved draw changes
    // all the pieces after it.
    std::mt19937 random(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::array<ConfettiPiece, kConfettiPieces> pieces{};
    for (ConfettiPiece &piece : pieces) {
        piece.angle = unit(random) * 2 * std::numbers::pi;
        piece.distance = 0.75 * unit(random) + 0.35;
        piece.size = 5 * unit(random) + 3;
        piece.spin = 9 * unit(random);
        // Scaling by 5 and truncating gives 0 to 4; the min covers a draw that rounds up to 1.
        piece.colour = std::min(4, int(unit(random) * 5));
    }
    return pieces;
}

} // namespace

const std::array<ConfettiPiece, kConfettiPieces> &confettiPieces()
{
    static const std::array<ConfettiPiece, kConfettiPieces> pieces = makeConfettiPieces();
    return pieces;
}

QColor confettiColour(int index, const QColor &accent)
{
    switch (index) {
    case 1:
        return QColor(0xFF, 0xC8, 0x57);
    case 2:
        return QColor(0xE8, 0x5D, 0x75);
    case 3:
        return QColor(0x6F, 0xD3, 0xA5);
    case 4:
        return QColor(0x8E, 0x7B, 0xFF);
    default:
        return accent;
    }
}

void paintGiftConfetti(QPainter &painter, const QSizeF &area, double t, const QColor &accent)
{
    if (t <= 0 || t >= 1)
        return;
    // The outward flight is over at t = 1 / 1.8, about 0.56; after that the pieces only fall,
    // turn, flip and fade.
    const double progress = confettiEaseOut(std::min(1.8 * t, 1.0));
    const double reach = 0.75 * std::max(area.width(), 320.0);
    const double opacity = 1 - confettiEaseIn(t);
    const QPointF centre(area.width() / 2, area.height() / 2);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const ConfettiPiece &piece : confettiPieces()) {
        QColor colour = confettiColour(piece.colour, accent);
        colour.setAlphaF(colour.alphaF() * opacity);
        const double out = reach * piece.distance * progress;
        // The fall grows with the square of t: 65 px at t = 0.5. The 0.9 flattens the burst a
        // little.
        const QPointF at = centre + QPointF(out * std::cos(piece.angle), out * std::sin(piece.angle) * 0.9 + 260 * t * t);
        painter.save();
        painter.translate(at);
        // The sum is in radians, while rotate() takes degrees. Pieces that fly farther also turn
        // faster.
        painter.rotate((8 * t * piece.distance + piece.spin) * 180 / std::numbers::pi);
        // Squeezing the height imitates a flip; the lower bound of 0.25 keeps a piece from
        // vanishing edge on.
        painter.scale(1, std::clamp(std::abs(std::cos(piece.spin + 12 * t)), 0.25, 1.0));
        painter.setBrush(colour);
        const double w = piece.size;
        const double h = 1.6 * piece.size;
        painter.drawRoundedRect(QRectF(-w / 2, -h / 2, w, h), 0.3 * w, 0.3 * w);
        painter.restore();
    }
    painter.restore();
}

} // namespace velmina
