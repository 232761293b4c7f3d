#pragma once

// The winter look through the window: the run starts with the look's
// automatic start off, so nothing winter shows whatever the date; Меню →
// Оформление → Оформление чатов, the winter card's switch on: snow over the
// chat list, the header's garland and the title's hat; switched off again:
// all of it gone.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void winterLookRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
