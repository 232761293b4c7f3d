#pragma once

// Three editors left by each way back the desktop offers (Escape, Alt+Left,
// the mouse's back button) while they hold what the person typed: a new
// post from the feed's row, a new note, and a comment under a channel's
// post. Each comes back with the text: the post's draft, the saved note, the
// discussion's unsent comment.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void leavingEditorsRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
