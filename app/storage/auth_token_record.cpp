/*
 * Turns a session's tokens into JSON text and back. Both directions spell out the same four member
 * names, so a rename has to be made in encode and decode together or stored sessions no longer
 * load.
 */
#include "storage/auth_token_record.h"

#include "models/access_token.h"
#include "utils/json.h"

namespace velmina {

QString AuthTokenRecord::encode() const
{
    Json json = Json::object();
    json["revision"] = revision;
    json["userId"] = toStd(userId);
    json["accessToken"] = toStd(accessToken);
    json["refreshToken"] = toStd(refreshToken);
    return toQString(dumpJson(json));
}

std::optional<AuthTokenRecord> AuthTokenRecord::decode(const std::optional<QString> &text)
{
    try {
        // An absent text is parsed as an empty one, so both take the same path.
        const auto json = parseJson(text.value_or(QString()).toUtf8());
        if (!json || !json->is_object())
            return std::nullopt;
        AuthTokenRecord record;
        record.accessToken = readText(*json, {"accessToken"});
        record.refreshToken = readText(*json, {"refreshToken"});
        record.userId = readText(*json, {"userId"});
        if (record.refreshToken.isEmpty() || !isTokenForUser(record.accessToken, record.userId))
            return std::nullopt;
        // Revision is not required: when readInt yields nothing it becomes 0 and the record is
        // still accepted.
        record.revision = readInt(*json, {"revision"}).value_or(0);
        return record;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace velmina
