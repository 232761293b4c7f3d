#pragma once

// The one door through which the chat page and its demonstrations read the
// account's bubble style.

#include <QtCore/QString>

namespace velmina {

// The style id a chat draws the account's stored style with: the account's
// "rounded" is the tailed style.
QString chatBubbleStyleId(const QString &accountStyle);

} // namespace velmina
