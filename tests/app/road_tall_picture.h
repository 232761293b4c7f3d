#pragma once

// A very tall picture from Boris (1440 x 18000, more than the picture
// memory holds at full size) is shown in his chat, made smaller to fit,
// and decoded once however often the chat is painted again.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void tallPictureRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
