#pragma once

#include "utils/json.h"

#include <QtCore/QString>

namespace velmina {

// What a server call of VelminaApi answers: a JSON object holding "success"
// and, on failure, "error" (a user-facing text) and, where the call says so,
// "transient" (worth retrying) and "code"; the call's payload on success.
class ResultMap {
public:
    ResultMap() = default;
    explicit ResultMap(Json json) : m_json(json.is_object() ? std::move(json) : Json::object()) {}

    // {"success": true} with every entry of `body` copied over it (a body's
    // own "success" wins); a body that is not an object adds nothing.
    static ResultMap merged(const Json &body);
    static ResultMap ok() { return ResultMap(Json{{"success", true}}); }
    static ResultMap failure(const QString &error);
    static ResultMap failure(const QString &error, bool transient);

    bool success() const { return readFlag(m_json, {"success"}); }
    QString error() const { return readText(m_json, {"error"}); }
    bool transient() const { return readFlag(m_json, {"transient"}); }

    const Json &json() const { return m_json; }
    Json &json() { return m_json; }
    const Json &operator[](const char *key) const;
    bool contains(const char *key) const { return m_json.contains(key); }

    friend bool operator==(const ResultMap &a, const ResultMap &b) { return a.m_json == b.m_json; }

private:
    Json m_json = Json::object();
};

} // namespace velmina
