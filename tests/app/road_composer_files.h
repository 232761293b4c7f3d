#pragma once

// Files and photos from the composer on the whole-app road: a photo chosen
// through the attach menu's "Фото" and its "Отправка фото" sheet, a file
// through "Файл", both typed into the system picker and sent from the
// preview; then the photo's "Поменять медиа" puts another picture on the
// same message while the progress waits for the upload.

class QWidget;

namespace velmina {
class AppState;
namespace testing {
class PersonAtWindow;

void composerFilesRoad(PersonAtWindow &person, QWidget &window, AppState &state);

} // namespace testing
} // namespace velmina
