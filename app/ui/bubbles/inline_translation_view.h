#pragma once

// A message's translation under its text inside the bubble: a column with
// an accent line on its leading side, a header ("Перевод" and a chevron)
// that folds the translated text away and back, and the text itself. The
// folded state belongs to the row and to the translated text it was set
// for, so a new translation shows unfolded again.

#include "theme/velmina_colors.h"

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <memory>
#include <optional>
#include <utility>

class QPainter;

namespace velmina {

class MessageTextLayout;
struct BubbleRowState;

struct InlineTranslationLayout {
    static constexpr double kLine = 2.5;   // the accent line on the leading side
    static constexpr double kInset = 9;    // from the line to the column
    static constexpr double kIcon = 15;
    static constexpr double kTitlePx = 12.5;
    static constexpr double kHeaderHeight = 22;
    static constexpr double kTextGap = 4;
    // Folding and unfolding take 260 ms.
    static constexpr int kFoldMs = 260;
    QString text;
    bool expanded = true;
    // The share of the text shown: 1 open, 0 folded, between while it moves
    // (the text shrinks from the bottom and fades, the chevron turns).
    double shown = 1;
    QColor textColor;
    QRectF rect;     // the whole column, line included
    QRectF header;   // the tap target: icon, title, chevron
    QRectF icon;
    QRectF title;
    QRectF chevron;
    QPointF textOrigin;
    QFont titleFont;
    std::shared_ptr<MessageTextLayout> layout; // none while folded
    QRectF textClip;                           // the part of the text shown
    void translate(QPointF by);
    // What the header reads out: what a tap on it does.
    QString toggleLabel() const;
};

// The column for `text` at most `maxWidth` wide, its top left at (0, 0).
InlineTranslationLayout layoutInlineTranslation(const QString &text, const QColor &textColor, bool expanded,
                                                double maxWidth, const QFont &base, double scale,
                                                const VelminaColors &colors,
                                                std::optional<double> shown = std::nullopt);
// `selection` is a range of the translated text drawn highlighted.
void paintInlineTranslation(QPainter &painter, const InlineTranslationLayout &translation,
                            const VelminaColors &colors, std::pair<int, int> selection = {0, 0},
                            const QColor &selectionColor = {});

// Whether the translation `text` shows unfolded in a row with this state:
// folded only when it was folded for that same text.
bool inlineTranslationExpanded(const BubbleRowState &state, const QString &text);
void toggleInlineTranslation(BubbleRowState &state, const QString &text);

} // namespace velmina
