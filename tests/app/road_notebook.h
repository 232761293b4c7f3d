#pragma once

// The notebook through the window: the notes row opens it, a note written
// in "Прежняя переписка" comes back to it as "Из чата", a folder is made and
// the note moved in, "Встреча" starts a note, and the archive page tells
// that the copy outside the app needs attention (no platform side here).

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void notebookRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
