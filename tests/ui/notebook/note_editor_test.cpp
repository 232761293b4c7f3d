// The note editor in a window: when it saves (after a pause in typing, on
// leaving, when the window is put away, on "Готово"), what a failing write
// leaves, the Markdown insert actions, the mark actions with the marker
// palette, and search and replace over the title and the body.

#include "support/fake_clock.h"
#include "support/test_support.h"
#include "utils/storage_errors.h"
#include "ui/navigator_test_window.h"
#include "ui/notebook/notebook_fixture.h"

#include "platform/app_lifecycle.h"
#include "ui/layout/overlay_host.h"
#include "ui/notebook/marker_palette.h"
#include "ui/notebook/note_text_field.h"
#include "ui/notebook/notebook_editor.h"
#include "ui/notebook/notebook_listing.h"
#include "ui/notebook/notebook_markdown.h"
#include "ui/notebook/notebook_views.h"
#include "ui/widgets/share_sheet.h"

#include <QtGui/QClipboard>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QGuiApplication>
#include <QtGui/QKeyEvent>
#include <QtGui/QTextBlock>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QToolButton>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>

namespace velmina::testing {
namespace {

// The book's writes as the disk does them, except that a test can make them
// fail, or hold one until it lets it go (a slow disk).
class ScriptedDisk final : public FileLayer {
public:
    // Atomic, like the two counters, because a write may run on another thread than the test that
    // sets or reads it.
    std::atomic<bool> failing{false};
    std::atomic<int> held{0}; // writes waiting to be let go
    std::atomic<int> writes{0}; // of the book

    // Holds back book writes that reach their sync from now on. Call it only after the notes a
    // test needs are stored, since add() waits for its save and would sit out the ten seconds.
    void hold()
    {
        std::lock_guard lock(m_mutex);
        m_holding = true;
    }
    // The flag changes under the mutex, so a writer cannot miss it between checking and going to
    // sleep. The wake-up comes after unlocking, so the woken writer need not wait for the mutex
    // again.
    void release()
    {
        {
            std::lock_guard lock(m_mutex);
            m_holding = false;
        }
        m_wake.notify_all();
    }
    // Only files ending in ".tmp" are counted and held; others go straight to the last line. A
    // write is counted before its outcome is known, so failed attempts count too, and a failure
    // switched on during a hold still hits the held write.
    bool syncFile(QFile &file) override
    {
        if (file.fileName().endsWith(QLatin1String(".tmp"))) {
            ++writes;
            std::unique_lock lock(m_mutex);
            if (m_holding) {
                // Raised just before the wait, which gives the mutex up while it sleeps; that is
                // what lets release() take it. A test that sees held at 1 knows the write has
                // begun but not finished.
                ++held;
                // Bounded: a test that forgets to let go fails instead of hanging.
                m_wake.wait_for(lock, std::chrono::seconds(10), [this] { return !m_holding; });
                --held;
            }
        }
        return !failing && FileLayer::syncFile(file);
    }
    void waitBeforeRetry(int) override {}

private:
    // Guards m_holding alone; the public flags and counters are atomics and are read without it.
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_holding = false;
};

// Typed as a keyboard would, one character a key (Cyrillic included).
void typeKeys(QWidget *field, const QString &text)
{
    // The key code is 0 and the character travels as the event's text, so letters with no Qt key
    // name arrive as well. The events go straight to the given widget, whichever one has the
    // focus.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(field, &release);
    }
}

// The system's sharing as a test sees it: what it was handed, and its answer.
class RecordingShare final : public ShareSheet {
public:
    QStringList texts;
    // One inner list for each call, with the text sent along at the same index in messages.
    QList<QList<SharedFile>> files;
    QStringList messages;
    // Set to false to play a sharing that could not be opened. The call is recorded all the same,
    // so a test can check both what was offered and how the refusal is reported.
    bool answer = true;

    QCoro::Task<bool> shareText(QString text) override
    {
        texts << text;
        co_return answer;
    }
    QCoro::Task<bool> shareFiles(QList<SharedFile> shared, QString text) override
    {
        files << shared;
        messages << text;
        co_return answer;
    }
};

// Each test gets its own store on a scripted disk and its own window. Time moves only when a test
// moves the clock, so a save can be placed before or after the pause in typing.
class NoteEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        runTask(store->ready());
        window = showNavigatorTestWindow(clock, {400, 760}, QStringLiteral("light"));
    }
    // The disk is let go first: a write still held would keep the wait at the end from finishing.
    // The widgets then go before the store that their pages refer to.
    void TearDown() override
    {
        disk.release();
        window.root.reset();
        finishNotebookWrites(*store);
    }

    // Returns once the note is stored, so it can be opened at once. The id is read before the
    // entry is moved into the save, and the write this makes is why tests compare write counts
    // with an earlier reading.
    QString add(const QString &title, const QString &text, bool markdown = false,
                std::optional<QString> parent = std::nullopt, bool folder = false)
    {
        Json entry = store->newEntry({folder, std::move(parent), text, title});
        entry["markdown"] = markdown;
        const QString id = notebookEntryId(entry);
        runTask(store->saveEntry(std::move(entry)));
        return id;
    }
    // Hands the editor the store's present copy of the note, so the id must exist. It returns only
    // when the page is on top and visible, which click() relies on.
    NotebookEditor *open(const QString &id, bool editing = true)
    {
        auto *editor = new NotebookEditor({.store = *store,
                                           .entry = *store->entry(id),
                                           .editing = editing,
                                           .clock = clock,
                                           .lifecycle = &lifecycle,
                                           .childPage = [this](const QString &of) {
                                               // A bare page named after the folder's id stands in
                                               // for the folder's listing, so a test can recognise
                                               // which folder was opened by the name alone.
                                               auto *page = new NavigatorPage;
                                               page->setObjectName(QStringLiteral("children-of-") + of);
                                               return page;
                                           },
                                           .share = &sharing});
        spawnDetached(withoutResult(window.navigator->push(editor)));
        EXPECT_TRUE(processEventsUntil([&] {
            window.navigator->finishTransition();
            return window.navigator->top() == editor && editor->isVisible();
        }));
        QCoreApplication::processEvents(); // the caret placed on opening
        return editor;
    }
    // Reads the store and not the editor, so it shows only what a save has brought there. A note
    // that is gone also gives an empty text; use store->entry() to tell the two apart.
    QString stored(const QString &id, const char *key = "text") const
    {
        const Json *entry = store->entry(id);
        return entry ? readText(*entry, {key}) : QString();
    }
    // Refuses a hidden or disabled widget, which a person could not click either. The ASSERTs
    // leave only this helper, so after a failed click the test itself goes on to its next line.
    void click(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible() && widget->isEnabled()) << widget->objectName().toStdString();
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    // Gives null when no child has that name and type; click() turns that null into a test
    // failure.
    template <typename W = QAbstractButton>
    W *named(QWidget *in, const char *name)
    {
        return in->findChild<W *>(QString::fromLatin1(name));
    }
    // The caret or selection as the person would make it in the field.
    void select(NoteTextField *field, int anchor, int position)
    {
        // Equal numbers make a bare caret. An anchor after the position makes a selection drawn
        // backwards, as the list case with 5 and 0 does.
        QTextCursor cursor = field->textCursor();
        cursor.setPosition(anchor);
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        field->setTextCursor(cursor);
    }
    // Typed into the field as keys, the caret where it is.
    void type(NoteTextField *field, const QString &text)
    {
        field->setFocus(Qt::OtherFocusReason);
        typeKeys(field, text);
    }
    // The snack bar shows one text at a time: the clock moves on so that an
    // earlier one makes way.
    bool snackShows(const QString &text)
    {
        // Each poll moves the clock by 250 ms, so other timers run on as well: three polls make
        // 750 ms, enough for a pending save of a changed note to come due while the message is
        // awaited.
        return processEventsUntil([&] {
            clock.advance(std::chrono::milliseconds(250));
            for (QLabel *label : window.root->findChildren<QLabel *>())
                if (label->text() == text)
                    return true;
            return false;
        });
    }
    // The page may be deleted as soon as it is left, so it is watched through a QPointer. False
    // means it stayed on top, as it does when the save made on leaving fails.
    bool leave(NotebookEditor *editor)
    {
        QPointer<NotebookEditor> page(editor);
        click(named(editor, "notebook-editor-back"));
        return processEventsUntil([&] {
            window.navigator->finishTransition();
            return !page || window.navigator->top() != page;
        });
    }

    // The store is built from the members above it, and the editors in the window use the
    // lifecycle and the sharing as well, so the window stands last and is destroyed first.
    FakeClock clock;
    TempDir dir;
    NoSecrets vault;
    NoArchive archive;
    ScriptedDisk disk;
    ManualAppLifecycle lifecycle;
    RecordingShare sharing;
    std::unique_ptr<NotebookStore> store = std::make_unique<NotebookStore>(
        NotebookStoreDeps{QStringLiteral("u1"), dir.file(QStringLiteral("documents")), dir.file(QStringLiteral("temp")),
                          SecureStorage(vault), clock, archive, &disk});
    NavigatorTestWindow window;
};

