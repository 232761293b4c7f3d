#pragma once

// Whether Windows lets the app show toasts, and clearing its toasts from the
// notification centre. The toolchain has no headers of the notification
// manager's runtime classes and Wine has no such class, so this stand-in
// answers as a system that cannot be asked would: toasts are allowed, and
// there is nothing to clear. The app's notification centre reports toasts
// unavailable on this build and shows its own.

#include <string_view>

namespace velmina {

class ToastState {
public:
    // "cannot ask": true.
    static bool ToastsAllowed(std::wstring_view appUserModelId);
    // Clears nothing.
    static void ClearToastHistory(std::wstring_view appUserModelId);
};

} // namespace velmina
