#pragma once

// The road of a group's administration through the window: the team group
// Anna owns opened from the list, its information from the chat header,
// its members from the members tile, Boris made an admin and back through
// his row's menu, slow mode switched on and off on the parameters card,
// and the admin log opened from its entry.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void membersAndAdministrationRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
