#pragma once

#include <QtCore/QString>
#include <optional>

namespace velmina {

// The stored form of a session, kept as JSON under "active_refresh_token_v1".
struct AuthTokenRecord {
    QString accessToken;
    QString refreshToken;
    QString userId;
    qint64 revision = 0;

    // {"revision", "userId", "accessToken", "refreshToken"}, in that order.
    QString encode() const;
    // Absent unless the text is a JSON object with a non-empty refresh token
    // whose access token may belong to its user id. Never throws.
    static std::optional<AuthTokenRecord> decode(const std::optional<QString> &text);

    friend bool operator==(const AuthTokenRecord &, const AuthTokenRecord &) = default;
};

} // namespace velmina