TEST_F(NoteEditorTest, SavesOnce650MsAfterTheLastKey)
{
    const QString id = add(QStringLiteral("План"), {});
    NotebookEditor *editor = open(id);
    // The note's own creation has already written, so only the difference from this count belongs
    // to the typing.
    const int before = disk.writes;
    type(editor->bodyField(), QStringLiteral("мо"));
    // The second keys fall inside the first pause and start it anew. With the next 649 ms the
    // first key is 1049 ms old but the last only 649, so a pause counted from the first key would
    // already have saved here.
    clock.advance(std::chrono::milliseconds(400));
    type(editor->bodyField(), QStringLiteral("ре"));
    clock.advance(std::chrono::milliseconds(649));
    QCoreApplication::processEvents();
    EXPECT_EQ(stored(id), QString()) << "saved before the pause was over";
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(processEventsUntil([&] { return stored(id) == QStringLiteral("море"); }));
    EXPECT_FALSE(editor->isDirty());
    EXPECT_EQ(disk.writes - before, 1);
    // A timer left running, or a save that did not clear the dirty state, would write a second
    // time within these seconds.
    clock.advance(std::chrono::seconds(5));
    QCoreApplication::processEvents();
    EXPECT_EQ(disk.writes - before, 1) << "nothing changed, nothing more to write";
}

TEST_F(NoteEditorTest, TypingDuringASlowWriteSavesAgain)
{
    const QString id = add(QStringLiteral("План"), {});
    NotebookEditor *editor = open(id);
    // Held only after the note is stored and open, so the first write to stop here is the editor's
    // own.
    disk.hold();
    type(editor->bodyField(), QStringLiteral("а"));
    clock.advance(std::chrono::milliseconds(650));
    // The first letter is on its way to disk before the second is typed; otherwise both could go
    // out in one write and the case would not arise.
    ASSERT_TRUE(processEventsUntil([&] { return disk.held == 1; })) << "the write never began";
    type(editor->bodyField(), QStringLiteral("б"));
    disk.release();
    // The held write carries the text as it was when it began, so "а" arrives alone. Clearing the
    // dirty state at its end regardless of the newer letter would lose "б".
    ASSERT_TRUE(processEventsUntil([&] { return stored(id) == QStringLiteral("а"); }));
    EXPECT_TRUE(editor->isDirty()) << "the letter typed during the write counted as saved";
    clock.advance(std::chrono::milliseconds(650));
    ASSERT_TRUE(processEventsUntil([&] { return stored(id) == QStringLiteral("аб"); }));
    EXPECT_FALSE(editor->isDirty());
}

TEST_F(NoteEditorTest, BackSavesThenLeavesAndAFailedSaveStaysWithItsRetry)
{
    const QString id = add(QStringLiteral("План"), QStringLiteral("день"));
    NotebookEditor *editor = open(id);
    // Position 4 is the end of "день", so the typed " 2" is added after the word and gives "день
    // 2".
    select(editor->bodyField(), 4, 4);
    type(editor->bodyField(), QStringLiteral(" 2"));
    disk.failing = true;
    click(named(editor, "notebook-editor-back"));
    QPushButton *retry = named<QPushButton>(editor, "notebook-editor-retry");
    ASSERT_TRUE(processEventsUntil([&] { return retry->isVisible(); }));
    // Ends any transition that a mistaken leave may have started, so that the check of the top
    // page below cannot pass merely because the page was still on its way out.
    window.navigator->finishTransition();
    EXPECT_EQ(window.navigator->top(), editor) << "left with the edit unsaved";
    EXPECT_EQ(retry->text(), QStringLiteral("Не удалось сохранить заметку · Повторить"));
    EXPECT_EQ(stored(id), QStringLiteral("день"));

    disk.failing = false;
    // Retrying saves but does not leave: the same page is typed into again below.
    click(retry);
    ASSERT_TRUE(processEventsUntil([&] { return !retry->isVisible(); }));
    EXPECT_EQ(stored(id), QStringLiteral("день 2"));
    select(editor->bodyField(), 0, 0);
    type(editor->bodyField(), QStringLiteral("Ещё "));
    // The clock has not been moved since the last key, so the pause cannot have saved the text;
    // only leaving can have done it.
    EXPECT_TRUE(leave(editor));
    EXPECT_EQ(stored(id), QStringLiteral("Ещё день 2")) << "leaving did not save first";
}

TEST_F(NoteEditorTest, PuttingTheWindowAwaySavesAndAFailingDoneKeepsEditing)
{
    const QString id = add(QStringLiteral("План"), {});
    NotebookEditor *editor = open(id);
    // The caret of the untouched title stands at its start, so the key gives "!План" and not
    // "План!".
    type(editor->titleField(), QStringLiteral("!"));
    // No time passes between the key and this, so the save comes from the window being hidden and
    // not from the pause.
    lifecycle.set(LifecycleState::hidden);
    ASSERT_TRUE(processEventsUntil([&] { return stored(id, "title") == QStringLiteral("!План"); }));
    lifecycle.set(LifecycleState::resumed);

    type(editor->bodyField(), QStringLiteral("x"));
    // "Готово" has to save before it ends editing. With the write failing, the field must stay
    // open with the text in it, and the same button, pressed again once the disk works, finishes
    // the job.
    disk.failing = true;
    click(named(editor, "notebook-editor-done"));
    ASSERT_TRUE(processEventsUntil([&] { return editor->saveError().has_value(); }));
    EXPECT_TRUE(editor->isEditing());
    EXPECT_TRUE(editor->bodyField()->isVisible());
    disk.failing = false;
    click(named(editor, "notebook-editor-done"));
    ASSERT_TRUE(processEventsUntil([&] { return !editor->isEditing(); }));
    EXPECT_EQ(stored(id), QStringLiteral("x"));
    EXPECT_FALSE(editor->saveError());
}

TEST_F(NoteEditorTest, AMoveMadeElsewhereWhileTheNoteIsOpenSurvivesItsNextSave)
{
    const QString folder = [&] {
        Json entry = store->newEntry({true, std::nullopt, {}, QStringLiteral("Проекты")});
        const QString id = notebookEntryId(entry);
        runTask(store->saveEntry(std::move(entry)));
        return id;
    }();
    const QString id = add(QStringLiteral("План"), {});
    NotebookEditor *editor = open(id);
    // A note without a parent shows the root's name here; the label is read again after the move
    // to see that the open page follows it.
    EXPECT_EQ(named<QLabel>(editor, "notebook-editor-parent")->text(), QStringLiteral("Заметки"));
    // Moved from another page meanwhile (the sub-notes of another note, say).
    Json moved = *store->entry(id);
    // Changed on a copy and saved through the store, past the editor, whose own entry dates from
    // before the move.
    moved["parent"] = folder.toStdString();
    runTask(store->saveEntry(std::move(moved)));
    EXPECT_EQ(named<QLabel>(editor, "notebook-editor-parent")->text(), QStringLiteral("Проекты"));
    type(editor->bodyField(), QStringLiteral("x"));
    // Saved directly, without waiting for the pause. The editor may put in its text but not its
    // old parent: written back whole, its entry would return the note to the root.
    ASSERT_TRUE(runTask(editor->save()));
    EXPECT_EQ(stored(id), QStringLiteral("x"));
    EXPECT_EQ(notebookParentId(*store->entry(id)), folder) << "the save moved the note back";
}

