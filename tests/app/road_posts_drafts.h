#pragma once

// The road of the drafts and the uploaded files: from the posts tab's menu
// the person opens "Настройки постов" and there "Черновики", continues her
// seeded draft about the trip in the editor (it opens with its text) and
// comes back to the list; then opens "Загруженные файлы" and deletes a file
// nothing uses, which leaves the list once the service has freed it.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void postsDraftsRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
