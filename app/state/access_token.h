#pragma once

#include <QtCore/QString>
#include <optional>

namespace velmina {

// The user id inside an access token of three dot-separated parts: the
// payload's "id", else "sub", else "userId", as trimmed text. Absent when
// the token has another shape, the payload does not decode to a JSON object
// or holds none of them.
std::optional<QString> accessTokenUserId(const QString &token);

// Whether the token may belong to the user: both non-empty, and either the
// token is not of three parts (an opaque token matches every user) or its
// user id equals `userId`.
bool isTokenForUser(const QString &token, const QString &userId);

} // namespace velmina
