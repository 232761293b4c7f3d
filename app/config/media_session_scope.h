#pragma once

#include <QtCore/QString>
#include <optional>

namespace velmina {

// Which account protected media belong to, for naming their cache scope.
// The shared state owns the one instance and sets it whenever the session
// changes; media code reads it through the state.
struct MediaSessionScope {
    bool published = false;
    std::optional<QString> userId;
    std::optional<QString> accessToken;

    void set(std::optional<QString> user, std::optional<QString> token)
    {
        published = true;
        userId = std::move(user);
        accessToken = std::move(token);
    }
};

} // namespace velmina
