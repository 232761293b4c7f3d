#pragma once

// The road through what the chat page puts around its messages: a swipe
// that answers one, the answer waiting out its undo window under its ring,
// and a selection deleted from the selection header.

#include <QtCore/QString>

class QWidget;

namespace velmina {
class AppState;
class ChatDetailScreen;
class LocalChatOptions;
} // namespace velmina

namespace velmina::testing {

class PersonAtWindow;

// In the open chat `chat`, whose peer's messages are on screen.
void messageRowsRoad(PersonAtWindow &person, QWidget &window, AppState &state, ChatDetailScreen &chat,
                     LocalChatOptions &options);

} // namespace velmina::testing
