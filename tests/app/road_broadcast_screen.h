#pragma once

// The road of a channel's live broadcast: a channel Анна administers is
// live on the server; its chat header opens the broadcast's page, which
// joins it; a comment is written and a reaction sent; "Назад" leaves the
// page with Анна still in the broadcast, and "Ещё" → "Выйти из эфира"
// leaves it for good.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void broadcastScreenRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
