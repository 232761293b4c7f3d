/*
 * Builds success and failure results as JSON objects, and reads single fields without changing the
 * object.
 */
#include "api/result_map.h"

namespace velmina {

ResultMap ResultMap::merged(const Json &body)
{
    Json json{{"success", true}};
    if (body.is_object()) {
        for (auto it = body.begin(); it != body.end(); ++it)
            json[it.key()] = it.value();
    }
    return ResultMap(std::move(json));
}

ResultMap ResultMap::failure(const QString &error)
{
    return ResultMap(Json{{"success", false}, {"error", toStd(error)}});
}

ResultMap ResultMap::failure(const QString &error, bool transient)
{
    return ResultMap(Json{{"success", false}, {"error", toStd(error)}, {"transient", transient}});
}

const Json &ResultMap::operator[](const char *key) const
{
    // Absent keys all share this one null value, static so that the returned reference stays valid
    // after the call.
    static const Json absent;
    const auto it = m_json.find(key);
    return it == m_json.end() ? absent : *it;
}

} // namespace velmina
