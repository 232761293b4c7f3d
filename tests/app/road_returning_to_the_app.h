#pragma once

// The road of coming back to the window: a saved file moved away while the
// window was minimised shows as gone in "Загрузки" once it is restored, and a
// video that played in the viewer plays on after the window comes back.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void returningToTheAppRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
