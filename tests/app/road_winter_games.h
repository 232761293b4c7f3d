#pragma once

// The road of the winter games through the window, with winter on and the
// test server dated December 6: Меню → "Игры", today's gift opened and
// "Здорово" pressed, "Огоньки" played (the first light repeated, seen by its
// glow, then a wrong bulb pressed) and "К подаркам"; the server keeps the
// opened day, the 6 snowflakes won and the "lights" record of 1.

class QWidget;

namespace velmina {
class AppState;
class WinterGamePage;
namespace testing {
class PersonAtWindow;

void winterGamesRoad(PersonAtWindow &person, QWidget &window, AppState &state);

// The test server dated December 6, then Меню → "Игры": the games page once
// its hub shows; null, with the failure said, when it does not.
WinterGamePage *openWinterGamesHub(PersonAtWindow &person, QWidget &window);

} // namespace testing
} // namespace velmina
