#pragma once

// The road of the notification settings through the window: Меню →
// Уведомления → Не беспокоить, quiet hours turned on and saved, then off
// again, and back to the chat list, where a muted chat tells nothing of
// a new message while another chat does.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void notificationSettingsRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
