#pragma once

// The sticker panel through the window: opened in Boris's chat, a sticker
// sent from it, found again among the recent ones, held into the
// favourites, and the cats found by a search.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void stickersRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
