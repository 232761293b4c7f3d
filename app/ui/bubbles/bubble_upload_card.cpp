/*
 * Turns an upload's facts into a card of ready texts, fonts and rectangles, then paints that card
 * without deciding positions again. The layout step fills the indicator values first, because the
 * percent, detail and status texts are derived from them, and then places everything from the top
 * left corner. A caller shifts the result to its place before painting. A rectangle left null
 * marks a part that is absent, and painting relies on that for the buttons and the status line.
 */
#include "ui/bubbles/bubble_upload_card.h"

#include "theme/velmina_icons.h"
#include "ui/widgets/pinned_message_media_preview.h"
#include "utils/json.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

constexpr double kUploadCardPadding = 12;
constexpr double kUploadCardButton = 32;

// Splits a name into at most `lines` pieces. Only the final piece is elided, so earlier ones are
// shown whole. An empty text gives an empty list, which callers must allow for.
QStringList uploadCardNameLines(const QString &text, const QFontMetricsF &metrics, double width, int lines)
{
    QStringList out;
    QString rest = text;
    for (int i = 0; i < lines && !rest.isEmpty(); ++i) {
        // The last permitted line takes all the remaining text and elides it; a remainder that
        // already fits ends the loop early.
        if (i == lines - 1 || metrics.horizontalAdvance(rest) <= width) {
            out << metrics.elidedText(rest, Qt::ElideRight, width);
            break;
        }
        // The longest head that fits, broken at a space where there is one.
        qsizetype fit = rest.size();
        // Stopping at one character guarantees that each pass consumes something, even when the
        // width is narrower than a single glyph.
        while (fit > 1 && metrics.horizontalAdvance(rest.left(fit)) > width)
            --fit;
        // The space goes with the head and is trimmed off, so the next line starts on a word. If
        // "annual rep" is what fits of "annual report.pdf", the space is at 6, fit becomes 7, and
        // the lines are "annual" and "report.pdf".
        const qsizetype space = rest.left(fit).lastIndexOf(u' ');
        if (space > 0)
            fit = space + 1;
        out << rest.left(fit).trimmed();
        rest = rest.mid(fit);
    }
    return out;
}

} // namespace

void UploadCardLayout::translate(QPointF by)
{
    // A rectangle added to the layout must join this list, or it stays behind when the card moves.
    for (QRectF *r : {&rect, &tile, &name, &detailRect, &percentRect, &statusRect, &bar, &pauseButton, &cancelButton})
        if (!r->isNull())
            r->translate(by);
}

UploadCardLayout layoutUploadCard(const BubbleFacts &f, const Json *entry, std::optional<qint64> size, bool pausable,
                                  bool onAccent, double maxWidth, const QFont &base, double scale)
{
    UploadCardLayout card;
    FileUploadIndicator::Values &v = card.values;
    v.fileName = f.fileName;
    // An unknown or zero size leaves the field at its default.
    if (size && *size > 0)
        v.sizeOrDetail = *size;
    v.progress = f.uploadPercent;
    v.onAccent = onAccent;
    // Without an entry the status is empty, so the upload counts as not paused and gets no pause
    // button.
    const QString status = entry ? readText(*entry, {"status"}) : QString();
    v.paused = status == u"paused";
    // A paused upload carries no speed or time left, even if its entry still holds them.
    if (entry && !v.paused) {
        v.speedText = readText(*entry, {"speed"});
        v.timeLeftText = readText(*entry, {"eta"});
    }
    // A cancel for an own file not yet on the server; a pause while the
    // upload can be held.
    card.cancel = f.kind == u"file" && f.messageId.startsWith(u"temp_");
    card.pauseResume = pausable && (status == u"uploading" || status == u"paused");
    card.percent = QStringLiteral("%1%").arg(FileUploadIndicator::percentOf(v.progress));
    card.detail = FileUploadIndicator::detailText(v);
    card.status = FileUploadIndicator::statusText(v);
    // Taken from the same rounded percent as the label, so text and bar agree: 42 gives "42%" and
    // 0.42.
    card.fraction = FileUploadIndicator::percentOf(v.progress) / 100.0;

    card.nameFont = base;
    card.nameFont.setPixelSize(int(std::lround(14 * scale)));
    card.nameFont.setWeight(QFont::Bold);
    card.detailFont = base;
    card.detailFont.setPixelSize(int(std::lround(12 * scale)));
    const QFontMetricsF nameMetrics(card.nameFont);
    const QFontMetricsF detailMetrics(card.detailFont);

    const double width = std::min(maxWidth, UploadCardLayout::kMaxWidth * scale);
    const double side = onAccent ? 40 : 36;
    card.tile = QRectF(kUploadCardPadding, kUploadCardPadding, side, side);
    // `right` is the free edge, moved left by each button present. With a width of 300 it starts
    // at 288; cancel takes 256 to 288 and pause 224 to 256. Without cancel, pause takes the outer
    // place.
    double right = width - kUploadCardPadding;
    if (card.cancel) {
        card.cancelButton = QRectF(right - kUploadCardButton, kUploadCardPadding + 2, kUploadCardButton, kUploadCardButton);
        right = card.cancelButton.left();
    }
    if (card.pauseResume) {
        card.pauseButton = QRectF(right - kUploadCardButton, kUploadCardPadding + 2, kUploadCardButton, kUploadCardButton);
        right = card.pauseButton.left();
    }
    const double textLeft = card.tile.right() + 10;
    // With both buttons, width 300 and a 36 tile, text starts at 58 and gets 224 - 4 - 58 = 162.
    // The floor of 20 keeps the width positive in a very narrow bubble.
    const double textWidth = std::max(20.0, right - 4 - textLeft);
    card.nameLines = uploadCardNameLines(v.fileName, nameMetrics, textWidth, onAccent ? 2 : 1);
    // An empty name still reserves one line, so the detail row doesn't slide up.
    const double nameHeight = nameMetrics.height() * std::max<qsizetype>(1, card.nameLines.size());
    card.name = QRectF(textLeft, kUploadCardPadding, textWidth, nameHeight);
    const double percentWidth = detailMetrics.horizontalAdvance(card.percent) + 2;
    card.percentRect = QRectF(textLeft + textWidth - percentWidth, card.name.bottom() + 2, percentWidth,
                              detailMetrics.height());
    // The percent is measured first and the detail gets what remains, less a gap of 6, never below
    // zero.
    card.detailRect = QRectF(textLeft, card.percentRect.top(), std::max(0.0, textWidth - percentWidth - 6),
                             detailMetrics.height());
    double y = std::max(card.tile.bottom(), card.detailRect.bottom()) + 6;
    // With no status text the rectangle stays null and the bar moves up into its place.
    if (!card.status.isEmpty()) {
        card.statusRect = QRectF(kUploadCardPadding, y, width - 2 * kUploadCardPadding, detailMetrics.height());
        y = card.statusRect.bottom() + 6;
    }
    card.bar = QRectF(kUploadCardPadding, y, width - 2 * kUploadCardPadding, 4);
    // The height follows from the bar, so it must be placed last: a bar at 70 ends at 74 and makes
    // the card 86 high.
    card.rect = QRectF(0, 0, width, card.bar.bottom() + kUploadCardPadding);
    return card;
}

