#pragma once

// The channel a user shows on the profile (nested in User).

#include "utils/json.h"

#include <optional>

namespace velmina {

struct ProfileChannel {
    QString id{};
    QString type = QStringLiteral("channel");
    std::optional<QString> name{};
    std::optional<QString> handle{};
    std::optional<QString> avatar{};
    qint64 participantsCount = 0;
    bool requireJoinApproval = false;

    // A non-blank text is a bare channel id; a map gives its channel unless
    // its id is blank; anything else is absent.
    static std::optional<ProfileChannel> fromJson(const Json &value);
    Json toJson() const;

    friend bool operator==(const ProfileChannel &, const ProfileChannel &) = default;
};

} // namespace velmina
