/*
 * Holds the steps that the notebook roads share, and a road that walks the notebook's own pages
 * with them. The steps click through clickWhenSteady, handing it a lambda that looks at the window
 * at each try and answers nothing while the target is not ready. They give false or null when the
 * target does not come, so the road wraps them in ASSERTs and stops there. The road holds on to
 * one NotebookScreen and returns to it after each page it opens.
 */
#include "app/road_notebook.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/composer/smart_message_input.h"
#include "ui/layout/overlay_host.h"
#include "ui/notebook/notebook_editor.h"
#include "ui/notebook/notebook_listing.h"
#include "ui/notebook/notebook_pages.h"
#include "ui/notebook/notebook_screen.h"
#include "ui/notebook/notebook_views.h"

#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace notebook_road {

// Null when the window has no host for overlays, and whatever the host answers when it has one;
// callers check for null either way.
OverlayLayer *topLayer(QWidget &window)
{
    OverlayHost *host = window.findChild<OverlayHost *>();
    return host ? host->topLayer() : nullptr;
}

bool chooseInLayer(PersonAtWindow &person, QWidget &window, const QString &label)
{
    // The UTF-8 bytes made for the last argument live until this whole call is over, so the name
    // stays readable during the wait.
    return person.clickWhenSteady(&window, [&]() -> std::optional<QPoint> {
        OverlayLayer *layer = topLayer(window);
        // While a layer is still moving, a point taken from its row would be out of date by the
        // time of the click.
        if (!layer || layer->isAnimating())
            return std::nullopt;
        // The search stays inside the top layer, so a button on the page below with the same text
        // is not picked.
        for (QAbstractButton *row : layer->findChildren<QAbstractButton *>())
            if (row->isVisible() && row->text() == label)
                return person.pointOf(row);
        return std::nullopt;
    }, label.toUtf8().constData());
}

// A null button gives false without a click, so the result of a lookup can be passed straight in.
// The button has to live through the wait; for those a page may build anew there is pressNamed.
bool press(PersonAtWindow &person, QWidget *button, const char *what)
{
    return button && person.clickWhenSteady(button, [&]() -> std::optional<QPoint> {
        // A button that is hidden or disabled is waited for, as it may still become ready.
        if (!button->isVisible() || !button->isEnabled())
            return std::nullopt;
        return person.pointOf(button);
    }, what);
}

// The page lays its list anew whenever the notebook changes.
bool pressNamed(PersonAtWindow &person, NotebookScreen *page, const QString &name, const char *what)
{
    return person.clickWhenSteady(page, [&]() -> std::optional<QPoint> {
        // The lookup runs at each try, so a button replaced by a new build of the list is found in
        // its new form. While the page is busy no button counts as ready.
        for (QWidget *button : page->findChildren<QWidget *>(name))
            if (button->isVisible() && button->isEnabled() && !page->isBusy())
                return person.pointOf(button);
        return std::nullopt;
    }, what);
}

// The note row of the page whose extra line reads `extra`.
QWidget *rowWith(NotebookScreen *page, const QString &extra)
{
    // The label is taken to sit directly in its row, so its parent is the row widget, the one that
    // carries the note's name.
    for (QLabel *label : page->findChildren<QLabel *>(QStringLiteral("notebook-note-extra")))
        if (label->isVisible() && label->text() == extra)
            return label->parentWidget();
    return nullptr;
}

NotebookScreen *openNotebook(PersonAtWindow &person, QWidget &window)
{
    if (!scrollChatRowIntoView(person, window, QStringLiteral("local_notes"))) {
        // The failure is added by hand because the ASSERT macros return without a value and do not
        // fit a function that gives back a pointer.
        ADD_FAILURE() << "no notes row in the list";
        return nullptr;
    }
    ChatDetailScreen *chat = openChatFromList(person, window, QStringLiteral("local_notes"));
    NotebookScreen *notebook = nullptr;
    // A missing chat ends the condition at once, before the wait could reach through it. Being
    // shown is not enough: the notebook must also have been read and have no work under way.
    if (!chat || !processEventsUntil([&] {
            notebook = chat->notebook();
            return notebook && notebook->isVisible() && notebook->isReady() && !notebook->isBusy();
        })) {
        ADD_FAILURE() << "the notes row opened no notebook";
        return nullptr;
    }
    return notebook;
}

NotebookEditor *newNote(PersonAtWindow &person, QWidget &window, NotebookScreen *notebook)
{
    // Null means that the button could not be pressed or that no editor came; in the second case
    // shownPage has already noted a failure.
    if (!press(person, notebook->newNoteButton(), "\"Новая заметка\""))
        return nullptr;
    return shownPage<NotebookEditor>(window);
}

