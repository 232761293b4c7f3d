#pragma once

// The road of a publication: from the posts tab's new-post row the person
// writes a post, adds a photo through the system's picker and its preview,
// adds a poll, publishes, allows the quick consent the first post asks,
// and finds the post first in the feed.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void postsEditorRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
