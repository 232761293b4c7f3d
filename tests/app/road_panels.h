#pragma once

// The road of the composer's panels and options through the window: a bot's
// reply keyboard answered by a click on its button, and a text scheduled a
// minute ahead that arrives once the server's clock has passed its time.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void panelsRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
