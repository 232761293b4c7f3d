/*
 * Computes and paints the centred service rows of a chat: the event card with a picture, the call
 * pill with an icon and the plain text pill. `layoutServiceRow()` picks the look, wraps the text
 * and fixes every rectangle, colour and font in a `ServiceRowLayout`; `paintServiceRow()` then
 * draws from that result without measuring again. Text travels between them as lines already
 * broken by newlines, so the line height, line count and text rectangle must stay in step. The
 * rest are small helpers for call icons, comment labels and the width of overlapping avatars.
 */
#include "ui/bubbles/service_rows.h"

#include "l10n/plural.h"
#include "l10n/tr.h"
#include "theme/color_utils.h"
#include "theme/text_lines.h"
#include "ui/bubbles/bubble_facts.h"
#include "ui/bubbles/bubble_heads.h"
#include "ui/widgets/picture_source.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

// The wrapped lines' widest advance.
double widestLine(const QString &text, const QFont &font)
{
    const QFontMetricsF metrics(font);
    double widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    // Rounding up and adding one leaves slack for fractional advances, so a line that just fits
    // isn't cut when drawn: 100.2 becomes 102.
    return std::ceil(widest) + 1;
}

} // namespace

VelminaIcon callStatusIcon(CallStatusType type)
{
    using T = CallStatusType;
    switch (type) {
    case T::missed:
    case T::missedOutgoing:
        return iconly(0xE91C);
    case T::incoming:
        return hugeIcon(0xF5B7);
    case T::outgoing:
        return hugeIcon(0xF5BB);
    case T::declined:
    case T::cancelled:
        return iconly(0xE91D);
    case T::video:
    case T::videoIncoming:
    case T::videoOutgoing:
    case T::groupVideo:
        return iconly(0xE95C);
    case T::videoMissed:
        return hugeIcon(0xF21D);
    case T::group:
        return iconly(0xE95B);
    case T::completed:
    case T::audio:
        // These two leave the switch for the default call icon below, as would a type added later
        // without a case of its own.
        break;
    }
    return iconly(0xE91B);
}

