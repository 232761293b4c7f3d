#pragma once

// The road of the assistant's chat through the window: the menu's entry
// opens it, a typed question gets the thinking bubble and then an answer
// typed in, the answer's action card opens its details, and the composer's
// assistant panel shortens a text.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void assistantRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
