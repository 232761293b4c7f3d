/*
 * Measures, draws and folds the translated text shown under a message. Layout works out rectangles
 * from (0, 0); the caller moves them with translate() and hands the same struct to painting, which
 * measures nothing again. The row state holds the fold flag together with the text it was set for,
 * and the two are read and written as a pair.
 */
#include "ui/bubbles/inline_translation_view.h"

#include "l10n/tr.h"
#include "theme/velmina_icons.h"
#include "ui/bubbles/bubble_layouter.h"
#include "ui/bubbles/message_text_layout.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

VelminaIcon translationGlyph() { return hugeIcon(0xF658); }

} // namespace

// The text layout itself stays as it is: it is drawn at textOrigin, so moving that point moves the
// text.
void InlineTranslationLayout::translate(QPointF by)
{
    for (QRectF *r : {&rect, &header, &icon, &title, &chevron, &textClip})
        r->translate(by);
    textOrigin += by;
}

QString InlineTranslationLayout::toggleLabel() const
{
    return expanded ? l10n::tr(QStringLiteral("Свернуть перевод")) : l10n::tr(QStringLiteral("Показать перевод"));
}

InlineTranslationLayout layoutInlineTranslation(const QString &text, const QColor &textColor, bool expanded,
                                                double maxWidth, const QFont &base, double scale,
                                                const VelminaColors &colors, std::optional<double> shown)
{
    InlineTranslationLayout out;
    out.text = text;
    out.expanded = expanded;
    // Without a running animation the share follows the flag, 1 or 0; the clamp keeps an animation
    // value outside that range from stretching the column.
    out.shown = std::clamp(shown.value_or(expanded ? 1.0 : 0.0), 0.0, 1.0);
    out.textColor = textColor;
    const double left = InlineTranslationLayout::kLine + InlineTranslationLayout::kInset;
    // With a maxWidth of 300 the text gets 300 - (2.5 + 9) = 288.5. The floor of 1 keeps the width
    // positive in a very narrow bubble.
    const double room = std::max(1.0, maxWidth - left);
    out.titleFont = base;
    // Pixel sizes are whole numbers: at scale 1 the 12.5 rounds to 13.
    out.titleFont.setPixelSize(int(std::lround(InlineTranslationLayout::kTitlePx * scale)));
    out.titleFont.setWeight(QFont::DemiBold);
    const QString title = l10n::tr(QStringLiteral("Перевод"));
    const QFontMetricsF metrics(out.titleFont);
    const double headerHeight = std::max(InlineTranslationLayout::kHeaderHeight * scale, metrics.height());
    const double icon = InlineTranslationLayout::kIcon * scale;
    out.icon = QRectF(left, (headerHeight - icon) / 2, icon, icon);
    const double titleWidth = std::ceil(metrics.horizontalAdvance(title));
    out.title = QRectF(out.icon.right() + 6, 0, titleWidth, headerHeight);
    out.chevron = QRectF(out.title.right() + 4, (headerHeight - icon) / 2, icon, icon);
    out.header = QRectF(0, 0, std::min(maxWidth, out.chevron.right() + 4), headerHeight);
    double height = headerHeight;
    double width = out.header.width();
    // Tested on the share and not on the flag, so the text is still laid out while it folds away.
    if (out.shown > 0) {
        MessageTextStyle style = messageTextStyle(base, textColor, 15 * scale);
        style.lineHeight = 1.3;
        out.layout = MessageTextLayout::plain(text, style, colors);
        const QSizeF box = out.layout->layout(room);
        out.textOrigin = QPointF(left, headerHeight + InlineTranslationLayout::kTextGap);
        // Anchored at the top left: the share shown is cut from the bottom.
        const double full = InlineTranslationLayout::kTextGap + box.height();
        // For a header of 22 and a text box 40 high, full is 44; at a share of 0.5 the column is
        // 22 + 22 = 44 high and the clip shows the upper 22, gap included.
        height = headerHeight + full * out.shown;
        out.textClip = QRectF(left, headerHeight, box.width(), height - headerHeight);
        width = std::max(width, left + box.width());
    }
    out.rect = QRectF(0, 0, std::min(maxWidth, width), height);
    return out;
}

void paintInlineTranslation(QPainter &painter, const InlineTranslationLayout &translation, const VelminaColors &colors,
                            std::pair<int, int> selection, const QColor &selectionColor)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF line(translation.rect.left(), translation.rect.top(), InlineTranslationLayout::kLine,
                      translation.rect.height());
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.accent);
    painter.drawRoundedRect(line, InlineTranslationLayout::kLine / 2, InlineTranslationLayout::kLine / 2);
    VelminaIcons::paint(painter, translation.icon, translationGlyph(), colors.accent);
    painter.setFont(translation.titleFont);
    painter.setPen(colors.accent);
    painter.drawText(translation.title, Qt::AlignLeft | Qt::AlignVCenter, l10n::tr(QStringLiteral("Перевод")));
    // The chevron points down while folded and turns half a turn, to point
    // up, with the text showing.
    const QRectF c = translation.chevron.adjusted(3, 4.5, -3, -4.5);
    // The points are taken relative to the centre, so the rotation below turns the chevron in
    // place. For a 15 by 15 icon they are (-4.5, -3), (0, 3) and (4.5, -3).
    QPainterPath chevron;
    chevron.moveTo(c.left() - c.center().x(), c.top() - c.center().y());
    chevron.lineTo(0, c.bottom() - c.center().y());
    chevron.lineTo(c.right() - c.center().x(), c.top() - c.center().y());
    painter.save();
    painter.translate(c.center());
    painter.rotate(180.0 * translation.shown);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colors.accent, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(chevron);
    painter.restore();
    painter.restore();
    if (translation.layout && translation.shown > 0) {
        painter.save();
        painter.setClipRect(translation.textClip, Qt::IntersectClip);
        // Multiplied with the painter's present opacity, so a bubble that is itself fading keeps
        // its fade.
        painter.setOpacity(painter.opacity() * translation.shown);
        translation.layout->draw(painter, translation.textOrigin, {}, selection, selectionColor);
        painter.restore();
    }
}

bool inlineTranslationExpanded(const BubbleRowState &state, const QString &text)
{
    return !(state.translationFolded && state.translationText == text);
}

void toggleInlineTranslation(BubbleRowState &state, const QString &text)
{
    // Read before the text is replaced. With the row folded for text A and B now showing, B counts
    // as expanded and the tap folds it; storing B first would make the old flag apply to B and the
    // tap would change nothing.
    const bool expanded = inlineTranslationExpanded(state, text);
    state.translationText = text;
    state.translationFolded = expanded;
}

} // namespace velmina
