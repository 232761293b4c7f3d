#pragma once

// The road of the winter settings through the window: Меню → Оформление →
// "Настроить зиму", a storm of snow, the ice palette and a hat picked and
// seen in the preview and in the app, everything reset with its snack bar,
// and the winter games' first import of the account in the server's record.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void winterSettingsRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
