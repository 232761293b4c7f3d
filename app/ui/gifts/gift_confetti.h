#pragma once

// The burst of confetti behind the received-gift dialog: 70 pieces drawn
// from a generator seeded 11, so every dialog shows the same burst. A pure
// painter of the animation's value t (0..1): the pieces fly out from the
// centre, fall, flip and fade; nothing is drawn at t ≤ 0 or t ≥ 1.

#include <QtGui/QColor>
#include <QtCore/QSizeF>
#include <array>

class QPainter;

namespace velmina {

struct ConfettiPiece {
    double angle = 0;    // radians, [0, 2π)
    double distance = 0; // share of the reach, [0.35, 1.1)
    double size = 0;     // logical pixels, [3, 8)
    double spin = 0;     // radians, [0, 9)
    int colour = 0;      // 0 the accent, 1..4 the fixed palette
};

inline constexpr int kConfettiPieces = 70;

// Made once per process.
const std::array<ConfettiPiece, kConfettiPieces> &confettiPieces();
QColor confettiColour(int index, const QColor &accent);
void paintGiftConfetti(QPainter &painter, const QSizeF &area, double t, const QColor &accent);

} // namespace velmina
