/*
 * Turns media references and typed links into absolute URLs, decides which of them may carry the
 * account's bearer token, and derives the cache keys for media. The origin checks and the
 * canonical form begin with resolveMediaUrl, so a relative path and its absolute form get the same
 * answer. canonicalMediaUrl then drops what varies between links to one file, and
 * protectedMediaCacheKey hashes that text together with an account scope. Apart from two compiled
 * patterns nothing is kept between calls: the origins and the session come in through the
 * arguments, and a change of endpoint or account shows in the next result.
 */
#include "config/media_urls.h"

#include "config/site_hosts.h"

#include "utils/json.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringDecoder>
#include <QtCore/QUrlQuery>

namespace velmina {

namespace {

// Strict parsing refuses text that would need repair, such as a raw space in the path. Typed links
// go through here; media URLs go through the lenient variant, which encodes such characters
// instead.
std::optional<QUrl> parsed(const QString &text)
{
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

std::optional<QUrl> parsedLeniently(const QString &text)
{
    QUrl url(text, QUrl::TolerantMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

QString sha256Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// Each name once, with the value of its last occurrence, in the order of its
// first; names and values decoded.
QueryItems lastValueItems(const QUrl &uri)
{
    QueryItems items;
    for (const auto &pair : QUrlQuery(uri).queryItems(QUrl::FullyDecoded)) {
        const QString &name = pair.first;
        auto it = std::find_if(items.begin(), items.end(), [&](const auto &item) { return item.first == name; });
        // The later value overwrites the earlier one in place: "a=1&b=2&a=3" ends as a=3, b=2.
        if (it != items.end())
            it->second = pair.second;
        else
            items.append({name, pair.second});
    }
    return items;
}

// Either name alone counts as a signature, so a half-signed URL is stripped as well. Names are
// compared case-sensitively.
bool hasSignature(const QueryItems &items)
{
    return std::any_of(items.begin(), items.end(), [](const auto &item) {
        return item.first == QLatin1String("e") || item.first == QLatin1String("s");
    });
}

QueryItems withoutSignature(const QueryItems &items)
{
    QueryItems kept;
    for (const auto &item : items)
        if (item.first != QLatin1String("e") && item.first != QLatin1String("s"))
            kept.append(item);
    return kept;
}

// Form encoding: percent-encoded, a space as "+".
QString formEncode(const QString &text)
{
    // The order matters: a literal "+" has already become %2B when %20 turns into "+", so "a b+c"
    // gives "a+b%2Bc" and the two stay distinct.
    return QString::fromLatin1(QUrl::toPercentEncoding(text, "*", "").replace("%20", "+"));
}

QString formQuery(const QueryItems &items)
{
    QStringList pairs;
    for (const auto &[name, value] : items)
        pairs.append(formEncode(name) + QLatin1Char('=') + formEncode(value));
    return pairs.join(QLatin1Char('&'));
}

int defaultPort(const QUrl &uri)
{
    return uri.port(uri.scheme() == QLatin1String("https") ? 443 : 80);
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
    // Has to come before the single-slash test, which such a text would pass too.
    if (text.startsWith(QLatin1String("//")))
        return std::nullopt;
    if (text.startsWith(QLatin1Char('/')))
        return apiOrigin + text;
    return uploadsBaseUrl(apiOrigin) + QLatin1Char('/') + text;
}

QString encodeQuery(const QueryItems &items)
{
    QUrlQuery query;
    // Both halves are encoded before they enter the query, so a value "a&b" travels as "a%26b" and
    // cannot split into two parameters.
    for (const auto &[key, value] : items)
        query.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(key)),
                           QString::fromLatin1(QUrl::toPercentEncoding(value)));
    return query.toString(QUrl::FullyEncoded);
}

QUrl siteUri(const QString &path, const std::optional<QueryItems> &query)
{
    QString encodedPath;
    // Splitting first keeps "/" as the separator while a "?" or "#" inside a segment becomes %3F
    // or %23. "/a b/c" gives "/a%20b/c"; empty segments after the first real one are kept, so a
    // trailing slash survives.
    for (const QString &segment : path.split(QLatin1Char('/'))) {
        if (segment.isEmpty() && encodedPath.isEmpty())
            continue; // the leading "/" of an absolute path
        encodedPath += QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(segment));
    }
    QString text = QStringLiteral("https://") + siteWebHost() + encodedPath;
    if (query && !query->isEmpty())
        text += QLatin1Char('?') + encodeQuery(*query);
    // The path and query are already encoded at this point, so strict parsing takes them as they
    // are and repairs nothing.
    return QUrl(text, QUrl::StrictMode);
}

std::optional<QUrl> resolveLinkUri(const QString &apiOrigin, const QString &text)
{
    const QString link = text.trimmed();
    if (link.isEmpty())
        return parsed(apiOrigin);
    // Any scheme is enough here, so "mailto:" links come back untouched. Relative text such as
    // "/help" also parses, hence the extra test for an empty scheme.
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
    // Trimming and lower-casing first make " FILE:" match as well. The last test takes any single
    // character followed by ":" as a drive letter.
    const QString lower = url.trimmed().toLower();
    return lower.startsWith(u"file:") || lower.startsWith(u"\\\\") || lower.startsWith(u"//") ||
           (lower.size() > 1 && lower[1] == u':');
}

bool isHttpUri(const QUrl &uri)
{
    const QString scheme = uri.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QString rewriteLegacyMediaOrigin(const MediaUrlContext &context, const QString &url)
{
    const QString &active = context.apiOrigin;
    const QString &legacy = context.defaultOrigin;
    if (active == legacy || legacy.isEmpty() || !url.startsWith(legacy + QLatin1Char('/')))
        return url;
    return active + url.mid(legacy.size());
}

QString resolveMediaUrl(const MediaUrlContext &context, const QString &path)
{
    const QString text = path.trimmed();
    if (text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://")) ||
        text.startsWith(QLatin1String("file://")))
        return rewriteLegacyMediaOrigin(context, text);
    const bool rooted = text.startsWith(QLatin1Char('/'));
    // The base ends in "/" because reference resolution replaces whatever follows the last slash;
    // without it "uploads" itself would be dropped. "a/../b.png" ends as "/uploads/b.png".
    const QUrl base(context.apiOrigin + (rooted ? QStringLiteral("/") : QStringLiteral("/uploads/")));
    // One leading slash is taken off rooted text, so "//x/y" becomes "/x/y" and resolves to a path
    // on the origin instead of naming a host "x".
    const QUrl reference(rooted ? text.mid(1) : text, QUrl::TolerantMode);
    // Text that does not parse even leniently is still joined to the base, so the caller gets a
    // string back in every case.
    if (!reference.isValid())
        return base.toString() + (rooted ? text.mid(1) : text);
    return base.resolved(reference).toString(QUrl::FullyEncoded);
}

bool isServiceOrigin(const MediaUrlContext &context, const QString &url)
{
    const auto uri = parsedLeniently(resolveMediaUrl(context, url));
    const auto api = parsedLeniently(context.apiOrigin);
    // An address with user information is refused even when its host matches.
    if (!uri || !api || !uri->userInfo().isEmpty() || !isHttpUri(*uri))
        return false;
    return uri->scheme() == api->scheme().toLower() && uri->host() == api->host().toLower() &&
           defaultPort(*uri) == defaultPort(*api);
}

// Since the origin check also compares schemes, nothing is fetchable while the API origin itself
// is plain http.
bool isFetchableServiceMedia(const MediaUrlContext &context, const QString &url)
{
    const auto uri = parsedLeniently(resolveMediaUrl(context, url));
    return uri && uri->scheme() == QLatin1String("https") && isServiceOrigin(context, url);
}

bool needsAuthorizedMediaRequest(const MediaUrlContext &context, const QString &url)
{
    const auto uri = parsedLeniently(url);
    if (!uri || !isServiceOrigin(context, url))
        return false;
    // The path is read from the URL as given, not from the resolved one. A bare name such as
    // "a.png" has no leading slash, matches neither public prefix and therefore counts as private.
    const QString path = uri->path();
    return !path.startsWith(QLatin1String("/public/stickers/")) && !path.startsWith(QLatin1String("/public/help/"));
}

MediaHeaders mediaRequestHeaders(const MediaUrlContext &context, const std::optional<QString> &token,
                                 const QString &url)
{
    MediaHeaders headers{{QStringLiteral("Accept"), QStringLiteral("*/*")},
                         {QStringLiteral("Cache-Control"), QStringLiteral("no-cache")}};
    // A missing, empty or blank token ends up as the same empty text, and no Authorization header
    // is added for it.
    const QString bearer = token.value_or(QString()).trimmed();
    if (!bearer.isEmpty() && isServiceOrigin(context, url))
        headers.append({QStringLiteral("Authorization"), QStringLiteral("Bearer ") + bearer});
    return headers;
}

QUrl stripSignatureParameters(const QUrl &uri)
{
    if (!uri.path().contains(QLatin1String("/uploads/")))
        return uri;
    // Nothing has been re-encoded up to here, so a URI without a signature is returned exactly as
    // it came. With one, the query is rebuilt: "?e=1&s=ab&w=320" becomes "?w=320".
    const QueryItems items = lastValueItems(uri);
    if (!hasSignature(items))
        return uri;
    const QueryItems kept = withoutSignature(items);
    if (!kept.isEmpty()) {
        QUrl result = uri;
        result.setQuery(formQuery(kept), QUrl::TolerantMode);
        return result;
    }
    // Reached when the signature was the whole query. A "?" within the path is encoded, so the
    // first one found starts the query; it is present because a signature was found. The cut also
    // takes off a fragment, which the branch above keeps.
    const QString text = uri.toString(QUrl::FullyEncoded);
    return QUrl(text.left(text.indexOf(QLatin1Char('?'))), QUrl::TolerantMode);
}

QString canonicalMediaUrl(const MediaUrlContext &context, const QString &url)
{
    const QString resolved = resolveMediaUrl(context, url);
    auto uri = parsedLeniently(resolved);
    if (!uri)
        return resolved;
    // A null string removes the fragment together with its "#"; an empty but non-null one would
    // leave the "#" behind.
    uri->setFragment(QString());
    return stripSignatureParameters(*uri).toString(QUrl::FullyEncoded);
}

QString stripUploadSignature(const QString &url)
{
    auto uri = parsedLeniently(url);
    if (!uri || !uri->path().contains(QLatin1String("/uploads/")))
        return url;
    // Repeated names are merged only on the way to a new query. When no signature is found, the
    // original text goes back, fragment included; when one is found, the fragment goes too.
    const QueryItems items = lastValueItems(*uri);
    if (!hasSignature(items))
        return url;
    uri->setFragment(QString());
    uri->setQuery(QString());
    const QueryItems kept = withoutSignature(items);
    if (!kept.isEmpty())
        uri->setQuery(formQuery(kept), QUrl::TolerantMode);
    return uri->toString(QUrl::FullyEncoded);
}

QString accountScopeForToken(const QString &token)
{
    // A token counts as readable only with exactly three dot-separated parts, of which the middle
    // one holds the JSON payload. Any failure from here on (bad Base64, bad UTF-8, no object, no
    // plain id) falls through to the digest at the end.
    const QStringList parts = token.split(QLatin1Char('.'));
    if (parts.size() == 3) {
        const auto payload = QByteArray::fromBase64Encoding(
            parts[1].toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = payload ? QString(utf8(*payload)) : QString();
        const auto json = payload && !utf8.hasError() ? parseJson(text.toUtf8()) : std::nullopt;
        if (json && json->is_object()) {
            // The first of the names that holds something other than null decides. If its value
            // then fails the pattern, the later names are not tried. A payload
            // {"id":null,"sub":"u7"} gives "account:u7".
            const Json *id = nullptr;
            for (const char *key : {"id", "sub", "userId"}) {
                id = field(*json, key);
                if (id && !id->is_null())
                    break;
                id = nullptr;
            }
            // A value that is not a string is taken as its JSON text, so the number 42 becomes
            // "42"; an object or array brings brackets along and fails the pattern below.
            const QString value = !id               ? QString()
                                  : id->is_string() ? QString::fromStdString(id->get<std::string>())
                                                    : QString::fromStdString(id->dump());
            static const QRegularExpression plainId(QStringLiteral("^[a-zA-Z0-9_-]{1,128}$"));
            if (plainId.match(value).hasMatch())
                return QStringLiteral("account:") + value;
        }
    }
    return QStringLiteral("opaque:") + sha256Hex(token);
}

QString protectedMediaCacheKey(const MediaUrlContext &context, const QString &url,
                               const std::optional<QString> &token)
{
    const QString canonical = canonicalMediaUrl(context, url);
    if (!needsAuthorizedMediaRequest(context, resolveMediaUrl(context, url)))
        return canonical;
    const MediaSessionScope &session = context.session;
    // The session's token stands in only when none is given. An empty token that is given stays
    // empty and leads to the anonymous scope.
    const std::optional<QString> t = token ? token : session.accessToken;
    QString scope;
    if (!t || t->isEmpty())
        scope = QStringLiteral("anonymous");
    else if (session.published && t == session.accessToken && session.userId)
        scope = QStringLiteral("account:") + *session.userId;
    else
        scope = accountScopeForToken(*t);
    // The canonical text has no upload signature, so a freshly signed link to the same file finds
    // the same entry, while another account's scope changes the digest.
    return QStringLiteral("protected:") + sha256Hex(scope + QLatin1Char('|') + canonical);
}

// The steps must stay in ascending order, as the first one large enough is returned: 321 gives
// 480, zero or a negative width gives 320.
int decodeWidthStep(int wanted)
{
    for (int step : {320, 480, 640, 800, 1080, 1280})
        if (step >= wanted)
            return step;
    return 1280;
}

QString avatarUrlForSize(const QString &url, int pixels)
{
    auto uri = parsedLeniently(url);
    if (!uri || !uri->path().contains(QLatin1String("/uploads/")))
        return url;
    const QString path = uri->path().toLower();
    if (!path.endsWith(QLatin1String(".jpg")) && !path.endsWith(QLatin1String(".jpeg")) &&
        !path.endsWith(QLatin1String(".png")))
        return url;
    const int width = decodeWidthStep(pixels);
    QUrlQuery query(*uri);
    // An earlier "w" is removed first so that the query holds one width only. Other parameters
    // stay: for 100 pixels "?w=640&e=1" becomes "?e=1&w=320".
    query.removeAllQueryItems(QStringLiteral("w"));
    query.addQueryItem(QStringLiteral("w"), QString::number(width));
    uri->setQuery(query);
    return uri->toString(QUrl::FullyEncoded);
}

QString fileExtensionForUrl(const QString &url)
{
    if (const std::optional<QUrl> uri = parsedLeniently(url)) {
        // Only the path's last segment is searched, so dots in the host or query do not count.
        // "/x/photo.tar.GZ" gives ".gz", while a name ending in a bare dot fails the pattern.
        const QString last = uri->path().section(QLatin1Char('/'), -1);
        const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
        if (dot >= 0) {
            const QString extension = last.mid(dot).toLower();
            static const QRegularExpression plain(QStringLiteral(R"(^\.[a-z0-9]{1,10}$)"));
            if (plain.match(extension).hasMatch())
                return extension;
        }
    }
    if (!url.startsWith(u"data:image/"))
        return {};
    // The prefix "data:image/" is 11 characters long. The type runs up to the first ";" or ",", so
    // "data:image/png;base64,…" gives "png"; a type outside the list, such as "svg+xml", gives no
    // extension.
    QString type = url.mid(11);
    const qsizetype end = type.indexOf(QRegularExpression(QStringLiteral("[;,]")));
    type = (end < 0 ? type : type.left(end)).toLower();
    if (type == u"jpeg" || type == u"jpg")
        return QStringLiteral(".jpg");
    for (const char *known : {"png", "gif", "webp", "bmp"})
        if (type == QLatin1String(known))
            return QLatin1Char('.') + type;
    return {};
}

} // namespace velmina
