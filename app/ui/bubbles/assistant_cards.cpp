/*
 * Lays out and paints two cards of the assistant's answers: the used-up request limit and the
 * summary of proposed changes. Each has a layout function that measures the text and returns a
 * look with its size and row arrangement, and a paint function that draws that look at a given
 * point. Layout must come first, and the paint steps repeat its paddings, fonts and gaps, so a
 * change to one side needs the same change on the other. Small helpers shared by both sides keep
 * the text measurements equal.
 */
#include "ui/bubbles/assistant_cards.h"

#include "l10n/tr.h"
#include "theme/velmina_icons.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>

namespace velmina {

namespace {

// ---- the limit card's fonts and boxes
constexpr double kLimitPad = 16;
constexpr double kLimitPadBottom = 15;
constexpr double kLimitIconBox = 36;
// Divided by 1.15 in limitBodyBox, this makes the body's box about 1.17 times as high as the
// measured text.
constexpr double kLimitBodyLine = 1.35;
// Heights of the box at the card's foot, with countdown and moment side by side or one under the
// other. Layout adds one of them to the card's height and paint draws the same one, both going by
// twoLineReset.
constexpr double kLimitResetOneLine = 38;
constexpr double kLimitResetTwoLines = 54;

QFont limitFont(const QFont &base, double px, QFont::Weight weight, double spacing = 0)
{
    QFont font = base;
    // Pixel sizes are whole numbers, with halves rounded up: 13.5 becomes 14 and 11.5 becomes 12.
    // Measuring and drawing both go through here, so they round alike.
    font.setPixelSize(int(std::lround(px)));
    font.setWeight(weight);
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    return font;
}

QRectF limitBodyBox(const AiLimitCardLook &look, double left, double top)
{
    const QFont body = limitFont(look.font, 13.5, QFont::Normal);
    const double inner = look.width - 2 * kLimitPad;
    // The huge height leaves only the width to limit the text, so it wraps as often as it needs
    // to.
    const QRectF box = QFontMetricsF(body).boundingRect(QRectF(left, top, inner, 1e6), Qt::TextWordWrap,
                                                         aiLimitBody(look.details));
    // A measured height of 34 becomes 39.9 and is rounded up to 40. The extra is shared above and
    // below the text, which is painted vertically centred; the spacing between its lines does not
    // change.
    return QRectF(left, top, inner, std::ceil(box.height() * kLimitBodyLine / 1.15));
}

// The summary's three figures: files, added and removed.
struct SummaryFigure {
    VelminaIcon icon;
    QString value;
    QString caption;
};

// The order here is the order on the card, left to right or top to bottom. The signs are added
// here, so the removed count is expected as a plain amount: 5 shows with a minus before it,
// written as U+2212 and not as a hyphen.
std::array<SummaryFigure, 3> summaryFigures(const DiffSummaryCardLook &look)
{
    return {{{hugeIcon(0xF2E0), QString::number(look.files), l10n::tr(QStringLiteral("Файлов"))},
             {hugeIcon(0xF23C), QStringLiteral("+") + QString::number(look.added), l10n::tr(QStringLiteral("Добавлено"))},
             {hugeIcon(0xF3E8), QString(QChar(0x2212)) + QString::number(look.removed),
              l10n::tr(QStringLiteral("Удалено"))}}};
}

constexpr double kSummaryPad = 14;
constexpr double kSummaryHeader = 26; // the 20 px title's line
constexpr double kSummaryGap = 12;
constexpr double kSummaryRowGap = 10;

// Value over caption, but never lower than the 18 px icon beside them. Layout and paint both call
// this, which keeps the stacked rows and the footer where the card's height expects them.
double summaryFigureHeight(const DiffSummaryCardLook &look)
{
    const QFontMetricsF value(limitFont(look.font, 15 * look.scale, QFont::DemiBold));
    const QFontMetricsF caption(limitFont(look.font, 12 * look.scale, QFont::Normal));
    return std::max(18.0, std::ceil(value.height()) + std::ceil(caption.height()));
}

} // namespace

AiLimitCardLook layoutAiLimitCard(const AiLimitDetails &details, double width, const QFont &font, const QDateTime &now)
{
    // The width is held between 1 and the card's maximum, so the look may be narrower than the
    // width asked for; painting goes by look.width.
    AiLimitCardLook look{details, font, std::clamp(width, 1.0, kAiLimitCardMaxWidth)};
    look.laidOutAt = now;
    const double inner = look.width - 2 * kLimitPad;
    // The longest the countdown gets: a window is at most a day.
    const QString longest = l10n::trFormat(QStringLiteral("Обновится через {0} ч {1} мин"), {23, 59});
    const double countdown = QFontMetricsF(limitFont(font, 13, QFont::Bold)).horizontalAdvance(longest);
    // The moment's width depends on now, because the day is written as a word or as a date.
    const double moment = QFontMetricsF(limitFont(font, 11.5, QFont::DemiBold))
                              .horizontalAdvance(aiLimitResetMomentText(details.resetAt, now));
    // The numbers are the box's left inset, the icon, the gap after it, the right inset and 12 px
    // between the texts. A card 332 wide has 300 inside, so both texts together may take 240.
    // Paint leaves a gap of only 8, so a pair that just fits here is not cut there. Measuring the
    // longest countdown keeps the arrangement from changing as the minutes run down.
    look.twoLineReset = countdown + moment > inner - 11 - 18 - 8 - 11 - 12;
    const QRectF body = limitBodyBox(look, 0, 0);
    // Mirrors the vertical steps of paintAiLimitCard: padding, icon row, gap, body, gap, bar, gap,
    // reset box, padding. With a body of 40 this is 188, or 204 with two lines.
    look.height = kLimitPad + kLimitIconBox + 12 + body.height() + 14 + 5 + 12 +
                  (look.twoLineReset ? kLimitResetTwoLines : kLimitResetOneLine) + kLimitPadBottom;
    return look;
}

void paintAiLimitCard(QPainter &painter, const AiLimitCardLook &look, QPointF at, const QDateTime &now,
                      const VelminaColors &colors)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px outline on whole pixels and keeps it inside the look's
    // size.
    const QRectF card(at.x() + 0.5, at.y() + 0.5, look.width - 1, look.height - 1);
    // Rounded 24 but for the corner towards the avatar (9).
    QPainterPath shape;
    // Runs clockwise from the top edge; arcTo draws the straight sides by joining each arc to the
    // last point. Its boxes are twice the radius, 48 for 24 and 18 for the bottom-left 9.
    shape.moveTo(card.left() + 24, card.top());
    shape.arcTo(QRectF(card.right() - 48, card.top(), 48, 48), 90, -90);
    shape.arcTo(QRectF(card.right() - 48, card.bottom() - 48, 48, 48), 0, -90);
    shape.arcTo(QRectF(card.left(), card.bottom() - 18, 18, 18), 270, -90);
    shape.arcTo(QRectF(card.left(), card.top(), 48, 48), 180, -90);
    shape.closeSubpath();
    // A soft accent shadow under the card.
    for (int ring = 3; ring >= 1; --ring) {
        // Strokes 9, 6 and 3 px wide overlap, so the tint is strongest at the edge and fades
        // outwards. They are drawn before the card, whose fill covers their inner half. Moved down
        // by 2, the widest ends about 6 px below the look's height.
        QColor glow = colors.accent;
        glow.setAlphaF(0.035);
        painter.setPen(QPen(glow, ring * 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(shape.translated(0, 2));
    }
    QColor edge = colors.accent;
    edge.setAlphaF(0.5);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(colors.msgIn);
    painter.drawPath(shape);

    const double left = card.left() + kLimitPad;
    const double inner = look.width - 2 * kLimitPad;
    double y = card.top() + kLimitPad;
    QColor boxFill = colors.accent;
    boxFill.setAlphaF(0.14);
    painter.setPen(Qt::NoPen);
    painter.setBrush(boxFill);
    painter.drawRoundedRect(QRectF(left, y, kLimitIconBox, kLimitIconBox), 12, 12);
    VelminaIcons::paint(painter, QRectF(left + 8.5, y + 8.5, 19, 19), hugeIcon(0xF6C0), colors.accent);
    const QFont title = limitFont(look.font, 16, QFont::Black, -0.25);
    painter.setFont(title);
    painter.setPen(colors.textMain);
    const double titleRoom = inner - kLimitIconBox - 11;
    painter.drawText(QRectF(left + kLimitIconBox + 11, y, titleRoom, kLimitIconBox), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(title).elidedText(l10n::tr(QStringLiteral("Лимит запросов исчерпан")),
                                                     Qt::ElideRight, titleRoom));
    y += kLimitIconBox + 12;
    // Measured again at its real place, with the same width and text as in layout, so the height
    // matches the one reserved. The pen is still the title's main text colour.
    const QRectF body = limitBodyBox(look, left, y);
    painter.setFont(limitFont(look.font, 13.5, QFont::Normal));
    painter.drawText(body, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter, aiLimitBody(look.details));
    y = body.bottom() + 14;
    QColor track = colors.accent;
    track.setAlphaF(0.16);
    painter.setPen(Qt::NoPen);
    painter.setBrush(track);
    painter.drawRoundedRect(QRectF(left, y, inner, 5), 2.5, 2.5);
    painter.setBrush(colors.accent);
    const double progress = aiLimitProgress(look.details, now);
    // Nothing is drawn at 0. Above it the fill is at least as wide as the bar is high, which keeps
    // its ends round: with 300 px inside, 0.01 gives 5 px instead of 3, and 0.75 gives 225.
    if (progress > 0)
        painter.drawRoundedRect(QRectF(left, y, std::max(5.0, inner * progress), 5), 2.5, 2.5);
    y += 5 + 12;
    const QRectF box(left, y, inner, look.twoLineReset ? kLimitResetTwoLines : kLimitResetOneLine);
    painter.setBrush(colors.subtle());
    painter.drawRoundedRect(box, 13, 13);
    const qint64 left_ms = now.msecsTo(look.details.resetAt);
    // The same turning point as in aiLimitResetText, taken from the same now, so the icon, its
    // colour and the text change together once the reset moment is reached.
    const bool waiting = left_ms > 0;
    VelminaIcons::paint(painter, QRectF(box.left() + 11, box.center().y() - 9, 18, 18),
                        waiting ? hugeIcon(0xF2F0) : hugeIcon(0xF2D8), waiting ? colors.accent : colors.success());
    const QFont reset = limitFont(look.font, 13, QFont::Bold);
    const QFont moment = limitFont(look.font, 11.5, QFont::DemiBold);
    const QString resetLine = aiLimitResetText(std::chrono::milliseconds(left_ms));
    const QString momentLine = aiLimitResetMomentText(look.details.resetAt, now);
    const double momentWidth = std::ceil(QFontMetricsF(moment).horizontalAdvance(momentLine));
    const double textLeft = box.left() + 11 + 18 + 8;
    const double textRoom = box.right() - 11 - textLeft;
    painter.setFont(reset);
    painter.setPen(colors.textMain);
    // The choice made at layout is kept, since the box and the card already have their heights
    // from it.
    if (look.twoLineReset) {
        // Too narrow for both on one line: the moment goes under the countdown.
        painter.drawText(QRectF(textLeft, box.top() + 8, textRoom, 18), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(reset).elidedText(resetLine, Qt::ElideRight, textRoom));
        painter.setFont(moment);
        painter.setPen(colors.textSec);
        painter.drawText(QRectF(textLeft, box.top() + 28, textRoom, 16), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(moment).elidedText(momentLine, Qt::ElideRight, textRoom));
    } else {
        // The moment keeps its full width on the right and the countdown gets what is left after
        // an 8 px gap, shortened if it does not fit.
        const double resetRoom = std::max(1.0, textRoom - momentWidth - 8);
        painter.drawText(QRectF(textLeft, box.top(), resetRoom, box.height()), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(reset).elidedText(resetLine, Qt::ElideRight, resetRoom));
        painter.setFont(moment);
        painter.setPen(colors.textSec);
        painter.drawText(QRectF(box.right() - 11 - momentWidth, box.top(), momentWidth, box.height()),
                         Qt::AlignRight | Qt::AlignVCenter, momentLine);
    }
    painter.restore();
}

DiffSummaryCardLook layoutDiffSummaryCard(qint64 files, qint64 added, qint64 removed, double width,
                                          const QFont &font, const QString &displayFamily, double scale)
{
    // A scale of zero or below counts as 1 and a width below 1 as 1, so the measuring below works
    // with positive sizes.
    DiffSummaryCardLook look{files, added, removed, font, displayFamily, scale > 0 ? scale : 1.0, std::max(1.0, width)};
    look.oneRow = diffSummaryInOneRow(look.width, look.scale);
    const double inner = std::max(1.0, look.width - 2 * kSummaryPad);
    const double figure = summaryFigureHeight(look);
    // Three figures side by side need the height of one; stacked they need three and the two gaps
    // between. At 36 px each that is 36 or 128.
    const double figures = look.oneRow ? figure : 3 * figure + 2 * kSummaryRowGap;
    QFont footer = limitFont(font, 12 * look.scale, QFont::Normal);
    // Text, font size and width must stay the same as in the footer's painting, or the wrapped
    // lines may no longer fit the height kept for them.
    const QRectF text = QFontMetricsF(footer).boundingRect(
        QRectF(0, 0, inner, 1e6), Qt::TextWordWrap,
        l10n::tr(QStringLiteral("Это сводка предложенных изменений. Файлы в приложении не изменены.")));
    look.footerHeight = std::ceil(text.height() * 1.4 / 1.15);
    // The header grows with the scale while paddings and gaps stay fixed. At scale 1, with a 20 px
    // footer and 36 px figures, the card is 134 high in one row and 226 stacked.
    look.height = kSummaryPad + kSummaryHeader * look.scale + kSummaryGap + figures + kSummaryGap + look.footerHeight +
                  kSummaryPad;
    return look;
}

void paintDiffSummaryCard(QPainter &painter, const DiffSummaryCardLook &look, QPointF at, const VelminaColors &colors)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card(at.x() + 0.5, at.y() + 0.5, look.width - 1, look.height - 1);
    painter.setPen(QPen(colors.border, 1));
    painter.setBrush(colors.surface);
    painter.drawRoundedRect(card, 16, 16);
    const double left = at.x() + kSummaryPad;
    const double inner = std::max(1.0, look.width - 2 * kSummaryPad);
    double y = at.y() + kSummaryPad;
    const double header = kSummaryHeader * look.scale;
    VelminaIcons::paint(painter, QRectF(left, y + (header - 20) / 2, 20, 20), hugeIcon(0xF1C0), colors.accent);
    QFont title = limitFont(look.font, 20 * look.scale, QFont::Normal);
    // Only the title uses the display family; an empty one leaves it in the card's own font.
    if (!look.displayFamily.isEmpty())
        title.setFamily(look.displayFamily);
    painter.setFont(title);
    painter.setPen(colors.textMain);
    const double titleRoom = std::max(1.0, inner - 28);
    painter.drawText(QRectF(left + 28, y, titleRoom, header), Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(title).elidedText(l10n::tr(QStringLiteral("Сводка изменений")), Qt::ElideRight,
                                                     titleRoom));
    y += header + kSummaryGap;
    const QFont value = limitFont(look.font, 15 * look.scale, QFont::DemiBold);
    const QFont caption = limitFont(look.font, 12 * look.scale, QFont::Normal);
    const double figureHeight = summaryFigureHeight(look);
    const double valueHeight = std::ceil(QFontMetricsF(value).height());
    // In a row the three share what two gaps leave: a card 300 wide has 272 inside, so each gets
    // 248 / 3, about 82.7. The icon and its gap take 26 of that. Stacked, each has the full inner
    // width.
    const double figureWidth = look.oneRow ? (inner - 2 * kSummaryGap) / 3 : inner;
    int i = 0;
    for (const SummaryFigure &figure : summaryFigures(look)) {
        const QPointF origin = look.oneRow ? QPointF(left + i * (figureWidth + kSummaryGap), y)
                                           : QPointF(left, y + i * (figureHeight + kSummaryRowGap));
        VelminaIcons::paint(painter, QRectF(origin.x(), origin.y() + (figureHeight - 18) / 2, 18, 18), figure.icon,
                            colors.accent);
        const double textRoom = std::max(1.0, figureWidth - 26);
        painter.setFont(value);
        painter.setPen(colors.textMain);
        painter.drawText(QRectF(origin.x() + 26, origin.y(), textRoom, valueHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(value).elidedText(figure.value, Qt::ElideRight, textRoom));
        painter.setFont(caption);
        painter.setPen(colors.textSec);
        // The caption takes the rest of the figure's height below the value, including any slack
        // from the 18 px minimum.
        painter.drawText(QRectF(origin.x() + 26, origin.y() + valueHeight, textRoom, figureHeight - valueHeight),
                         Qt::AlignLeft | Qt::AlignVCenter,
                         QFontMetricsF(caption).elidedText(figure.caption, Qt::ElideRight, textRoom));
        ++i;
    }
    // Has to equal the height layout counted for the figures, otherwise the footer leaves its
    // reserved place.
    y += (look.oneRow ? figureHeight : 3 * figureHeight + 2 * kSummaryRowGap) + kSummaryGap;
    painter.setFont(caption);
    painter.setPen(colors.textSec);
    painter.drawText(QRectF(left, y, inner, look.footerHeight), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignVCenter,
                     l10n::tr(QStringLiteral("Это сводка предложенных изменений. Файлы в приложении не изменены.")));
    painter.restore();
}

} // namespace velmina
