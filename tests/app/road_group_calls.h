#pragma once

// The road of a group call: the team chat's header starts the group's call
// on the server, its page opens with the room, the microphone is switched
// and the page is left with the call running; the chat's card of the start
// enters it again with "Вступить", and the owner ends it for everyone.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void groupCallsRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