// Expects a card already translated to its final place. On an accent bubble the bubble itself is
// the background; otherwise the card paints its own.
void paintUploadCard(QPainter &p, const UploadCardLayout &card, const VelminaColors &colors)
{
    const bool accent = card.values.onAccent;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (!accent) {
        // Its own surface, a thin border and a soft shadow.
        QColor surface = colors.surface;
        surface.setAlphaF(0.92);
        // The bottom is inset by 2 because the shadow is drawn 1.5 lower, which keeps it within
        // the card's rectangle.
        const QRectF frame = card.rect.adjusted(1, 1, -1, -2);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 22));
        p.drawRoundedRect(frame.translated(0, 1.5), 18, 18);
        p.setBrush(surface);
        p.setPen(QPen(colors.border, 1));
        p.drawRoundedRect(frame, 18, 18);
    }
    const QColor main = accent ? colors.textMsgOut : colors.textMain;
    QColor muted = accent ? colors.textMsgOut : colors.mutedText();
    if (accent)
        muted.setAlphaF(0.8);
    const QColor strong = accent ? colors.textMsgOut : colors.accent;

    QColor tile = accent ? QColor(255, 255, 255, 46) : colors.accent;
    if (!accent)
        tile.setAlphaF(0.14);
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(card.tile, 10, 10);
    const double icon = accent ? 22 : 18;
    VelminaIcons::paint(p, QRectF(card.tile.center() - QPointF(icon / 2, icon / 2), QSizeF(icon, icon)),
                        fileTypeIcon(card.values.fileName), strong);

    p.setFont(card.nameFont);
    p.setPen(main);
    // The same font and height as in the layout, so the lines exactly fill the name's rectangle.
    const double line = QFontMetricsF(card.nameFont).height();
    for (qsizetype i = 0; i < card.nameLines.size(); ++i)
        p.drawText(QRectF(card.name.left(), card.name.top() + i * line, card.name.width(), line),
                   Qt::AlignLeft | Qt::AlignVCenter, card.nameLines[i]);
    p.setFont(card.detailFont);
    const QFontMetricsF detail(card.detailFont);
    p.setPen(muted);
    p.drawText(card.detailRect, Qt::AlignLeft | Qt::AlignVCenter,
               detail.elidedText(card.detail, Qt::ElideRight, card.detailRect.width()));
    QFont percentFont = card.detailFont;
    percentFont.setWeight(QFont::DemiBold);
    p.setFont(percentFont);
    p.setPen(strong);
    p.drawText(card.percentRect, Qt::AlignRight | Qt::AlignVCenter, card.percent);
    if (!card.statusRect.isNull()) {
        p.setFont(card.detailFont);
        p.setPen(muted);
        p.drawText(card.statusRect, Qt::AlignLeft | Qt::AlignVCenter,
                   detail.elidedText(card.status, Qt::ElideRight, card.statusRect.width()));
    }
    // A null rectangle means the button doesn't apply. The 18 wide glyph is centred, leaving 7 on
    // each side of a 32 button.
    const auto button = [&](const QRectF &rect, const VelminaIcon &glyph) {
        if (rect.isNull())
            return;
        VelminaIcons::paint(p, QRectF(rect.center() - QPointF(9, 9), QSizeF(18, 18)), glyph, main);
    };
    button(card.pauseButton, card.values.paused ? hugeIcon(0xF5E8) : hugeIcon(0xF5EA));
    button(card.cancelButton, VelminaIcons::close());

    // The track in the card's own ink, faint, so it shows on light and dark
    // bubbles alike.
    QColor track = accent ? main : colors.border;
    if (accent)
        track.setAlphaF(0.18);
    p.setPen(Qt::NoPen);
    p.setBrush(track);
    p.drawRoundedRect(card.bar, 2, 2);
    // At zero no fill is drawn. A bar 276 wide at 0.25 is filled for 69.
    if (card.fraction > 0) {
        p.setBrush(strong);
        p.drawRoundedRect(QRectF(card.bar.topLeft(), QSizeF(card.bar.width() * card.fraction, card.bar.height())), 2, 2);
    }
    p.restore();
}

} // namespace velmina
