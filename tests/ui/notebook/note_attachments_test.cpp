// A note's attachments in the editor: the add sheet and the file, camera,
// drawing and voice flows, what the list shows for each record, opening a
// file under a safe name, the picture viewer, removing, and the voice
// note's recorder and player.

#include "support/fake_clock.h"
#include "support/fake_native_audio.h"
#include "support/test_support.h"
#include "ui/navigator_test_window.h"
#include "ui/notebook/notebook_fixture.h"

#include "platform/file_opener.h"
#include "platform/media_recording.h"
#include "services/audio_player.h"
#include "ui/composer/media_pickers.h"
#include "ui/layout/overlay_host.h"
#include "ui/notebook/notebook_drawing.h"
#include "ui/notebook/notebook_editor.h"
#include "ui/notebook/notebook_listing.h"
#include "ui/notebook/notebook_media.h"
#include "ui/notebook/notebook_views.h"
#include "utils/completion.h"
#include "utils/error_report.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtGui/QImage>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// The file dialog as a test answers it: the files it is given, or none.
class ScriptedPicker final : public FilePicker {
public:
    // Left empty, this stands for a dismissed dialog: pick() then answers nullopt, not a list
    // without files.
    std::vector<PickedFile> answer;
    std::vector<FilePickerRequest> asked;
    QCoro::Task<std::optional<std::vector<PickedFile>>> pick(FilePickerRequest request) override
    {
        // The request is kept before the answer is chosen, so a dismissed dialog is recorded too
        // and a test can check which file type was asked for.
        asked.push_back(request);
        if (answer.empty())
            co_return std::nullopt;
        co_return answer;
    }
};

// What would have been opened, and the system's answer.
class OpenedFiles final : public FileOpener {
public:
    // Runs in step with `contents`: entry i of both belongs to the same call of open().
    QStringList paths;
    QList<QByteArray> contents;
    // What open() returns. A refused file is still recorded, so a test tells a failed opening from
    // one that was not tried.
    bool answer = true;
    bool open(const QString &path) override
    {
        paths << path;
        QFile file(path);
        // The file is read during the call, so later checks do not depend on the copy staying on
        // disk. An unreadable file adds an empty array, which keeps the two lists the same length.
        contents << (file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
        return answer;
    }
};

// What the sheet did with a scripted microphone. The sheet owns its
// recorder and deletes it as it closes, so a test reads this record, which
// it shares, never the recorder it has handed over.
struct RecorderLog {
    // Empty until start() has got past its failure check, so a test can wait on it as the sign
    // that recording began.
    std::optional<AudioRecordSettings> settings;
    QString path;
    // Separate from `deleted`: release() gives the microphone back, while the destructor marks the
    // end of the object. A test can then demand both.
    bool released = false;
    bool deleted = false;
};

// A microphone the test scripts: allowed or not, starting or failing.
class ScriptedRecorder final : public AudioRecorder {
public:
    bool allowed = true;
    bool startFails = false;
    // Null lets stop() finish without waiting. A test that sets it must do so before handing the
    // recorder over, and must keep its own pointer to complete it later.
    std::shared_ptr<Completion<>> held;
    std::shared_ptr<RecorderLog> log = std::make_shared<RecorderLog>();
    ~ScriptedRecorder() override { log->deleted = true; }
    QCoro::Task<bool> hasPermission() override { co_return allowed; }
    QCoro::Task<bool> isEncoderSupported(AudioEncoder) override { co_return true; }
    QCoro::Task<std::vector<CaptureDeviceInfo>> listInputDevices() override { co_return {}; }
    QCoro::Task<> start(AudioRecordSettings given, QString to) override
    {
        // The failure comes before the log or the disk is touched, so after a failed start
        // `settings` and `path` are still empty and no file exists.
        if (startFails)
            throw CaptureError("no input");
        log->settings = given;
        log->path = to;
        // A real file is written at the path the sheet chose, because the tests judge saving and
        // cancelling by whether that file exists afterwards.
        QFile file(to);
        file.open(QIODevice::WriteOnly);
        file.write("voice");
        co_return;
    }
    // The listener is dropped, so a sheet under test gets no sound levels from this recorder.
    void setLevelListener(std::function<void(double)>) override {}
    QCoro::Task<std::optional<QString>> stop() override
    {
        // A held stop goes on when the test lets it, as a recording still
        // being written does; it touches nothing of the recorder after.
        const std::shared_ptr<RecorderLog> written = log;
        // The recorder may be deleted while this waits. `held` is therefore read before the wait
        // and not after it, and the lines below use `written`, which lives in the coroutine's own
        // frame.
        if (held) {
            auto writing = held->wait();
            co_await std::move(writing);
        }
        // An empty path means start() did not get as far as recording, so there is no file to
        // name.
        if (written->path.isEmpty())
            co_return std::nullopt;
        co_return copyOf(written->path);
    }
    void release() override { log->released = true; }
};

// A small picture file of its own.
QString writePicture(const QString &path, QSize size = {64, 48})
{
    // save() below gets no format and picks one from the suffix of the path, so callers must pass
    // a name such as d.png or Photo.JPG that Qt can write.
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(0xFF336699);
    EXPECT_TRUE(picture.save(path));
    return path;
}

// Writes the bytes as they are and returns the path, so that the call can stand inside another.
// The check is an EXPECT because an ASSERT cannot be used in a function that returns a value.
QString writeText(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

// Runs a real editor page on a real store, with the file dialog, the opener, the audio and the
// capture devices replaced. Under `dir`, "temp" is the temporary folder given to both store and
// editor, and "outside" holds the files a user would pick. A test usually saves an entry with
// add(), shows it with open(), acts through widgets and then reads the result back with
// storedAssets().
class NoteAttachmentsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        runTask(store->ready());
        QDir().mkpath(dir.file(QStringLiteral("temp")));
        QDir().mkpath(dir.file(QStringLiteral("outside")));
        window = showNavigatorTestWindow(clock, {400, 760}, QStringLiteral("light"));
    }
    void TearDown() override
    {
        // The window goes first because the editor in it works on `*store`. The writes still under
        // way are finished after that, while the store and its folder exist.
        window.root.reset();
        finishNotebookWrites(*store);
    }

