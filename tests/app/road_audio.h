#pragma once

// The road of the app-wide player through the window: a voice message from
// Boris plays in his chat, is paused from the bar over the chat list, the
// full player opens from the bar, the message becomes a favourite and the
// player is stopped.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void audioRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
