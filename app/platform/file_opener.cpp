/*
 * Hands a local path, as a file URL, to the desktop's default handler.
 */
#include "platform/file_opener.h"

#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>

namespace velmina {

bool DesktopFileOpener::open(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

} // namespace velmina
