#pragma once

// The settings' demonstrations through the window: in Меню → «Оформление»
// the play buttons of «Анимации сообщений» and «Отмена отправки · 4 секунды»
// open sheets whose stages move and a click pauses; further down the same
// page the info row «Избранные стикеры» opens its demonstration by a click
// on the row.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void featureDemosRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
