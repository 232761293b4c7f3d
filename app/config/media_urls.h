#pragma once

// Complete URLs from what the server and the user write: media paths relative
// to the API origin, links typed without a scheme, and pages of the service's
// web site. Pure functions: the caller passes the active API origin
// (EndpointManager::currentApiOrigin).

#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <optional>

#include "config/media_session_scope.h"

namespace velmina {

using QueryItems = QList<QPair<QString, QString>>;

// The origin followed by "/uploads".
QString uploadsBaseUrl(const QString &apiOrigin);

// A media path or URL as the server sends it, made absolute: full http(s)
// URLs unchanged, "/…" after the origin, a bare name under the uploads base.
// None for an empty path, and for one that begins with "//" (it would name
// another host, not a path of ours).
std::optional<QString> absoluteMediaUrl(const QString &apiOrigin, const std::optional<QString> &path);

// https://<service web host>/<path> with the given query (none: no query).
// Each path segment is percent-encoded on its own.
QUrl siteUri(const QString &path, const std::optional<QueryItems> &query = std::nullopt);

// A link as the user or a message wrote it: a URI with a scheme as it is, a
// "/path" or a bare word on the API origin, anything else as https. None when
// the result does not parse.
std::optional<QUrl> resolveLinkUri(const QString &apiOrigin, const QString &text);

// A file URL or path that names something on this machine or a network
// share ("file:", "\\host", "//host", "C:"): never followed when outside text
// carries it.
bool namesLocalResource(const QString &url);

// Whether the scheme (any case) is http or https.
bool isHttpUri(const QUrl &uri);

// A query whose keys and values are percent-encoded as a whole ("+", "&", "="
// and "/" included), so the server reads back exactly what was given.
QString encodeQuery(const QueryItems &items);

// ---- Media references of the service ---------------------------------------
// What the media rules read of the process: the active API origin, the
// built-in default origin (URLs stored before an endpoint change still carry
// it) and the session whose account protected media belong to.
struct MediaUrlContext {
    QString apiOrigin;
    QString defaultOrigin;
    MediaSessionScope session;
};

using MediaHeaders = QList<QPair<QString, QString>>;

// A stored media path or URL made absolute: "http://", "https://" and
// "file://" texts as they are (after the legacy-origin rewrite), "/x" and
// "//x" under the origin, anything else under the origin's "/uploads/", by
// reference resolution (dot segments removed). Blanks at the ends are dropped.
QString resolveMediaUrl(const MediaUrlContext &context, const QString &path);

// A URL on the default origin moved onto the active one while another
// endpoint is active; anything else unchanged.
QString rewriteLegacyMediaOrigin(const MediaUrlContext &context, const QString &url);

// Whether the resolved URL is http(s) on the API origin's scheme, host and
// port, without user information.
bool isServiceOrigin(const MediaUrlContext &context, const QString &url);

// Whether media at that path or URL is fetched at all: https on the service's
// own origin. Pictures and videos from anywhere else are refused alike.
bool isFetchableServiceMedia(const MediaUrlContext &context, const QString &url);

// Media of the service's origin other than its public stickers and help
// pictures: private to the signed-in account.
bool needsAuthorizedMediaRequest(const MediaUrlContext &context, const QString &url);

// "Accept" and "Cache-Control", and the bearer only for the service's origin.
MediaHeaders mediaRequestHeaders(const MediaUrlContext &context, const std::optional<QString> &token,
                                 const QString &url);

// The signature of uploaded files (query "e" and "s") removed from a URI
// whose path holds "/uploads/"; other parameters kept in their order.
QUrl stripSignatureParameters(const QUrl &uri);

// The resolved URL without fragment and upload signature: one text for every
// link to the same stored file.
QString canonicalMediaUrl(const MediaUrlContext &context, const QString &url);

// The signature dropped from the URL as given (no resolution); a URL without
// one comes back byte for byte.
QString stripUploadSignature(const QString &url);

// The key under which caches keep a media URL's bytes: the canonical URL for
// public media, else "protected:" and a digest bound to the account (the
// session's when no token is given), so no cache serves one account's files
// to another.
QString protectedMediaCacheKey(const MediaUrlContext &context, const QString &url,
                               const std::optional<QString> &token = std::nullopt);

// "account:<id>" for a token whose payload names a plain user id, else
// "opaque:" and the token's SHA-256.
QString accountScopeForToken(const QString &token);

// The lower-case extension with its dot of the URL's last path segment when
// it is 1 to 10 letters or digits; for a "data:image/…" text the extension
// of its type (".jpg", ".png", ".gif", ".webp", ".bmp"); else "".
QString fileExtensionForUrl(const QString &url);

// The width a picture is decoded at and asked of the server at: the first
// of the steps 320, 480, 640, 800, 1080 and 1280 that is at least `wanted`,
// 1280 above them. Every view that asks for a rendition uses these steps,
// so one cached copy serves nearby sizes.
int decodeWidthStep(int wanted);

// The address of a server-resized copy (query "w" of a fixed width at least
// `pixels`) of an uploaded JPEG or PNG; anything else unchanged.
QString avatarUrlForSize(const QString &url, int pixels);

} // namespace velmina
