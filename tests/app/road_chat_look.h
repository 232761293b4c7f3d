#pragma once

// The road of a chat's look through the window: "Оформление чата" opened
// from Boris's chat information, "Морской бриз" chosen and seen behind the
// messages, then the default chosen again.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void chatLookRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
