#pragma once

// The road of a signed-out start that signs in by a QR code: from the
// sign-in page to the code, read off the window as a phone's camera would
// and confirmed there for the sample account, to the chat list.

class QWidget;

namespace velmina::testing {
class PersonAtWindow;

void qrSignInRoad(PersonAtWindow &person, QWidget &window);

} // namespace velmina::testing
