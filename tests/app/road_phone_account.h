#pragma once

// The road to the account's phone page: Меню → Аккаунт → Телефон и контакты,
// where the person lets everyone find them by their number, and the test
// server holds the choice.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void phoneAccountRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
