#pragma once

// The camera on the whole-app road: in Boris's chat "Снять на камеру" opens
// the camera page over the generated camera; two right clicks on the
// shutter record a video, which goes through the send preview, waits as a
// pending upload while the server holds the upload's answer, and becomes a
// sent message once it answers.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void cameraVideoRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
