/*
 * Turns a broadcast's system message into a card in three steps: a model of texts and times, a
 * layout of fonts and rectangles, and the painting of that layout. Each step uses only the result
 * of the one before plus theme, width and font, so a painted list and the widget get the same
 * card. The widget stores just the message and lays it out afresh for every size query and paint.
 * Anything that changes the card's height therefore belongs in the layout step, not in the
 * painting.
 */
#include "ui/broadcasts/broadcast_lifecycle_card.h"

#include "l10n/tr.h"
#include "theme/text_lines.h"
#include "theme/theme_scope.h"
#include "utils/lifecycle_time.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

constexpr double kCardWidest = 336;
constexpr double kSide = 11;
constexpr double kTop = 10;
constexpr double kBottom = 11;
constexpr double kPictureSide = 38;
constexpr double kPictureGap = 9;

// Gives a null Json for a missing key or a value that is not an object, so callers can hand the
// result straight to the date parser.
Json fieldOf(const Json &object, const char *key)
{
    return object.is_object() && object.contains(key) ? object[key] : Json();
}

} // namespace

QString broadcastLifecyclePicture(bool ended, bool dark)
{
    return QStringLiteral(":/velmina/images/live_session/broadcast_%1_glass_%2.svg")
        .arg(ended ? QStringLiteral("ended") : QStringLiteral("active"), dark ? QStringLiteral("dark") : QStringLiteral("light"));
}

