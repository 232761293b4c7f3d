#pragma once

// The road of a call that meets an account switch: Anna calls Boris from
// his chat's header, keeps the call on its card and adds Dmitry's account
// beside her own; the switch ends Boris's call before Dmitry's socket is
// there, and nothing of the call goes out as Dmitry. Back to Anna after.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void callAccountSwitchRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