TEST_F(NoteEditorTest, AFolderChildOpensAtOnceAndANoteChildAfterTheSave)
{
    const QString id = add(QStringLiteral("План"), {});
    // Both children hang under the note to be opened; the last argument makes this one a folder,
    // and that alone decides whether the click waits for a save.
    const QString folder = add(QStringLiteral("Папка дел"), {}, false, id, true);
    const QString note = add(QStringLiteral("Шаг"), QStringLiteral("первый"), false, id);
    NotebookEditor *editor = open(id);
    type(editor->bodyField(), QStringLiteral("x"));
    // Failing from here, so a folder that opens at all proves that no successful save was needed.
    // The edit remains unsaved and the page must still say so after the return.
    disk.failing = true;
    click(named(editor, (QStringLiteral("notebook-editor-child-") + folder).toUtf8().constData()));
    ASSERT_TRUE(processEventsUntil([&] {
        window.navigator->finishTransition();
        return window.navigator->top()->objectName() == QStringLiteral("children-of-") + folder;
    })) << "the folder waited for a save";
    EXPECT_TRUE(editor->isDirty());
    ASSERT_TRUE(runTask(window.navigator->maybePop()));
    ASSERT_EQ(window.navigator->top(), editor);

    // A note child waits for the save, which fails here: the page stays.
    click(named(editor, (QStringLiteral("notebook-editor-child-") + note).toUtf8().constData()));
    ASSERT_TRUE(processEventsUntil([&] { return editor->saveError().has_value(); }));
    EXPECT_EQ(window.navigator->top(), editor);
    disk.failing = false;
    click(named(editor, (QStringLiteral("notebook-editor-child-") + note).toUtf8().constData()));
    NotebookEditor *child = nullptr;
    // The editor is itself a NotebookEditor on top until the push happens, so the cast alone is
    // not enough: the page must also be another one.
    ASSERT_TRUE(processEventsUntil([&] {
        window.navigator->finishTransition();
        child = qobject_cast<NotebookEditor *>(window.navigator->top());
        return child && child != editor;
    }));
    EXPECT_EQ(stored(id), QStringLiteral("x"));
    EXPECT_FALSE(child->isEditing()) << "a sub-note opens to be read";
    EXPECT_EQ(child->bodyController().text(), QStringLiteral("первый"));
    EXPECT_EQ(named<QLabel>(child, "notebook-editor-parent")->text(), QStringLiteral("План"));
}

TEST_F(NoteEditorTest, ASubNoteIsRemovedAfterItIsConfirmed)
{
    const QString id = add(QStringLiteral("План"), {});
    // The empty title is wanted: the question then has to name the note «Без названия», which is
    // the text looked for below.
    const QString child = add({}, {}, false, id);
    NotebookEditor *editor = open(id, false);
    const QString rowName = QStringLiteral("notebook-editor-child-") + child;
    const auto answer = [&](const QString &label) {
        // Looked up anew for each answer and not kept, since the list may have put another widget
        // in its place in between.
        QWidget *row = editor->findChild<QWidget *>(rowName);
        ASSERT_NE(row, nullptr);
        QContextMenuEvent menu(QContextMenuEvent::Mouse, row->rect().center(), row->mapToGlobal(row->rect().center()));
        QCoreApplication::sendEvent(row, &menu);
        QAbstractButton *action = nullptr;
        ASSERT_TRUE(processEventsUntil([&] {
            clock.runDue();
            OverlayLayer *layer = window.overlays->topLayer();
            if (!layer || layer->isAnimating())
                return false;
            // A button with the right label counts only in a layer that also asks the question
            // about this note, so a menu holding the same word cannot be taken for the
            // confirmation.
            bool titled = false;
            for (QLabel *text : layer->findChildren<QLabel *>())
                titled |= text->text() == QStringLiteral("Удалить «Без названия»?");
            for (QAbstractButton *button : layer->findChildren<QAbstractButton *>())
                if (titled && button->text() == label)
                    action = button;
            return action != nullptr;
        })) << label.toStdString();
        click(action);
        // The layer must be gone before the next answer opens one, or the search for the top layer
        // could find the old one.
        ASSERT_TRUE(processEventsUntil([&] {
            clock.runDue();
            return !window.overlays->topLayer();
        }));
    };
    // Refused first, on the same note: the child must still be in the store then, and only the
    // second answer may remove it.
    answer(QStringLiteral("Отмена"));
    EXPECT_NE(store->entry(child), nullptr);
    answer(QStringLiteral("Удалить"));
    ASSERT_TRUE(processEventsUntil([&] { return store->entry(child) == nullptr; }));
    ASSERT_TRUE(processEventsUntil([&] { return !editor->findChild<QWidget *>(rowName); }));
}

TEST_F(NoteEditorTest, TheMenuSavesTheNoteAsATemplateUnderTheNameGiven)
{
    const QString id = add(QStringLiteral("Неделя"), QStringLiteral("пн вт"));
    NotebookEditor *editor = open(id);
    editor->bodyController().toggleStyle({0, 2}, QStringLiteral("bold"), 1);
    // Opens the menu anew for each choice. A row is taken only when it is visible and the layer
    // stands still, and with no layer yet the loop runs over an empty list.
    const auto choose = [&](const QString &label) {
        click(named(editor, "notebook-editor-menu"));
        QAbstractButton *row = nullptr;
        ASSERT_TRUE(processEventsUntil([&] {
            clock.runDue();
            OverlayLayer *layer = window.overlays->topLayer();
            for (QAbstractButton *button : layer ? layer->findChildren<QAbstractButton *>() : QList<QAbstractButton *>())
                if (button->isVisible() && !layer->isAnimating() && button->text() == label)
                    row = button;
            return row != nullptr;
        })) << label.toStdString();
        click(row);
    };
    choose(QStringLiteral("Сохранить как шаблон"));
    QPlainTextEdit *name = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        clock.runDue();
        OverlayLayer *layer = window.overlays->topLayer();
        name = layer && !layer->isAnimating() ? layer->findChild<QPlainTextEdit *>(QStringLiteral("notebook-template-name")) : nullptr;
        return name != nullptr;
    }));
    EXPECT_EQ(name->toPlainText(), QStringLiteral("Неделя"));
    // A name of one space must not enable saving. The letters typed after it make " План ", and
    // the template is stored as "План", so the spaces at both ends are dropped.
    name->selectAll();
    typeKeys(name, QStringLiteral(" "));
    EXPECT_FALSE(window.overlays->topLayer()->findChild<QWidget *>(QStringLiteral("notebook-template-save"))->isEnabled());
    typeKeys(name, QStringLiteral("План "));
    click(window.overlays->topLayer()->findChild<QWidget *>(QStringLiteral("notebook-template-save")));
    ASSERT_TRUE(snackShows(QStringLiteral("Шаблон сохранён")));
    const Json *saved = nullptr;
    // The template is a separate entry whose id the test is never told, so it is found by its
    // flag.
    for (const NotebookEntries::Entry &entry : store->entries().values())
        if (readFlag(*entry, {"template"}))
            saved = entry.get();
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(readText(*saved, {"title"}), QStringLiteral("План"));
    EXPECT_EQ(readText(*saved, {"text"}), QStringLiteral("пн вт"));
    EXPECT_TRUE(readFlag(*saved, {"hidden"}));
    EXPECT_EQ(saved->at("marks"), editor->bodyController().marks());
    // Two empty lists would also be equal, so the count makes sure that the bold set at the start
    // really went along.
    EXPECT_EQ(saved->at("marks").size(), 1u);
    EXPECT_EQ(stored(id, "title"), QStringLiteral("Неделя")) << "the note itself stays";

    choose(QStringLiteral("Включить Markdown"));
    ASSERT_TRUE(processEventsUntil([&] {
        clock.runDue();
        return readFlag(editor->entry(), {"markdown"});
    }));
    EXPECT_TRUE(named(editor, "notebook-markdown-heading")->isVisible());
}

