// The note editor's screens for people to look at, narrow and wide, light
// and dark: a note with every kind of attachment, its save error, the add
// sheet, the drawing, and the recorder recording and without a microphone.

#include "support/fake_clock.h"
#include "support/fake_native_audio.h"
#include "support/test_support.h"
#include "ui/navigator_test_window.h"
#include "ui/notebook/notebook_fixture.h"

#include "platform/media_recording.h"
#include "ui/layout/overlay_host.h"
#include "ui/notebook/notebook_drawing.h"
#include "ui/notebook/notebook_editor.h"
#include "ui/notebook/notebook_listing.h"
#include "ui/notebook/notebook_media.h"
#include "ui/notebook/note_text_field.h"
#include "utils/atomic_file.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QImage>
#include <QtGui/QTextBlock>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// The book's writes, failing on request.
class BreakableDisk final : public FileLayer {
public:
    // Set only around the save-error shot: true before the key is typed, false again after the
    // picture, so the drawing that follows does not run on a failing disk.
    bool broken = false;
    // The flag is tested first, so a broken disk answers false without syncing; otherwise the real
    // layer's own answer is passed on.
    bool syncFile(QFile &file) override { return !broken && FileLayer::syncFile(file); }
    void waitBeforeRetry(int) override {}
};

// A microphone that is not there.
class AbsentMicrophone final : public AudioRecorder {
public:
    // With the encoder refused and the device list empty too, the sheet has nothing to record
    // with; the recorder loop waits for its error and not for a recording path.
    QCoro::Task<bool> hasPermission() override { co_return false; }
    QCoro::Task<bool> isEncoderSupported(AudioEncoder) override { co_return false; }
    QCoro::Task<std::vector<CaptureDeviceInfo>> listInputDevices() override { co_return {}; }
    QCoro::Task<> start(AudioRecordSettings, QString) override { co_return; }
    void setLevelListener(std::function<void(double)>) override {}
    QCoro::Task<std::optional<QString>> stop() override { co_return std::nullopt; }
    void release() override {}
};

struct Look {
    int width;
    const char *theme;
};

// Each test body runs once for every Look listed at the end, with a store, folder and window of
// its own, so no run sees another's notes.
class NoteEditorScreens : public ::testing::TestWithParam<Look> {
protected:
    void SetUp() override
    {
        runTask(store->ready());
        QDir().mkpath(dir.file(QStringLiteral("temp")));
        QDir().mkpath(dir.file(QStringLiteral("outside")));
        window = showNavigatorTestWindow(clock, {GetParam().width, 820}, QString::fromLatin1(GetParam().theme));
    }
    // The widgets go first because the pages refer to the store. Writes still under way are then
    // waited for while the disk and the folder they use exist.
    void TearDown() override
    {
        window.root.reset();
        finishNotebookWrites(*store);
    }
    // Keeps the pictures of the different looks from overwriting each other: the drawing at 400 in
    // the dark theme becomes "note_editor_drawing_400_dark".
    QString suffix() const
    {
        return QStringLiteral("_%1_%2").arg(GetParam().width).arg(QString::fromLatin1(GetParam().theme));
    }
    // Several turns of the event loop, because one posted layout or paint may post the next. The
    // fake clock does not move here, so nothing timed advances between the state a test reached
    // and its picture.
    void shoot(const QString &name)
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        saveScreenshot(window.root.get(), name + suffix());
    }
    // Ends the page transition on each poll, since the test does not move the fake clock to play
    // it out. The condition is asked only after that, so it may look at which page is on top.
    bool settled(const std::function<bool()> &until)
    {
        return processEventsUntil([&] {
            window.navigator->finishTransition();
            return until();
        });
    }
    // The import takes a path, so the bytes are first written under "outside", apart from the
    // store's own folders. The returned asset belongs to no note until a test puts it into an
    // entry's "assets".
    Json imported(const QString &name, const QByteArray &bytes, bool image)
    {
        const QString path = dir.file(QStringLiteral("outside/") + name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        file.close();
        return runTask(store->importAssetFile(path, name, image));
    }
    // Encoded in memory as PNG whatever name the asset gets later. A flat colour is enough, as
    // only its size and its place on the page matter in the shots.
    QByteArray picture(QSize size, QRgb color)
    {
        QImage image(size, QImage::Format_RGB32);
        image.fill(color);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return png;
    }

    // Declaration order matters: the store's initialiser uses the folder, vault, clock, archive
    // and disk, so they stand above it and, destroyed in reverse, outlive it. The window comes
    // last and so would go first.
    FakeClock clock;
    TempDir dir;
    NoSecrets vault;
    NoArchive archive;
    BreakableDisk disk;
    FakeNativeAudio audio;
    std::unique_ptr<NotebookStore> store = std::make_unique<NotebookStore>(
        NotebookStoreDeps{QStringLiteral("u1"), dir.file(QStringLiteral("documents")), dir.file(QStringLiteral("temp")),
                          SecureStorage(vault), clock, archive, &disk});
    NavigatorTestWindow window;
};

