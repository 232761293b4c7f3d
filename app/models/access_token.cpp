/*
 * Takes the user id from a token's middle part by splitting on dots, decoding Base64 and parsing
 * JSON; isTokenForUser builds its answer for three-part tokens on that result.
 */
#include "models/access_token.h"

#include "utils/json.h"

#include <QtCore/QByteArray>
#include <QtCore/QStringList>

namespace velmina {

std::optional<QString> accessTokenUserId(const std::optional<QString> &token)
{
    if (!token)
        return std::nullopt;
    const QStringList parts = token->trimmed().split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;
    // Either Base64 alphabet, padding optional.
    QByteArray encoded = parts[1].toLatin1();
    // Maps the URL alphabet onto the standard one; the loop below then pads to a multiple of four,
    // so 10 characters get two "=" and 12 get none.
    encoded.replace('-', '+').replace('_', '/');
    while (encoded.size() % 4 != 0)
        encoded.append('=');
    const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    const auto payload = parseJson(decoded.decoded);
    if (!payload || !payload->is_object())
        return std::nullopt;
    const auto id = readOptionalText(*payload, {"id", "sub", "userId"});
    if (!id || id->trimmed().isEmpty())
        return std::nullopt;
    return id->trimmed();
}

bool isTokenForUser(const QString &token, const QString &userId)
{
    if (token.isEmpty() || userId.isEmpty())
        return false;
    if (token.split(QLatin1Char('.')).size() != 3)
        return true;
    // An absent id equals no string, so a three-part token that cannot be read gives false.
    return accessTokenUserId(token) == userId;
}

} // namespace velmina
