#pragma once

// The road of contacts through the window: Boris found in the contacts tab
// by typing, renamed from his row's menu, his chat opened from his row, and
// an invitation copied from the invitation sheet. Boris's own name comes
// back at the end, so later roads find "Boris Petrov" as before.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void contactsRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
