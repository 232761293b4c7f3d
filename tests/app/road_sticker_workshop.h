#pragma once

// The sticker workshop through the window: opened from Boris's chat's
// sticker panel, a pack "Наши котики" created, a PNG picked in the real file
// dialog, rubbed at, captioned "Мяу" and added under a name, the pack's
// link copied, and a catalogue pack added.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void stickerWorkshopRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
