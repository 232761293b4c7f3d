/*
 * Draws a sample outgoing message that shows where reactions would sit for a chosen placement. One
 * layout function turns placement, font and width into rectangles, fonts and the fitted text. The
 * size hint, the height for a width and the painting all go through it, so the room asked for and
 * the picture drawn agree. The widget stores just the placement and computes the layout anew when
 * it is needed.
 */
#include "ui/bubbles/reaction_placement_preview.h"

#include "l10n/tr.h"
#include "theme/text_style.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>

#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

constexpr double kBubbleRadius = 16;
constexpr double kBubblePadH = 12;
constexpr double kBubblePadV = 7;
constexpr double kBadgeRadius = 20;
constexpr double kBadgePadH = 8;
constexpr double kBadgePadV = 3;
constexpr double kTimeLineGap = 5;
constexpr double kInsideBadgeGap = 2;

// The text's own family first, then the colour emoji faces: the badge is
// one string, and its emoji would otherwise come from the text face.
QFont sized(const QFont &base, int pixels)
{
    QFont font = base;
    font.setFamilies(QStringList{base.family()} + emojiFallbackFamilies());
    font.setPixelSize(pixels);
    return font;
}

// Rounded up to whole pixels, 40.2 to 41, so that a box is not a fraction too small for its text.
QSizeF textSize(const QString &text, const QFont &font)
{
    const QFontMetricsF metrics(font);
    return {std::ceil(metrics.horizontalAdvance(text)), std::ceil(metrics.height())};
}

} // namespace

QString reactionPreviewBadgeText() { return QStringLiteral("❤️ 1  ·  🎥 1"); }
QString reactionPreviewTimeReactionsText() { return QStringLiteral("❤️ 1  🎥 1"); }
QString reactionPreviewTimeText() { return QStringLiteral("18:40 ✓"); }

// Works without a widget, in coordinates where the bubble's right edge lies at width and its top
// at 0. The optional rectangles stay empty for placements that do not use them.
ReactionPlacementPreviewLayout layoutReactionPlacementPreview(ReactionPlacement placement, const QFont &base,
                                                              double width)
{
    ReactionPlacementPreviewLayout out;
    out.placement = placement;
    out.textFont = base;
    out.badgeFont = sized(base, 12);
    out.timeReactionsFont = sized(base, 10);
    out.timeFont = sized(base, 11);
    const double room = std::max(0.0, width - 2 * kBubblePadH);

    const QString text = l10n::tr(QStringLiteral("Отличная идея!"));
    QSizeF textBox = textSize(text, out.textFont);
    // The message text is shortened with an ellipsis when it is wider than the room, and its box
    // is then cut to that room below.
    out.textString = textBox.width() > room
                         ? QFontMetricsF(out.textFont).elidedText(text, Qt::ElideRight, room)
                         : text;
    textBox.setWidth(std::min(textBox.width(), room));

    const QSizeF badgeText = textSize(reactionPreviewBadgeText(), out.badgeFont);
    const QSizeF badgeBox(badgeText.width() + 2 * kBadgePadH, badgeText.height() + 2 * kBadgePadV);

    // The time line: the small reactions (time only) then the time, a second
    // run when both do not fit side by side.
    const QSizeF timeBox = textSize(reactionPreviewTimeText(), out.timeFont);
    const bool withReactions = placement == ReactionPlacement::time;
    // Without reactions this is a default QSizeF, whose sides are -1. The width is then not used,
    // and in the height maximum below -1 loses to the time's height.
    const QSizeF reactionsBox =
        withReactions ? textSize(reactionPreviewTimeReactionsText(), out.timeReactionsFont) : QSizeF();
    // With reactions 50 wide and a time 45 wide, the run needs 50 + 5 + 45 = 100: it fits a room
    // of 100, and at 99 the time moves to a second run.
    const bool oneRun = !withReactions || reactionsBox.width() + kTimeLineGap + timeBox.width() <= room;
    const double timeLineWidth = !withReactions ? timeBox.width()
                                 : oneRun       ? reactionsBox.width() + kTimeLineGap + timeBox.width()
                                                : std::max(reactionsBox.width(), timeBox.width());
    const double timeLineHeight = oneRun ? std::max(reactionsBox.height(), timeBox.height())
                                         : reactionsBox.height() + kTimeLineGap + timeBox.height();

    const bool badgeInside = placement == ReactionPlacement::inside;
    // The widest part sets the bubble's width. At width 300 an inner width of 120 gives a bubble
    // of 144 from x = 156, with content from 168 to 288.
    const double inner = std::max({textBox.width(), timeLineWidth, badgeInside ? badgeBox.width() : 0.0});
    const double bubbleWidth = inner + 2 * kBubblePadH;
    const double left = width - bubbleWidth;
    const double innerLeft = left + kBubblePadH;
    const double innerRight = left + kBubblePadH + inner;

    out.text = QRectF(innerRight - textBox.width(), kBubblePadV, textBox.width(), textBox.height());
    const double lineTop = out.text.bottom();
    if (!withReactions) {
        out.time = QRectF(innerRight - timeBox.width(), lineTop, timeBox.width(), timeBox.height());
    } else if (oneRun) {
        // The two fonts differ in size, so both boxes are centred on one line instead of sharing a
        // top edge.
        const double centre = lineTop + timeLineHeight / 2;
        out.time = QRectF(innerRight - timeBox.width(), centre - timeBox.height() / 2, timeBox.width(),
                          timeBox.height());
        out.timeReactions = QRectF(out.time.left() - kTimeLineGap - reactionsBox.width(),
                                   centre - reactionsBox.height() / 2, reactionsBox.width(), reactionsBox.height());
    } else {
        out.timeReactions = QRectF(innerRight - reactionsBox.width(), lineTop, reactionsBox.width(),
                                   reactionsBox.height());
        out.time = QRectF(innerRight - timeBox.width(), out.timeReactions->bottom() + kTimeLineGap, timeBox.width(),
                          timeBox.height());
    }
    double contentBottom = lineTop + timeLineHeight;
    // Has to come before the bubble is built, because an inside badge pushes the content's bottom
    // down and the bubble must enclose it.
    if (badgeInside) {
        out.badge = QRectF(QPointF(innerLeft, contentBottom + kInsideBadgeGap), badgeBox);
        contentBottom = out.badge->bottom();
    }
    out.bubble = QRectF(left, 0, bubbleWidth, contentBottom + kBubblePadV);
    // Placed after the bubble, since it hangs from the bubble's bottom edge, flush with the right
    // side.
    if (placement == ReactionPlacement::outside)
        out.badge = QRectF(QPointF(width - badgeBox.width(), out.bubble.bottom()), badgeBox);
    if (out.badge)
        out.badgeText = out.badge->adjusted(kBadgePadH, kBadgePadV, -kBadgePadH, -kBadgePadV);

    const double bottom = out.badge ? std::max(out.bubble.bottom(), out.badge->bottom()) : out.bubble.bottom();
    const double widest = std::max(bubbleWidth, out.badge ? out.badge->width() : 0.0);
    // The empty space left of the bubble is not counted, so the result is the picture's own size
    // even when width is far larger. sizeHint depends on this.
    out.size = QSizeF(widest, bottom);
    return out;
}

