/*
 * Turns a group call's system message into a card and draws it. The message first becomes a model
 * of texts and times, then a layout of fonts and rectangles for a given width, and the painter
 * draws from that layout alone. The widget keeps only the message and the join permission and
 * works the layout out again for its height, each paint and each mouse release. Sizing, drawing
 * and clicking therefore follow the same geometry.
 */
#include "ui/group_call/group_call_card.h"

#include "l10n/tr.h"
#include "theme/color_utils.h"
#include "theme/text_lines.h"
#include "theme/theme_scope.h"
#include "theme/velmina_theme.h"
#include "utils/lifecycle_time.h"

#include <QtGui/QFontMetricsF>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <QtSvg/QSvgRenderer>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

constexpr double kCardMaxWidth = 336;
constexpr double kPadding = 14;
constexpr double kPicture = 38;
constexpr double kGap = 12;
constexpr double kJoinHeight = 36;

} // namespace

// There are two states with a dark and a light picture each; an invitation uses the active one,
// like a started call.
QString groupCallLifecyclePicture(bool ended, bool dark)
{
    return QStringLiteral(":/velmina/images/live_session/group_call_%1_glass_%2.svg")
        .arg(ended ? QStringLiteral("ended") : QStringLiteral("active"), dark ? QStringLiteral("dark") : QStringLiteral("light"));
}

GroupCallLifecycleCardModel groupCallLifecycleCardModel(const Json &message)
{
    GroupCallLifecycleCardModel out;
    // A named object, because meta is a reference and needs something that lives to the end of the
    // function when the message has no usable systemMeta.
    const Json empty = Json::object();
    const Json &meta = message.is_object() && message.contains("systemMeta") && message["systemMeta"].is_object()
                         ? message["systemMeta"]
                         : empty;
    const QString action = readText(meta, {"action"});
    // Any other action, a missing one included, counts as a started call.
    out.kind = action == u"sys_group_call_ended"    ? GroupCallLifecycleCardModel::Kind::ended
             : action == u"sys_group_call_invite" ? GroupCallLifecycleCardModel::Kind::invite
                                                   : GroupCallLifecycleCardModel::Kind::started;
    const bool ended = out.kind == GroupCallLifecycleCardModel::Kind::ended;
    // Gives a null value for an absent key, so the time parsing below needs no check of its own.
    const auto at = [](const Json &object, const char *key) -> Json {
        return object.is_object() && object.contains(key) ? object[key] : Json();
    };
    const std::optional<QDateTime> created = parseLocalDateTime(at(message, "createdAt"));
    out.start = parseLocalDateTime(at(meta, "startedAt"));
    // Without a start time of its own, the call is taken to have started when the message was
    // created. The end falls back the same way, but only for an ended call, so a running one gets
    // no made-up end.
    if (!out.start)
        out.start = created;
    out.end = parseLocalDateTime(at(meta, "endedAt"));
    if (!out.end && ended)
        out.end = created;
    out.durationSeconds = lifecycleDurationSeconds(meta, out.start, out.end);
    const QString group = readText(meta, {"groupName"}).trimmed();
    out.groupLine = group.isEmpty() ? l10n::tr(QStringLiteral("Групповой звонок")) : group;
    out.title = out.kind == GroupCallLifecycleCardModel::Kind::invite ? l10n::tr(QStringLiteral("Приглашение в групповой звонок"))
              : ended ? l10n::tr(QStringLiteral("Групповой звонок завершён"))
                      : l10n::tr(QStringLiteral("Групповой звонок начат"));
    out.offersJoin = !ended;
    // An ended call lists its three rows in any case; other kinds show the start only when it is
    // known.
    if (ended) {
        out.metas.push_back({l10n::tr(QStringLiteral("Начало")), formatClockTime(out.start)});
        out.metas.push_back({l10n::tr(QStringLiteral("Завершение")), formatClockTime(out.end)});
        out.metas.push_back({l10n::tr(QStringLiteral("Длительность")), formatElapsed(out.durationSeconds)});
    } else if (out.start) {
        out.metas.push_back({l10n::tr(QStringLiteral("Начало")), formatClockTime(out.start)});
    }
    return out;
}

GroupCallLifecycleCardLayout layoutGroupCallLifecycleCard(const Json &message, bool dark, bool canJoin, double width,
                                                          const QFont &base, double scale)
{
    GroupCallLifecycleCardLayout out;
    out.model = groupCallLifecycleCardModel(message);
    const bool ended = out.model.kind == GroupCallLifecycleCardModel::Kind::ended;
    out.picture = groupCallLifecyclePicture(ended, dark);
    out.titleFont = pixelFont(base, 14 * scale, QFont::ExtraBold);
    out.smallFont = pixelFont(base, 12 * scale, QFont::Normal);
    out.valueFont = pixelFont(base, 12 * scale, QFont::Bold);
    // The card keeps 8 free on each side up to its maximum. At width 360 it is 336 wide with its
    // left edge at 12; the text then starts at 12 + 14 + 38 + 12 = 76 and is 258 wide.
    const double cardWidth = std::max(120.0, std::min(kCardMaxWidth, width - 16));
    const double left = (width - cardWidth) / 2;
    const double textLeft = left + kPadding + kPicture + kGap;
    const double textWidth = std::max(40.0, left + cardWidth - kPadding - textLeft);
    out.pictureRect = QRectF(left + kPadding, kPadding, kPicture, kPicture);
    const QFontMetricsF title(out.titleFont);
    const QStringList titleLines = wrappedLines(out.model.title, out.titleFont, textWidth, 2);
    double y = kPadding;
    out.titleRect = QRectF(textLeft, y, textWidth, titleLines.size() * title.height());
    y = out.titleRect.bottom() + 2;
    const QFontMetricsF small(out.smallFont);
    out.groupLines = wrappedLines(out.model.groupLine, out.smallFont, textWidth, 2);
    out.groupRect = QRectF(textLeft, y, textWidth, out.groupLines.size() * small.height());
    // The rows start below the taller of the texts and the picture, whose bottom is at 52, so a
    // one-line title cannot pull them up beside the picture.
    y = std::max(out.groupRect.bottom(), out.pictureRect.bottom());
    if (!out.model.metas.empty())
        y += 9;
    for (std::size_t i = 0; i < out.model.metas.size(); ++i) {
        const double rowHeight = small.height();
        // Label and value share one rectangle; painting aligns one left and the other right. The
        // rows match the model's metas index by index, and painting relies on that.
        out.metaRows.push_back({QRectF(textLeft, y, textWidth, rowHeight), QRectF(textLeft, y, textWidth, rowHeight)});
        y += rowHeight + 3;
    }
    // For an ended call the join rectangle stays empty, which painting takes as no button and in
    // which no click can land.
    if (!ended) {
        y += 8;
        // The button grows with the scale along with the fonts, while paddings and picture keep
        // their size.
        out.join = QRectF(left + kPadding, y, cardWidth - 2 * kPadding, kJoinHeight * scale);
        out.joinEnabled = canJoin;
        y = out.join.bottom();
    }
    out.card = QRectF(left, 0, cardWidth, y + kPadding);
    out.height = out.card.height();
    return out;
}

