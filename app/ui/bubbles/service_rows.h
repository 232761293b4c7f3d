#pragma once

// Service messages are no bubbles: a group's events are small cards with
// the event's picture and sentence, calls and other service messages
// centred pills. Measured here, drawn by the bubble painter.

#include "state/previews/call_texts.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"

#include <QtCore/QRectF>
#include <QtGui/QFont>
#include <optional>

class QPainter;

namespace velmina {

class PictureSource;
struct BubbleFacts;

// What the state says of a service message.
struct BubbleServiceText {
    QString sentence;               // the event's sentence (actor, target, group)
    std::optional<QString> picture; // the event's picture address
    QString preview;                // the message's list preview
    friend bool operator==(const BubbleServiceText &, const BubbleServiceText &) = default;
};

// The icon of a call's status.
VelminaIcon callStatusIcon(CallStatusType type);

struct ServiceRowLayout {
    enum class Look { eventCard, callPill, pill };
    Look look = Look::pill;
    QRectF pill;
    double radius = 15;
    QColor fill;
    QColor textColor;
    QFont font;
    QString text; // as drawn: wrapped lines joined by line feeds
    double lineHeight = 0;
    QRectF textRect;
    QRectF picture;     // the event card's 28 × 28 circle
    QString pictureUrl; // empty: the warning icon in its place
    QRectF icon;        // a call's status icon
    VelminaIcon iconGlyph;
    QColor iconColor;
    double margin = 2; // above and below the pill
};

// The service row of the message in a list `width` wide; `service` from
// the state (none: the list preview and the message's own text).
ServiceRowLayout layoutServiceRow(const BubbleFacts &facts, const std::optional<BubbleServiceText> &service,
                                  const QString &listPreview, const Json &message, const VelminaColors &theme,
                                  bool isDark, double width, const QFont &font, double scale);
void paintServiceRow(QPainter &painter, const ServiceRowLayout &row, PictureSource *pictures,
                     const VelminaColors &theme);

// The comment count under a channel post: "Комментировать" for none, else
// the count with the noun in its Russian plural form.
QString commentsCountLabel(qint64 count);
// The same under a group's post: "Комментарии · n".
QString commentsPillLabel(qint64 count);
// The width of an avatar stack of n faces `side` across, each `step` on.
double avatarStackWidth(int faces, double side, double step);

} // namespace velmina
