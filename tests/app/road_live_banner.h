#pragma once

// The road of the live sessions' mini banner through the window: a group
// call that Boris runs in the team chat (told by the run's server) shows
// its banner in the open chat, the banner opens the call's page, the way
// back leaves the banner saying "Вернуться" over the chat list, and the
// banner leads into the call again, which the owner ends.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void liveBannerRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
