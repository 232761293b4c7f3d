#pragma once

// A restricted account that starts again: the window opens on the
// restriction notice, not on the chat list, and the person signs out from it.

#include "utils/json.h"

class QWidget;

namespace velmina::testing {
class PersonAtWindow;

// What the road's server is told before the start: the sample account
// restricted for a day.
Json sampleAccountRestriction();

void restrictedRestartRoad(PersonAtWindow &person, QWidget &window);

} // namespace velmina::testing
