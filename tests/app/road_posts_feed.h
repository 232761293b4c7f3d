#pragma once

// The road of the posts feed: the person opens the posts tab, picks "Новые",
// scrolls on to the feed's second page, likes a post, votes in Boris's
// poll, shares his post into the chat with him, opens his photos in the
// gallery and his video, and goes back to the chats.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void postsFeedRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
