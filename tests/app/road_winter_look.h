#pragma once

// The winter look through the window: the run starts with the look's
// automatic start off, so nothing winter shows whatever the date; Меню →
// Оформление → Оформление чатов, the winter card's switch on: snow over the
// chat list, the header's garland, the title's hat, a chat's pattern and its
// bubbles' snow caps; switched off again: all of it gone.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void winterLookRoad(PersonAtWindow &person, QWidget &window, AppState &state);

// A run that starts with the automatic start on: within the season the
// chat list opens with the season's announcement over the snow; its close
// button takes it away and the look stays. Outside the season nothing
// winter shows.
void winterAnnouncementRoad(PersonAtWindow &person, QWidget &window, AppState &state);

// Moves the winter card's switch and comes back to the list: on from the
// card heading Меню → Оформление, off from the one heading the appearance
// page behind its "Оформление чатов".
bool switchWinter(PersonAtWindow &person, QWidget &window, bool on);

} // namespace testing
} // namespace velmina
