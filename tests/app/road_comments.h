#pragma once

// The road of a channel post's comments through the window: the comments
// opened from the post's bar, one written, reacted to and deleted, and the
// page closed by its back button.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void commentsRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
