#pragma once

// A restricted account that starts again: the window opens on the
// restriction notice, not on the chat list; a restriction that ends while
// the notice counts down gives the chat list back by itself, and from a
// longer one the person signs out.

#include "utils/json.h"

class QWidget;

namespace velmina::testing {
class PersonAtWindow;

// What the road's server is told before the start: the sample account
// restricted for a day.
Json sampleAccountRestriction();
// The sample account restricted for the next `seconds` only.
Json shortAccountRestriction(int seconds);

// The notice counts the restriction down and, once it has ended, the
// chat list is there without a touch.
void restrictionEndsRoad(PersonAtWindow &person, QWidget &window);

void restrictedRestartRoad(PersonAtWindow &person, QWidget &window);

} // namespace velmina::testing
