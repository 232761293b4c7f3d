#pragma once

// The login protection through the window: Меню → the protection card →
// Защита входа; the authenticator connected with the code the server would
// show in the app (read from the test server), after the current password;
// then a fresh set of recovery codes, ticked as saved and closed by
// "Готово". The window ends on the chat list.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void loginSecurityRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
