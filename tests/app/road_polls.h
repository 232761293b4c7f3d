#pragma once

// The road of polls and checklists through the window: a poll made from the
// attach menu in the team chat and voted in, a checklist sent in Boris's
// chat and ticked.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void pollsRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
