#pragma once

// The road of a voice note and a round video through the window: in Boris's
// chat the record button is held, dragged up until it locks, let go, and
// the locked note sent from the button beside it, with the generated
// microphone; then a tap switches it to round videos, a hold of a few
// seconds records from the generated camera and the release sends it.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void recordingRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