ReactionPlacementPreview::ReactionPlacementPreview(ReactionPlacement placement, QWidget *parent)
    : QWidget(parent), m_placement(placement)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Without this flag Qt layouts would not ask heightForWidth, and the height would not follow a
    // wrapped time line.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ReactionPlacementPreview::setPlacement(ReactionPlacement placement)
{
    if (placement == m_placement)
        return;
    m_placement = placement;
    // Placements differ in size, so the parent layout has to ask again; a repaint alone would keep
    // the old height.
    updateGeometry();
    update();
}

QFont ReactionPlacementPreview::baseFont() const { return themeOf(this).bodyFont(); }

ReactionPlacementPreviewLayout ReactionPlacementPreview::currentLayout() const
{
    return layoutReactionPlacementPreview(m_placement, baseFont(), width());
}

QSize ReactionPlacementPreview::sizeHint() const
{
    // Unbounded room: the picture's natural size.
    const QSizeF natural = layoutReactionPlacementPreview(m_placement, baseFont(), 1e6).size;
    return {static_cast<int>(std::ceil(natural.width())), static_cast<int>(std::ceil(natural.height()))};
}

int ReactionPlacementPreview::heightForWidth(int width) const
{
    return static_cast<int>(std::ceil(layoutReactionPlacementPreview(m_placement, baseFont(), width).size.height()));
}

void ReactionPlacementPreview::paintEvent(QPaintEvent *)
{
    const VelminaColors &colors = VelminaColors::of(this);
    const ReactionPlacementPreviewLayout layout = currentLayout();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.msgOut);
    painter.drawRoundedRect(layout.bubble, kBubbleRadius, kBubbleRadius);

    // Leaves a coloured pen behind, which is why the pen is switched off again before the badge is
    // filled.
    const auto draw = [&](const QRectF &box, const QFont &font, const QColor &color, const QString &text) {
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(box, Qt::AlignCenter | Qt::TextSingleLine, text);
    };
    draw(layout.text, layout.textFont, colors.textMsgOut, layout.textString);
    if (layout.timeReactions)
        draw(*layout.timeReactions, layout.timeReactionsFont, colors.textMsgOut, reactionPreviewTimeReactionsText());
    draw(layout.time, layout.timeFont, colors.textMsgOut, reactionPreviewTimeText());

    if (layout.badge) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.raised());
        // Qt limits a corner radius to half the side, so a badge less than 40 px high gets fully
        // round ends.
        painter.drawRoundedRect(*layout.badge, kBadgeRadius, kBadgeRadius);
        draw(*layout.badgeText, layout.badgeFont, colors.textMain, reactionPreviewBadgeText());
    }
}

} // namespace velmina
