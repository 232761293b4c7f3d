#pragma once

// The road of animated emoji: a thumbs-up sent to Boris plays big, a heart
// typed into the composer plays over the input, a heart reaction plays on
// its button, and with the appearance page's "Анимация эмодзи и реакций"
// off the emoji stand still.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void animatedEmojiRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
