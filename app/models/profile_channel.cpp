/*
 * Reads a profile channel from a bare id or a map, and writes it as a map whose id fromJson finds
 * under either key.
 */
#include "models/profile_channel.h"

#include "models/record_json.h"
#include "utils/text_rules.h"

namespace velmina {

std::optional<ProfileChannel> ProfileChannel::fromJson(const Json &value)
{
    if (value.is_string()) {
        const QString id = trimText(textForm(value));
        if (id.isEmpty())
            return std::nullopt;
        // Every other field keeps its default, so the type is "channel" and the count 0.
        return ProfileChannel{.id = id};
    }
    if (!value.is_object())
        return std::nullopt;
    const QString id = trimText(readText(value, {"_id", "id"}));
    if (id.isEmpty())
        return std::nullopt;
    ProfileChannel channel{.id = id};
    if (auto type = readOptionalText(value, {"type"}))
        channel.type = *type;
    channel.name = readOptionalText(value, {"name"});
    channel.handle = readOptionalText(value, {"handle"});
    channel.avatar = readOptionalText(value, {"avatar"});
    // A missing count, or one that is no integer such as 2.5, becomes 0 rather than rejecting the
    // channel.
    channel.participantsCount = integerOrText(field(value, "participantsCount")).value_or(0);
    channel.requireJoinApproval = readFlag(value, {"requireJoinApproval"});
    return channel;
}

Json ProfileChannel::toJson() const
{
    Json json = Json::object();
    json["_id"] = jsonText(id);
    json["id"] = jsonText(id);
    json["type"] = jsonText(type);
    // An absent name, handle or avatar is written as null, so the key is still there.
    json["name"] = jsonText(name);
    json["handle"] = jsonText(handle);
    json["avatar"] = jsonText(avatar);
    json["participantsCount"] = participantsCount;
    json["requireJoinApproval"] = requireJoinApproval;
    return json;
}

} // namespace velmina
