#pragma once

// The road of a posts profile and the search: the person taps the author's
// name on Boris's card, follows him and writes to him from his profile,
// goes back to the feed, taps the card's hashtag and sees the posts found;
// then opens her own posts profile from the messenger's profile, makes an
// album of two photos and copies her QR card's link.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void postsProfileRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
