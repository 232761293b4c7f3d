#pragma once

// The road of making and finding chats, as a person takes it from the chat
// list: "Новый чат", a group with Boris invited, then the search for Emma by
// name and a first message to her.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void newChatRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
