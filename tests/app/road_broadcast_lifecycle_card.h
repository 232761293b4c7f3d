#pragma once

// The road of a broadcast's cards in its channel: started and ended by its
// owner, the channel shows the start's card and the end's card with the
// broadcast's title and times.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void broadcastLifecycleCardRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
