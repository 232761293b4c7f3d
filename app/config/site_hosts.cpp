/*
 * Compares link hosts with the build's two web domains, each lowered once and then kept for the
 * process.
 */
#include "config/site_hosts.h"

#include <QtCore/QStringList>

namespace velmina {

QString siteWebHost()
{
    static const QString host = QStringLiteral(VELMINA_WEB_HOST).toLower();
    return host;
}

namespace {

// `host` is `domain` or its "www." form, letter case ignored.
bool isDomainOrWww(const QString &host, const QString &domain)
{
    if (domain.isEmpty())
        return false;
    if (host.compare(domain, Qt::CaseInsensitive) == 0)
        return true;
    // For a 10-character domain the host must have exactly 14, which rules out deeper subdomains
    // and keeps sliced(4) in range.
    return host.size() == domain.size() + 4 && host.startsWith(QLatin1String("www."), Qt::CaseInsensitive)
           && QStringView(host).sliced(4).compare(domain, Qt::CaseInsensitive) == 0;
}

} // namespace

bool isSiteHost(const QString &host)
{
    return isDomainOrWww(host, siteWebHost());
}

QString secondWebHost()
{
    static const QString host = QStringLiteral(VELMINA_SECOND_WEB_HOST).toLower();
    return host;
}

bool isProfileLinkHost(const QString &host)
{
    return isSiteHost(host) || isDomainOrWww(host, secondWebHost());
}

} // namespace velmina