TEST_F(NoteEditorTest, MarkdownActionsInsertAtTheSelectionAndPlaceTheCaret)
{
    // The caret lands where writing goes on. Bold at 5 in "слово" adds four stars and stands
    // between the pairs, at 7; italic over 1 to 3 gives "с*ло*во" and stands at 4, before the
    // closing star; the code fence adds four characters in front, so 5 becomes 9.
    struct Case {
        const char *action;
        int anchor, position; // -1: the field was never touched
        const char *text;
        int caret;
    } cases[] = {
        {"notebook-markdown-heading", 2, 2, "сл## ово", 5},
        {"notebook-markdown-heading", -1, -1, "слово## ", 8},
        {"notebook-markdown-bold", 5, 5, "слово****", 7},
        {"notebook-markdown-italic", 1, 3, "с*ло*во", 4},
        {"notebook-markdown-code", 0, 5, "```\nслово\n```", 9},
        {"notebook-markdown-list", 5, 0, "- слово", 7},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + c.text);
        NotebookEditor *editor = open(add({}, QStringLiteral("слово"), true));
        // For -1 the field is left as it opened: the heading then goes to the end of the text,
        // with the caret at 5 + 3 = 8, and not to the start.
        if (c.anchor >= 0)
            select(editor->bodyField(), c.anchor, c.position);
        click(named(editor, c.action));
        // The note's text and the field's are compared separately, because an action could change
        // one and leave the other behind.
        EXPECT_EQ(editor->bodyController().text(), QString::fromUtf8(c.text));
        EXPECT_EQ(editor->bodyField()->toPlainText(), QString::fromUtf8(c.text));
        EXPECT_EQ(editor->bodyField()->textCursor().position(), c.caret);
        EXPECT_TRUE(editor->isDirty());
        EXPECT_TRUE(leave(editor));
    }
}

TEST_F(NoteEditorTest, MarkActionsToggleOnTheSelectionAndTheMarksFollowTyping)
{
    const QString id = add({}, QStringLiteral("одно слово"));
    NotebookEditor *editor = open(id);
    NoteTextField *body = editor->bodyField();
    // With no selection there is no range to mark, so the press must leave the marks empty and not
    // add one of zero length.
    click(named(editor, "notebook-mark-bold"));
    EXPECT_TRUE(editor->bodyController().marks().empty()) << "marked without a selection";

    // The word "слово" is 5 to 10, the end not included. Italic is pressed twice and so cancels
    // itself, which leaves the bold as the only mark.
    select(body, 5, 10);
    click(named(editor, "notebook-mark-bold"));
    click(named(editor, "notebook-mark-italic"));
    click(named(editor, "notebook-mark-italic"));
    ASSERT_EQ(editor->bodyController().marks().size(), 1u);
    // Typing inside the word widens the mark; at its end it does not.
    select(body, 7, 7);
    type(body, QStringLiteral("!"));
    // The mark ends at 11 now, one later than before, because of the "!" typed at 7. A key at
    // exactly that end stays outside it.
    select(body, 11, 11);
    type(body, QStringLiteral("?"));
    EXPECT_EQ(body->toPlainText(), QStringLiteral("одно сл!ово?"));
    const Json &mark = editor->bodyController().marks()[0];
    // In "одно сл!ово?" the mark runs from 5 to 11 and covers "сл!ово", six characters; the "?" at
    // 11 is left out.
    EXPECT_EQ(mark["s"], 5);
    EXPECT_EQ(mark["e"], 11);
    EXPECT_EQ(mark["k"], "bold");
    // The field lays the bold over the word it covers.
    const QTextBlock block = body->document()->firstBlock();
    bool boldShown = false;
    // The marks are looked for in the layout's formats, where the field lays them, and not in the
    // document's own character formats.
    for (const QTextLayout::FormatRange &range : block.layout()->formats())
        boldShown |= range.start == 5 && range.length == 6 && range.format.fontWeight() == QFont::Bold;
    EXPECT_TRUE(boldShown);

    clock.advance(std::chrono::milliseconds(650));
    ASSERT_TRUE(processEventsUntil([&] { return stored(id) == QStringLiteral("одно сл!ово?"); }));
    EXPECT_EQ(store->entry(id)->at("marks"), editor->bodyController().marks());
}

TEST_F(NoteEditorTest, TheMarkerPaletteHighlightsReplacesAndRemoves)
{
    NotebookEditor *editor = open(add({}, QStringLiteral("жёлтый день")));
    // Waits for the marks to differ from those before the palette opened, so the action given here
    // must really change something. Choosing a colour that is already there would run into the
    // time limit.
    const auto choose = [&](const std::function<void(MarkerPalette *)> &act) {
        const Json before = editor->bodyController().marks();
        click(named(editor, "notebook-mark-highlight"));
        MarkerPalette *palette = nullptr;
        ASSERT_TRUE(processEventsUntil([&] {
            OverlayLayer *layer = window.overlays->topLayer();
            palette = layer && !layer->isAnimating() ? layer->findChild<MarkerPalette *>() : nullptr;
            return palette != nullptr;
        }));
        act(palette);
        ASSERT_TRUE(processEventsUntil([&] {
            clock.runDue();
            return editor->bodyController().marks() != before;
        })) << "the chosen colour changed nothing";
    };
    // Told from the palette's other buttons by their "colour" property. An index past the end
    // gives null, which click() reports.
    const auto swatch = [](MarkerPalette *palette, int index) {
        QList<QAbstractButton *> swatches;
        for (QAbstractButton *button : palette->findChildren<QAbstractButton *>())
            if (button->property("colour").isValid())
                swatches << button;
        return swatches.value(index);
    };
    select(editor->bodyField(), 0, 11);
    choose([&](MarkerPalette *palette) {
        EXPECT_FALSE(named(palette, "notebook-marker-apply")->isEnabled()) << "nothing chosen yet";
        click(swatch(palette, 0)); // pastel yellow
        click(named(palette, "notebook-marker-apply"));
    });
    // Bold over the whole text, so that the eraser at the end has something it must leave alone.
    editor->bodyController().toggleStyle({0, 11}, QStringLiteral("bold"), 1);
    select(editor->bodyField(), 3, 6);
    choose([&](MarkerPalette *palette) {
        // HEX of one's own: six digits with or without "#"; five are not a colour.
        click(named(palette, "notebook-marker-custom"));
        QLineEdit *hex = palette->findChild<QLineEdit *>(QStringLiteral("notebook-marker-hex"));
        typeKeys(hex, QStringLiteral("B8D6C"));
        // "B8D6C" is one digit short and must not be accepted. The "F" completes B8D6CF, which is
        // stored as 0xFFB8D6CF, with full opacity put in front.
        EXPECT_FALSE(named(palette, "notebook-marker-apply")->isEnabled());
        typeKeys(hex, QStringLiteral("F"));
        EXPECT_TRUE(named(palette, "notebook-marker-apply")->isEnabled());
        click(named(palette, "notebook-marker-apply"));
    });
    // Sorted, because the order in which the marks are kept is no part of what is checked here.
    const auto highlights = [&] {
        QList<std::tuple<int, int, qint64>> found;
        for (const Json &mark : editor->bodyController().marks())
            if (mark["k"] == "highlight")
                found.append({mark["s"].get<int>(), mark["e"].get<int>(), mark["v"].get<qint64>()});
        std::sort(found.begin(), found.end());
        return found;
    };
    using H = QList<std::tuple<int, int, qint64>>;
    // Two highlights may not lie over each other: the new one at 3 to 6 cuts the old 0 to 11 into
    // 0 to 3 and 6 to 11, which keep their colour.
    EXPECT_EQ(highlights(), (H{{0, 3, 0xFFF5EBBB}, {3, 6, 0xFFB8D6CF}, {6, 11, 0xFFF5EBBB}}));

    select(editor->bodyField(), 0, 11);
    choose([&](MarkerPalette *palette) { click(named(palette, "notebook-marker-erase")); });
    EXPECT_EQ(highlights(), H{});
    ASSERT_EQ(editor->bodyController().marks().size(), 1u) << "the bold went with the highlights";
}