TEST_P(NoteEditorScreens, EveryAttachmentKindTheSaveErrorTheSheetsAndTheDrawing)
{
    // Each import is told only whether the file is an image, so the voice, circle and sticker get
    // their "kind" by hand afterwards, and the drawing its strokes.
    Json photo = imported(QStringLiteral("Море.jpg"), picture({640, 360}, 0xFF3A7CA5), true);
    Json drawing = imported(QStringLiteral("Рисунок.png"), picture({90, 120}, 0xFFFFFFFF), true);
    drawing["drawing"] = Json::parse(R"([{"color":4281806651,"width":4.0,"points":[[0.2,0.2],[0.8,0.8]]}])");
    Json voice = imported(QStringLiteral("Голосовая заметка.m4a"), "m4a", false);
    voice["kind"] = "voice";
    Json circle = imported(QStringLiteral("Кружок.mp4"), "mp4", false);
    circle["kind"] = "circle";
    Json sticker = imported(QStringLiteral("sticker.png"), picture({168, 168}, 0xFFE0A030), true);
    sticker["kind"] = "sticker";
    const Json file = imported(QStringLiteral("План поездки на выходные с длинным названием файла.pdf"), "pdf", false);
    Json entry = store->newEntry({.text = QStringLiteral("Что взять с собой"), .title = QStringLiteral("Поездка")});
    entry["assets"] = Json::array({photo, sticker, voice, drawing, circle, file});
    const QString id = notebookEntryId(entry);
    // Saved before the editor is made, because the editor's entry is dereferenced from the store
    // and has to be there.
    runTask(store->saveEntry(entry));

    auto *editor = new NotebookEditor({.store = *store,
                                       .entry = *store->entry(id),
                                       .editing = true,
                                       .clock = clock,
                                       .media = {.audio = &audio, .tempDir = dir.file(QStringLiteral("temp"))}});
    // The push is not awaited: the test has to go on while the page is open, and settled() tells
    // it when the page is on top.
    spawnDetached(withoutResult(window.navigator->push(editor)));
    ASSERT_TRUE(settled([&] { return window.navigator->top() == editor && editor->isVisible(); }));
    // Pictures are decoded some time after the page shows. Without this wait the shot could catch
    // an image view still empty.
    ASSERT_TRUE(processEventsUntil([&] {
        for (NotebookImageAsset *view : editor->findChildren<NotebookImageAsset *>())
            if (!view->isDecoded())
                return false;
        return true;
    }));
    shoot(QStringLiteral("note_editor_attachments"));
    auto *scrollArea = editor->findChild<QScrollArea *>(QStringLiteral("notebook-editor-scroll"));
    ASSERT_NE(scrollArea, nullptr);
    // A view's minimum width widens the whole column, so each must fit the window less 60: at most
    // 340 at 400 and 1140 at 1200. The file with the long name is the likely one to break this.
    for (QWidget *view : editor->assetViews())
        EXPECT_LE(view->minimumSizeHint().width(), GetParam().width - 60)
            << view->metaObject()->className() << " " << view->objectName().toStdString();
    EXPECT_FALSE(scrollArea->horizontalScrollBar()->isVisible()) << "the note is wider than its page";
    if (auto *scroll = editor->findChild<QAbstractScrollArea *>(QStringLiteral("notebook-editor-scroll")))
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    shoot(QStringLiteral("note_editor_attachments_end"));

    disk.broken = true;
    QTest::keyClick(editor->bodyField(), Qt::Key_End);
    editor->bodyField()->setFocus();
    QTest::keyClicks(editor->bodyField(), QStringLiteral("!"));
    // Past the editor's pause of 650 ms after the last key, so the save is tried now and meets the
    // broken disk.
    clock.advance(std::chrono::milliseconds(700));
    ASSERT_TRUE(processEventsUntil([&] { return editor->saveError().has_value(); }));
    shoot(QStringLiteral("note_editor_save_error"));
    disk.broken = false;

    QTest::mouseClick(editor->findChild<QWidget *>(QStringLiteral("notebook-editor-insert")), Qt::LeftButton);
    // A sheet still sliding in would move away from under the click, so both the end of its
    // animation and the button itself are waited for.
    ASSERT_TRUE(processEventsUntil([&] {
        OverlayLayer *layer = window.overlays->topLayer();
        return layer && !layer->isAnimating() && layer->findChild<QWidget *>(QStringLiteral("notebook-add-draw"));
    }));
    shoot(QStringLiteral("note_editor_add_sheet"));
    QTest::mouseClick(window.overlays->topLayer()->findChild<QWidget *>(QStringLiteral("notebook-add-draw")), Qt::LeftButton);
    NotebookDrawing *page = nullptr;
    ASSERT_TRUE(settled([&] {
        page = qobject_cast<NotebookDrawing *>(window.navigator->top());
        return page && page->isVisible();
    }));
    // Points are given as fractions of the paper, not in pixels, so the same drawing appears at
    // both window widths.
    const QRectF paper = page->paper()->paperRect();
    const auto at = [&](double x, double y) {
        return (paper.topLeft() + QPointF(paper.width() * x, paper.height() * y)).toPoint();
    };
    QTest::mousePress(page->paper(), Qt::LeftButton, {}, at(0.2, 0.2));
    // Ten steps carry the stroke from (0.2, 0.2) to (0.8, 0.5): 0.2 + 10 * 0.06 and 0.2 + 10 *
    // 0.03, which is where the button is let go.
    for (int i = 1; i <= 10; ++i)
        QTest::mouseMove(page->paper(), at(0.2 + i * 0.06, 0.2 + i * 0.03));
    QTest::mouseRelease(page->paper(), Qt::LeftButton, {}, at(0.8, 0.5));
    // Pressed and let go at one point, to show what a tap without movement leaves on the paper.
    QTest::mouseClick(page->paper(), Qt::LeftButton, {}, at(0.5, 0.8));
    shoot(QStringLiteral("note_editor_drawing"));
    window.navigator->pop();
    ASSERT_TRUE(settled([&] { return window.navigator->top() == editor; }));

    for (const bool microphone : {true, false}) {
        // The outer optional stays empty while the sheet is open. The inner one is the sheet's
        // answer, which may itself be empty, so one level could not tell "still open" from "closed
        // with nothing".
        std::optional<std::optional<QString>> closed;
        std::unique_ptr<AudioRecorder> recorder;
        // Declared outside the branch so that the devices last until the end of the pass, after
        // the sheet using their recorder has closed.
        std::unique_ptr<RecordingDevices> devices;
        if (microphone) {
            devices = createGeneratedRecordingDevices(clock);
            recorder = devices->createAudioRecorder();
        } else {
            recorder = std::make_unique<AbsentMicrophone>();
        }
        // Everything is passed as a parameter and nothing captured: the lambda object is gone
        // after this statement, while parameters live in the coroutine's frame until it ends.
        spawnDetached([](QWidget *over, std::unique_ptr<AudioRecorder> r, Clock *c, QString temp,
                         std::optional<std::optional<QString>> *out) -> QCoro::Task<> {
            auto showing = showVoiceRecorderSheet(over, std::move(r), *c, temp);
            *out = co_await std::move(showing);
        }(editor, std::move(recorder), &clock, dir.file(QStringLiteral("temp")), &closed));
        VoiceRecorderSheet *sheet = nullptr;
        ASSERT_TRUE(processEventsUntil([&] {
            sheet = window.root->findChild<VoiceRecorderSheet *>();
            return sheet && sheet->isVisible() && (microphone ? !sheet->recordingPath().isEmpty() : sheet->error().has_value());
        }));
        clock.advance(std::chrono::seconds(7));
        shoot(microphone ? QStringLiteral("note_editor_recorder_recording") : QStringLiteral("note_editor_recorder_no_microphone"));
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        // Both are needed before the next pass: an old sheet still in the tree could be found in
        // place of the new one, and this pass's devices are about to be destroyed.
        ASSERT_TRUE(processEventsUntil([&] { return closed.has_value() && !window.overlays->topLayer(); }));
    }
}

