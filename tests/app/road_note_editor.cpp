/*
 * Takes one note through the editor with simulated mouse and keyboard, and checks each step in the
 * editor's own controllers and working entry. The steps build on one another: the body typed first
 * gives the positions for the bold word, the replacement then shortens that text, and the drawing
 * and the file arrive as assets 0 and 1. Waits between the steps run the event loop until the
 * editor has caught up. The ASSERTs end the road at a failed step, since what follows would use
 * its pointers and state.
 */
#include "app/road_note_editor.h"

#include "app/person_at_window.h"
#include "app/road_notebook.h"
#include "app/road_support.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/layout/overlay_host.h"
#include "ui/notebook/note_text_field.h"
#include "ui/notebook/notebook_drawing.h"
#include "ui/notebook/notebook_editor.h"
#include "ui/notebook/notebook_listing.h"
#include "ui/notebook/notebook_screen.h"
#include "ui/notebook/notebook_views.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace {

// The point of a field's text at a position, as the person aims at it.
QPoint pointOfText(PersonAtWindow &person, NoteTextField *field, int position)
{
    // A cursor made on the document stands apart from the field's own, so measuring moves neither
    // the caret nor the selection.
    QTextCursor at(field->document());
    at.setPosition(position);
    // cursorRect answers in the viewport's coordinates, so the point is mapped from the viewport
    // and not from the field. The rectangle is a thin line at the left edge of the character; two
    // pixels to the right the point falls on the character itself.
    return person.pointOf(field->viewport(), field->cursorRect(at).center() + QPoint(2, 0));
}

} // namespace