TEST_F(NoteEditorTest, SharesTheTextOrTheFilesAndSaysWhenThereIsNothingOrItFails)
{
    // A title of spaces and a body of a space and a line break count as nothing to share, so the
    // sharing is not called and the person is told what to add.
    click(named(open(add(QStringLiteral("  "), QStringLiteral(" \n")), false), "notebook-editor-share"));
    EXPECT_TRUE(snackShows(QStringLiteral("Добавьте текст или вложение")));
    EXPECT_TRUE(sharing.texts.isEmpty() && sharing.files.isEmpty());

    NotebookEditor *plain = open(add(QStringLiteral("План"), QStringLiteral("день")), false);
    click(named(plain, "notebook-editor-share"));
    ASSERT_TRUE(processEventsUntil([&] { return !sharing.texts.isEmpty(); }));
    // Title and body are joined by an empty line between them.
    EXPECT_EQ(sharing.texts, QStringList{QStringLiteral("План\n\nдень")});

    QFile source(dir.file(QStringLiteral("plan.txt")));
    ASSERT_TRUE(source.open(QIODevice::WriteOnly));
    source.write("x");
    source.close();
    Json asset = runTask(store->importAssetFile(source.fileName(), QStringLiteral("plan.txt"), false));
    const QString key = readText(asset, {"key"});
    // The last part of this name is "..", which cannot serve as a file name, so the file must be
    // handed over under its key instead.
    asset["name"] = "docs/..";
    // No title and no text, only the file, so the message sent along with it has to be empty.
    Json entry = store->newEntry({false, std::nullopt, {}, {}});
    entry["assets"] = Json::array({asset});
    const QString id = notebookEntryId(entry);
    runTask(store->saveEntry(std::move(entry)));
    sharing.answer = false;
    click(named(open(id, false), "notebook-editor-share"));
    ASSERT_TRUE(snackShows(QStringLiteral("Не удалось открыть меню отправки")));
    // Stops the test if nothing was shared, as the next line reads the first element.
    ASSERT_EQ(sharing.files.size(), 1);
    EXPECT_EQ(sharing.files[0], (QList<SharedFile>{{store->assetFile(key), key}})) << "not shared under its key";
    EXPECT_EQ(sharing.messages, QStringList{QString()});
}

// The desktop has no system sharing: a note there offers none, rather than
// a button that can only fail.
TEST_F(NoteEditorTest, WithoutTheSystemsSharingNoShareIsOffered)
{
    // Built by hand and not through open(), which passes the recording share in; here the option
    // is left out.
    auto *editor = new NotebookEditor({.store = *store,
                                       .entry = *store->entry(add(QStringLiteral("План"), QStringLiteral("день"))),
                                       .clock = clock,
                                       .lifecycle = &lifecycle});
    spawnDetached(withoutResult(window.navigator->push(editor)));
    ASSERT_TRUE(processEventsUntil([&] {
        window.navigator->finishTransition();
        return window.navigator->top() == editor && editor->isVisible();
    }));
    QAbstractButton *share = named(editor, "notebook-editor-share");
    ASSERT_NE(share, nullptr);
    // Asks whether the button itself is hidden, whatever the state of the widgets around it: it
    // would be false only if the button or a parent below the editor had been hidden.
    EXPECT_FALSE(share->isVisibleTo(editor));
    EXPECT_TRUE(named(open(add(QStringLiteral("Итог"), QStringLiteral("ночь")), false), "notebook-editor-share")->isVisible())
        << "with the system's sharing it is offered";
}

// Whether the field shows every line it holds: nothing scrolled out of it
// above or below, and its last line ends inside it.
::testing::AssertionResult showsAllItsLines(NoteTextField *field)
{
    // Returned as an AssertionResult so that one check serves both as a condition to poll and as
    // the message of a failure. No field at all is a failure too, not a crash.
    if (!field || !field->isVisible())
        return ::testing::AssertionFailure() << "no field shown";
    QTextCursor end(field->document());
    end.movePosition(QTextCursor::End);
    // Measured in the coordinates of the field's viewport, so it can be compared with the
    // viewport's height below.
    const int bottom = field->cursorRect(end).bottom();
    // A plain text field counts its scroll range in lines: 0 means that nothing is out of view,
    // above or below.
    if (field->verticalScrollBar()->maximum() != 0 || field->verticalScrollBar()->value() != 0)
        return ::testing::AssertionFailure() << "it scrolls by " << field->verticalScrollBar()->maximum() << " lines";
    if (bottom > field->viewport()->height())
        return ::testing::AssertionFailure() << "its last line ends at " << bottom << " in a view "
                                             << field->viewport()->height() << " high";
    return ::testing::AssertionSuccess();
}

TEST_F(NoteEditorTest, ALongNoteShowsEveryLineWhenReadAndWhenEdited)
{
    QStringList paragraphs;
    for (int i = 1; i <= 40; ++i)
        paragraphs << QStringLiteral("Пункт %1: купить хлеб, молоко и яблоки к ужину").arg(i);
    // Each body strains the height in another way. The 57-character sentence gives 3420 characters
    // at 60 repeats, and 17100 at 300, more than one piece may hold; the last body mixes wrapped
    // paragraphs with empty lines and has its trailing breaks trimmed off.
    const struct {
        const char *what;
        QString text;
    } bodies[] = {
        {"forty short paragraphs", paragraphs.join(u'\n')},
        {"one paragraph that wraps", QStringLiteral("Длинная мысль без переносов строки, которая идёт и идёт. ").repeated(60)},
        {"one paragraph held in pieces", QStringLiteral("Длинная мысль без переносов строки, которая идёт и идёт. ").repeated(300)},
        {"wrapped paragraphs between blank lines", (QStringLiteral("Абзац, который переносится на несколько строк в узком окне и в широком. ").repeated(5) +
                                                    QStringLiteral("\n\n")).repeated(8).trimmed()},
    };
    for (const auto &body : bodies) {
        const QString id = add(QStringLiteral("Длинная заметка"), body.text);
        // Half of it bold: marked pieces are laid out in their own font.
        Json entry = *store->entry(id);
        entry["marks"] = Json::array({Json{{"s", 0}, {"e", body.text.size() / 2}, {"k", "bold"}, {"v", 1}}});
        runTask(store->saveEntry(entry));
        // Two widths, two text scales and two modes make eight openings for each body, all of the
        // same stored note.
        for (const int width : {400, 1200}) {
            for (const double scale : {1.0, 1.5}) {
                // The old window is taken down before the next is made, so two windows never share
                // the store here.
                window.root.reset();
                window = showNavigatorTestWindow(clock, {width, 760}, QStringLiteral("light"), scale);
                for (const bool editing : {false, true}) {
                    SCOPED_TRACE(::testing::Message() << body.what << " at " << width << " px, text scale " << scale
                                                      << (editing ? ", editing" : ", reading"));
                    NotebookEditor *editor = open(id, editing);
                    auto *field = editing ? editor->bodyField()
                                          : editor->findChild<NoteTextField *>(QStringLiteral("notebook-editor-body"));
                    // Polled, because the height may settle over several turns. The message on the
                    // right is evaluated only on failure, so it describes the field as it was
                    // left.
                    ASSERT_TRUE(processEventsUntil([&] { return showsAllItsLines(field); })) << showsAllItsLines(field).message();
                    // Keeps the test honest: a field that lost most of its text would also show
                    // every line it holds.
                    EXPECT_GT(field->height(), 10 * field->fontMetrics().lineSpacing()) << "the note is not long here";
                    // Widened and narrowed again, it wraps anew and still
                    // shows all of it.
                    window.root->resize(width + 160, 760);
                    EXPECT_TRUE(processEventsUntil([&] { return showsAllItsLines(field); })) << showsAllItsLines(field).message();
                    window.root->resize(width, 760);
                    EXPECT_TRUE(processEventsUntil([&] { return showsAllItsLines(field); })) << showsAllItsLines(field).message();
                    ASSERT_TRUE(leave(editor));
                }
            }
        }
    }
}

