#pragma once

// The road of who voted and who has seen, in the real window: in the team
// chat a poll's votes open its voters, a voter opens the profile; a group
// message's viewer avatars open its viewers with the service's counts, a
// viewer opens the profile.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void votersAndViewersRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