// The road leaves the window on the notebook page, with the editor closed again.
void noteEditorRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace notebook_road;
    (void)state;
    NotebookScreen *notebook = openNotebook(person, window);
    ASSERT_NE(notebook, nullptr);

    // A new note: its title, then its text.
    NotebookEditor *editor = newNote(person, window, notebook);
    ASSERT_NE(editor, nullptr);
    // The id is taken while the editor is open, because the note's row is found by it after the
    // editor has been left.
    const QString id = notebookEntryId(editor->entry());
    ASSERT_TRUE(clickWidget(person, editor->titleField(), "the title"));
    person.type(QStringLiteral("Поездка"));
    ASSERT_TRUE(clickWidget(person, editor->bodyField(), "the text"));
    person.type(QStringLiteral("Взять билеты и паспорт"));
    // The positions used below count in exactly this text: "билеты" takes 6 to 12 and "паспорт" 15
    // to 22, ends exclusive. Position 18 aims at the fourth letter of "паспорт".
    ASSERT_TRUE(processEventsUntil([&] { return editor->bodyController().text() == QStringLiteral("Взять билеты и паспорт"); }))
        << "the text reads " << editor->bodyController().text().toStdString();

    // "паспорт" in bold: the word picked by a double click, then "Полужирный".
    person.doubleClickAt(pointOfText(person, editor->bodyField(), 18));
    ASSERT_TRUE(processEventsUntil([&] {
        // A selection may run either way, so its ends are put in order before they are compared.
        const NoteTextRange selection = editor->bodyController().value().selection;
        return std::min(selection.start, selection.end) == 15 && std::max(selection.start, selection.end) == 22;
    })) << "the double click did not pick the word";
    ASSERT_TRUE(press(person, shownNamed(editor, QStringLiteral("notebook-mark-bold")), "\"Полужирный\""));
    // A mark holds its kind in "k" and its range in "s" and "e". The bold one has to cover the
    // picked word and nothing beside it, hence exactly 15 and 22.
    ASSERT_TRUE(processEventsUntil([&] {
        for (const Json &mark : editor->bodyController().marks())
            if (readText(mark, {"k"}) == QLatin1String("bold") && readInt(mark, {"s"}) == 15 && readInt(mark, {"e"}) == 22)
                return true;
        return false;
    })) << "the word was not made bold";
    person.shoot(QStringLiteral("note_editor_01_bold"));

    // "билеты" becomes "билет" through search and replace.
    ASSERT_TRUE(press(person, shownNamed(editor, QStringLiteral("notebook-editor-search")), "\"Поиск и замена\""));
    ASSERT_TRUE(processEventsUntil([&] { return editor->isSearchOpen() && editor->queryField()->isVisible(); }));
    ASSERT_TRUE(clickWidget(person, editor->queryField(), "the search field"));
    person.type(QStringLiteral("билеты"));
    // One match exactly: the replacement below then has a single place to go, and "паспорт" stays
    // as it is.
    ASSERT_TRUE(processEventsUntil([&] { return editor->matches().size() == 1; })) << "the word was not found";
    ASSERT_TRUE(clickWidget(person, shownNamed(editor, QStringLiteral("notebook-search-replacement")), "the replacement"));
    person.type(QStringLiteral("билет"));
    ASSERT_TRUE(press(person, shownNamed(editor, QStringLiteral("notebook-search-replace")), "\"Заменить\""));
    // The whole text is compared, so a change anywhere else would show too. The new word is one
    // letter shorter, which moves "паспорт" from 15 to 14.
    ASSERT_TRUE(processEventsUntil([&] { return editor->bodyController().text() == QStringLiteral("Взять билет и паспорт"); }))
        << "the text reads " << editor->bodyController().text().toStdString();
    person.shoot(QStringLiteral("note_editor_02_replaced"));
    ASSERT_TRUE(press(person, shownNamed(editor, QStringLiteral("notebook-search-close")), "\"Закрыть поиск\""));
    ASSERT_TRUE(processEventsUntil([&] { return !editor->isSearchOpen(); }));

    // Two strokes on the drawing, inserted.
    ASSERT_TRUE(addToNote(person, window, editor, QStringLiteral("draw")));
    NotebookDrawing *drawing = shownPage<NotebookDrawing>(window);
    ASSERT_NE(drawing, nullptr);
    const QRect paper = drawing->paper()->paperRect().toRect();
    // Turns fractions of the paper into a point at the window, so the strokes do not depend on the
    // size of the page. On a paper 400 wide, x of 0.2 lies 80 pixels from its left edge.
    const auto onPaper = [&](double x, double y) {
        return person.pointOf(drawing->paper(), paper.topLeft() + QPoint(int(paper.width() * x), int(paper.height() * y)));
    };
    // Each drag, from press to release, has to come out as one stroke, which the count of two
    // below checks.
    person.dragAt(onPaper(0.2, 0.2), onPaper(0.8, 0.3));
    person.dragAt(onPaper(0.3, 0.6), onPaper(0.6, 0.8));
    ASSERT_TRUE(processEventsUntil([&] { return drawing->state().strokes().size() == 2; }))
        << "the drawing has " << drawing->state().strokes().size() << " strokes";
    person.shoot(QStringLiteral("note_editor_03_drawing"));
    ASSERT_TRUE(press(person, shownNamed(drawing, QStringLiteral("notebook-drawing-save")), "\"Вставить\""));
    // The editor has to be back in view as well, since the next step presses a button in it. The
    // asset is indexed after its count is known, and its "drawing" has to hold both strokes.
    ASSERT_TRUE(processEventsUntil([&] {
        const Json *assets = readArray(editor->entry(), {"assets"});
        return editor->isVisible() && assets && assets->size() == 1 && (*assets)[0]["drawing"].size() == 2;
    })) << "the drawing did not come into the note";

    // A file through the system's dialog.
    QTemporaryDir outside;
    // The folder and its file last until the road returns, so the file is still there while the
    // editor takes it in.
    ASSERT_TRUE(outside.isValid());
    const QString path = QDir(outside.path()).filePath(QStringLiteral("маршрут.txt"));
    {
        // The block closes the file at its end, so that the text is on disk before the dialog
        // picks it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("Москва — Казань");
    }
    ASSERT_TRUE(addToNote(person, window, editor, QStringLiteral("file")));
    ASSERT_TRUE(pickInFileDialog(window, path));
    // The drawing keeps index 0 and the file comes after it at index 1, under the name it had on
    // disk.
    ASSERT_TRUE(processEventsUntil([&] {
        const Json *assets = readArray(editor->entry(), {"assets"});
        return assets && assets->size() == 2 && readText((*assets)[1], {"name"}) == QStringLiteral("маршрут.txt");
    })) << "the file did not come into the note";
    person.shoot(QStringLiteral("note_editor_04_attached"));

    // Back, and the note again from its row.
    ASSERT_TRUE(press(person, shownNamed(editor, QStringLiteral("notebook-editor-back")), "the editor's back"));
    ASSERT_TRUE(processEventsUntil([&] { return notebook->isVisible() && !notebook->isBusy(); }));
    // The row is looked up at each try, as the list may be laid anew in the meantime. An empty
    // answer means not yet, and the click waits on.
    ASSERT_TRUE(person.clickWhenSteady(notebook, [&]() -> std::optional<QPoint> {
        QWidget *row = shownNamed(notebook, QStringLiteral("notebook-note-") + id);
        return row && !notebook->isBusy() ? std::optional(person.pointOf(row)) : std::nullopt;
    }, "the note's row"));
    // The editor is asked for again instead of using the pointer from before the note was left.
    NotebookEditor *again = shownPage<NotebookEditor>(window);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->titleController().text(), QStringLiteral("Поездка"));
    EXPECT_EQ(again->bodyController().text(), QStringLiteral("Взять билет и паспорт"));
    // Read from the reopened editor's entry, so both assets must have outlived leaving the note.
    const Json *assets = readArray(again->entry(), {"assets"});
    ASSERT_TRUE(assets);
    EXPECT_EQ(assets->size(), 2u);
    person.shoot(QStringLiteral("note_editor_05_reopened"));
    ASSERT_TRUE(press(person, shownNamed(again, QStringLiteral("notebook-editor-back")), "the editor's back"));
    ASSERT_TRUE(processEventsUntil([&] { return notebook->isVisible(); }));
}

} // namespace velmina::testing
