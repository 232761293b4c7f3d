#pragma once

// The road of the posts section's home: the person opens the posts tab,
// sees the "События" badge rise when a posts notice comes, opens "События",
// goes to "Профиль" and back to "Лента" with Escape, and out to the chats
// with Escape again; then sets the posts privacy from the messenger's
// privacy settings.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void postsShellRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
