/*
 * Records a voice note and a round video into one new note, plays the voice note back, and then
 * checks at what moment typed text is written when the window is minimised. The helpers read the
 * editor's working entry and views afresh at each call, so the road can poll them while the
 * recordings come in. What the editor shows is checked first; the later checks read the notebook
 * store of the current user, by the id taken at the start. The parts run in order, since the count
 * of two assets at the end needs both recordings.
 */
#include "app/road_note_recordings.h"

#include "app/person_at_window.h"
#include "app/road_notebook.h"
#include "app/road_support.h"
#include "state/app_state.h"
#include "state/notebook/notebook_state.h"
#include "support/test_support.h"
#include "ui/composer/camera_capture_screen.h"
#include "ui/layout/navigator.h"
#include "ui/notebook/notebook_editor.h"
#include "ui/notebook/notebook_listing.h"
#include "ui/notebook/notebook_media.h"
#include "ui/notebook/notebook_screen.h"
#include "ui/notebook/notebook_views.h"

#include <QtCore/QDateTime>
#include <QtCore/QPointer>
#include <QtGui/QWindow>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace {

// The records of the editor's working entry of that kind.
std::vector<Json> assetsOfKind(NotebookEditor *editor, const char *kind)
{
    // The records are copied, so a result stays good while the entry changes. They keep the
    // entry's order.
    std::vector<Json> found;
    // An entry with no assets yet gives an empty list, which lets the road poll the size from the
    // first moment.
    if (const Json *assets = readArray(editor->entry(), {"assets"}))
        for (const Json &asset : *assets)
            if (readText(asset, {"kind"}) == QLatin1String(kind))
                found.push_back(asset);
    return found;
}

// The first voice player in view, or null while there is none. Views of other kinds fail the cast
// and are passed over.
NotebookVoiceAsset *voiceView(NotebookEditor *editor)
{
    for (QWidget *view : editor->assetViews())
        if (auto *voice = qobject_cast<NotebookVoiceAsset *>(view); voice && voice->isVisible())
            return voice;
    return nullptr;
}

// Rows are named after the key of their asset. The answer is null when no such widget is shown or
// when it is not a NotebookRow.
NotebookRow *shownRow(NotebookEditor *editor, const QString &key)
{
    auto *row = qobject_cast<NotebookRow *>(notebook_road::shownNamed(editor, QStringLiteral("notebook-asset-row-") + key));
    return row;
}

} // namespace

void noteRecordingsRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace notebook_road;
    NotebookScreen *notebook = openNotebook(person, window);
    ASSERT_NE(notebook, nullptr);
    NotebookEditor *editor = newNote(person, window, notebook);
    ASSERT_NE(editor, nullptr);
    const QString id = notebookEntryId(editor->entry());
    // Nothing is clicked first: the new note opens with the keyboard in its title, and the wait
    // below would fail if it did not.
    person.type(QStringLiteral("Голосом"));
    ASSERT_TRUE(processEventsUntil([&] { return editor->titleController().text() == QStringLiteral("Голосом"); }));

    // "Голосовое": the sheet records at once; "Сохранить" a second in.
    ASSERT_TRUE(addToNote(person, window, editor, QStringLiteral("voice")));
    VoiceRecorderSheet *sheet = nullptr;
    // A path alone would tell that recording began; the full second makes sure there is something
    // to play later. The sheet is kept outside the lambda so that the failure message can quote
    // its status.
    ASSERT_TRUE(processEventsUntil([&] {
        sheet = visibleOne<VoiceRecorderSheet>(window);
        return sheet && !sheet->recordingPath().isEmpty() && sheet->elapsedSeconds() >= 1;
    }, 15000)) << "the recorder sheet did not record: "
               << (sheet ? sheet->statusText().toStdString() : std::string("no sheet"));
    EXPECT_FALSE(sheet->error().has_value());
    // The text stops before the last digit, as the seconds run on while the road looks: 0:01 and
    // 0:04 both fit.
    EXPECT_TRUE(sheet->statusText().startsWith(QStringLiteral("Идёт запись · 0:0"))) << sheet->statusText().toStdString();
    person.shoot(QStringLiteral("note_recordings_01_recording"));
    ASSERT_TRUE(press(person, sheet->saveButton(), "\"Сохранить\""));
    // The record may be in the entry before it is saved, so the editor must also have nothing left
    // unsaved. A save error, if there is one, goes into the message.
    ASSERT_TRUE(processEventsUntil([&] { return assetsOfKind(editor, "voice").size() == 1 && !editor->isDirty(); }, 15000))
        << "the voice note did not come into the note; says: "
        << (editor->saveError() ? editor->saveError()->toStdString() : std::string("nothing"));
    // front() needs the list to have an element, which the wait above has made certain.
    EXPECT_EQ(readText(assetsOfKind(editor, "voice").front(), {"name"}), QStringLiteral("Голосовая заметка.m4a"));

    // It plays inside the note, and stands stopped at its length again
    // once it has played through.
    NotebookVoiceAsset *voice = nullptr;
    ASSERT_TRUE(processEventsUntil([&] { return (voice = voiceView(editor)) != nullptr; }))
        << "the voice note shows as no player";
    // Before the first playing the label reads 0:00; the true length is looked for after the
    // playing below.
    EXPECT_EQ(voice->label(), QStringLiteral("Голосовая заметка · 0:00"));
    ASSERT_TRUE(press(person, voice->playButton(), "\"Слушать\""));
    ASSERT_TRUE(processEventsUntil([&] { return voice->isPlaying(); }, 10000)) << "the voice note did not play";
    EXPECT_EQ(voice->playButton()->toolTip(), QStringLiteral("Пауза"));
    person.shoot(QStringLiteral("note_recordings_02_playing"));
    // Not playing is not enough, as that holds for any stop; progress back at 0 tells that the
    // player has returned to its start.
    ASSERT_TRUE(processEventsUntil([&] { return !voice->isPlaying() && voice->progress() == 0; }, 20000))
        << "the voice note did not play to its end";
    // Saving was pressed at some moment after the first second, so the length may come out as one
    // second or two.
    EXPECT_TRUE(voice->label().endsWith(QStringLiteral("0:01")) || voice->label().endsWith(QStringLiteral("0:02")))
        << voice->label().toStdString();
    EXPECT_EQ(voice->playButton()->toolTip(), QStringLiteral("Слушать"));

    // "Кружок": the camera page over the note; a right click on the
    // shutter starts the video and a second one ends it.
    ASSERT_TRUE(addToNote(person, window, editor, QStringLiteral("circle")));
    Navigator *navigator = Navigator::of(editor);
    ASSERT_NE(navigator, nullptr);
    // The page can be destroyed while the road still waits on it. The pointer then turns null and
    // the conditions below see that.
    QPointer<CameraCaptureScreen> camera;
    // The camera is ready, its controls are in view and the page has stopped moving; a click
    // before that could miss the shutter.
    ASSERT_TRUE(processEventsUntil([&] {
        camera = qobject_cast<CameraCaptureScreen *>(navigator->top());
        return camera && camera->state().ready() && camera->chrome()->isVisible() && pageSettled(camera);
    }, 15000)) << "the camera page did not open its camera";
    CameraShutter *shutter = camera->chrome()->shutter();
    // Waits until a click at this point would land on the shutter itself and not on something
    // lying over it.
    ASSERT_TRUE(processEventsUntil([&] { return person.reaches(shutter, person.pointOf(shutter)); }))
        << "something stays over the shutter";
    person.rightClickAt(person.pointOf(shutter));
    // Both the camera's state and the shutter have to tell of the recording, so the second click
    // comes as an end and not as another start.
    ASSERT_TRUE(processEventsUntil([&] { return camera && camera->state().recording() && shutter->recording(); }))
        << "no video started";
    person.shoot(QStringLiteral("note_recordings_03_circle"));
    person.rightClickAt(person.pointOf(shutter));
    ASSERT_TRUE(processEventsUntil([&] { return assetsOfKind(editor, "circle").size() == 1 && !editor->isDirty(); }, 20000))
        << "the round video did not come into the note";
    // The camera page has to be gone from over the note before its rows are looked at.
    ASSERT_TRUE(processEventsUntil([&] { return editor->isVisible() && pageSettled(editor); }));
    const Json circle = assetsOfKind(editor, "circle").front();
    EXPECT_EQ(readText(circle, {"name"}), QStringLiteral("Кружок.mp4"));
    NotebookRow *circleRow = nullptr;
    // The record can be in the entry before its row is laid out, so the row has a wait of its own.
    ASSERT_TRUE(processEventsUntil([&] { return (circleRow = shownRow(editor, readText(circle, {"key"}))) != nullptr; }));
    EXPECT_EQ(circleRow->subtitle(), QStringLiteral("MP4"));
    person.shoot(QStringLiteral("note_recordings_04_both"));
    // The store is asked and not the editor: this tells that both recordings were written and do
    // not just stand in the working entry.
    const Json *stored = state.notebook().storeFor(state.currentUserId()).entry(id);
    ASSERT_NE(stored, nullptr);
    ASSERT_TRUE(readArray(*stored, {"assets"}));
    EXPECT_EQ(readArray(*stored, {"assets"})->size(), 2u) << "the book does not hold both recordings";

    // Words typed and the window minimised at once: the note is written
    // then, before its pause after the last key would have written it.
    ASSERT_TRUE(clickWidget(person, editor->bodyField(), "the text"));
    person.type(QStringLiteral("Позвонить"));
    // Taken right after the last key, as the moment from which the delay of writing is measured.
    const qint64 typedAt = QDateTime::currentMSecsSinceEpoch();
    QWindow *handle = window.windowHandle();
    ASSERT_NE(handle, nullptr);
    handle->setWindowState(Qt::WindowMinimized);
    // Reads the entry anew at each call, so that a write made meanwhile is seen. A note that is
    // not in the store reads as empty text.
    const auto storedText = [&] {
        const Json *now = state.notebook().storeFor(state.currentUserId()).entry(id);
        return now ? readText(*now, {"text"}) : QString();
    };
    ASSERT_TRUE(processEventsUntil([&] { return handle->visibility() == QWindow::Minimized; }))
        << "the window did not minimise";
    // The text is awaited in the store while the window is still minimised; it is restored further
    // down.
    ASSERT_TRUE(processEventsUntil([&] { return storedText() == QStringLiteral("Позвонить"); }))
        << "the note was not written; the book has " << storedText().toStdString();
    const Json *written = state.notebook().storeFor(state.currentUserId()).entry(id);
    // Compares the note's own stamp in milliseconds and not the moment the road noticed the write,
    // so slow polling does not count. A stamp 200 after the last key passes, one 650 or more after
    // it fails.
    EXPECT_LT(readInt(*written, {"updated"}).value_or(0), typedAt + 650)
        << "the note was written only by the pause after the last key, not as the window went";
    // The window comes back before the last steps, since they click inside it.
    handle->setWindowState(Qt::WindowNoState);
    handle->requestActivate();
    ASSERT_TRUE(processEventsUntil([&] { return handle->visibility() != QWindow::Minimized && editor->isVisible(); }));

    ASSERT_TRUE(press(person, shownNamed(editor, QStringLiteral("notebook-editor-back")), "the editor's back"));
    ASSERT_TRUE(processEventsUntil([&] { return notebook->isVisible() && !notebook->isBusy(); }));
}

} // namespace velmina::testing