    // Saves a new entry with these attachment records and returns its id. The save is run to its
    // end, so open() can look the entry up straight away.
    QString add(Json assets = Json::array(), const QString &title = QStringLiteral("Поездка"))
    {
        Json entry = store->newEntry({.title = title});
        entry["assets"] = std::move(assets);
        // Read before the entry is moved into saveEntry(), after which it may no longer hold an
        // id.
        const QString id = notebookEntryId(entry);
        runTask(store->saveEntry(std::move(entry)));
        return id;
    }
    // A record of a file copied in as the store does it.
    Json imported(const QString &source, const QString &name, bool image)
    {
        return runTask(store->importAssetFile(source, name, image));
    }
    // Pushes an editor for an entry that add() has already saved; the lookup is dereferenced
    // unchecked, so an unknown id would crash. With `editing` false the page is for reading, where
    // a click on a picture or file leads elsewhere than in editing mode.
    NotebookEditor *open(const QString &id, bool editing = true)
    {
        auto *editor = new NotebookEditor({.store = *store,
                                           .entry = *store->entry(id),
                                           .editing = editing,
                                           .clock = clock,
                                           .media = {.files = &picker,
                                                     .opener = &opener,
                                                     .recording = recording.get(),
                                                     .audio = &audio,
                                                     .tempDir = dir.file(QStringLiteral("temp"))}});
        // The push is started without waiting for its result, since the page has to stay up for
        // the test. The wait on the next line tells when it is on top and visible.
        spawnDetached(withoutResult(window.navigator->push(editor)));
        EXPECT_TRUE(settled([&] { return window.navigator->top() == editor && editor->isVisible(); }));
        return editor;
    }
    // Waits for a condition as processEventsUntil() does, but ends the navigator's page transition
    // before each check. The fake clock moves only when a test moves it, so a wait for a page
    // should go through here.
    bool settled(const std::function<bool()> &until)
    {
        return processEventsUntil([&] {
            window.navigator->finishTransition();
            return until();
        });
    }
    // Clicks the middle of a widget that a user could really click. A failed ASSERT leaves this
    // helper only, and the calling test goes on, so tests that use the widget later check it
    // themselves.
    void click(QWidget *widget)
    {
        ASSERT_NE(widget, nullptr);
        ASSERT_TRUE(widget->isVisible() && widget->isEnabled()) << widget->objectName().toStdString();
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    // Waits for a widget of this name and type that is visible and returns the first one found.
    // Hidden widgets of the same name are passed over. After a failed wait the answer is null, so
    // check it before using it.
    template <typename W = QWidget>
    W *shown(const QString &name)
    {
        W *found = nullptr;
        EXPECT_TRUE(settled([&] {
            for (W *widget : window.root->findChildren<W *>(name))
                if (widget->isVisible()) {
                    found = widget;
                    return true;
                }
            return false;
        })) << "no " << name.toStdString();
        return found;
    }
    // "Добавить в заметку", then the tile of that key.
    void choose(NotebookEditor *editor, const QString &key)
    {
        click(editor->findChild<QWidget *>(QStringLiteral("notebook-editor-insert")));
        QWidget *tile = shown(QStringLiteral("notebook-add-") + key);
        // The tile can be visible while the sheet is still moving into place, so visibility alone
        // is not enough: the click waits until the top layer has stopped animating.
        ASSERT_TRUE(settled([&] {
            OverlayLayer *layer = window.overlays->topLayer();
            return layer && !layer->isAnimating();
        }));
        click(tile);
    }
    // Reads the attachments from the store, not from the editor, so what appears here has reached
    // the store. An unknown entry, or one without the key, gives an empty array, which lets a test
    // poll size() from the start.
    Json storedAssets(const QString &id) const
    {
        const Json *entry = store->entry(id);
        return entry && entry->contains("assets") ? (*entry)["assets"] : Json::array();
    }
    bool snackShows(const QString &text)
    {
        // Each check moves the clock by 250 ms, so a message that appears after an animation or a
        // delay gets its time. The label's text must match exactly.
        return processEventsUntil([&] {
            clock.advance(std::chrono::milliseconds(250));
            for (QLabel *label : window.root->findChildren<QLabel *>())
                if (label->isVisible() && label->text() == text)
                    return true;
            return false;
        });
    }
    // Lists files in the folder and in its subfolders; empty folders do not count.
    QStringList filesUnder(const QString &folder) const
    {
        QStringList found;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            found << it.next();
        return found;
    }

    // The order of these members matters. They are destroyed from the last to the first, so the
    // window and the store go before the clock, the folder and the fakes they were given.
    FakeClock clock;
    TempDir dir;
    NoSecrets vault;
    NoArchive archive;
    ScriptedPicker picker;
    OpenedFiles opener;
    FakeNativeAudio audio;
    std::unique_ptr<RecordingDevices> recording = createGeneratedRecordingDevices(clock);
    std::unique_ptr<NotebookStore> store = std::make_unique<NotebookStore>(
        NotebookStoreDeps{QStringLiteral("u1"), dir.file(QStringLiteral("documents")), dir.file(QStringLiteral("temp")),
                          SecureStorage(vault), clock, archive});
    NavigatorTestWindow window;
};

TEST_F(NoteAttachmentsTest, APickedPhotoKeepsItsNameUnderALowerCaseKeyAndIsSaved)
{
    const QString id = add();
    NotebookEditor *editor = open(id);
    picker.answer = {{.path = writePicture(dir.file(QStringLiteral("outside/Photo.JPG"))), .name = QStringLiteral("Photo.JPG")}};
    // The sheet is opened by hand and not with choose(), because its tiles are to be checked
    // before one of them is clicked.
    click(editor->findChild<QWidget *>(QStringLiteral("notebook-editor-insert")));
    ASSERT_NE(shown(QStringLiteral("notebook-add-photo")), nullptr);
    for (const char *tile : {"photo", "file", "draw", "voice", "circle", "child"})
        EXPECT_NE(shown(QStringLiteral("notebook-add-") + QLatin1String(tile)), nullptr);
    saveScreenshot(window.root.get(), QStringLiteral("notebook_add_sheet_400_light"));
    click(shown(QStringLiteral("notebook-add-photo")));
    // The test does not move the clock here, so the added photo has to be saved without a delay
    // being waited out.
    ASSERT_TRUE(processEventsUntil([&] { return storedAssets(id).size() == 1; })) << "the photo was not saved";
    ASSERT_EQ(picker.asked.size(), 1u);
    EXPECT_EQ(picker.asked[0].type, FilePickerType::images);
    const Json asset = storedAssets(id)[0];
    // The two names part here: the record keeps "Photo.JPG" as the user knows it, while the key
    // under which the store holds the file ends in ".jpg".
    EXPECT_EQ(readText(asset, {"name"}), QStringLiteral("Photo.JPG"));
    EXPECT_TRUE(readText(asset, {"key"}).endsWith(QLatin1String(".jpg")));
    EXPECT_TRUE(readFlag(asset, {"image"}));
    auto *view = shown<NotebookImageAsset>(QStringLiteral("notebook-image-asset-") + readText(asset, {"key"}));
    ASSERT_NE(view, nullptr);
    // Decoding ends some time after the view appears, so the checks on its outcome wait for it.
    ASSERT_TRUE(processEventsUntil([&] { return view->isDecoded(); }));
    EXPECT_FALSE(view->isBroken());
    // The width comes from the window in device pixels, not from the picture, which is just 64
    // wide. A window 400 wide gives 400 at a ratio of 1 and 800 at a ratio of 2.
    EXPECT_EQ(view->decodeWidth(), int(std::lround(window.root->width() * view->devicePixelRatioF())));
    saveScreenshot(window.root.get(), QStringLiteral("notebook_attachment_photo_400_light"));
}

TEST_F(NoteAttachmentsTest, RowsTellTheKindOfEachRecord)
{
    const Json circle = imported(writeText(dir.file(QStringLiteral("outside/c.mp4")), "mp4"), QStringLiteral("Кружок.mp4"), false);
    Json circleRecord = circle;
    // The kind is set by hand on a copy of the imported record. It does not change the subtitle,
    // which still comes from the name's suffix.
    circleRecord["kind"] = "circle";
    const Json plain = imported(writeText(dir.file(QStringLiteral("outside/README")), "x"), QStringLiteral("README"), false);
    const Json song = imported(writeText(dir.file(QStringLiteral("outside/s.ogg")), "x"), QStringLiteral("песня.ogg"), false);
    const QString id = add(Json::array({circleRecord, plain, song}));
    NotebookEditor *editor = open(id, false);
    // The subtitle is the suffix in capitals: "Кружок.mp4" gives "MP4" and "песня.ogg" gives
    // "OGG". "README" has no suffix and falls back to "Файл".
    const struct {
        Json record;
        const char *subtitle;
    } rows[] = {{circleRecord, "MP4"}, {plain, "Файл"}, {song, "OGG"}};
    for (const auto &row : rows) {
        auto *shownRow = shown<NotebookRow>(QStringLiteral("notebook-asset-row-") + readText(row.record, {"key"}));
        ASSERT_NE(shownRow, nullptr);
        EXPECT_EQ(shownRow->subtitle(), QString::fromUtf8(row.subtitle));
    }
    (void)editor;
    // From here the function is called directly on records that have no file behind them: the
    // subtitle needs nothing but the record.
    Json picture = {{"image", true}, {"name", "Рисунок.png"}};
    EXPECT_EQ(notebookAssetSubtitle(picture), QStringLiteral("Рисунок"));
    // An empty list of strokes is enough: it is the presence of the key that makes the picture an
    // editable drawing.
    picture["drawing"] = Json::array();
    EXPECT_EQ(notebookAssetSubtitle(picture), QStringLiteral("Редактируемый рисунок"));
    // An image does not show its suffix. This record differs from the first one above in its name
    // alone, and that turns "Рисунок" into "Изображение".
    EXPECT_EQ(notebookAssetSubtitle({{"image", true}, {"name", "IMG_1.heic"}}), QStringLiteral("Изображение"));
    saveScreenshot(window.root.get(), QStringLiteral("notebook_attachment_rows_400_light"));
}

TEST_F(NoteAttachmentsTest, ACircleVideoIsAddedAndACameraPhotoAddsNothing)
{
    const QString id = add();
    NotebookEditor *editor = open(id);
    const QString captured = writeText(dir.file(QStringLiteral("temp/clip.mp4")), "mp4");
    choose(editor, QStringLiteral("circle"));
    ASSERT_TRUE(settled([&] { return window.navigator->top() != editor; })) << "no camera page";
    saveScreenshot(window.root.get(), QStringLiteral("notebook_attachment_camera_400_light"));
    // The test answers in the camera page's place by popping it with the map the editor expects:
    // the file's path and its type. No capture takes place.
    window.navigator->pop(QVariant(QVariantMap{{QStringLiteral("file"), captured}, {QStringLiteral("type"), QStringLiteral("video")}}));
    ASSERT_TRUE(processEventsUntil([&] { return storedAssets(id).size() == 1; }));
    const Json asset = storedAssets(id)[0];
    EXPECT_EQ(readText(asset, {"kind"}), QStringLiteral("circle"));
    EXPECT_EQ(readText(asset, {"name"}), QStringLiteral("Кружок.mp4"));
    // The store has its own copy by now, so the captured clip must be gone from the temporary
    // folder.
    EXPECT_FALSE(QFile::exists(captured)) << "the camera's own file stays behind";
    auto *row = shown<NotebookRow>(QStringLiteral("notebook-asset-row-") + readText(asset, {"key"}));
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->subtitle(), QStringLiteral("MP4"));
    saveScreenshot(window.root.get(), QStringLiteral("notebook_attachment_circle_400_light"));

