#include "config/media_urls.h"

#include "config/site_hosts.h"

#include <QtCore/QUrlQuery>

namespace velmina {

namespace {

std::optional<QUrl> parsed(const QString &text)
{
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

} // namespace

QString uploadsBaseUrl(const QString &apiOrigin)
{
    return apiOrigin + QStringLiteral("/uploads");
}

std::optional<QString> absoluteMediaUrl(const QString &apiOrigin, const std::optional<QString> &path)
{
    if (!path || path->isEmpty())
        return std::nullopt;
    const QString &text = *path;
    if (text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://")))
        return text;
    if (text.startsWith(QLatin1String("//")))
        return std::nullopt;
    if (text.startsWith(QLatin1Char('/')))
        return apiOrigin + text;
    return uploadsBaseUrl(apiOrigin) + QLatin1Char('/') + text;
}

QString encodeQuery(const QueryItems &items)
{
    QUrlQuery query;
    for (const auto &[key, value] : items)
        query.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(key)),
                           QString::fromLatin1(QUrl::toPercentEncoding(value)));
    return query.toString(QUrl::FullyEncoded);
}

QUrl siteUri(const QString &path, const std::optional<QueryItems> &query)
{
    QString encodedPath;
    for (const QString &segment : path.split(QLatin1Char('/'))) {
        if (segment.isEmpty() && encodedPath.isEmpty())
            continue; // the leading "/" of an absolute path
        encodedPath += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(segment));
    }
    QString text = QStringLiteral("https://") + siteWebHost() + encodedPath;
    if (query && !query->isEmpty())
        text += QLatin1Char('?') + encodeQuery(*query);
    return QUrl(text, QUrl::StrictMode);
}

std::optional<QUrl> resolveLinkUri(const QString &apiOrigin, const QString &text)
{
    const QString link = text.trimmed();
    if (link.isEmpty())
        return parsed(apiOrigin);
    if (auto uri = parsed(link); uri && !uri->scheme().isEmpty())
        return uri;
    if (link.startsWith(QLatin1Char('/')))
        return parsed(apiOrigin + link);
    if (!link.startsWith(QLatin1String("www.")) && !link.contains(QLatin1Char('.')))
        return parsed(apiOrigin + QLatin1Char('/') + link);
    return parsed(QStringLiteral("https://") + link);
}

bool namesLocalResource(const QString &url)
{
    const QString lower = url.trimmed().toLower();
    return lower.startsWith(u"file:") || lower.startsWith(u"\\\\") || lower.startsWith(u"//") ||
           (lower.size() > 1 && lower[1] == u':');
}

bool isHttpUri(const QUrl &uri)
{
    const QString scheme = uri.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace velmina
