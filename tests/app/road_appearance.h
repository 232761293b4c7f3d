#pragma once

// The appearance road through the window: Меню → Оформление → Оформление
// чатов, a theme chosen in its sheet, a ready palette, the ocean put into
// Boris's chat from the wallpaper carousel and that chat opened with it;
// each put back after.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void appearanceRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
