#pragma once

// "Скачать все" on one's own album: two photos dropped onto Boris's chat go
// out as an album, the viewer opened on it saves both, and its notice names
// the folder they are in.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void albumDownloadRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
