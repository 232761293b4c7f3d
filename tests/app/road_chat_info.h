#pragma once

// The road of the chat information page through the window: Boris's chat
// opened from the list, its information from the chat header, his numeric
// ID copied from the about card, and the chat pinned with the page's switch.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void chatInfoRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
