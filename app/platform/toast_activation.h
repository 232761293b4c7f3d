#pragma once

// A toast of the Windows notification centre, both ways: the XML shown and
// what its activation hands back. Windows brings back the activated
// element's arguments and the typed inputs; the centre turns them into the
// response every activation reports (notification_center_win.cpp).

#include "platform/notification_center.h"

#include <QtCore/QHash>
#include <QtCore/QString>

namespace velmina {

// Two lines of text, an optional circled picture, the quick-reply box with
// its button, and the silent audio setting; the payload is the toast's
// launch text, and the button's arguments are its id, "|" and the payload.
QString toastXml(const NotificationContent &content);

// The response to an activation with these arguments: the toast's launch
// text (a click on it) or a button's.
NotificationResponse toastActivationResponse(int notificationId, const QString &arguments,
                                             QHash<QString, QString> inputs);

} // namespace velmina