    // The same path again, but the camera answers with a photo. The circle added above has to
    // remain the one attachment.
    const QString photo = writePicture(dir.file(QStringLiteral("temp/shot.jpg")));
    choose(editor, QStringLiteral("circle"));
    ASSERT_TRUE(settled([&] { return window.navigator->top() != editor; }));
    window.navigator->pop(QVariant(QVariantMap{{QStringLiteral("file"), photo}, {QStringLiteral("type"), QStringLiteral("photo")}}));
    ASSERT_TRUE(settled([&] { return window.navigator->top() == editor; }));
    // Nothing is expected to happen, so there is nothing to wait for. Two seconds and a round of
    // events give a late save or message the chance to show itself.
    clock.advance(std::chrono::seconds(2));
    QCoreApplication::processEvents();
    EXPECT_EQ(editor->entry()["assets"].size(), 1u) << "a photo is no circle";
    EXPECT_FALSE(editor->isDirty());
    // Ignoring the photo must not look like a failure either, so no visible label may report an
    // unsaved entry.
    for (QLabel *label : window.root->findChildren<QLabel *>())
        EXPECT_FALSE(label->isVisible() && label->text().startsWith(QStringLiteral("Запись не сохранена")));
}

TEST_F(NoteAttachmentsTest, AnEditedDrawingTakesItsPlaceAndTheOldFileGoesAfterTheSave)
{
    const QString first = writeText(dir.file(QStringLiteral("outside/a.txt")), "a");
    Json drawing = imported(writePicture(dir.file(QStringLiteral("outside/d.png")), {90, 120}), QStringLiteral("Рисунок.png"), true);
    drawing["drawing"] = Json::parse(R"([{"color":4281806651,"width":4.0,"points":[[0.2,0.2],[0.8,0.8]]}])");
    // The drawing stands between two plain files, so that a replacement put at the end or the
    // start of the list would be noticed.
    const QString id = add(Json::array({imported(first, QStringLiteral("a.txt"), false), drawing,
                                        imported(first, QStringLiteral("b.txt"), false)}));
    // Both are taken before editing. The new drawing gets a key of its own, so afterwards the old
    // file could not be found through the entry.
    const QString oldKey = readText(drawing, {"key"});
    const QString oldFile = store->assetFile(oldKey);
    ASSERT_TRUE(QFile::exists(oldFile));
    NotebookEditor *editor = open(id);
    auto *view = shown<NotebookImageAsset>(QStringLiteral("notebook-image-asset-") + oldKey);
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(processEventsUntil([&] { return view->isDecoded(); }));
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(view->width() / 3, view->height() / 2));
    NotebookDrawing *page = nullptr;
    ASSERT_TRUE(settled([&] {
        page = qobject_cast<NotebookDrawing *>(window.navigator->top());
        return page && page->isVisible();
    })) << "editing mode opens the drawing itself";
    // The stroke stored in the record has been loaded, so the page continues the old drawing and
    // does not start an empty one.
    EXPECT_EQ(page->state().strokes().size(), 1u);
    const QRectF paper = page->paper()->paperRect();
    // The point is worked out from the paper's rectangle, which need not fill the widget. One
    // click makes one stroke: 1 loaded and 1 new give the 2 counted after the save.
    QTest::mouseClick(page->paper(), Qt::LeftButton, {}, (paper.topLeft() + QPointF(paper.width() * 0.5, paper.height() * 0.1)).toPoint());
    click(page->findChild<QWidget *>(QStringLiteral("notebook-drawing-save")));
    // The size is checked before assets[1] is read, and the changed key shows that the new picture
    // has been stored.
    ASSERT_TRUE(processEventsUntil([&] {
        const Json assets = storedAssets(id);
        return assets.size() == 3 && readText(assets[1], {"key"}) != oldKey;
    })) << "the new drawing did not take the old one's place";
    const Json assets = storedAssets(id);
    EXPECT_EQ(readText(assets[0], {"name"}), QStringLiteral("a.txt"));
    EXPECT_EQ(readText(assets[2], {"name"}), QStringLiteral("b.txt"));
    EXPECT_EQ(assets[1]["drawing"].size(), 2u);
    EXPECT_EQ(readText(assets[1], {"name"}), QStringLiteral("Рисунок.png"));
    // The old file goes after the entry is saved, so its removal needs a wait of its own. In the
    // other order a failed save would leave a record that points to no file.
    EXPECT_TRUE(processEventsUntil([&] { return !QFile::exists(oldFile); })) << "the old drawing's file stayed";
    EXPECT_TRUE(filesUnder(dir.file(QStringLiteral("temp"))).isEmpty()) << "the picture's temporary file stayed";
    (void)editor;
}

