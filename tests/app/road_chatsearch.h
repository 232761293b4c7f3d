#pragma once

// The road of the search inside a chat and of saving a photo, through the
// window: the team chat searched for a word and for a site from its
// header's menu, each hit opened in the chat; the chat's photo saved from
// its message menu and opened from the download bar.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void chatSearchRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
