#pragma once

// The road of the calls tab: the tab loads its history as it opens, Boris is
// called from the card "Новый звонок" and its sheet, answers on his device
// and the call is hung up in the window; the rating asked then is given;
// the history reloads by a pull and shows the call, which is called back
// from its row and hung up while it rings; the row (two calls by then) is
// deleted from its menu. Without call media (Wine) only the tab and its
// sheet are shown.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void callHistoryRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
