#pragma once

// The road of replies and forwards in the real window: in a chat that holds
// a forward, the person replies to it, sees the quote, follows the quote
// back to the forward, and opens where the forward came from.

namespace velmina {
class AppState;
class ChatDetailScreen;
} // namespace velmina

class QWidget;

namespace velmina::testing {

class PersonAtWindow;

void quotesRoad(PersonAtWindow &person, QWidget &window, AppState &state, ChatDetailScreen &chat);

} // namespace velmina::testing
