/*
 * Adds a window id or a screen's rectangle to a capture description, in the property names of the
 * source it starts with. The window pattern is tried first, so a bare "1" is a window and not a
 * screen.
 */
#include "services/screen_capture_source.h"

#include <QtCore/QRegularExpression>

namespace velmina {

QString screenCaptureSource(const QString &base, const QString &sourceId, const QList<QRect> &screens)
{
    const bool x11 = base.startsWith(QLatin1String("ximagesrc"));
    // The Windows grab of the app's own (platform/host_frames.h).
    const bool host = base.startsWith(QLatin1String("hostscreen"));
    if (!x11 && !host)
        return base;
    // The digits are passed on as text and never converted, so a long id cannot overflow.
    static const QRegularExpression window(QStringLiteral("^(?:window:)?([0-9]{1,20})$"));
    static const QRegularExpression screen(QStringLiteral("^screen:([0-9]{1,3})$"));
    if (const QRegularExpressionMatch w = window.match(sourceId); w.hasMatch())
        return base + (x11 ? QStringLiteral(" xid=") : QStringLiteral(" window=")) + w.captured(1);
    const QRegularExpressionMatch chosen = screen.match(sourceId);
    const int index = chosen.hasMatch() ? chosen.captured(1).toInt() : -1;
    // One screen is the whole desktop: nothing to cut out.
    if (index < 0 || screens.size() < 2 || index >= screens.size() || screens[index].isEmpty())
        return base;
    const QRect area = screens[index];
    // This source takes a size, the other the last pixel included. A 1920×1080 screen at 1920,0
    // gives area=1920,0,1920,1080 here, and endx=3839 endy=1079 below.
    if (host)
        return base
            + QStringLiteral(" area=%1,%2,%3,%4").arg(area.left()).arg(area.top()).arg(area.width()).arg(area.height());
    return base
        + QStringLiteral(" startx=%1 starty=%2 endx=%3 endy=%4")
              .arg(area.left())
              .arg(area.top())
              .arg(area.right())
              .arg(area.bottom());
}

} // namespace velmina
