#pragma once

// The road of a channel's broadcast as its owner starts it: the start sheet
// opened from the channel's header, the mode changed, the broadcast started
// and found live on the server, then ended on the server and the window
// back on the chat list.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void broadcastStartRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