void paintGroupCallLifecycleCard(QPainter &painter, const GroupCallLifecycleCardLayout &layout, QPointF origin,
                                 const VelminaColors &colors)
{
    painter.save();
    // The layout's coordinates start at the card area's top left corner, so moving the painter is
    // enough to draw it anywhere; save and restore keep the caller's painter unchanged.
    painter.translate(origin);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.raised());
    painter.drawRoundedRect(layout.card, 20, 20);
    QSvgRenderer picture(layout.picture);
    // A picture that cannot be loaded leaves its place blank, and the texts stay where they are.
    if (picture.isValid())
        picture.render(&painter, layout.pictureRect);
    painter.setPen(colors.textMain);
    painter.setFont(layout.titleFont);
    painter.drawText(layout.titleRect, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, layout.model.title);
    painter.setFont(layout.smallFont);
    painter.setPen(colors.mutedText());
    const double line = QFontMetricsF(layout.smallFont).height();
    // The lines were already wrapped by the layout, so each is drawn in its own strip, one line
    // height below the last.
    for (int i = 0; i < layout.groupLines.size(); ++i)
        painter.drawText(QRectF(layout.groupRect.left(), layout.groupRect.top() + i * line, layout.groupRect.width(), line),
                         Qt::AlignLeft | Qt::AlignVCenter, layout.groupLines[i]);
    for (std::size_t i = 0; i < layout.metaRows.size(); ++i) {
        painter.setFont(layout.smallFont);
        painter.setPen(colors.mutedText());
        painter.drawText(layout.metaRows[i].label, Qt::AlignLeft | Qt::AlignVCenter, layout.model.metas[i].label);
        painter.setFont(layout.valueFont);
        painter.setPen(colors.textMain);
        painter.drawText(layout.metaRows[i].value, Qt::AlignRight | Qt::AlignVCenter, layout.model.metas[i].value);
    }
    if (!layout.join.isEmpty()) {
        painter.setPen(Qt::NoPen);
        // Without permission to join, the button is still drawn, but in faded colours.
        painter.setBrush(layout.joinEnabled ? colors.accent : withOpacity(colors.textSec, 0.25));
        painter.drawRoundedRect(layout.join, layout.join.height() / 2, layout.join.height() / 2);
        QFont font = layout.titleFont;
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(layout.joinEnabled ? colors.onPrimary() : withOpacity(colors.textSec, 0.7));
        painter.drawText(layout.join, Qt::AlignCenter, l10n::tr(QStringLiteral("Вступить")));
    }
    painter.restore();
}

GroupCallLifecycleCard::GroupCallLifecycleCard(Json message, bool canJoin, QWidget *parent)
    : QWidget(parent)
    , m_message(std::move(message))
    , m_canJoin(canJoin)
{
    setObjectName(QStringLiteral("group-call-lifecycle-card"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Makes layouts ask heightForWidth(), as the height changes when texts wrap differently.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

GroupCallLifecycleCardLayout GroupCallLifecycleCard::currentLayout() const
{
    // Computed on each call and not stored, so a change of theme, font or width needs no
    // invalidation.
    return layoutGroupCallLifecycleCard(m_message, themeOf(this).dark, m_canJoin, std::max(1, width()), font());
}

QSize GroupCallLifecycleCard::sizeHint() const { return {360, heightForWidth(360)}; }

int GroupCallLifecycleCard::heightForWidth(int width) const
{
    // Rounded up, so a height of 150.2 becomes 151 and the card's bottom edge is not cut off.
    return int(std::ceil(layoutGroupCallLifecycleCard(m_message, themeOf(this).dark, m_canJoin, width, font()).height));
}

void GroupCallLifecycleCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintGroupCallLifecycleCard(painter, currentLayout(), QPointF(), VelminaColors::of(this));
}

void GroupCallLifecycleCard::mouseReleaseEvent(QMouseEvent *event)
{
    const GroupCallLifecycleCardLayout layout = currentLayout();
    // The card is painted at the widget's origin, so the event position can be compared with the
    // layout directly. Only the place of release counts, and a disabled button ignores it.
    if (event->button() == Qt::LeftButton && layout.joinEnabled && layout.join.contains(event->position()))
        Q_EMIT joinPressed();
}

} // namespace velmina
