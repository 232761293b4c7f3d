#pragma once

// The road of a long text left mid-send: a text of two messages is typed in
// the team chat and sent; the person leaves the chat while its first part is
// still on its way, and finds the second part back in the composer when the
// chat is opened again.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void longTextDraftRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