TEST_F(NoteAttachmentsTest, AFileOpensAsACopyUnderASafeNameInAFolderOfItsOwn)
{
    const QString source = writeText(dir.file(QStringLiteral("outside/plan.txt")), "план");
    // The two records share a source and a name but have keys of their own, which is what gives
    // each its own row to click.
    const Json colon = imported(source, QStringLiteral("план: что? где.txt"), false);
    const Json again = imported(source, QStringLiteral("план: что? где.txt"), false);
    const QString id = add(Json::array({colon, again}));
    open(id, false);
    click(shown(QStringLiteral("notebook-asset-row-") + readText(colon, {"key"})));
    ASSERT_TRUE(processEventsUntil([&] { return opener.paths.size() == 1; }));
    click(shown(QStringLiteral("notebook-asset-row-") + readText(again, {"key"})));
    ASSERT_TRUE(processEventsUntil([&] { return opener.paths.size() == 2; }));
    const QString root = QDir(dir.file(QStringLiteral("temp"))).filePath(QStringLiteral("notebook_open"));
    // A path has the form temp/notebook_open/<own folder>/<name>, so going up twice from the file
    // must lead to `root`. In the name the colon and the question mark became underscores, while
    // the spaces stayed.
    for (int i = 0; i < 2; ++i) {
        const QFileInfo copy(opener.paths[i]);
        EXPECT_EQ(copy.fileName(), QStringLiteral("план_ что_ где.txt"));
        EXPECT_EQ(QFileInfo(copy.absolutePath()).absolutePath(), QFileInfo(root).absoluteFilePath());
        EXPECT_EQ(opener.contents[i], QByteArray("план"));
    }
    EXPECT_NE(QFileInfo(opener.paths[0]).absolutePath(), QFileInfo(opener.paths[1]).absolutePath())
        << "two files of one name share a folder";

    // Now the system refuses the file, and the user has to be told.
    opener.answer = false;
    click(shown(QStringLiteral("notebook-asset-row-") + readText(colon, {"key"})));
    EXPECT_TRUE(snackShows(QStringLiteral("Не удалось открыть файл")));
}

