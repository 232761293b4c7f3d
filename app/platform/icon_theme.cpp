/*
 * An empty or "hicolor" theme name limits Qt's icon search to `:/icons`; other names leave it
 * unchanged.
 */
#include "platform/icon_theme.h"

#include <QtCore/QStringList>
#include <QtGui/QIcon>

namespace velmina {

void skipApplicationsOnlyIconTheme()
{
    const QString theme = QIcon::themeName();
    if (theme.isEmpty() || theme == QLatin1String("hicolor"))
        QIcon::setThemeSearchPaths({QStringLiteral(":/icons")});
}

} // namespace velmina
