#pragma once

// The notebook through the window: the notes row opens it, a note written
// in "Прежняя переписка" comes back to it as "Из чата", a folder is made and
// the note moved in, "Встреча" starts a note, and the archive page tells
// that the copy outside the app needs attention (no platform side here).

#include "app/road_support.h"
#include "support/test_support.h"

#include <QtCore/QString>
#include <gtest/gtest.h>

class QWidget;

namespace velmina {
class AppState;
class NotebookEditor;
class NotebookScreen;
class OverlayLayer;
namespace testing {
class PersonAtWindow;

void notebookRoad(PersonAtWindow &person, QWidget &window, AppState &state);

// The notebook roads' steps at the window.
namespace notebook_road {
OverlayLayer *topLayer(QWidget &window);
// The shown row of a menu or sheet that reads `label`, once it stands.
bool chooseInLayer(PersonAtWindow &person, QWidget &window, const QString &label);
bool press(PersonAtWindow &person, QWidget *button, const char *what);
// The page's button of that name as the page's newest build has it.
bool pressNamed(PersonAtWindow &person, NotebookScreen *page, const QString &name, const char *what);
// The notes row of the chat list, and the notebook it opens once it is read.
NotebookScreen *openNotebook(PersonAtWindow &person, QWidget &window);
// "Новая заметка" on the notebook, and the editor it opens on the new note.
NotebookEditor *newNote(PersonAtWindow &person, QWidget &window, NotebookScreen *notebook);
// The shown widget of that name inside `in`.
QWidget *shownNamed(QWidget *in, const QString &name);
// "Добавить в заметку", then the tile of that key once the sheet stands.
bool addToNote(PersonAtWindow &person, QWidget &window, NotebookEditor *editor, const QString &key);

template <typename Page>
Page *shownPage(QWidget &window)
{
    Page *page = nullptr;
    EXPECT_TRUE(processEventsUntil([&] {
        page = visibleOne<Page>(window);
        return page && pageSettled(page);
    })) << "no " << Page::staticMetaObject.className() << " came";
    return page;
}
} // namespace notebook_road

} // namespace testing
} // namespace velmina
