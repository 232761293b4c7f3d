#pragma once

// A video cut in the send preview: a ten-second clip picked with Ctrl+O,
// its trimming strip's ends dragged to 1.0 s and 9.5 s, sent; the server
// holds a clip of that range that starts with the frame at 1.0 s.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void videoTrimRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
