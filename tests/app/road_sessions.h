#pragma once

// The road of an account with two-factor protection: it signs in through
// the form and the mailed code, and then ends another of its sessions from
// the devices page (Меню → Поиск по настройкам → Устройства и сессии).

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

// From a signed-out start to the shell.
void twoFactorSignInRoad(PersonAtWindow &person, QWidget &window);
// From the shell: another device of the account signed out; back on the chat list.
void endAnotherSessionRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
