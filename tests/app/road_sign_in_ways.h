#pragma once

// The other ways in, from a signed-out start: a Russian mobile number and
// the SMS code the test server issued, typed into the phone page; and Yandex
// ID, where the test plays the browser: it takes the provider's page the
// app opened, reads what the provider would send back and hands the app
// that callback as the system does, by starting the program again with it.

class QWidget;

namespace velmina::testing {
class PersonAtWindow;

void phoneSignInRoad(PersonAtWindow &person, QWidget &window);
void yandexSignInRoad(PersonAtWindow &person, QWidget &window);

} // namespace velmina::testing
