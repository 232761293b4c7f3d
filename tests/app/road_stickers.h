#pragma once

// The sticker panel through the window: opened in Boris's chat, a sticker
// sent from it, found again among the recent ones, held into the
// favourites, the cats found by a search, and two animated emoji picked in
// a row over a word selected in the composer.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void stickersRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
