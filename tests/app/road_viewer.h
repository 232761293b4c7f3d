#pragma once

// The road of the file viewer and the shared media through the window: an
// album from Boris opened from its tile, paged by the arrow and the keys,
// one photo saved from the download dialog and forwarded to Dmitry;
// then the chat's shared media opened from its information page, where a
// photo opens in the viewer.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void viewerRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