ServiceRowLayout layoutServiceRow(const BubbleFacts &f, const std::optional<BubbleServiceText> &service,
                                  const QString &listPreview, const Json &message, const VelminaColors &theme,
                                  bool isDark, double width, const QFont &font, double scale)
{
    ServiceRowLayout out;
    // The first non-empty text wins: the service text's preview, then the list's, then the one in
    // the facts.
    const QString preview = service && !service->preview.isEmpty() ? service->preview
                          : !listPreview.isEmpty()                  ? listPreview
                                                                    : f.previewText;
    if (f.isGroupEventCard) {
        out.look = ServiceRowLayout::Look::eventCard;
        out.margin = 4;
        // Deliberately larger than any row: painting caps the radius at half the pill's height,
        // which gives fully round ends whatever the line count.
        out.radius = 999;
        out.fill = withOpacity(theme.surface, 0.9);
        out.textColor = theme.textMain;
        out.font = pixelFont(font, 12.5 * scale, QFont::Medium);
        out.lineHeight = std::ceil(12.5 * scale * 1.25);
        const QString sentence = service && !service->sentence.isEmpty() ? service->sentence : preview;
        const double outer = std::min(0.78 * width, 360.0);
        // What is left for text after two side paddings of 10, the 28 picture and the gap of 8. A
        // 400 wide list gives 312 - 56 = 256; at 500 the cap of 360 applies and leaves 304. At
        // least 1 remains, so a very narrow list never asks for a zero or negative width.
        const double room = std::max(1.0, outer - 20 - 28 - 8);
        out.text = clampToLines(sentence, out.font, room, 2);
        const int lines = static_cast<int>(out.text.count(QLatin1Char('\n'))) + 1;
        const double textWidth = std::min(room, widestLine(out.text, out.font));
        // The picture sets the least height. At scale 1 a line is 16 high, so one line gives an
        // inner height of 28 and a pill of 40, and two lines give 32 and 44. Whichever of picture
        // and text is shorter is centred in the inner height.
        const double inner = std::max(28.0, lines * out.lineHeight);
        const QSizeF size(10 + 28 + 8 + textWidth + 10, 6 + inner + 6);
        out.pill = QRectF((width - size.width()) / 2, out.margin, size.width(), size.height());
        out.picture = QRectF(out.pill.left() + 10, out.pill.top() + 6 + (inner - 28) / 2, 28, 28);
        out.textRect = QRectF(out.picture.right() + 8, out.pill.top() + 6 + (inner - lines * out.lineHeight) / 2,
                              textWidth, lines * out.lineHeight);
        out.pictureUrl = service && service->picture ? *service->picture : QString();
        out.iconGlyph = hugeIcon(0xF34C);
        out.iconColor = theme.textSec;
        return out;
    }
    const bool call = f.looksLikeCall;
    out.look = call ? ServiceRowLayout::Look::callPill : ServiceRowLayout::Look::pill;
    // The wider margin also goes to a `call_log` row that doesn't look like a call, though such a
    // row keeps the plain pill's look and padding.
    out.margin = call || f.kind == u"call_log" ? 5 : 2;
    const QSizeF padding = call ? QSizeF(16, 8) : QSizeF(12, 6);
    out.radius = call ? 23 : 15;
    const double outer = (call ? 0.66 : 0.72) * width;
    double iconSpace = 0;
    if (call) {
        out.fill = isDark ? theme.raised() : QColor(Qt::white);
        // For a call the label derived from the preview and message replaces the preview as the
        // text, and the type derived with it chooses the icon.
        const CallStatusInfo info = CallStatusInfo::fromMessage(preview, message);
        out.iconGlyph = callStatusIcon(info.type);
        out.iconColor = f.colors.accent;
        out.textColor = f.colors.accent;
        out.font = pixelFont(font, 13.5 * scale, QFont::Medium);
        out.lineHeight = std::ceil(13.5 * scale * 1.25);
        iconSpace = 17 + 6;
        out.text = info.label;
    } else {
        out.fill = withOpacity(f.colors.msgIn, 0.5);
        out.textColor = withOpacity(f.colors.textSec, 0.9);
        out.font = pixelFont(font, 12 * scale, QFont::Normal);
        out.lineHeight = std::ceil(12 * scale * 1.25);
        out.text = preview;
    }
    // With a 400 wide list a call has 264 - 32 - 23 = 209 for its text, and a plain pill 288 - 24
    // = 264.
    const double room = std::max(1.0, outer - 2 * padding.width() - iconSpace);
    out.text = clampToLines(out.text, out.font, room, 64);
    // An empty text still counts as one line, so the pill keeps its height.
    const int lines = static_cast<int>(out.text.count(QLatin1Char('\n'))) + 1;
    const double textWidth = std::min(room, widestLine(out.text, out.font));
    const double inner = std::max(call ? 17.0 : 0.0, lines * out.lineHeight);
    const QSizeF size(2 * padding.width() + iconSpace + textWidth, 2 * padding.height() + inner);
    out.pill = QRectF((width - size.width()) / 2, out.margin, size.width(), size.height());
    // The icon is centred on the first line and stays there when the text wraps. The last term
    // matters for one line lower than the icon: at scale 0.8 the line is 14 and the inner height
    // 17, so -1.5 + 1.5 puts the icon exactly at the padding.
    if (call)
        out.icon = QRectF(out.pill.left() + padding.width(), out.pill.top() + padding.height() + (out.lineHeight - 17) / 2
                                                                 + (lines == 1 ? (inner - out.lineHeight) / 2 : 0),
                          17, 17);
    out.textRect = QRectF(out.pill.left() + padding.width() + iconSpace, out.pill.top() + padding.height()
                                                                             + (inner - lines * out.lineHeight) / 2,
                          textWidth, lines * out.lineHeight);
    return out;
}

