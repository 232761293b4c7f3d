#pragma once

#include <QtCore/QString>
#include <optional>

namespace velmina {

// The user id inside a three-part access token: the payload's "id", else
// "sub", else "userId", as trimmed text. None for anything else (not three
// parts, a payload that does not decode to a JSON object, no such claim).
std::optional<QString> accessTokenUserId(const std::optional<QString> &token);

// Whether a token belongs to the user: a three-part token must name that user;
// any other non-empty token matches every user. False for a missing or empty
// token or user id.
bool isTokenForUser(const QString &token, const QString &userId);

} // namespace velmina
