#pragma once

// The help through the window: Меню → «Обучение», «Подарки» playing and a
// click pausing and resuming it, «Отправка текста» and «Панель вложений»
// playing (the second paused and resumed), a second topic opened beside the
// first and the first closed, the invite card's guide and back; then in «Оформление» a
// play button's sheet turning a setting on and off.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void learningRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
