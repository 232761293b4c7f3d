#pragma once

// Stories through the window: the app bar's ring stack opens the strip,
// Boris's ring opens his stories, the right half moves to the second one,
// which is liked; the viewer closes; Anna's own story is deleted from its
// viewer's menu.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void storiesRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
