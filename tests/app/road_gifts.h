#pragma once

// The road of a gift bought and received: Anna opens "Подарки" from the
// menu, chooses a gift and Boris, pays on the payment page outside the app
// (the test server's switch stands in for the payment) and is told the
// gift went to Boris; then a gift paid for her greets her, and its "Мои
// подарки" opens her own gifts.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void giftsRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
