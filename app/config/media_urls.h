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

} // namespace velmina
