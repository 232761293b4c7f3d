#pragma once

// Stories through the window: the app bar's ring stack opens the strip,
// Boris's ring opens his stories, the right half moves to the second one,
// which is liked, and on to his video, which a hold pauses; the viewer
// closes. A captioned picture is published from "Добавить" through the file
// dialog, comes after the list's reload, and is deleted from its own
// viewer's menu.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void storiesRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