// Past its first screenfuls a very long note is measured as it comes into
// view: read down to its end, it shows its last line whole.
TEST_F(NoteEditorTest, AVeryLongNoteReadToItsEndShowsItsLastLine)
{
    // Far more text than one view holds, so the page's height is not final when it opens; the loop
    // below must not trust the first maximum it sees.
    QStringList paragraphs;
    for (int i = 1; i <= 2500; ++i)
        paragraphs << QStringLiteral("%1. Купить хлеб, молоко и яблоки к ужину, позвонить маме в субботу").arg(i);
    const QString id = add(QStringLiteral("Очень длинная заметка"), paragraphs.join(u'\n'));
    NotebookEditor *editor = open(id, false);
    auto *field = editor->findChild<NoteTextField *>(QStringLiteral("notebook-editor-body"));
    auto *scroll = editor->findChild<QAbstractScrollArea *>(QStringLiteral("notebook-editor-scroll"));
    ASSERT_TRUE(field && scroll);
    QTextCursor end(field->document());
    end.movePosition(QTextCursor::End);
    // Down to the end, as a reader's wheel takes the page: each step lays
    // out what comes into view.
    ASSERT_TRUE(processEventsUntil([&] {
        // Each poll goes down by one view's height, and the bar stops at its present maximum.
        // Laying out the new lines can raise that maximum, so whether the end is reached is asked
        // only after the events have run.
        QScrollBar *bar = scroll->verticalScrollBar();
        bar->setValue(bar->value() + scroll->viewport()->height());
        QCoreApplication::processEvents();
        // Carried over from the field's viewport to the page's, because the field is as tall as
        // its text and only the page shows whether the line is in view.
        const QPoint last = field->viewport()->mapTo(scroll->viewport(), field->cursorRect(end).bottomLeft());
        // Its last line ends inside the page's view.
        return bar->value() == bar->maximum() && last.y() > 0 && last.y() <= scroll->viewport()->height() &&
               showsAllItsLines(field);
    }, 20000)) << showsAllItsLines(field).message();
}

