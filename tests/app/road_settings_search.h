#pragma once

// The road of the settings search through the window: Меню → Поиск по
// настройкам, "шрифт" typed, the font entry opened, and back to the search
// with its query; Меню → Velmina для Windows and its page; then to the chat
// list. Меню → О приложении: the site's document with the about card, its
// update check answered; back to the chat list.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void settingsSearchRoad(PersonAtWindow &person, QWidget &window, AppState &state);
void legalDocumentsRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
