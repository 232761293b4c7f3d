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

QUrl siteUri(const QString &path, const QueryItems &query)
{
    // Each path segment and query item is percent-encoded on its own, so no
    // text can add segments, a query or a fragment of its own.
    QByteArray encodedPath;
    const QStringList segments = path.split(QLatin1Char('/'));
    for (qsizetype i = 0; i < segments.size(); ++i) {
        if (i > 0)
            encodedPath += '/';
        encodedPath += QUrl::toPercentEncoding(segments[i]);
    }
    QByteArray encodedQuery;
    for (const auto &[key, value] : query) {
        if (!encodedQuery.isEmpty())
            encodedQuery += '&';
        encodedQuery += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(siteWebHost());
    url.setPath(QString::fromLatin1(encodedPath), QUrl::StrictMode);
    if (!query.isEmpty())
        url.setQuery(QString::fromLatin1(encodedQuery), QUrl::StrictMode);
    return url;
}

} // namespace velmina
