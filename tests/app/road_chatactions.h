#pragma once

// The road of a chat's information actions through the window: Dmitry's
// information muted and unmuted by its quick action, Dmitry blocked from
// its actions menu, found on the blocked users page and unblocked there,
// and a group Boris made left from its information page.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void chatActionsRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
