#pragma once

// A checklist inside its bubble: the header (caption, title, checked
// count) and one card per item with its box; an item whose tick is on its
// way shows a ring in its box and takes no taps. The item state itself
// comes with the message; only the pending ticks are the row's own.

#include "theme/velmina_colors.h"
#include "utils/json.h"

#include <QtCore/QRectF>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QFont>
#include <vector>

class QPainter;

namespace velmina {

struct ChecklistItemRow {
    QString text;
    bool checked = false;
    QRectF rect;
    QRectF box;
    QRectF label;
    QStringList lines;
};

struct ChecklistBlockLayout {
    static constexpr double kMaxWidth = 330;
    static constexpr double kBox = 23;
    static constexpr double kItemGap = 7;
    QString title; // "Список" when the message has none
    int checkedCount = 0;
    QRectF rect;
    QRectF iconBox;
    QRectF caption;
    QRectF titleRect;
    QStringList titleLines;
    QRectF count;
    std::vector<ChecklistItemRow> items;
    QFont captionFont;
    QFont titleFont;
    QFont countFont;
    QFont itemFont;
    void translate(QPointF by);
};

ChecklistBlockLayout layoutChecklistBlock(const Json &checklist, double maxWidth, const QFont &base, double scale);
void paintChecklistBlock(QPainter &painter, const ChecklistBlockLayout &list, const QSet<int> &pending,
                         const VelminaColors &colors, bool isMine,
                    const QColor &bubble);

} // namespace velmina
