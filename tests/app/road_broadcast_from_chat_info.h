#pragma once

// The road into a channel's broadcast from the channel's information page:
// "Эфир" there opens the broadcast over the whole window (in two panes the
// page is a translucent right panel over the chat list and the chat), its
// own background covering what it was opened over, and "Назад" brings the
// page and what lies under it back.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void broadcastFromChatInfoRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
