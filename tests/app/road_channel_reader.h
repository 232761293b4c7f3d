#pragma once

// The road of the channel reader through the window: a post of the news
// channel opened from its menu's "Режим чтения" as an article, and the
// reader's back leading to the channel again.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void channelReaderRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
