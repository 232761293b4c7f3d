#pragma once

// "Очистить кэш" on "Память и кэш" after pictures were fetched: the page
// counts the fetched pictures as photos, the clear empties their folder,
// and a video Boris sends afterwards still gets its poster, as one he sent
// before did.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void cacheClearRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
