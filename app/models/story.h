#pragma once

// A story of a user, as the stories strip and viewer show it.

#include "utils/json.h"

#include <QtCore/QStringList>
#include <optional>

namespace velmina {

class Clock;

struct Story {
    QString id{};
    QString userId{};
    QString username{};
    std::optional<QString> avatar{};
    std::optional<QString> url{};
    QString type = QStringLiteral("image");
    qint64 duration = 5000; // milliseconds on screen
    std::optional<QString> desc{};
    std::optional<Json> overlays{}; // a list of maps
    QStringList likes{};
    qint64 viewersCount = 0;
    bool seen = false;
    DateTimeUs date{};
    bool hasNew = false;

    // Never fails; a missing or unreadable date is the clock's local now.
    static Story fromJson(const Json &json, const Clock &clock);
    // Exactly the 15 keys that fromJson reads back to the same story.
    Json toJson() const;
};

} // namespace velmina
