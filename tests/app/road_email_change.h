#pragma once

// The road of the e-mail change through the window: Меню, the protection
// card to "Безопасность", "Сменить", the new address and the password, and
// the code the dialog shows, which must be the one the server issued.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void emailChangeRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