void paintServiceRow(QPainter &painter, const ServiceRowLayout &row, PictureSource *pictures, const VelminaColors &theme)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(row.fill);
    // A one-line call pill is 33 high at scale 1, so its radius of 23 drops to 16.5; with two
    // lines it is 50 high and keeps 23.
    const double radius = std::min(row.radius, row.pill.height() / 2);
    painter.drawRoundedRect(row.pill, radius, radius);
    if (row.look == ServiceRowLayout::Look::eventCard) {
        // Stays null without a picture source or address, or when the source returns no image. The
        // glyph on a plain disc is drawn in those cases.
        QImage image;
        if (pictures && !row.pictureUrl.isEmpty())
            image = pictures->picture(row.pictureUrl, static_cast<int>(std::lround(28 * painter.device()->devicePixelRatioF())));
        if (!image.isNull()) {
            QPainterPath circle;
            circle.addEllipse(row.picture);
            painter.setClipPath(circle);
            const QSizeF scaled = QSizeF(image.size()).scaled(row.picture.size(), Qt::KeepAspectRatioByExpanding);
            painter.drawImage(QRectF(row.picture.center() - QPointF(scaled.width() / 2, scaled.height() / 2), scaled), image);
            painter.setClipping(false);
        } else {
            painter.setBrush(theme.bgBody);
            painter.drawEllipse(row.picture);
            VelminaIcons::paint(painter, QRectF(row.picture.center() - QPointF(7, 7), QSizeF(14, 14)), row.iconGlyph,
                                row.iconColor);
        }
    }
    // The rectangle is set for call pills alone, so the other looks skip this.
    if (!row.icon.isNull())
        VelminaIcons::paint(painter, row.icon, row.iconGlyph, row.iconColor);
    painter.setPen(row.textColor);
    painter.setFont(row.font);
    const QStringList lines = row.text.split(QLatin1Char('\n'));
    const Qt::Alignment align = row.look == ServiceRowLayout::Look::eventCard ? Qt::AlignLeft : Qt::AlignHCenter;
    // Lines are drawn one by one at the layout's own line height, since the font's natural spacing
    // may differ from the height the pill was sized for. Each rectangle is 1 wider on both sides
    // as room for glyph edges.
    for (qsizetype i = 0; i < lines.size(); ++i)
        painter.drawText(QRectF(row.textRect.left() - 1, row.textRect.top() + i * row.lineHeight, row.textRect.width() + 2,
                                row.lineHeight),
                         align | Qt::AlignVCenter, lines[i]);
    painter.restore();
}

QString commentsCountLabel(qint64 n)
{
    if (n <= 0)
        return l10n::tr(QStringLiteral("Комментировать"));
    // Russian needs three forms, as in 1 комментарий, 3 комментария and 5 комментариев; the number
    // replaces `{0}` after the form is chosen.
    return l10n::trFormat(l10n::pluralWord(n, QStringLiteral("{0} комментарий"), QStringLiteral("{0} комментария"),
                                           QStringLiteral("{0} комментариев")),
                          {n});
}

QString commentsPillLabel(qint64 n)
{
    if (n < 1)
        return l10n::tr(QStringLiteral("Комментировать"));
    // The number follows a fixed plural, so no form has to be chosen: 1 and 5 use the same word.
    return l10n::trFormat(QStringLiteral("Комментарии · {0}"), {n});
}

// Each face after the first adds one step, and the last shows its full side: 3 faces of 24 at a
// step of 16 take 2 * 16 + 24 = 56. Without faces the width is 0, not a leftover `side - step`.
double avatarStackWidth(int faces, double side, double step)
{
    return faces <= 0 ? 0.0 : (faces - 1) * step + side;
}

} // namespace velmina
