#pragma once

// The road of a group call as far as the window reaches without the call's
// own screen: the team chat's header starts the group's call on the server,
// and the call's page opens and is left by its way back.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void groupCallsRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
