#pragma once

// The people a gift can go to and the failure the gift views show.

#include "utils/json.h"

#include <QtCore/QString>
#include <optional>

namespace velmina {

struct GiftPerson {
    QString userId{};
    QString name{};
    std::optional<QString> avatarUrl{}; // absolute
};

struct GiftFailure {
    QString message{};
    std::optional<QString> code{};
};

// A failed gifts answer: its text "error" and "code", else the text for no
// connection.
GiftFailure giftFailureFromBody(const Json &body);

} // namespace velmina
