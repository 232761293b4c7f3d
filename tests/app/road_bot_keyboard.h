#pragma once

// A bot's callback button through the window: pressed in Anna's chat with
// her bot, its keyboard waits for the bot and comes free again when the
// server has taken the query.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void botKeyboardRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
