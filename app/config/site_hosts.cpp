#include "config/site_hosts.h"

#include <QtCore/QStringList>

namespace velmina {

QString siteWebHost()
{
    static const QString host = QStringLiteral(VELMINA_WEB_HOST).toLower();
    return host;
}

bool isSiteHost(const QString &host)
{
    const QString web = siteWebHost();
    if (host.compare(web, Qt::CaseInsensitive) == 0)
        return true;
    return host.size() == web.size() + 4 && host.startsWith(QLatin1String("www."), Qt::CaseInsensitive)
           && QStringView(host).sliced(4).compare(web, Qt::CaseInsensitive) == 0;
}

} // namespace velmina
