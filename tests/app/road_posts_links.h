#pragma once

// The road of posts links handed to the running app: a second start of the
// program with a post's link opens the post's page for the signed-in
// person, and its way back closes it; a second start with the posts
// notifications' link opens their page the same way. Back on the chat list.

class QString;
class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void postsLinksRoad(PersonAtWindow &person, QWidget &window, AppState &state);

// The link handed over as the system does: the program started again with
// it; the running one takes it.
void handOverPostsLink(const QString &link);

} // namespace testing
} // namespace velmina
