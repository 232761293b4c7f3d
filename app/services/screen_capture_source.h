#pragma once

#include <QtCore/QList>
#include <QtCore/QRect>
#include <QtCore/QString>

namespace velmina {

// The capture description of a shared screen for the source the picker
// chose: a window's id (digits) or "screen:<index>" of `screens` (their
// rectangles in the desktop's pixels). Anything else, a screen that is not
// there and a desktop of one screen capture the whole desktop; a source
// other than the desktop's (a test source) stays as it is. Only numbers
// reach the description.
QString screenCaptureSource(const QString &base, const QString &sourceId, const QList<QRect> &screens);

} // namespace velmina
