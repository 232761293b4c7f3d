#pragma once

// The road of a group chat's reactors through the window: a reaction given
// to a member's message in the team chat shows the person beside its
// count, and a click on that stack lists who reacted.

class QWidget;

namespace velmina {
class AppState;
class ChatDetailScreen;
namespace testing {
class PersonAtWindow;

void groupReactorsRoad(PersonAtWindow &person, QWidget &window, AppState &state, ChatDetailScreen &chat);

} // namespace testing
} // namespace velmina
