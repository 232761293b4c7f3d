#pragma once

// The road of a post's discussion: from the feed the person opens the
// comments of Boris's post, writes a comment with a photo, answers
// Dmitry's comment and edits the answer; then a second start of the
// program hands over the posts notifications link, the person taps the
// notice of Dmitry's comment and its post shows with it in focus.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void postsCommentsRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
