#pragma once

// The road of the chat conveniences through the window: the date scrubber
// switched on in the appearance settings and dragged in Boris's chat, and a
// long text written in the expanded composer (bold, an emoji), previewed
// and sent.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void expandedComposerRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
