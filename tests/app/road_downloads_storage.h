#pragma once

// The road of saved files and storage through the window: a file saved from
// the team group shows its card and opens from it; "Загрузки" from the menu
// lists it and removes it with its copy; "Память и кэш" clears the cache.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void downloadsAndStorageRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
