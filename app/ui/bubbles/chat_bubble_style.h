#pragma once

// The one door through which the chat page and its demonstrations read the
// account's bubble style.

#include "ui/bubbles/message_bubble_style.h"

#include <QtCore/QString>

class QPainter;

namespace velmina {

// The style id a chat draws the account's stored style with: the account's
// "rounded" is the tailed style.
QString chatBubbleStyleId(const QString &accountStyle);

// A bubble's outline filled, with the style's border when it has one: the
// settings' samples and the demonstrations' bubbles.
void paintBubbleShape(QPainter &painter, const QRectF &rect, const BubbleCorners &corners, const QColor &fill,
                      const std::optional<BubbleBorder> &border);

} // namespace velmina
