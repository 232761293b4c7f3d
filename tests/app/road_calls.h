#pragma once

// The road of one-to-one calls through the window: Boris calls from his own
// device, the incoming view shows and is answered by a click, the active
// view's microphone is muted and unmuted, the call is minimised to its card
// and brought back, and hung up; then the user calls Boris from his chat's
// header, he answers on his device, and the user hangs up. Real media over
// this machine's loopback on both devices.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void callsRoad(PersonAtWindow &person, QWidget &window, AppState &state);
// The speaker chosen in "Оформление" (one of the test's making) plays the
// next call: the person picks it from the speaker's sheet by clicks,
// answers Boris's call, and his voice reaches that speaker.
void chosenSpeakerRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
