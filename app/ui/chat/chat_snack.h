#pragma once

// A notice of the chat page (a snack bar over it), as its state and its
// parts ask for one.

#include "utils/clock.h"

#include <QtCore/QString>
#include <functional>
#include <optional>

namespace velmina {

// Replaces the one shown when asked; an action shows as a button; no
// duration means the theme's, `untilDismissed` overrides it.
struct ChatSnack {
    QString text;
    bool replaceCurrent = false;
    std::optional<Duration> shownFor = std::nullopt;
    bool untilDismissed = false;
    QString actionLabel = {};
    std::function<void()> action = {};
    // Seconds a ring beside the action counts down (0: none).
    int countdownSeconds = 0;
};

} // namespace velmina
