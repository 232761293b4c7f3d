#pragma once

// The assistant's two painted cards: the limit notice, which stands in the
// list in place of the assistant's bubble, and the summary of the changes an
// answer proposes, which closes the answer's bubble. Each is measured once
// for a width and painted from what was measured.

#include "theme/velmina_colors.h"
#include "ui/bubbles/assistant_answer_rules.h"

#include <QtCore/QDateTime>
#include <QtCore/QRectF>
#include <QtGui/QFont>

class QPainter;

namespace velmina {

// ---- the limit card
inline constexpr double kAiLimitCardMaxWidth = 310;
struct AiLimitCardLook {
    AiLimitDetails details;
    QFont font;           // the family the card's texts take
    double width = 0;     // of the card, at most 310
    double height = 0;
    bool twoLineReset = false; // the renewal moment under the countdown
    QDateTime laidOutAt{};     // painted at this moment when no other is given
};
// Measured at `now`; the countdown's longest text decides whether the
// renewal moment goes under it, so the card keeps its height as it ticks.
AiLimitCardLook layoutAiLimitCard(const AiLimitDetails &details, double width, const QFont &font, const QDateTime &now);
// Painted at `now`, the card's top left at `at`.
void paintAiLimitCard(QPainter &painter, const AiLimitCardLook &look, QPointF at, const QDateTime &now,
                      const VelminaColors &colors);

// ---- the change summary
struct DiffSummaryCardLook {
    qint64 files = 0;
    qint64 added = 0;
    qint64 removed = 0;
    QFont font;
    QString displayFamily;
    double scale = 1.0;
    double width = 0;
    bool oneRow = true;
    double height = 0; // of the card alone, without the room above and below
    double footerHeight = 0;
    static constexpr double kAbove = 8;
    static constexpr double kBelow = 4;
};
DiffSummaryCardLook layoutDiffSummaryCard(qint64 files, qint64 added, qint64 removed, double width,
                                          const QFont &font, const QString &displayFamily, double scale);
// The card's top left at `at` (below its 8 px of room).
void paintDiffSummaryCard(QPainter &painter, const DiffSummaryCardLook &look, QPointF at, const VelminaColors &colors);

} // namespace velmina
