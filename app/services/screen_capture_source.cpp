#include "services/screen_capture_source.h"

#include <QtCore/QRegularExpression>

namespace velmina {

QString screenCaptureSource(const QString &base, const QString &sourceId, const QList<QRect> &screens)
{
    if (!base.startsWith(QLatin1String("ximagesrc")))
        return base;
    static const QRegularExpression window(QStringLiteral("^[0-9]{1,12}$"));
    static const QRegularExpression screen(QStringLiteral("^screen:([0-9]{1,3})$"));
    if (window.match(sourceId).hasMatch())
        return base + QStringLiteral(" xid=") + sourceId;
    const QRegularExpressionMatch chosen = screen.match(sourceId);
    const int index = chosen.hasMatch() ? chosen.captured(1).toInt() : -1;
    // One screen is the whole desktop: nothing to cut out.
    if (index < 0 || screens.size() < 2 || index >= screens.size() || screens[index].isEmpty())
        return base;
    const QRect area = screens[index];
    return base
        + QStringLiteral(" startx=%1 starty=%2 endx=%3 endy=%4")
              .arg(area.left())
              .arg(area.top())
              .arg(area.right())
              .arg(area.bottom());
}

} // namespace velmina
