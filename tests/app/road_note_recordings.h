#pragma once

// Recordings in a note through the window: "Голосовое" records a voice note
// from the microphone's sheet and "Кружок" a round video on the camera page
// (the test's generated devices stand in for both), the voice note plays
// back inside the note, and a note typed into is saved the moment the
// window is minimised.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void noteRecordingsRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