// A note of one long paragraph comes into its field on the turn after the
// field is shown, laid out once with its marks; a key before that lands in
// the whole text, and a page closed before it loses nothing.
TEST_F(NoteEditorTest, ALongParagraphComesInWholeWithItsMarksAndNothingBeforeItIsLost)
{
    // 37 characters repeated 2000 times make one paragraph of 74000. It holds no "ж", so the typed
    // letter can be found again by searching for it.
    const QString text = QStringLiteral("очень длинный текст без конца и края ").repeated(2'000);
    NoteTextController note(text, Json::array({Json{{"s", 10}, {"e", 20}, {"k", "bold"}, {"v", 1}}}));
    NoteTextField field(note, QStringLiteral("Текст заметки"));
    field.resize(600, 400);
    field.show();
    // Pressed before its text came: the key goes into the whole text.
    QTest::keyClick(&field, Qt::Key_End);
    typeKeys(&field, QStringLiteral("ж"));
    EXPECT_EQ(field.storedText(), note.text());
    // A copy, so that taking the letter out again does not touch the note. What remains must be
    // the original text, which proves that the key neither replaced nor cut off anything.
    QString typed = note.text();
    const qsizetype at = typed.indexOf(u'ж');
    // End goes to the end of the first wrapped line. Past 20 the letter also lies behind the bold,
    // so the mark is still expected at 10 to 20.
    EXPECT_GT(at, 20) << "the key did not land at the end of the first line";
    EXPECT_EQ(typed.remove(at, 1), text);
    bool bold = false;
    for (const QTextLayout::FormatRange &piece : field.document()->firstBlock().layout()->formats())
        bold = bold || (piece.format.fontWeight() == QFont::Bold && piece.start <= 10 && piece.start + piece.length >= 20);
    EXPECT_TRUE(bold) << "the mark is not on the text";

    // Shown by itself, it comes on the next turn.
    NoteTextController other(text);
    NoteTextField later(other, {});
    later.resize(600, 400);
    later.show();
    EXPECT_TRUE(processEventsUntil([&] { return later.storedText() == text; }));

    // A page left before its text came saves nothing in place of it.
    const QString id = add(QStringLiteral("Длинная"), text);
    // Counted after add(), whose own save has already written.
    const int writes = disk.writes;
    {
        // Made on the stack and destroyed at the closing brace with no turn of the event loop
        // between, so the text has not come into the field yet. Taking that empty field for an
        // edit would overwrite the note.
        NotebookEditor editor({.store = *store, .entry = *store->entry(id), .editing = true, .clock = clock});
        editor.resize(600, 700);
        editor.show();
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(stored(id), text);
    EXPECT_EQ(disk.writes, writes);
}

// A paragraph of many thousand characters is held as pieces cut at spaces:
// the field reads each cut back as its space, so the note comes back as it
// was, and every edit at a cut, and its undo, lands in the note's text at
// the place the person made it.
TEST_F(NoteEditorTest, ALongParagraphIsHeldInPiecesAndEveryEditAtACutLandsInTheNote)
{
    QString text = QStringLiteral("Огромная заметка");
    while (text.size() < 512 * 1024)
        text += QStringLiteral(" очень длинный текст без конца и края");
    text.truncate(512 * 1024);
    Json marks = Json::array();
    // The marks start every 524 characters and are 8 long, so they never touch. The last covers
    // 523476 to 523484 and still lies within the 524288 characters of the text.
    for (int i = 0; i < 1000; ++i)
        marks.push_back({{"s", i * 524}, {"e", i * 524 + 8}, {"k", i % 2 ? "bold" : "highlight"}, {"v", 1}});
    NoteTextController note(text, marks);
    NoteTextField field(note, QStringLiteral("Текст заметки"));
    field.resize(600, 400);
    field.show();
    // An empty document already counts one character, so more than one means that the text has
    // arrived.
    ASSERT_TRUE(processEventsUntil([&] { return field.document()->characterCount() > 1; }));
    ASSERT_GT(field.document()->blockCount(), 100) << "the paragraph is held whole";
    int longest = 0;
    for (QTextBlock block = field.document()->begin(); block.isValid(); block = block.next())
        longest = std::max(longest, block.length());
    EXPECT_LE(longest, 4096) << "a piece is as long as " << longest;
    // Compared as truths: a failure should not print half a million characters.
    EXPECT_TRUE(field.storedText() == text) << "the note does not read back as it came";
    EXPECT_TRUE(note.text() == text);
    EXPECT_TRUE(note.marks() == marks) << "coming in moved the marks";

    // A mark across the first cut is laid on both of its pieces.
    const QTextBlock first = field.document()->firstBlock();
    // The separator takes the place of exactly one space, so positions in the field and in the
    // note's text are the same numbers, on both sides of a cut.
    const int cut = first.next().position() - 1;
    ASSERT_EQ(text.at(cut), u' ');
    // Seven characters: three before the cut, the space that is the cut, and three after it.
    note.toggleStyle({cut - 3, cut + 4}, QStringLiteral("underline"), 1);
    QCoreApplication::processEvents();
    const auto underlined = [](const QTextBlock &block, int from, int to) {
        for (const QTextLayout::FormatRange &piece : block.layout()->formats())
            if (piece.format.fontUnderline() && piece.start <= from && piece.start + piece.length >= to)
                return true;
        return false;
    };
    // The first block starts at 0 and its length counts the separator, so the cut is at length - 1
    // and the three characters before it begin at length - 4.
    EXPECT_TRUE(underlined(first, first.length() - 4, first.length() - 1)) << "before the cut";
    EXPECT_TRUE(underlined(first.next(), 0, 3)) << "after the cut";
    // Copied across the cut, the text has its space.
    QTextCursor across = field.textCursor();
    across.setPosition(cut - 3);
    across.setPosition(cut + 4, QTextCursor::KeepAnchor);
    field.setTextCursor(across);
    // The copy must give back the space and not a line break, though the field holds two blocks
    // here.
    field.copy();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text.mid(cut - 3, 7));

    // Counted from the cut, 0 is the end of the first piece and 1 the start of the next. The
    // expected texts are all made from the original before the first case runs, while the blocks
    // still have their first lengths.
    const struct {
        const char *what;
        int anchor, position; // the caret or selection, from the cut
        std::function<void()> keys;
        QString edited; // the note's text after them
    } cases[] = {
        {"Enter at the end of a piece", 0, 0, [&] { QTest::keyClick(&field, Qt::Key_Return); },
         QString(text).insert(cut, u'\n')},
        {"Enter at the start of the next", 1, 1, [&] { QTest::keyClick(&field, Qt::Key_Return); },
         QString(text).insert(cut + 1, u'\n')},
        {"Backspace joining the pieces", 1, 1, [&] { QTest::keyClick(&field, Qt::Key_Backspace); },
         QString(text).remove(cut, 1)},
        {"Delete joining the pieces", 0, 0, [&] { QTest::keyClick(&field, Qt::Key_Delete); },
         QString(text).remove(cut, 1)},
        {"a letter at the start of a piece", 1, 1, [&] { typeKeys(&field, QStringLiteral("ж")); },
         QString(text).insert(cut + 1, u'ж')},
        {"a letter over a selection across the cut", -2, 3, [&] { typeKeys(&field, QStringLiteral("ж")); },
         QString(text).replace(cut - 2, 5, u'ж')},
        {"a piece emptied, then a line typed into it", 1, first.next().length(),
         [&] {
             // The selection runs from 1 to the second piece's length, which counts its separator;
             // it therefore covers all of that piece's characters but not the cut that follows
             // them.
             QTest::keyClick(&field, Qt::Key_Backspace);
             typeKeys(&field, QStringLiteral("ж"));
             QTest::keyClick(&field, Qt::Key_Return);
         },
         QString(text).replace(cut + 1, first.next().length() - 1, QStringLiteral("ж\n"))},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTextCursor cursor = field.textCursor();
        cursor.setPosition(cut + c.anchor);
        cursor.setPosition(cut + c.position, QTextCursor::KeepAnchor);
        // Set anew for each case: the undoing at the end of the case before brings the text back,
        // but the caret may be anywhere.
        field.setTextCursor(cursor);
        field.setFocus();
        c.keys();
        // Checked in the controller and then in the field, since an edit at a cut could be right
        // in one and shifted in the other.
        EXPECT_TRUE(note.text() == c.edited) << "the note's text is not the edit";
        EXPECT_TRUE(field.storedText() == c.edited) << "the field reads back another text";
        // Undone, key by key, the note is what it was, marks and all.
        while (note.text() != text && field.document()->isUndoAvailable())
            QTest::keyClick(&field, Qt::Key_Z, Qt::ControlModifier);
        EXPECT_TRUE(note.text() == text) << "undone, the note is not what it was";
        EXPECT_TRUE(field.storedText() == text) << "undone, the field reads back another text";
        // The text alone would also be right if the two pieces had stayed joined. A block that
        // begins at cut + 1 shows that the division is there again for the next case.
        EXPECT_EQ(field.document()->findBlock(cut + 1).position(), cut + 1) << "the cut did not come back";
    }
}

TEST(NotebookGlyphs, EveryGlyphTheNotebookDrawsHasItsArtwork)
{
    using namespace NotebookGlyphs;
    // The name serves only to say which glyph failed. A glyph added to the notebook is not checked
    // until it is entered here by hand.
    const struct {
        const char *name;
        VelminaIcon icon;
    } glyphs[] = {{"folder", folder()},   {"note", note()},         {"fromChat", fromChat()}, {"archive", archive()},
                  {"templates", templates()}, {"more", more()},     {"add", add()},           {"search", search()},
                  {"warning", warning()}, {"lock", lock()},         {"photo", photo()},       {"file", file()},
                  {"drawing", drawing()}, {"voice", voice()},       {"circle", circle()},     {"play", play()},
                  {"pause", pause()},     {"close", close()},       {"broken", broken()},     {"check", check()},
                  {"pencil", pencil()},   {"menu", menu()},         {"previous", previous()}, {"next", next()},
                  {"subNotes", subNotes()}, {"marker", marker()},   {"bold", bold()},         {"italic", italic()},
                  {"underline", underline()}, {"clearMarks", clearMarks()}, {"heading", heading()}, {"list", list()},
                  {"code", code()},       {"preview", preview()},   {"pen", pen()},           {"moveStroke", moveStroke()},
                  {"eraseStroke", eraseStroke()}, {"undo", undo()}, {"redo", redo()},         {"customColor", customColor()}};
    for (const auto &glyph : glyphs)
        EXPECT_TRUE(VelminaIcons::hasArtwork(glyph.icon)) << glyph.name;
}

TEST_F(NoteEditorTest, TheEditorsActionsAreIconsEachOfItsOwn)
{
    const QString plain = add(QStringLiteral("Заметка"), QStringLiteral("текст"));
    const QString markdown = add(QStringLiteral("Разметка"), QStringLiteral("# текст"), true);
    // One list for each kind of note, since a Markdown note has insert actions where a plain one
    // has marks. The pictures are compared within a list only, so an icon used in both is no
    // failure.
    const struct {
        QString id;
        std::vector<const char *> names;
    } notes[] = {
        {plain,
         {"notebook-mark-highlight", "notebook-mark-bold", "notebook-mark-italic", "notebook-mark-underline",
          "notebook-mark-clear", "notebook-editor-insert", "notebook-editor-children", "notebook-editor-menu",
          "notebook-search-previous", "notebook-search-next"}},
        {markdown,
         {"notebook-markdown-heading", "notebook-markdown-list", "notebook-markdown-bold", "notebook-markdown-italic",
          "notebook-markdown-code", "notebook-editor-insert", "notebook-editor-children", "notebook-editor-menu",
          "notebook-editor-markdown-toggle"}},
    };
    for (const auto &note : notes) {
        NotebookEditor *editor = open(note.id);
        QList<QImage> pictures;
        for (const char *name : note.names) {
            auto *button = named<QToolButton>(editor, name);
            ASSERT_NE(button, nullptr) << name;
            EXPECT_TRUE(button->text().isEmpty()) << name << " draws the text " << button->text().toStdString();
            // Stops here, because the picture compared below is drawn from this icon.
            ASSERT_FALSE(button->icon().isNull()) << name;
            EXPECT_FALSE(button->toolTip().isEmpty()) << name;
            const QImage picture = button->icon().pixmap(button->iconSize()).toImage();
            // Compared with all those before it, so every pair in a note is met once: ten icons
            // make 45 comparisons and nine make 36.
            for (int i = 0; i < int(pictures.size()); ++i)
                EXPECT_NE(picture, pictures[i]) << name << " looks like " << note.names[std::size_t(i)];
            pictures << picture;
        }
        ASSERT_TRUE(leave(editor));
    }
}

TEST_F(NoteEditorTest, AMarkdownNoteIsReadRenderedAndItsPreviewFollowsTheSource)
{
    NotebookEditor *editor =
        open(add({}, QStringLiteral("# Заголовок\n1) один\n+ два\n**жирный** текст\n```\nкод"), true), false);
    NotebookMarkdown *view = editor->markdownView();
    ASSERT_TRUE(view->isVisible());
    EXPECT_FALSE(editor->bodyField()->isVisible());
    // Read block by block as the reader sees it: "1)" becomes "1.", "+" becomes a bullet, and the
    // stars and the fence are gone from the text.
    QStringList lines;
    for (QTextBlock block = view->document()->begin(); block.isValid(); block = block.next())
        lines << block.text();
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Заголовок"), QStringLiteral("1. один"), QStringLiteral("• два"),
                                  QStringLiteral("жирный текст"), QStringLiteral("код")}))
        << "the unclosed fence ends the text as code";
    const auto formatAt = [&](int blockIndex, int at) {
        QTextCursor cursor(view->document()->findBlockByNumber(blockIndex));
        // A cursor without a selection reports the format of the character before it, so it has to
        // stand one place after the one asked about.
        cursor.setPosition(cursor.block().position() + at + 1);
        return cursor.charFormat();
    };
    EXPECT_EQ(formatAt(0, 0).font().pixelSize(), 26);
    EXPECT_EQ(formatAt(0, 0).fontWeight(), QFont::Bold);
    EXPECT_EQ(formatAt(3, 0).fontWeight(), QFont::Bold);
    // Character 8 of "жирный текст" is in the second word, so the bold must have ended with the
    // first.
    EXPECT_NE(formatAt(3, 8).fontWeight(), QFont::Bold);
    EXPECT_TRUE(formatAt(4, 0).fontFamilies().toStringList().contains(QStringLiteral("monospace")));

    // "Открыть исходник Markdown" turns editing on; the preview shows the edit.
    click(named(editor, "notebook-editor-markdown-toggle"));
    ASSERT_TRUE(editor->bodyField()->isVisible());
    EXPECT_FALSE(view->isVisible());
    // Typed in front of the old heading, so the new one becomes the first block of the preview and
    // can be read there.
    select(editor->bodyField(), 0, 0);
    type(editor->bodyField(), QStringLiteral("## Новый"));
    QTest::keyClick(editor->bodyField(), Qt::Key_Return);
    click(named(editor, "notebook-editor-markdown-toggle"));
    ASSERT_TRUE(view->isVisible());
    EXPECT_EQ(view->document()->begin().text(), QStringLiteral("Новый"));
    // A second-level heading is 21 px high against 26 for the first level above, so the level
    // comes from the number of signs.
    EXPECT_EQ(formatAt(0, 0).font().pixelSize(), 21);
}

