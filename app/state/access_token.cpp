/*
 * Decodes the middle part of a three-part token to read the user id in it, and matches tokens to
 * users by that id.
 */
#include "state/access_token.h"

#include "utils/json.h"

#include <QtCore/QByteArray>
#include <QtCore/QStringList>

namespace velmina {

std::optional<QString> accessTokenUserId(const QString &token)
{
    const QStringList parts = token.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;
    // Either base64 alphabet, with or without padding.
    QByteArray encoded = parts[1].toLatin1();
    // The URL-safe letters become the standard ones the decoder reads by default; a payload of 6
    // characters then gains two '=' to reach 8.
    encoded.replace('-', '+').replace('_', '/');
    while (encoded.size() % 4 != 0)
        encoded.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || !QByteArrayView(*decoded).isValidUtf8())
        return std::nullopt;
    const auto payload = parseJson(*decoded);
    if (!payload || !payload->is_object())
        return std::nullopt;
    const QString id = readText(*payload, {"id", "sub", "userId"}).trimmed();
    if (id.isEmpty())
        return std::nullopt;
    return id;
}

bool isTokenForUser(const QString &token, const QString &userId)
{
    if (token.isEmpty() || userId.isEmpty())
        return false;
    if (token.split(QLatin1Char('.')).size() != 3)
        return true;
    // An absent id equals no string, so a three-part token that does not decode matches no user.
    return accessTokenUserId(token) == userId;
}

} // namespace velmina
