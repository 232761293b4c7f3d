#pragma once

// Two voice notes from Boris played one after the other: the first is
// started from its bubble, plays to its end, and the player goes on to the
// next by itself and plays that to its end too.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void voiceNotesInARowRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
