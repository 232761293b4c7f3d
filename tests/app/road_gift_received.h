#pragma once

// The road of a received gift: Boris pays for a gift for Anna while she has
// the app open; the window greets it with "Вам подарок!", and its "Мои
// подарки" closes the greeting and opens her gifts.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void giftReceivedRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
