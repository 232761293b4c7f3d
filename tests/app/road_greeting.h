#pragma once

// The road of the empty chat's greeting: a private chat with Emma, opened
// from the search before anyone wrote in it, greets her with one click on
// its card.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void greetingRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