// A long note as a tap on its row opens it (read) and as "Редактировать"
// turns it (edited): its first screen, and its end with the last line whole.
TEST_P(NoteEditorScreens, ALongNoteReadAndEdited)
{
    QStringList paragraphs;
    for (int i = 1; i <= 12; ++i)
        paragraphs << QStringLiteral("%1. Проверить план поездки: билеты, гостиница, маршрут по городу и список вещей, "
                                     "которые нельзя забыть дома.")
                          .arg(i);
    paragraphs << QStringLiteral("Последняя строка заметки.");
    const QString text = paragraphs.join(QStringLiteral("\n"));
    Json entry = store->newEntry({.text = text, .title = QStringLiteral("Поездка в Казань")});
    // Marks count characters over the whole text. The first paragraph takes 0 to 106 and its line
    // break 107, so the bold stays in the first and the highlight, 120 to 170, lies wholly in the
    // second.
    entry["marks"] = Json::array({Json{{"s", 0}, {"e", 40}, {"k", "bold"}, {"v", 1}},
                                  Json{{"s", 120}, {"e", 170}, {"k", "highlight"}, {"v", 0xFFFFE540}}});
    const QString id = notebookEntryId(entry);
    runTask(store->saveEntry(entry));
    for (const bool editing : {false, true}) {
        auto *editor = new NotebookEditor({.store = *store, .entry = *store->entry(id), .editing = editing, .clock = clock});
        spawnDetached(withoutResult(window.navigator->push(editor)));
        ASSERT_TRUE(settled([&] { return window.navigator->top() == editor && editor->isVisible(); }));
        const QString mode = editing ? QStringLiteral("editing") : QStringLiteral("viewing");
        shoot(QStringLiteral("note_editor_long_") + mode);
        auto *scroll = editor->findChild<QAbstractScrollArea *>(QStringLiteral("notebook-editor-scroll"));
        ASSERT_NE(scroll, nullptr);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        auto *field = editing ? editor->bodyField() : editor->findChild<NoteTextField *>(QStringLiteral("notebook-editor-body"));
        ASSERT_NE(field, nullptr);
        // The page does the scrolling, so the field must be as tall as its text; a range above 0
        // would mean lines reachable only inside the field.
        EXPECT_EQ(field->verticalScrollBar()->maximum(), 0) << "the text scrolls inside its field";
        shoot(QStringLiteral("note_editor_long_") + mode + QStringLiteral("_end"));
        window.navigator->pop();
        ASSERT_TRUE(settled([&] { return window.navigator->top() != editor; }));
    }
}