QString broadcastLifecycleTitle(const Json &meta, const Json &message)
{
    // A title made only of spaces counts as missing and lets the message text be tried.
    const QString own = readText(meta, {"title"}).trimmed();
    if (!own.isEmpty())
        return own;
    // The whole text as one line: a title running over a line break is
    // not taken.
    static const QRegularExpression announced(QStringLiteral(R"(^\s*Трансляция (?:началась|завершена)\s*:\s*(.+)$)"),
                                              QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = announced.match(readText(message, {"content"}));
    if (match.hasMatch()) {
        // The pattern can match with nothing but a space captured, as in "Трансляция началась:  ";
        // the trimmed result is then empty and the general title is used.
        const QString told = match.captured(1).trimmed();
        if (!told.isEmpty())
            return told;
    }
    return l10n::tr(QStringLiteral("Прямой эфир"));
}

ChannelBroadcastLifecycleCardModel channelBroadcastLifecycleCardModel(const Json &message)
{
    ChannelBroadcastLifecycleCardModel out;
    // meta is a reference, so the fallback needs a named object that lives as long as it does.
    const Json empty = Json::object();
    const Json &meta = message.is_object() && message.contains("systemMeta") && message["systemMeta"].is_object()
                         ? message["systemMeta"]
                         : empty;
    // Any other action, or none, is treated as a broadcast that began.
    out.ended = readText(meta, {"action"}) == u"sys_broadcast_ended";
    out.heading = out.ended ? l10n::tr(QStringLiteral("Трансляция завершена")) : l10n::tr(QStringLiteral("Трансляция началась"));
    out.title = broadcastLifecycleTitle(meta, message);
    const std::optional<QDateTime> created = parseLocalDateTime(fieldOf(message, "createdAt"));
    out.start = parseLocalDateTime(fieldOf(meta, "startedAt"));
    // The message's own creation time stands in for a missing start, and below for a missing end,
    // but the latter only when the broadcast has ended.
    if (!out.start)
        out.start = created;
    out.end = parseLocalDateTime(fieldOf(meta, "endedAt"));
    if (!out.end && out.ended)
        out.end = created;
    // Computed after the fallbacks, so it is given the same start and end that the rows show.
    out.durationSeconds = lifecycleDurationSeconds(meta, out.start, out.end);
    // An ended card has three rows even if a time is unknown; a begun one has a single row, or
    // none without a start. The layout has to cope with an empty list.
    if (out.ended) {
        out.metas.push_back({l10n::tr(QStringLiteral("Начало")), formatClockTime(out.start)});
        out.metas.push_back({l10n::tr(QStringLiteral("Завершение")), formatClockTime(out.end)});
        out.metas.push_back({l10n::tr(QStringLiteral("Длительность")), formatElapsed(out.durationSeconds)});
    } else if (out.start) {
        out.metas.push_back({l10n::tr(QStringLiteral("Начало")), formatClockTime(out.start)});
    }
    return out;
}

// Shifts add up over repeated calls, and height stays as it was. A rectangle added to the layout
// must be moved here too, or it stays behind when the card is shifted.
void ChannelBroadcastLifecycleCardLayout::translate(double dy)
{
    for (QRectF *rect : {&card, &pictureRect, &headingRect, &titleRect})
        rect->translate(0, dy);
    for (MetaRow &row : metaRows) {
        row.label.translate(0, dy);
        row.value.translate(0, dy);
    }
}

ChannelBroadcastLifecycleCardLayout layoutChannelBroadcastLifecycleCard(const Json &message, bool dark, double width,
                                                                        const QFont &base, double scale)
{
    ChannelBroadcastLifecycleCardLayout out;
    out.model = channelBroadcastLifecycleCardModel(message);
    out.picture = broadcastLifecyclePicture(out.model.ended, dark);
    // The scale applies to the fonts alone; margins, gaps and the picture keep their pixel sizes.
    out.headingFont = pixelFont(base, 13.2 * scale, QFont::Black);
    out.titleFont = pixelFont(base, 11.5 * scale, QFont::DemiBold);
    out.labelFont = pixelFont(base, 10.5 * scale, QFont::DemiBold);
    out.valueFont = pixelFont(base, 10.5 * scale, QFont::Bold);
    // A width of 360 gives a card of 336 with left at 12, the text starting at 70 and 267 wide. A
    // width of 100 gives the minimum of 120 with left at -10, so the card overhangs both sides
    // equally.
    const double cardWidth = std::max(120.0, std::min(kCardWidest, width - 16));
    const double left = (width - cardWidth) / 2;
    const double textLeft = left + kSide + kPictureSide + kPictureGap;
    const double textWidth = std::max(40.0, left + cardWidth - kSide - textLeft);
    out.pictureRect = QRectF(left + kSide, kTop, kPictureSide, kPictureSide);

    const double headingLine = out.headingFont.pixelSize() * 1.15;
    out.headingRect = QRectF(textLeft, kTop, textWidth, headingLine);
    const double titleLine = out.titleFont.pixelSize() * 1.25;
    out.titleLines = wrappedLines(out.model.title, out.titleFont, textWidth, 2);
    // The rectangle grows with the number of lines, two at most; the painter divides its height by
    // that number to get the line height back.
    out.titleRect = QRectF(textLeft, out.headingRect.bottom() + 3, textWidth, out.titleLines.size() * titleLine);
    double y = out.titleRect.bottom();
    if (!out.model.metas.empty())
        y += out.model.ended ? 9 : 7;
    const double rowHeight = std::max(QFontMetricsF(out.labelFont).height(), QFontMetricsF(out.valueFont).height());
    for (std::size_t i = 0; i < out.model.metas.size(); ++i) {
        if (i > 0)
            y += 3;
        // Label and value share one rectangle: the label is painted at its left edge, the value at
        // its right.
        out.metaRows.push_back({QRectF(textLeft, y, textWidth, rowHeight), QRectF(textLeft, y, textWidth, rowHeight)});
        y += rowHeight;
    }
    // A short text must not let the card end above the picture's bottom at 48, so the card is at
    // least 59 high.
    y = std::max(y, out.pictureRect.bottom());
    out.card = QRectF(left, 0, cardWidth, y + kBottom);
    out.height = out.card.height();
    return out;
}

void paintChannelBroadcastLifecycleCard(QPainter &painter, const ChannelBroadcastLifecycleCardLayout &layout,
                                        QPointF origin, const VelminaColors &colors)
{
    painter.save();
    painter.translate(origin);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.raised());
    painter.drawRoundedRect(layout.card, 20, 20);
    // If the picture cannot be loaded its place stays empty and the texts do not move.
    QSvgRenderer picture(layout.picture);
    if (picture.isValid()) {
        picture.setAspectRatioMode(Qt::KeepAspectRatio);
        picture.render(&painter, layout.pictureRect);
    }
    painter.setPen(colors.textMain);
    painter.setFont(layout.headingFont);
    // The heading is shortened here, while the title was already wrapped by the layout.
    painter.drawText(layout.headingRect, Qt::AlignLeft | Qt::AlignVCenter,
                     QFontMetricsF(layout.headingFont).elidedText(layout.model.heading, Qt::ElideRight, layout.headingRect.width()));
    painter.setFont(layout.titleFont);
    painter.setPen(colors.textSec.isValid() ? colors.textSec : colors.textMain);
    const double line = layout.titleLines.isEmpty() ? 0 : layout.titleRect.height() / layout.titleLines.size();
    for (int i = 0; i < layout.titleLines.size(); ++i)
        painter.drawText(QRectF(layout.titleRect.left(), layout.titleRect.top() + i * line, layout.titleRect.width(), line),
                         Qt::AlignLeft | Qt::AlignVCenter, layout.titleLines[i]);
    // Bounded by both lists, since the layout is a plain struct whose lists could differ in
    // length.
    for (std::size_t i = 0; i < layout.metaRows.size() && i < layout.model.metas.size(); ++i) {
        painter.setFont(layout.labelFont);
        painter.setPen(colors.textSec);
        painter.drawText(layout.metaRows[i].label, Qt::AlignLeft | Qt::AlignVCenter, layout.model.metas[i].label);
        painter.setFont(layout.valueFont);
        painter.setPen(colors.textMain);
        painter.drawText(layout.metaRows[i].value, Qt::AlignRight | Qt::AlignVCenter, layout.model.metas[i].value);
    }
    painter.restore();
}

ChannelBroadcastLifecycleCard::ChannelBroadcastLifecycleCard(Json message, QWidget *parent)
    : QWidget(parent)
    , m_message(std::move(message))
{
    setObjectName(QStringLiteral("broadcast-lifecycle-surface"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The title may wrap to a second line, so the height depends on the width and parent layouts
    // must ask for it.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

ChannelBroadcastLifecycleCardLayout ChannelBroadcastLifecycleCard::currentLayout() const
{
    // Nothing is cached, so a change of theme, font or size shows at the next call.
    return layoutChannelBroadcastLifecycleCard(m_message, themeOf(this).dark, std::max(1, width()), font());
}

// At 360 the card reaches its full 336, with 12 free on each side.
QSize ChannelBroadcastLifecycleCard::sizeHint() const { return {360, heightForWidth(360)}; }

int ChannelBroadcastLifecycleCard::heightForWidth(int width) const
{
    // Rounded up so that a fractional height does not cut off the card's bottom edge.
    return int(std::ceil(layoutChannelBroadcastLifecycleCard(m_message, themeOf(this).dark, width, font()).height));
}

void ChannelBroadcastLifecycleCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintChannelBroadcastLifecycleCard(painter, currentLayout(), QPointF(), VelminaColors::of(this));
}

} // namespace velmina
