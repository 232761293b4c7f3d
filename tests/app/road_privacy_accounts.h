#pragma once

// The road of the account's privacy and its saved accounts through the
// window: Меню → the protection card → Настройки приватности, a choice
// saved and read back from the server on a fresh opening; then Меню →
// Аккаунты → Добавить аккаунт signs Boris in beside Anna, the list switches
// back to Anna, and the window ends on Anna's chat list.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void privacyAndAccountsRoad(PersonAtWindow &person, QWidget &window, AppState &state);
// The last road of a run: "Выйти из всех аккаунтов" on the accounts page
// ends on the sign-in page with no account left.
void signOutOfEveryAccountRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
