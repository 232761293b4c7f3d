#pragma once

// Steps of the whole-app road for files that reach a chat from the desktop:
// one chosen in the file picker and two photos dropped onto the chat.

class QWidget;

namespace velmina {
class AppState;
class ChatDetailScreen;
}

namespace velmina::testing {

class PersonAtWindow;

// In the open chat: Ctrl+O and a document typed into the picker; then two
// photos dropped onto the message list. Each goes out, and the server holds
// what was sent.
void filesFromTheDesktopRoad(PersonAtWindow &person, QWidget &window, AppState &state, ChatDetailScreen *chat);

} // namespace velmina::testing
