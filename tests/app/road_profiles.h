#pragma once

// The road of the profile pages through the window: the menu's avatar opens
// the own profile's editor, a new name is typed and saved and the menu
// shows it; then Boris's avatar on his message in the team chat opens his
// profile, whose "Написать" opens the chat with him.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void profileRoad(PersonAtWindow &person, QWidget &window, AppState &state);
// Boris, made a tester, shows the mark in his chat information; a click on
// it opens the sheet that explains it, which closes by its button.
void accountBadgeRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