// The search goes through all levels below the given widget. Several widgets may share a name, so
// hidden ones are passed over; null means that none is shown.
QWidget *shownNamed(QWidget *in, const QString &name)
{
    for (QWidget *widget : in->findChildren<QWidget *>(name))
        if (widget->isVisible())
            return widget;
    return nullptr;
}

bool addToNote(PersonAtWindow &person, QWidget &window, NotebookEditor *editor, const QString &key)
{
    if (!press(person, shownNamed(editor, QStringLiteral("notebook-editor-insert")), "\"Добавить в заметку\""))
        return false;
    // The press above starts the sheet, and this waits for it to come to rest. The tile is sought
    // in the top layer by its key: "draw" gives "notebook-add-draw".
    return person.clickWhenSteady(&window, [&]() -> std::optional<QPoint> {
        OverlayLayer *layer = topLayer(window);
        if (!layer || layer->isAnimating())
            return std::nullopt;
        QWidget *tile = shownNamed(layer, QStringLiteral("notebook-add-") + key);
        return tile ? std::optional(person.pointOf(tile)) : std::nullopt;
    }, "a tile of the add sheet");
}

} // namespace notebook_road

void notebookRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace notebook_road;
    (void)state;
    NotebookScreen *notebook = openNotebook(person, window);
    ASSERT_NE(notebook, nullptr);
    person.shoot(QStringLiteral("notebook_01_opened"));

    // The former notes chat, from the notebook's menu; a note written there.
    ASSERT_TRUE(press(person, notebook->moreButton(), "\"Действия с заметками\""));
    ASSERT_TRUE(chooseInLayer(person, window, QStringLiteral("Прежняя переписка")));
    ChatDetailScreen *legacy = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        // The notebook itself sits in a ChatDetailScreen, so the former chat is told apart by its
        // object name.
        legacy = visibleOne<ChatDetailScreen>(window, QStringLiteral("notebook-legacy-chat"));
        return legacy && pageSettled(legacy);
    })) << "the menu opened no former notes chat";
    EXPECT_EQ(legacy->title(), QStringLiteral("Прежняя переписка"));
    ASSERT_TRUE(clickWidget(person, legacy->messageInput()->field(), "the notes chat's composer"));
    person.type(QStringLiteral("Купить хлеб"));
    person.press(Qt::Key_Return);
    // The composer emptying is the sign that the text was taken; that it became a note is checked
    // after going back.
    ASSERT_TRUE(processEventsUntil([&] { return legacy->messageInput()->field()->toPlainText().isEmpty(); }))
        << "the note was not sent";
    person.shoot(QStringLiteral("notebook_02_former_chat"));
    ASSERT_TRUE(press(person, legacy->backButton(), "the former chat's back"));
    ASSERT_TRUE(processEventsUntil([&] { return notebook->isVisible() && rowWith(notebook, QStringLiteral("Из чата")); }))
        << "the note did not come to the notebook from the chat";

    // A folder, and the note moved into it.
    ASSERT_TRUE(pressNamed(person, notebook, QStringLiteral("notebook-new-folder"), "\"Новая папка\""));
    ASSERT_TRUE(processEventsUntil([&] {
        // The prompt must have come to rest with its field in place, because the name is typed
        // without a click.
        OverlayLayer *layer = topLayer(window);
        return layer && !layer->isAnimating() && layer->findChild<QWidget *>(QStringLiteral("notebook-prompt-field"));
    })) << "no folder name was asked";
    person.type(QStringLiteral("Проекты"));
    person.press(Qt::Key_Return);
    QWidget *folder = nullptr;
    // The new folder's id is not known here, so its card is found by the start of its name
    // together with the text on it.
    ASSERT_TRUE(processEventsUntil([&] {
        for (QAbstractButton *card : notebook->findChildren<QAbstractButton *>())
            if (card->isVisible() && card->objectName().startsWith(QLatin1String("notebook-folder-"))
                && card->text() == QStringLiteral("Проекты"))
                folder = card;
        return folder && !notebook->isBusy();
    })) << "the folder did not appear";
    QWidget *row = rowWith(notebook, QStringLiteral("Из чата"));
    ASSERT_NE(row, nullptr);
    // The name is copied now, since the row may be gone once the list is laid anew.
    const QString rowName = row->objectName();
    // Cuts off the 14 characters of the prefix: "notebook-note-abc" leaves "abc", the id that the
    // menu button's name ends with.
    const QString id = rowName.mid(int(strlen("notebook-note-")));
    ASSERT_TRUE(pressNamed(person, notebook, QStringLiteral("notebook-entry-menu-") + id, "the note's menu"));
    ASSERT_TRUE(chooseInLayer(person, window, QStringLiteral("Переместить")));
    // The folder is chosen in the list that opens after "Переместить". Its card on the page reads
    // the same, but the search keeps to the top layer.
    ASSERT_TRUE(chooseInLayer(person, window, QStringLiteral("Проекты")));
    // The notebook still shows the top level, so the note being moved into the folder shows as its
    // row going away.
    ASSERT_TRUE(processEventsUntil([&] { return !rowWith(notebook, QStringLiteral("Из чата")) && !notebook->isBusy(); }))
        << "the note did not leave the top level";
    person.shoot(QStringLiteral("notebook_03_moved"));

    // "Встреча" from the templates.
    ASSERT_TRUE(press(person, notebook->templatesButton(), "\"Создать заметку из шаблона\""));
    NotebookTemplatesPage *templates = shownPage<NotebookTemplatesPage>(window);
    ASSERT_NE(templates, nullptr);
    // value(0) gives null when there are no rows, and press turns that into a plain failure where
    // an index would go out of range.
    ASSERT_TRUE(press(person, templates->builtInRows().value(0), "\"Встреча\""));
    NotebookEditor *editor = shownPage<NotebookEditor>(window);
    ASSERT_NE(editor, nullptr);
    // An entry without a title reads as empty here, so the comparison fails instead of the access.
    EXPECT_EQ(editor->entry().value("title", std::string()), "Встреча");
    ASSERT_TRUE(press(person, editor->findChild<QToolButton *>(QStringLiteral("notebook-editor-back")), "the editor's back"));
    ASSERT_TRUE(processEventsUntil([&] { return notebook->isVisible() && !notebook->isBusy(); }));

    // The archive page: nothing outside the app answers here.
    ASSERT_TRUE(press(person, notebook->archiveButton(), "\"Архив и восстановление\""));
    NotebookArchivePage *archive = shownPage<NotebookArchivePage>(window);
    ASSERT_NE(archive, nullptr);
    // The page is shown before its status is known, so the title is waited for and not read once.
    ASSERT_TRUE(processEventsUntil([&] { return archive->statusTitle() == QStringLiteral("Архив требует внимания"); }))
        << "the archive page reads " << archive->statusTitle().toStdString();
    person.shoot(QStringLiteral("notebook_04_archive"));
    ASSERT_TRUE(press(person, archive->findChild<QToolButton *>(QStringLiteral("notebook-page-back")), "the archive's back"));
    ASSERT_TRUE(processEventsUntil([&] { return notebook->isVisible(); }));

    // A note of one's own: what is typed as it opens lands in its title,
    // and is there after leaving and coming back.
    ASSERT_TRUE(press(person, notebook->newNoteButton(), "\"Новая заметка\""));
    NotebookEditor *note = shownPage<NotebookEditor>(window);
    ASSERT_NE(note, nullptr);
    // The row to be clicked after leaving the note is named by this id, so it is read while the
    // editor is open.
    const QString noteId = notebookEntryId(note->entry());
    person.type(QStringLiteral("Список дел"));
    ASSERT_TRUE(processEventsUntil([&] { return note->titleController().text() == QStringLiteral("Список дел"); }))
        << "the typing did not reach the new note's title; it reads "
        << note->titleController().text().toStdString();
    person.shoot(QStringLiteral("notebook_05_note_typed"));
    ASSERT_TRUE(press(person, note->findChild<QToolButton *>(QStringLiteral("notebook-editor-back")), "the editor's back"));
    ASSERT_TRUE(processEventsUntil([&] { return notebook->isVisible() && !notebook->isBusy(); }));
    // Found by name at each try, because leaving the editor may have the list laid out anew.
    ASSERT_TRUE(pressNamed(person, notebook, QStringLiteral("notebook-note-") + noteId, "the new note's row"));
    NotebookEditor *again = shownPage<NotebookEditor>(window);
    ASSERT_NE(again, nullptr);
    // The title comes from the editor as opened from the row, so it has been through leaving the
    // note and opening it again.
    EXPECT_EQ(again->titleController().text(), QStringLiteral("Список дел")) << "the title was not kept";
    ASSERT_TRUE(press(person, again->findChild<QToolButton *>(QStringLiteral("notebook-editor-back")), "the editor's back"));
    ASSERT_TRUE(processEventsUntil([&] { return notebook->isVisible(); }));
}

} // namespace velmina::testing
