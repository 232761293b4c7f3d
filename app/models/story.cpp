/*
 * Reads a story from several JSON shapes and writes it back in a single flat one. Reading puts a
 * default in place of a missing value instead of failing. A nested user object is flattened on the
 * way in, so the written form carries userId, username and avatar at the top level, where fromJson
 * finds them again.
 */
#include "models/story.h"

#include "models/record_json.h"

namespace velmina {

Story Story::fromJson(const Json &json, const Clock &clock)
{
    Story story;
    story.id = readText(json, {"_id", "id"});
    const Json *user = readObject(json, {"user"});
    if (user) {
        story.userId = readText(*user, {"_id", "id"});
        story.username = readText(*user, {"username"});
        story.avatar = readOptionalText(*user, {"avatar"});
    } else {
        // Without a user object, the key "user" may itself hold the id, so it is the last one
        // tried.
        story.userId = readText(json, {"userId", "user_id", "user"});
        story.username = readText(json, {"username"});
        story.avatar = readOptionalText(json, {"avatarUrl", "avatar"});
    }
    story.url = readOptionalText(json, {"mediaUrl", "url"});
    if (auto type = readOptionalText(json, {"mediaType", "type"}))
        story.type = *type;
    story.duration = integerOrText(field(json, "duration")).value_or(5000);
    story.desc = readOptionalText(json, {"description", "desc"});
    story.overlays = mapElements(field(json, "overlays"));
    if (const Json *likes = readArray(json, {"likes"}))
        for (const Json &like : *likes)
            story.likes.append(textForm(like));
    const Json *viewers = field(json, "viewersCount");
    // Only a JSON integer counts: 12 is kept, while 12.0 and the text "12" both give 0.
    story.viewersCount = viewers && viewers->is_number_integer() ? *integerOrText(viewers) : 0;
    story.seen = readFlag(json, {"seen"});
    const Json *created = field(json, "createdAt");
    // Presence decides here, not readability: when createdAt is there but cannot be read, "date"
    // is not tried and the local now is used.
    const auto date = dateTimeOf(created ? created : field(json, "date"));
    story.date = date ? *date : localNow(clock);
    story.hasNew = readFlag(json, {"hasNew"});
    return story;
}

Json Story::toJson() const
{
    Json json = Json::object();
    json["_id"] = jsonText(id);
    json["id"] = jsonText(id);
    json["userId"] = jsonText(userId);
    json["username"] = jsonText(username);
    json["avatar"] = jsonText(avatar);
    json["url"] = jsonText(url);
    json["type"] = jsonText(type);
    json["duration"] = duration;
    json["desc"] = jsonText(desc);
    json["overlays"] = jsonValue(overlays);
    json["likes"] = jsonTextList(likes);
    json["viewersCount"] = viewersCount;
    json["seen"] = seen;
    json["date"] = jsonDate(date);
    json["hasNew"] = hasNew;
    return json;
}

} // namespace velmina