TEST(NoteSearch, SharedNamesAreTheLastPartOfTheName)
{
    // Both kinds of slash part a name. Where the last part is empty, "." or "..", nothing usable
    // as a file name is left, and the key "k1" takes its place.
    const struct {
        const char *name, *shared;
    } cases[] = {{"photos/Photo.JPG", "Photo.JPG"}, {"a\\b.txt", "b.txt"}, {"docs/..", "k1"}, {"x/", "k1"}, {".", "k1"}};
    for (const auto &c : cases)
        EXPECT_EQ(notebookShareName(Json{{"key", "k1"}, {"name", c.name}}), QString::fromUtf8(c.shared)) << c.name;
}

TEST(NoteSearch, MatchesLiterallyWithoutRegardToCase)
{
    // The dot matches only a dot, so "axb" is passed over. Matches do not overlap: "аа" in "аааа"
    // is found at 0 and 2, not at 1. Spaces in the query count, and an empty query finds nothing.
    struct Case {
        const char *text, *query;
        std::vector<NoteTextRange> found;
    } cases[] = {
        {"ёж Ёж ЁЖ", "ЁЖ", {{0, 2}, {3, 5}, {6, 8}}},
        {"a.b axb", "a.b", {{0, 3}}},
        {"аааа", "аа", {{0, 2}, {2, 4}}},
        {"a  b", "  ", {{1, 3}}},
        {"abc", "", {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(findNoteMatches(QString::fromUtf8(c.text), QString::fromUtf8(c.query)), c.found) << c.query;
}

TEST_F(NoteEditorTest, SearchStepsWrapsAndReplacesOverTitleAndBody)
{
    // Three matches in all: 0 to 3 and 6 to 9 in the title, then 0 to 3 in the body. The title's
    // are counted first.
    const QString id = add(QStringLiteral("кот и кот"), QStringLiteral("кот"));
    NotebookEditor *editor = open(id, false);
    click(named(editor, "notebook-editor-search"));
    ASSERT_TRUE(processEventsUntil([&] { return editor->queryField()->hasFocus(); }));
    EXPECT_TRUE(editor->isEditing()) << "search works on the fields";
    QLabel *status = editor->findChild<QLabel *>(QStringLiteral("notebook-search-status"));
    EXPECT_EQ(status->text(), QStringLiteral("Введите текст"));
    typeKeys(editor->queryField(), QStringLiteral("КОТ"));
    EXPECT_EQ(status->text(), QStringLiteral("1 из 3"));
    EXPECT_EQ(editor->titleController().activeRange(), (NoteTextRange{0, 3}));
    // Going back from the first match wraps to the last, which is in the body; the title must then
    // give up its active range, as only one match is current at a time.
    click(named(editor, "notebook-search-previous"));
    EXPECT_EQ(status->text(), QStringLiteral("3 из 3"));
    EXPECT_EQ(editor->bodyController().activeRange(), (NoteTextRange{0, 3}));
    EXPECT_EQ(editor->titleController().activeRange(), std::nullopt);
    click(named(editor, "notebook-search-next"));
    EXPECT_EQ(status->text(), QStringLiteral("1 из 3"));
    click(named(editor, "notebook-search-next"));

    // The second one replaced by a text that holds the query: the next
    // match, once the second, is current, and nothing is replaced again.
    editor->bodyController().toggleStyle({0, 3}, QStringLiteral("bold"), 1);
    typeKeys(named<QLineEdit>(editor, "notebook-search-replacement"), QStringLiteral("котёнок"));
    // Two steps forward from the last match have made the second one current, and only that one
    // may change.
    click(named(editor, "notebook-search-replace"));
    EXPECT_EQ(editor->titleController().text(), QStringLiteral("кот и котёнок"));
    EXPECT_EQ(status->text(), QStringLiteral("2 из 3"));
    // The range 6 to 9 is now the "кот" with which the new word itself begins, so the count stays
    // at three.
    EXPECT_EQ(editor->titleController().activeRange(), (NoteTextRange{6, 9}));

    // The matches are fixed before replacing and each is replaced once. The "кот" inside "котёнок"
    // becomes "котёнок" with the old "ёнок" left behind it; searching the result again would never
    // come to an end.
    click(named(editor, "notebook-search-replace-all"));
    EXPECT_EQ(editor->titleController().text(), QStringLiteral("котёнок и котёнокёнок"));
    EXPECT_EQ(editor->bodyController().text(), QStringLiteral("котёнок"));
    EXPECT_EQ(editor->titleField()->toPlainText(), editor->titleController().text());
    ASSERT_EQ(editor->bodyController().marks().size(), 1u);
    // The bold covered 0 to 3, and the word put in its place has seven letters, so the mark has to
    // stretch to 7.
    EXPECT_EQ(editor->bodyController().marks()[0]["e"], 7) << "the bold did not keep covering the word";
    ASSERT_TRUE(snackShows(QStringLiteral("Заменено: 3"))) << "no count of the replacements";
    EXPECT_EQ(status->text(), QStringLiteral("1 из 3"));
    EXPECT_TRUE(editor->isDirty());

    // Pressing Enter without matches does nothing; closing clears the match.
    editor->queryField()->selectAll();
    // Typed over the selected query, so the search runs anew and finds nothing in either field.
    typeKeys(editor->queryField(), QStringLiteral("пёс"));
    EXPECT_EQ(status->text(), QStringLiteral("Совпадений нет"));
    QTest::keyClick(editor->queryField(), Qt::Key_Return);
    for (const char *action : {"notebook-search-next", "notebook-search-replace-all"})
        EXPECT_FALSE(named(editor, action)->isEnabled()) << action;
    // Closing must also take the current match away, or the field would go on holding an active
    // range with no search open.
    click(named(editor, "notebook-search-close"));
    EXPECT_FALSE(editor->isSearchOpen());
    EXPECT_EQ(editor->bodyController().activeRange(), std::nullopt);
}

} // namespace
} // namespace velmina::testing
