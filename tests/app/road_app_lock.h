#pragma once

// The app lock through the window: a PIN set from the menu's protection
// card and the security page; after a restart the lock screen, the PIN typed
// on its keypad, and sign-out from the menu.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

// The PIN every run of this road sets and types.
inline constexpr const char *kAppLockRoadPin = "1379";

void setAppLockPinRoad(PersonAtWindow &person, QWidget &window, AppState &state);
void unlockAndSignOutRoad(PersonAtWindow &person, QWidget &window);

} // namespace testing
} // namespace velmina
