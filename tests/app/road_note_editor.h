#pragma once

// The note editor through the window: a new note typed, a word made bold,
// another replaced through search, a drawing of two strokes inserted, a
// file attached through the system's dialog, and all of it there again
// after leaving the note and opening it from its row.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void noteEditorRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