// A paragraph long enough to be held in pieces, edited, at its first cut:
// the cut ends its line early, a mark goes on across it, and the caret
// stands at the next piece's start.
TEST_P(NoteEditorScreens, AParagraphHeldInPiecesAtItsFirstCut)
{
    // 57 characters repeated 200 times make 11400 without a line break, so a second block in the
    // document can come only from the field's own cutting.
    const QString text = QStringLiteral("Длинная мысль без переносов строки, которая идёт и идёт. ").repeated(200);
    Json entry = store->newEntry({.text = text, .title = QStringLiteral("Одна длинная мысль")});
    const QString id = notebookEntryId(entry);
    runTask(store->saveEntry(entry));
    auto *editor = new NotebookEditor({.store = *store, .entry = *store->entry(id), .editing = true, .clock = clock});
    spawnDetached(withoutResult(window.navigator->push(editor)));
    NoteTextField *field = editor->bodyField();
    ASSERT_TRUE(settled([&] { return window.navigator->top() == editor && field->document()->blockCount() > 1; }));
    // The last position of the first block, where its separator stands; position cut + 1 is the
    // start of the next piece.
    const int cut = field->document()->firstBlock().next().position() - 1;
    editor->bodyController().toggleStyle({cut - 12, cut + 10}, QStringLiteral("highlight"), 0xFFFFE540);
    QTextCursor caret = field->textCursor();
    caret.setPosition(cut + 1);
    field->setTextCursor(caret);
    field->setFocus();
    auto *scroll = editor->findChild<QScrollArea *>(QStringLiteral("notebook-editor-scroll"));
    ASSERT_NE(scroll, nullptr);
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // Measured on the scrolled page and not in the visible part, because the scroll bar's value is
    // in the page's coordinates; y - 200 then leaves the cut 200 px below the top.
    const int y = field->mapTo(scroll->widget(), field->cursorRect(caret).center()).y();
    ASSERT_GT(y, 300) << "the cut is on the page's first screen";
    scroll->verticalScrollBar()->setValue(y - 200);
    shoot(QStringLiteral("note_editor_pieces_cut"));
}

INSTANTIATE_TEST_SUITE_P(Looks, NoteEditorScreens,
                         ::testing::Values(Look{400, "light"}, Look{400, "dark"}, Look{1200, "light"}, Look{1200, "dark"}),
                         [](const ::testing::TestParamInfo<Look> &info) {
                             // Gives names such as "400_light"; test names may hold only letters,
                             // digits and underscores.
                             return std::to_string(info.param.width) + "_" + info.param.theme;
                         });

} // namespace
} // namespace velmina::testing
