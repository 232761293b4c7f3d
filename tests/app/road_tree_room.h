#pragma once

// The road of the winter tree room through the window, with winter on:
// Меню → "Ёлка", a red ball hung, dragged and the drag undone, the room
// set to "Ночь", and the tree's postcard sent to Boris and seen in his chat.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void treeRoomRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
