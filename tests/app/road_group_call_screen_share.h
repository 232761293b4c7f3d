#pragma once

// The road of a screen shared in a group call: Boris's device starts the
// call of a group of his and shares its screen; the window joins by the
// chat's header and sees his screen in his tile as it arrives, without a
// tap; it leaves by the page's hang-up and joins again through the chat.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void groupCallScreenShareRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