TEST(NotebookOpenName, NamesFromOutsideBecomeSafeBaseNames)
{
    // Separators, reserved signs and control characters become underscores. U+202E is replaced
    // because it reverses the text after it: "photo", the mark and "gpj.exe" would be shown as
    // "photoexe.jpg". Outer spaces and trailing dots go, and device names of Windows get a leading
    // underscore, in either case and with or without a suffix. An empty result means that no
    // usable name was left.
    const struct {
        const char *name, *opened;
    } cases[] = {
        {"отчёт: итог?.pdf", "отчёт_ итог_.pdf"},
        {"a/b\\c*d|e\"f<g>h.txt", "a_b_c_d_e_f_g_h.txt"},
        {"photo\u202Egpj.exe", "photo_gpj.exe"},
        {"заметка.txt...", "заметка.txt"},
        {"  CON.txt ", "_CON.txt"},
        {"nul", "_nul"},
        {"line\nbreak.txt", "line_break.txt"},
        {"..", ""},
        {"   ", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(notebookOpenName(QString::fromUtf8(c.name)), QString::fromUtf8(c.opened)) << c.name;
}

TEST_F(NoteAttachmentsTest, AMissingPhotoSaysSoAndAPictureOpensInTheViewerForEditing)
{
    // A well-formed record whose file was never imported, as if the file had been lost from the
    // store.
    Json missing = {{"key", "0d9a2b8c-6f1e-4a3b-9c7d-2e5f8a1b3c4d.jpg"}, {"name", "пропало.jpg"}, {"image", true}};
    Json drawing = imported(writePicture(dir.file(QStringLiteral("outside/d.png")), {90, 120}), QStringLiteral("Рисунок.png"), true);
    drawing["drawing"] = Json::parse(R"([{"color":4281806651,"width":4.0,"points":[[0.5,0.5]]}])");
    const QString id = add(Json::array({missing, drawing}));
    open(id, false);
    auto *broken = shown<NotebookImageAsset>(QStringLiteral("notebook-image-asset-") + readText(missing, {"key"}));
    ASSERT_NE(broken, nullptr);
    // isDecoded() means that the attempt has ended, not that it succeeded; isBroken() gives the
    // outcome.
    ASSERT_TRUE(processEventsUntil([&] { return broken->isDecoded(); }));
    EXPECT_TRUE(broken->isBroken());
    EXPECT_EQ(broken->removeButton(), nullptr) << "nothing is removed while reading";

    auto *picture = shown<NotebookImageAsset>(QStringLiteral("notebook-image-asset-") + readText(drawing, {"key"}));
    ASSERT_TRUE(processEventsUntil([&] { return picture->isDecoded(); }));
    saveScreenshot(window.root.get(), QStringLiteral("notebook_attachment_pictures_400_light"));
    // While reading, a click on a drawing opens the viewer. In editing mode the same click goes
    // straight to the drawing page.
    QTest::mouseClick(picture, Qt::LeftButton, {}, picture->rect().center());
    NotebookPictureViewer *viewer = nullptr;
    ASSERT_TRUE(settled([&] {
        viewer = qobject_cast<NotebookPictureViewer *>(window.navigator->top());
        return viewer && viewer->isVisible() && viewer->isDecoded();
    }));
    EXPECT_FALSE(viewer->isBroken());
    // An angle delta of 120 is one notch of an ordinary mouse wheel. sendEvent() delivers it
    // before returning, so the zoom can be checked on the next line.
    QWheelEvent wheel(QPointF(200, 400), viewer->mapToGlobal(QPointF(200, 400)), {}, {0, 120}, Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(viewer, &wheel);
    EXPECT_GT(viewer->zoom(), 1.0);
    saveScreenshot(window.root.get(), QStringLiteral("notebook_picture_viewer_400_light"));
    // The way from the viewer to the drawing page is its edit button, tried here on a record that
    // has strokes.
    click(viewer->editButton());
    ASSERT_TRUE(settled([&] { return qobject_cast<NotebookDrawing *>(window.navigator->top()) != nullptr; }))
        << "\"Редактировать рисунок\" opened no drawing";
}

TEST_F(NoteAttachmentsTest, RemovingTwiceLeavesNoRecordOfThatKey)
{
    const QString source = writeText(dir.file(QStringLiteral("outside/x.txt")), "x");
    const Json file = imported(source, QStringLiteral("x.txt"), false);
    const QString key = readText(file, {"key"});
    // The first record is there twice under one key, and the third has the same source but another
    // key. Removal goes by key, so 3 records must become 1.
    const QString id = add(Json::array({file, file, imported(source, QStringLiteral("y.txt"), false)}));
    NotebookEditor *editor = open(id);
    auto *row = shown(QStringLiteral("notebook-asset-row-") + key);
    ASSERT_NE(row, nullptr);
    QWidget *remove = row->findChild<QWidget *>(QStringLiteral("notebook-asset-remove"));
    click(remove);
    // Uses QTest directly because click() insists on a visible, enabled widget, which this button
    // may no longer be after the first click.
    QTest::mouseClick(remove, Qt::LeftButton, {}, remove->rect().center()); // before the row is gone
    // The editor's own entry must be right at once, before the save that the next wait is for.
    for (const Json &asset : editor->entry()["assets"])
        EXPECT_NE(readText(asset, {"key"}), key);
    ASSERT_TRUE(processEventsUntil([&] {
        // The removal reaches the store after a delay on the fake clock, so the clock is moved on
        // with each check.
        clock.advance(std::chrono::milliseconds(700));
        return storedAssets(id).size() == 1;
    }));
    EXPECT_TRUE(QFile::exists(store->assetFile(key))) << "the editor does not delete the file";
}

TEST_F(NoteAttachmentsTest, AVoiceNoteIsRecordedSavedAndShownAsAVoiceView)
{
    const QString id = add();
    NotebookEditor *editor = open(id);
    choose(editor, QStringLiteral("voice"));
    auto *sheet = shown<VoiceRecorderSheet>(QStringLiteral("notebook-voice-recorder"));
    ASSERT_NE(sheet, nullptr);
    // The path is empty until recording has been set up, so a non-empty one is the sign to go on.
    ASSERT_TRUE(processEventsUntil([&] { return !sheet->recordingPath().isEmpty(); }));
    EXPECT_TRUE(sheet->recordingPath().startsWith(dir.file(QStringLiteral("temp")))) << "not the app's own temp folder";
    EXPECT_TRUE(QFileInfo(sheet->recordingPath()).fileName().startsWith(QLatin1String("note_voice_")));
    // The time passes in single seconds, as a running timer would see it. 75 of them are one
    // minute and 15 seconds, hence "1:15".
    for (int i = 0; i < 75; ++i)
        clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(sheet->statusText(), QStringLiteral("Идёт запись · 1:15"));
    saveScreenshot(window.root.get(), QStringLiteral("notebook_recorder_recording_400_light"));
    // Copied now because saving closes the sheet, and it cannot be asked afterwards.
    const QString recorded = sheet->recordingPath();
    click(sheet->saveButton());
    ASSERT_TRUE(processEventsUntil([&] { return storedAssets(id).size() == 1; }));
    const Json asset = storedAssets(id)[0];
    EXPECT_EQ(readText(asset, {"kind"}), QStringLiteral("voice"));
    EXPECT_EQ(readText(asset, {"name"}), QStringLiteral("Голосовая заметка.m4a"));
    EXPECT_FALSE(QFile::exists(recorded)) << "the recording stays in the temp folder";
    auto *voice = shown<NotebookVoiceAsset>(QStringLiteral("notebook-voice-asset-") + readText(asset, {"key"}));
    ASSERT_NE(voice, nullptr);
    // Before the first playback the label shows 0:00, not the length of the recording.
    EXPECT_EQ(voice->label(), QStringLiteral("Голосовая заметка · 0:00"));
    EXPECT_EQ(voice->progress(), 0.0);
    saveScreenshot(window.root.get(), QStringLiteral("notebook_attachment_voice_400_light"));
}

// Shows the recorder sheet on its own, without editor or store, so that a test sees just what the
// sheet returns and what it leaves in the temporary folder.
class VoiceRecorderSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(dir.path());
        window = showNavigatorTestWindow(clock, {400, 760}, QStringLiteral("dark"));
    }
    // The sheet's answer comes after its window has gone: the task that
    // writes it into `closed` ends before the test does.
    void TearDown() override
    {
        window.root.reset();
        if (shown) {
            EXPECT_TRUE(processEventsUntil([&] { return closed.has_value(); })) << "the sheet never answered";
        }
    }
    // The sheet over the window; `closed` gets its answer.
    VoiceRecorderSheet *show(std::unique_ptr<AudioRecorder> recorder)
    {
        shown = true;
        // The lambda captures nothing and takes what it needs as parameters. It is a temporary
        // that is gone after this statement, and captures would go with it, while parameters are
        // kept in the coroutine's frame until it ends. `clock` and `closed` go in as pointers and
        // so must outlive the task.
        spawnDetached([](QWidget *at, std::unique_ptr<AudioRecorder> r, Clock *c, QString temp,
                         std::optional<std::optional<QString>> *out) -> QCoro::Task<> {
            auto showing = showVoiceRecorderSheet(at, std::move(r), *c, temp);
            *out = co_await std::move(showing);
        }(window.navigator, std::move(recorder), &clock, dir.path(), &closed));
        VoiceRecorderSheet *sheet = nullptr;
        EXPECT_TRUE(processEventsUntil([&] {
            sheet = window.root->findChild<VoiceRecorderSheet *>();
            return sheet && sheet->isVisible();
        }));
        return sheet;
    }

    FakeClock clock;
    TempDir dir;
    NavigatorTestWindow window;
    // The outer optional says whether the sheet has answered, the inner one whether it returned a
    // path. Cancelling therefore gives a set outer value with an empty one inside.
    std::optional<std::optional<QString>> closed;
    bool shown = false;
};

TEST_F(VoiceRecorderSheetTest, RecordsAtSixtyFourKilobitsWithoutGainAndCancelLeavesNoFile)
{
    // With reduced motion the sheet closes, and is deleted with its
    // recorder, at once.
    for (const bool reducedMotion : {false, true}) {
        SCOPED_TRACE(reducedMotion ? "reduced motion" : "animated");
        // Without this the second pass would take the first pass's answer for its own and stop
        // waiting at once.
        closed.reset();
        window.media->setReducedMotion(reducedMotion);
        auto recorder = std::make_unique<ScriptedRecorder>();
        // Taken before the recorder is moved away; from here on the log is the one way to see what
        // happened to it.
        const std::shared_ptr<RecorderLog> log = recorder->log;
        VoiceRecorderSheet *sheet = show(std::move(recorder));
        ASSERT_TRUE(processEventsUntil([&] { return log->settings.has_value(); }));
        EXPECT_EQ(log->settings->bitRate, 64'000);
        EXPECT_EQ(log->settings->encoder, AudioEncoder::aacLc);
        EXPECT_EQ(log->settings->sampleRate, 44'100);
        EXPECT_EQ(log->settings->channels, 2);
        EXPECT_FALSE(log->settings->autoGain);
        EXPECT_FALSE(log->settings->echoCancel);
        EXPECT_FALSE(log->settings->noiseSuppress);
        clock.advance(std::chrono::seconds(3));
        EXPECT_EQ(sheet->statusText(), QStringLiteral("Идёт запись · 0:03"));
        if (!reducedMotion)
            saveScreenshot(window.root.get(), QStringLiteral("notebook_recorder_recording_400_dark"));
        ASSERT_TRUE(QFile::exists(log->path));
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        ASSERT_TRUE(processEventsUntil([&] { return closed.has_value(); }));
        EXPECT_FALSE(closed->has_value());
        // The answer may come while the sheet is still closing, so the end of the recorder is
        // waited for separately. It also means that show() cannot find this sheet again in the
        // next pass.
        ASSERT_TRUE(processEventsUntil([&] { return log->deleted; })) << "the sheet keeps its recorder";
        EXPECT_TRUE(log->released) << "the microphone is kept";
        EXPECT_FALSE(QFile::exists(log->path));
        EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    }
}

TEST_F(VoiceRecorderSheetTest, ASheetThatGoesWhileItsRecordingIsWrittenLeavesNoFile)
{
    auto recorder = std::make_unique<ScriptedRecorder>();
    recorder->held = std::make_shared<Completion<>>();
    // Both pointers are kept by the test because the recorder, with its own copies, is deleted
    // before the recording is let go.
    const std::shared_ptr<Completion<>> held = recorder->held;
    const std::shared_ptr<RecorderLog> log = recorder->log;
    VoiceRecorderSheet *sheet = show(std::move(recorder));
    // The log's path is empty until start() runs, and an empty path names no file, so this also
    // waits for the start.
    ASSERT_TRUE(processEventsUntil([&] { return QFile::exists(log->path); }));
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(sheet->saveButton()->isEnabled()) << "a second save while the first is written";
    // The page under the sheet goes, and the sheet with it.
    window.root.reset();
    // No wait here: the recorder has to go together with the widgets, while its stop() is still
    // suspended.
    ASSERT_TRUE(log->deleted);
    // Lets stop() finish after its recorder is gone. It returns a path that no sheet can use any
    // more, and the file must be deleted all the same.
    held->complete({});
    ASSERT_TRUE(processEventsUntil([&] { return !QFile::exists(log->path); })) << "the recording outlives its sheet";
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    // Both outcomes are allowed, no answer yet or an answer without a path; a path alone would be
    // wrong.
    EXPECT_FALSE(closed.has_value() && closed->has_value()) << "a path from a sheet that went";
}

TEST_F(VoiceRecorderSheetTest, WithoutAMicrophoneOnlyCancelWorks)
{
    // The first case is refused permission. The second has permission and fails in start(), so
    // each message has its own cause.
    const struct {
        bool allowed, startFails;
        const char *error;
    } cases[] = {{false, false, "Нет доступа к микрофону"}, {true, true, "Не удалось начать запись"}};
    for (const auto &c : cases) {
        closed.reset();
        auto recorder = std::make_unique<ScriptedRecorder>();
        recorder->allowed = c.allowed;
        recorder->startFails = c.startFails;
        VoiceRecorderSheet *sheet = show(std::move(recorder));
        ASSERT_TRUE(processEventsUntil([&] { return sheet->error().has_value(); }));
        EXPECT_EQ(sheet->statusText(), QString::fromUtf8(c.error));
        // Five seconds pass to show that the counter depends on a recording having begun, not on
        // the sheet being open.
        clock.advance(std::chrono::seconds(5));
        EXPECT_EQ(sheet->elapsedSeconds(), 0) << "the time never starts";
        EXPECT_FALSE(sheet->saveButton()->isEnabled());
        if (!c.allowed)
            saveScreenshot(window.root.get(), QStringLiteral("notebook_recorder_no_microphone_400_dark"));
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        ASSERT_TRUE(processEventsUntil([&] { return closed.has_value(); }));
        EXPECT_FALSE(closed->has_value());
        // Waits for the old sheet's layer to go, since show() looks for any visible sheet in the
        // window and might otherwise return the one just cancelled.
        ASSERT_TRUE(processEventsUntil([&] { return !window.overlays->topLayer(); }));
    }
}

// Puts the voice view straight into a window with fake audio. The file it names is not created,
// because the fake needs no real recording; `removed` counts the calls of the removal callback.
class NotebookVoiceAssetTest : public ::testing::Test {
protected:
    void SetUp() override { window = showNavigatorTestWindow(clock, {400, 300}, QStringLiteral("light")); }
    NotebookVoiceAsset *make()
    {
        auto *view = new NotebookVoiceAsset(dir.file(QStringLiteral("voice.m4a")),
                                            {audio, clock, dir.path()}, [this] { ++removed; });
        window.root->layout()->addWidget(view);
        view->show();
        QCoreApplication::processEvents();
        return view;
    }

    FakeClock clock;
    TempDir dir;
    FakeNativeAudio audio;
    NavigatorTestWindow window;
    int removed = 0;
};

TEST_F(NotebookVoiceAssetTest, PlayingAfterAPauseStartsFromTheBeginning)
{
    NotebookVoiceAsset *view = make();
    EXPECT_EQ(view->label(), QStringLiteral("Голосовая заметка · 0:00"));
    EXPECT_EQ(view->playButton()->toolTip(), QStringLiteral("Слушать"));
    QTest::mouseClick(view->playButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return view->isPlaying(); }));
    EXPECT_EQ(view->playButton()->toolTip(), QStringLiteral("Пауза"));
    // The position is in milliseconds, and the view learns of it when the clock passes the
    // player's polling interval. The fake's recording lasts 60 seconds, so 20 of them give a
    // progress of one third.
    audio.last()->position = 20'000;
    clock.advance(AudioPlayer::kPositionInterval);
    ASSERT_TRUE(processEventsUntil([&] { return view->label() == QStringLiteral("Голосовая заметка · 0:20"); }));
    EXPECT_NEAR(view->progress(), 20.0 / 60.0, 1e-9);
    QTest::mouseClick(view->playButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !view->isPlaying(); }));
    // Counted during the pause: a larger number after the next click proves that a new player was
    // made and the paused one not resumed.
    const std::size_t players = audio.created.size();
    QTest::mouseClick(view->playButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return view->isPlaying(); }));
    EXPECT_GT(audio.created.size(), players) << "the file is opened anew";
    EXPECT_EQ(audio.last()->position, 0);
    EXPECT_EQ(audio.last()->media, dir.file(QStringLiteral("voice.m4a")));
    // last() is now the second player. Its end moves the label to the full 60 seconds, shown as
    // 1:00, and not back to 0:00.
    audio.last()->finish();
    ASSERT_TRUE(processEventsUntil([&] { return !view->isPlaying(); }));
    EXPECT_EQ(view->label(), QStringLiteral("Голосовая заметка · 1:00")) << "after the end, the full length";
    EXPECT_EQ(view->playButton()->toolTip(), QStringLiteral("Слушать"));
    QTest::mouseClick(view->removeButton(), Qt::LeftButton);
    EXPECT_EQ(removed, 1);
}

TEST_F(NotebookVoiceAssetTest, AFileThatCannotBeOpenedLeavesItStoppedAndReportsNothing)
{
    // Without an automatic duration the fake leaves the opening pending, so the test decides its
    // outcome with settle() below.
    audio.autoDuration.reset();
    NotebookVoiceAsset *view = make();
    int uncaught = 0;
    setUncaughtErrorHandler([&](const ErrorInfo &) { ++uncaught; });
    QTest::mouseClick(view->playButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return audio.last() != nullptr; }));
    // No duration is the fake's way of saying that the file could not be opened.
    audio.last()->settle(std::nullopt);
    // The test is that nothing happens, which cannot be waited for. A few rounds of events let a
    // late error reach the handler.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    // The handler refers to the local `uncaught`, so it has to be removed before the test returns.
    setUncaughtErrorHandler({});
    EXPECT_EQ(uncaught, 0);
    EXPECT_FALSE(view->isPlaying());
    EXPECT_EQ(view->playButton()->toolTip(), QStringLiteral("Слушать"));
}

} // namespace
} // namespace velmina::testing
