/*
 * Reads the avatar text out of a participant's metadata JSON and answers an empty string for
 * whatever does not fit.
 */
#include "services/group_call_room.h"

#include "utils/json.h"

namespace velmina {

QString groupCallParticipantAvatar(const QString &metadata)
{
    if (metadata.isEmpty())
        return {};
    // parseJson refuses what nests past the outside-input limit.
    const std::optional<Json> parsed = parseJson(metadata.toUtf8());
    if (!parsed || !parsed->is_object())
        return {};
    const auto avatar = parsed->find("avatar");
    // Only text counts: {"avatar": 5} gives an empty string.
    if (avatar == parsed->end() || !avatar->is_string())
        return {};
    return QString::fromStdString(avatar->get<std::string>());
}

} // namespace velmina
