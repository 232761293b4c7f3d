// The send preview: titles, view timers, album swipes, cancel and send
// popping once, the editor replacing only its page, the photo data sheet's
// check and switches, and how the pages look narrow and wide, light and
// dark.

#include "l10n/tr.h"
#include "platform/video_player.h"
#include "storage/local_chat_options.h"
#include "config/preferences.h"
#include "support/fake_clock.h"
#include "support/test_photo.h"
#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/composer/media_preview_header.h"
#include "ui/composer/media_preview_screen.h"
#include "ui/composer/media_view_timer_sheet.h"
#include "ui/composer/photo_editor_page.h"
#include "ui/composer/photo_privacy_sheet.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_switch.h"
#include "utils/async.h"
#include "utils/completion.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QSlider>
#include <atomic>
#include <gtest/gtest.h>

using namespace velmina;
using velmina::testing::FakeClock;
using velmina::testing::processEventsUntil;
using velmina::testing::saveScreenshot;

namespace {

// Sets up a shown window with a navigator, one bare page and an overlay host, on throwaway
// preferences and a fake clock. The member order matters. Members are destroyed from the last up,
// so alive goes first, and root then takes its children with it while the clock, options, prefs
// and the folder declared above it still stand.
struct PreviewScreen {
    FakeClock clock;
    velmina::testing::TempDir dir;
    Preferences prefs{dir.file(QStringLiteral("preferences.json"))};
    LocalChatOptions options{prefs};
    QWidget root;
    OverlayHost *host;
    MediaSettings *media;
    Navigator *navigator;
    QWidget *base;
    // Two levels of optional keep "not answered yet" apart from "answered with nothing". The outer
    // one is empty until the preview closes; the inner one is empty when the user cancelled. A
    // test therefore waits on has_value() first and only then looks at *result.
    std::optional<std::optional<MediaPreviewResult>> result;
    std::function<QCoro::Task<std::optional<QString>>(QWidget *, int)> timerSheet;
    std::function<QCoro::Task<std::optional<QByteArray>>(QWidget *, QString)> editor;
    // Goes up once for each open() whose await has come back. Tests compare it with 1 after
    // pressing a closing button twice.
    int pops = 0;
    // The preview's await outlives a screen that a test ends with the page
    // still open: its answer then lands nowhere.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
    ~PreviewScreen() { *alive = false; }

    // The widgets made here are raw pointers because root owns them as their Qt parent, apart from
    // base, which is handed to the navigator. The defaults give a narrow, light window.
    PreviewScreen(int width = 400, const QString &theme = QStringLiteral("light"), int height = 760)
    {
        prefs.load();
        media = new MediaSettings(&root);
        // Reduced motion is switched on before the other widgets are made, so nothing built below
        // starts out with full animations.
        media->setReducedMotion(true);
        auto *themes = new ThemeController(&root);
        themes->setThemeKey(theme);
        host = new OverlayHost(&root, clock);
        navigator = new Navigator(&root);
        base = new QWidget;
        root.resize(width, height);
        // Root has no layout, so the navigator gets its size by hand. Without it the page geometry
        // that the swipes and screenshots rely on would not follow the width and height asked for.
        navigator->resize(root.size());
        root.show();
        // The base page stays at the bottom of the stack for the whole test. The depth is 1 with
        // it alone and 2 with a preview or an editor on top, which is what the depth checks count
        // on.
        spawnDetached(withoutResult(navigator->push(base)));
        QCoreApplication::processEvents();
    }
    // Writes a 640 by 480 picture of one colour into the temporary folder and returns its path.
    // The options not named keep their defaults, and with those the photo carries hidden data: the
    // privacy sheet test finds four kinds in such files. A flat colour lets the editor tests judge
    // a result by single pixels.
    QString photo(const QString &name, QColor colour = QColor(40, 120, 200))
    {
        QImage image(640, 480, QImage::Format_RGB32);
        image.fill(colour);
        const QString path = dir.file(name);
        velmina::testing::writeFile(path, velmina::testing::makeTestPhoto({.image = image}));
        return path;
    }
    // Opens the preview over base and returns its page once that is on top and visible. The answer
    // arrives later, through the detached coroutine, in result and pops. Callers check the
    // returned page, since it stays null when no preview page comes up in time.
    MediaPreviewPage *open(MediaPreviewRequest request)
    {
        auto *preview = new NavigatorMediaPreview(base, [this] {
            return MediaPreviewDeps{.options = &options,
                                    .scope = QStringLiteral("u1"),
                                    .tempDir = dir.file(QStringLiteral("temp")),
                                    .clock = &clock,
                                    .viewTimerSheet = timerSheet,
                                    .photoEditor = editor};
        });
        // Everything the coroutine needs comes in as a parameter and nothing is captured.
        // Parameters are kept in the coroutine frame, while captures live in the lambda object, a
        // temporary that is gone at the end of this statement, long before the await returns.
        spawnDetached([](PreviewScreen *self, std::weak_ptr<bool> alive, NavigatorMediaPreview *preview,
                         MediaPreviewRequest request) -> QCoro::Task<> {
            auto opening = preview->open(std::move(request));
            auto value = co_await std::move(opening);
            // Freed ahead of the check below, so the preview object is released on both paths. It
            // has to outlive the await, which is why it is made with new and not as a local of
            // open().
            delete preview;
            // With the screen gone, self dangles and must not be touched. The weak pointer shows
            // that without keeping the flag alive itself.
            if (alive.expired())
                co_return;
            ++self->pops;
            self->result = std::move(value);
        }(this, alive, preview, std::move(request)));
        MediaPreviewPage *page = nullptr;
        // An EXPECT and not an ASSERT, because gtest's fatal checks return without a value and
        // this method has to return a page.
        EXPECT_TRUE(processEventsUntil([&] {
            page = qobject_cast<MediaPreviewPage *>(navigator->top());
            return page && page->isVisible();
        }));
        // Jumps to the end of the push animation, so the clicks and swipes that follow meet a page
        // resting in its final place.
        navigator->finishTransition();
        return page;
    }
    // Waits until the preview's answer has been stored, and returns false if it does not come in
    // time. Each round also ends the running page transition, because the closing one may start
    // only after the first rounds of events.
    bool popped()
    {
        return processEventsUntil([&] {
            navigator->finishTransition();
            return result.has_value();
        });
    }
    // Presses in the middle of the widget and releases dx to the side, with no move in between; a
    // negative dx goes to the next page. QTest sends both events straight to the widget, so the
    // release may lie outside it: on a 400 wide one, -300 ends at x = -100.
    void swipe(QWidget *on, int dx)
    {
        const QPoint from(on->width() / 2, on->height() / 2);
        QTest::mousePress(on, Qt::LeftButton, {}, from);
        QTest::mouseRelease(on, Qt::LeftButton, {}, from + QPoint(dx, 0));
    }
};

} // namespace

// Checks which file names count as made up and are replaced by a plain word. Ten digits are
// replaced while thirteen are kept, and ".1234", which has nothing before the dot, stays too. A
// document keeps even a ten-digit name, so the type matters as well as the name.
TEST(MediaPreviewTitle, MadeUpNamesReadAsPhotoOrVideo)
{
    struct Case {
        const char *name;
        MediaPreviewType type;
        const char *title;
    };
    const Case cases[] = {
        {"IMG_0001.jpg", MediaPreviewType::image, "IMG_0001.jpg"},
        {"1700000000.jpg", MediaPreviewType::image, "Фото"},
        {"1700000000123.jpg", MediaPreviewType::image, "1700000000123.jpg"},
        {"picked_12_34.png", MediaPreviewType::image, "Фото"},
        {"scaled_abc.mp4", MediaPreviewType::video, "Видео"},
        {"0f3a9c1e-77aa-4c1b-9e2d-3b4c5d6e7f80.jpg", MediaPreviewType::image, "Фото"},
        {"image_picker_ABC.jpg", MediaPreviewType::image, "Фото"},
        {".1234", MediaPreviewType::image, ".1234"},
        {"1700000000.pdf", MediaPreviewType::file, "1700000000.pdf"},
    };
    // The expected title goes through l10n::tr as well, so the check does not depend on the
    // interface language for the two plain words. A kept file name has to come out of tr unchanged
    // for its case to pass.
    for (const Case &c : cases)
        EXPECT_EQ(mediaPreviewTitle(QString::fromUtf8(c.name), c.type, 1, 0, false), l10n::tr(QString::fromUtf8(c.title))) << c.name;
    // In an album the position replaces the name. The index counts from zero and the title from
    // one, so index 1 of 3 gives "2 / 3".
    EXPECT_EQ(mediaPreviewTitle(QStringLiteral("a.jpg"), MediaPreviewType::image, 3, 1, true), QStringLiteral("2 / 3"));
}

// Each case holds the timers before, the current page, the sheet's answer and the timers after.
// "all" spreads the current page's value, or 10 when it has none: {none, none, 5} at page 0
// becomes three tens, so the 5 is overwritten, while {none, 30, none} at page 1 becomes three
// thirties. "off" and a number touch the current page only, and text that is no number changes
// nothing.
TEST(MediaPreviewTimer, AnswersApplyToTheCurrentPage)
{
    struct Case {
        std::vector<std::optional<qint64>> before;
        int index;
        const char *answer;
        std::vector<std::optional<qint64>> after;
    };
    const std::vector<Case> cases{
        {{std::nullopt, std::nullopt, 5}, 0, "all", {10, 10, 10}},
        {{std::nullopt, 30, std::nullopt}, 1, "all", {30, 30, 30}},
        {{7, 8}, 1, "off", {7, std::nullopt}},
        {{std::nullopt}, 0, "15", {15}},
        {{4}, 0, "soon", {4}},
    };
    for (const Case &c : cases) {
        // The function edits the list in place, so each case works on a copy of its own.
        auto durations = c.before;
        applyViewTimerAnswer(durations, c.index, QString::fromUtf8(c.answer));
        EXPECT_EQ(durations, c.after) << c.answer;
    }
}

// Walks one album from opening to sending, so that the title, the swipes, the timers and the
// returned lists are checked against the same page state. The order of steps matters, because the
// timer answer depends on the page shown when the button is pressed.
TEST(MediaPreview, AlbumSwipesTimersAndTheResult)
{
    PreviewScreen screen;
    const QStringList album{screen.photo(QStringLiteral("a.jpg")), screen.photo(QStringLiteral("b.jpg")),
                            screen.photo(QStringLiteral("c.jpg"))};
    // Answers at once instead of showing a sheet. The expectation inside also checks that the
    // preview passes the number of pages on.
    screen.timerSheet = [](QWidget *, int pages) -> QCoro::Task<std::optional<QString>> {
        EXPECT_EQ(pages, 3);
        co_return QStringLiteral("all");
    };
    MediaPreviewPage *page = screen.open({.fileName = QStringLiteral("a.jpg"),
                                          .filePath = album[0],
                                          .type = MediaPreviewType::image,
                                          .stripPhotoMetadata = true,
                                          .initialCaption = QStringLiteral("  море  "),
                                          .filePaths = album});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->header()->titleText(), QStringLiteral("1 / 3"));
    // Two swipes go from page 0 to page 2. The third has nowhere to go and must leave the index at
    // 2, and the swipe back to the right then shows page 1.
    screen.swipe(page->content(), -200);
    screen.swipe(page->content(), -200);
    EXPECT_EQ(page->header()->titleText(), QStringLiteral("3 / 3"));
    screen.swipe(page->content(), -200);
    EXPECT_EQ(page->pageIndex(), 2) << "no page past the last";
    screen.swipe(page->content(), 200);
    EXPECT_EQ(page->currentFilePath(), album[1]);
    QTest::mouseClick(page->header()->timerButton(), Qt::LeftButton);
    // The timer is pressed on page 1, so looking at page 0 shows that "all" reached beyond the
    // current page. No page had a timer, hence 10. The wait is needed because the sheet's answer
    // comes back through a coroutine.
    ASSERT_TRUE(processEventsUntil([&] { return page->viewDurations().front() == 10; }));
    EXPECT_EQ(page->header()->timerButton()->caption(), viewTimerLabel(10));
    EXPECT_TRUE(page->header()->photoDataButton()->accent());
    // Two presses in a row, with no events handled between them by the test, stand for a hasty
    // double click. The second must neither send again nor pop the page below.
    QTest::mouseClick(page->sendButton(), Qt::LeftButton);
    QTest::mouseClick(page->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(screen.popped());
    // Gives a second pop, if one were queued, the chance to run before pops is compared with 1.
    QCoreApplication::processEvents();
    EXPECT_EQ(screen.pops, 1);
    ASSERT_TRUE(*screen.result);
    const MediaPreviewResult &result = **screen.result;
    // The caption went in with two spaces on either side and comes out trimmed.
    EXPECT_EQ(result.caption, QStringLiteral("море"));
    EXPECT_EQ(result.filePaths, album);
    EXPECT_EQ(result.viewDurations, (std::vector<std::optional<qint64>>{10, 10, 10}));
    EXPECT_EQ(result.viewDuration, 10);
    EXPECT_EQ(result.stripPhotoMetadata, true);
    EXPECT_EQ(screen.navigator->depth(), 1);
}

// Covers a request with its optional parts left out, then one that is cancelled. What was not
// asked for must be absent in the result, not empty: without filePaths in the request there is no
// list of paths or of timers, only the single viewDuration.
TEST(MediaPreview, SingleFileWithoutListsOrPhotoDataAndCancelBeforeSend)
{
    PreviewScreen screen;
    const QString path = screen.photo(QStringLiteral("1700000000.jpg"));
    screen.timerSheet = [](QWidget *, int) -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("30"); };
    MediaPreviewPage *page = screen.open(
        {.fileName = QStringLiteral("1700000000.jpg"), .filePath = path, .type = MediaPreviewType::image,
         .initialCaption = QStringLiteral("   ")});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->header()->titleText(), l10n::tr(QStringLiteral("Фото")));
    EXPECT_FALSE(page->header()->photoDataButton()->isVisible()) << "opened without a choice";
    EXPECT_TRUE(page->header()->timerButton()->isVisible());
    QTest::mouseClick(page->header()->timerButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return page->viewDurations().front() == 30; }));
    QTest::mouseClick(page->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(screen.popped());
    const MediaPreviewResult &result = **screen.result;
    // A caption of blanks only is trimmed to nothing. QString compares null and empty as equal, so
    // either of them passes here.
    EXPECT_EQ(result.caption, QString());
    EXPECT_FALSE(result.filePaths);
    EXPECT_FALSE(result.viewDurations);
    EXPECT_EQ(result.viewDuration, 30);
    EXPECT_FALSE(result.stripPhotoMetadata);
    EXPECT_FALSE(result.editedPath);

    PreviewScreen second;
    // No file is written under this path. The page opens from the name, path and type alone.
    MediaPreviewPage *other = second.open({.fileName = QStringLiteral("report.pdf"),
                                           .filePath = second.dir.file(QStringLiteral("report.pdf")),
                                           .type = MediaPreviewType::file});
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->header()->editButton()->isVisible()) << "a file has no photo actions";
    EXPECT_FALSE(other->header()->timerButton()->isVisible());
    // Cancel is pressed first and send right after it, before the test lets the page close. The
    // first press decides, so the answer is there but holds nothing, and the page pops once.
    QTest::mouseClick(other->header()->cancelButton(), Qt::LeftButton);
    QTest::mouseClick(other->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(second.popped());
    QCoreApplication::processEvents();
    EXPECT_EQ(second.pops, 1);
    EXPECT_FALSE(*second.result) << "cancel wins: nothing is sent";
}

// Holds the editor open for as long as the test likes, so the state in between can be looked at.
// While it is open, editing again and sending are both blocked; once it answers, only the page it
// was opened from gets a new file.
TEST(MediaPreview, EditorReplacesOnlyItsPageAndBlocksSending)
{
    PreviewScreen screen;
    const QStringList album{screen.photo(QStringLiteral("a.jpg")), screen.photo(QStringLiteral("b.jpg")),
                            screen.photo(QStringLiteral("c.jpg"))};
    auto answer = std::make_shared<Completion<std::optional<QByteArray>>>();
    screen.editor = [answer](QWidget *, QString) -> QCoro::Task<std::optional<QByteArray>> {
        auto waiting = answer->wait();
        co_return co_await std::move(waiting);
    };
    MediaPreviewPage *page = screen.open({.fileName = QStringLiteral("a.jpg"),
                                          .filePath = album[0],
                                          .type = MediaPreviewType::image,
                                          .filePaths = album});
    ASSERT_TRUE(page);
    // Moves to the middle page before editing. With neighbours on both sides, a replacement
    // written to the wrong index would show up in paths[0] or paths[2].
    screen.swipe(page->content(), -200);
    QTest::mouseClick(page->header()->editButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return page->isEditing(); }));
    EXPECT_FALSE(page->header()->editButton()->isEnabled()) << "the editor button while editing";
    EXPECT_FALSE(page->sendButton()->isEnabled());
    QTest::mouseClick(page->sendButton(), Qt::LeftButton);
    // Events are handled once after the press on the disabled button, so a send that slipped
    // through would have had time to answer.
    QCoreApplication::processEvents();
    EXPECT_FALSE(screen.result);
    answer->complete(velmina::testing::makeTestPhoto({.exif = false}));
    ASSERT_TRUE(processEventsUntil([&] { return !page->isEditing(); }));
    // The new bytes are stored as a file of their own inside the deps' tempDir, with a name that
    // starts with "edited_". The user's original is not the one the page shows any more, and the
    // result has to carry this same list.
    const QStringList paths = page->currentFilePaths();
    EXPECT_EQ(paths[0], album[0]);
    EXPECT_EQ(paths[2], album[2]);
    EXPECT_TRUE(QFileInfo(paths[1]).fileName().startsWith(u"edited_"));
    EXPECT_TRUE(paths[1].startsWith(screen.dir.file(QStringLiteral("temp"))));
    EXPECT_EQ(page->currentFilePath(), paths[1]);
    QTest::mouseClick(page->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(screen.popped());
    EXPECT_EQ((*screen.result)->filePaths, paths);
}

// The editor pushed over the screen's base page, its transition done.
PhotoEditorPage *openedEditor(PreviewScreen &screen, const QString &path)
{
    // The editor's answer is dropped here; a test that needs the encoded picture or the failure
    // runs a coroutine of its own. The path is taken by value, because the caller's string may be
    // a temporary that is gone before the await ends.
    spawnDetached([](QWidget *context, QString file) -> QCoro::Task<> {
        auto opening = openPhotoEditor(context, file);
        co_await std::move(opening);
    }(screen.base, path));
    PhotoEditorPage *editor = nullptr;
    processEventsUntil([&] { return (editor = qobject_cast<PhotoEditorPage *>(screen.navigator->top())) != nullptr; });
    screen.navigator->finishTransition();
    // The picture is read on a worker while the page says it is preparing.
    if (editor)
        processEventsUntil([&] { return editor->isLoaded(); });
    // Null means that no editor page came to the top in time, so callers assert on the pointer
    // before they use it.
    return editor;
}

// Tries the crop rules on an 800 by 600 picture without a page. A frame that hangs over an edge is
// moved back, not cut: {700, 500, 300, 300} goes to x = 800 - 300 = 500 and y = 600 - 300 = 300.
// One larger than the picture shrinks to it, and a 4 by 4 one grows to the smallest side, 16. A
// fixed ratio shrinks the frame about its centre: for 16:9, 800 wide allows a height of 450, so y
// = (600 - 450) / 2 = 75.
TEST(PhotoEditor, CropFrameStaysInsideAndKeepsItsRatio)
{
    const QSizeF picture(800, 600);
    struct Case {
        QRectF wanted;
        std::optional<double> aspect;
        QRectF expected;
    } cases[] = {
        {{-50, -20, 300, 200}, std::nullopt, {0, 0, 300, 200}},
        {{700, 500, 300, 300}, std::nullopt, {500, 300, 300, 300}},
        {{100, 100, 4, 4}, std::nullopt, {100, 100, 16, 16}},
        {{0, 0, 800, 600}, 1.0, {100, 0, 600, 600}},
        {{0, 0, 800, 600}, 16.0 / 9.0, {0, 75, 800, 450}},
        {{0, 0, 2000, 2000}, std::nullopt, {0, 0, 800, 600}},
    };
    for (const Case &c : cases) {
        const QRectF got = clampedCrop(c.wanted, picture, c.aspect);
        EXPECT_NEAR(got.x(), c.expected.x(), 0.5);
        EXPECT_NEAR(got.y(), c.expected.y(), 0.5);
        EXPECT_NEAR(got.width(), c.expected.width(), 0.5);
        EXPECT_NEAR(got.height(), c.expected.height(), 0.5);
    }
}

// Drags the crop frame with the mouse, once followed by cancel and once by done. No ratio is
// chosen, so the sides move on their own: pulling the right edge changes the width and has to
// leave the height at 480.
TEST(PhotoEditor, DraggingTheFrameCropsFreelyAndBackLeavesThePicture)
{
    PreviewScreen screen(1200, QStringLiteral("dark"));
    PhotoEditorPage *editor = openedEditor(screen, screen.photo(QStringLiteral("c.jpg")));
    ASSERT_TRUE(editor);
    QTest::mouseClick(editor->toolButton(PhotoEditorPage::Tool::crop), Qt::LeftButton);
    // The right edge dragged to the middle, the bottom edge a quarter up.
    const QRectF frame = editor->cropRect();
    // The frame is in picture pixels while the mouse works in page pixels, and toPage converts
    // between them. Rounding to whole page pixels costs accuracy, so the width, 640 dragged down
    // to about 320, is allowed 4 pixels either way.
    const QPoint right = editor->toPage(QPointF(frame.right(), frame.center().y())).toPoint();
    const QPoint middle = editor->toPage(QPointF(frame.center().x(), frame.center().y())).toPoint();
    QTest::mousePress(editor, Qt::LeftButton, {}, right);
    // A step halfway comes before the last move, as with a real drag, so the frame has to follow
    // several moves and not only the end point.
    QTest::mouseMove(editor, (right + middle) / 2);
    QTest::mouseMove(editor, middle);
    QTest::mouseRelease(editor, Qt::LeftButton, {}, middle);
    EXPECT_NEAR(editor->cropRect().width(), 320, 4);
    EXPECT_NEAR(editor->cropRect().height(), 480, 0.5);
    saveScreenshot(&screen.root, QStringLiteral("photo_editor_crop_1200_dark"));
    // "Отмена" leaves the picture as it was.
    QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(editor->image().size(), QSize(640, 480));
    EXPECT_EQ(editor->tool(), PhotoEditorPage::Tool::none);
    // Again, and "Готово" keeps the left half.
    QTest::mouseClick(editor->toolButton(PhotoEditorPage::Tool::crop), Qt::LeftButton);
    // The points from the first drag are used again. That works because cancel left the picture
    // uncropped, so the reopened tool shows the full frame in the same place.
    QTest::mousePress(editor, Qt::LeftButton, {}, right);
    QTest::mouseMove(editor, middle);
    QTest::mouseRelease(editor, Qt::LeftButton, {}, middle);
    // The frame covers x from 0 to 320 of 640. Mirroring turns that into 320 to 640, so the left
    // edge must now be near 320 while the cropped width stays the same.
    QTest::mouseClick(editor->panelButton(QStringLiteral("Отразить")), Qt::LeftButton);
    EXPECT_NEAR(editor->cropRect().left(), 320, 4) << "the frame follows the mirror";
    QTest::mouseClick(editor->doneButton(), Qt::LeftButton);
    EXPECT_NEAR(editor->image().width(), 320, 4);
    EXPECT_EQ(editor->image().height(), 480);
    EXPECT_TRUE(editor->canUndo());
}

// Draws with settings changed from their defaults and reads the result back from single pixels.
// The dark picture with a red value of 20 makes white strokes easy to tell from untouched ground.
TEST(PhotoEditor, DrawingSettingsShapeTheStrokeAndBackDropsIt)
{
    PreviewScreen screen(400, QStringLiteral("light"));
    PhotoEditorPage *editor = openedEditor(screen, screen.photo(QStringLiteral("d.jpg"), QColor(20, 20, 20)));
    ASSERT_TRUE(editor);
    QTest::mouseClick(editor->toolButton(PhotoEditorPage::Tool::drawing), Qt::LeftButton);
    for (const char *label : {"Рисование", "Стрелка", "Линия", "Прямоугольник", "Круг", "Пунктир", "Polygon", "Блюр",
                              "Пикселизация", "Ластик", "Заливка", "Толщина", "Change opacity"})
        EXPECT_TRUE(editor->panelButton(QString::fromUtf8(label))) << label;
    // A filled rectangle at half opacity (the fill and the opacity wait
    // under "More").
    QTest::mouseClick(editor->panelButton(QStringLiteral("More")), Qt::LeftButton);
    QTest::mouseClick(editor->panelButton(QStringLiteral("Прямоугольник")), Qt::LeftButton);
    QTest::mouseClick(editor->panelButton(QStringLiteral("Заливка")), Qt::LeftButton);
    QTest::mouseClick(editor->panelButton(QStringLiteral("Change opacity")), Qt::LeftButton);
    // The panel has one slider for several settings, and the button pressed last decides which one
    // it sets: here the opacity in percent, further down the thickness.
    editor->panelSlider()->setValue(50);
    EXPECT_EQ(editor->brush(), PhotoEditorPage::Brush::rectangle);
    EXPECT_TRUE(editor->fill());
    EXPECT_EQ(editor->opacityPercent(), 50);
    const QPoint from = editor->toPage(QPointF(100, 100)).toPoint();
    const QPoint to = editor->toPage(QPointF(300, 300)).toPoint();
    QTest::mousePress(editor, Qt::LeftButton, {}, from);
    QTest::mouseMove(editor, to);
    QTest::mouseRelease(editor, Qt::LeftButton, {}, to);
    // The middle of the rectangle from (100, 100) to (300, 300). White at half strength over 20
    // gives about 20 * 0.5 + 255 * 0.5 = 137, inside the limits of 110 and 160. Without the fill
    // this pixel would have kept its dark value, as only the outline would be drawn.
    const QColor inside = editor->image().pixelColor(200, 200);
    EXPECT_GT(inside.red(), 110) << "half white over the dark picture";
    EXPECT_LT(inside.red(), 160);
    EXPECT_LT(editor->image().pixelColor(400, 400).red(), 40) << "outside the rectangle";
    // The eraser brings the picture back where it goes.
    QTest::mouseClick(editor->panelButton(QStringLiteral("Ластик")), Qt::LeftButton);
    QTest::mouseClick(editor->panelButton(QStringLiteral("Толщина")), Qt::LeftButton);
    editor->panelSlider()->setValue(48);
    // The eraser runs along y = 200 from x = 120 to 280, straight over the pixel measured before.
    // That pixel must return to the picture's own dark value and not turn white or empty.
    const QPoint a = editor->toPage(QPointF(120, 200)).toPoint(), b = editor->toPage(QPointF(280, 200)).toPoint();
    QTest::mousePress(editor, Qt::LeftButton, {}, a);
    QTest::mouseMove(editor, b);
    QTest::mouseRelease(editor, Qt::LeftButton, {}, b);
    EXPECT_LT(editor->image().pixelColor(200, 200).red(), 40);
    saveScreenshot(&screen.root, QStringLiteral("photo_editor_drawing_400_light"));
    // "Назад" drops both strokes and their undo steps.
    QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(editor->canUndo());
    EXPECT_LT(editor->image().pixelColor(200, 200).red(), 40);
}

// Follows a text layer and then an emoji layer from creation to being drawn into the picture.
// Until then a layer floats above the photo and can still be changed, so it leaves no undo step.
TEST(PhotoEditor, TextAndEmojiLayersAreMovedSizedAndBakedOnDone)
{
    PreviewScreen screen(400, QStringLiteral("dark"));
    PhotoEditorPage *editor = openedEditor(screen, screen.photo(QStringLiteral("t.jpg"), QColor(20, 20, 20)));
    ASSERT_TRUE(editor);
    QTest::mouseClick(editor->toolButton(PhotoEditorPage::Tool::text), Qt::LeftButton);
    ASSERT_TRUE(editor->textInput()->isVisible());
    EXPECT_EQ(editor->textInput()->placeholderText(), QStringLiteral("Текст..."));
    // Typing creates the layer; there is no separate step that adds it. The assertion after it
    // guards the later lines, which read through editor->layer().
    QTest::keyClicks(editor->textInput(), QStringLiteral("Hi"));
    ASSERT_TRUE(editor->layer());
    // Each of these two buttons steps through its choices, so one press moves on by one: the
    // background becomes solid and the alignment left.
    QTest::mouseClick(editor->panelButton(QStringLiteral("Background mode")), Qt::LeftButton);
    QTest::mouseClick(editor->panelButton(QStringLiteral("Align text")), Qt::LeftButton);
    EXPECT_EQ(editor->layer()->background, PhotoEditorPage::TextBackground::solid);
    EXPECT_EQ(editor->layer()->align, Qt::AlignLeft);
    // For a text layer the slider is its size in percent, so 200 means a scale of 2.0.
    editor->panelSlider()->setValue(200);
    EXPECT_DOUBLE_EQ(editor->layer()->scale, 2.0);
    // Dragged from the middle to the top left quarter.
    const QPoint centre = editor->toPage(editor->layer()->centre).toPoint();
    const QPoint target = editor->toPage(QPointF(160, 120)).toPoint();
    QTest::mousePress(editor, Qt::LeftButton, {}, centre);
    QTest::mouseMove(editor, target);
    QTest::mouseRelease(editor, Qt::LeftButton, {}, target);
    EXPECT_NEAR(editor->layer()->centre.x(), 160, 4);
    EXPECT_FALSE(editor->canUndo()) << "nothing is baked before \"Готово\"";
    // Return in the text field finishes the tool just as the done button does: the layer is drawn
    // into the picture, one undo step appears and the layer is gone.
    QTest::keyClick(editor->textInput(), Qt::Key_Return);
    EXPECT_TRUE(editor->canUndo());
    EXPECT_FALSE(editor->layer());
    // Counts bright pixels in an 80 by 80 square, 6400 in all, about a point in picture pixels.
    // The point has to be at least 40 pixels from the edges, since pixelColor needs valid
    // coordinates. The ground is dark, so bright pixels can only come from the layer: over 1500
    // where it was dropped and none in the opposite quarter.
    const auto whiteAround = [&](QPoint centre) {
        int white = 0;
        for (int y = centre.y() - 40; y < centre.y() + 40; ++y)
            for (int x = centre.x() - 40; x < centre.x() + 40; ++x)
                white += editor->image().pixelColor(x, y).red() > 200;
        return white;
    };
    EXPECT_GT(whiteAround({160, 120}), 1500) << "the white background box at the new place";
    EXPECT_EQ(whiteAround({480, 360}), 0);

    // Emoji: a category, a pick, then the search.
    QTest::mouseClick(editor->toolButton(PhotoEditorPage::Tool::emoji), Qt::LeftButton);
    for (const char *label : {"Недавние", "Смайлы и люди", "Животные и природа", "Еда и напитки", "Активность",
                              "Путешествия", "Предметы", "Символы", "Флаги"})
        EXPECT_TRUE(editor->panelButton(QString::fromUtf8(label))) << label;
    QTest::mouseClick(editor->panelButton(QStringLiteral("Животные и природа")), Qt::LeftButton);
    ASSERT_FALSE(editor->emojiShown().isEmpty());
    EXPECT_EQ(editor->emojiShown().front(), QStringLiteral("🐶"));
    auto *grid = editor->findChild<QWidget *>(QStringLiteral("photo-editor-emoji-grid"));
    ASSERT_TRUE(grid);
    // The grid's cells are filled in over time, so the search for a cell waits until there are as
    // many buttons as emoji listed.
    processEventsUntil([&] { return grid->findChildren<QAbstractButton *>().size() == editor->emojiShown().size(); });
    QAbstractButton *first = nullptr;
    for (QAbstractButton *cell : grid->findChildren<QAbstractButton *>())
        if (cell->text() == QStringLiteral("🐶"))
            first = cell;
    ASSERT_TRUE(first);
    QTest::mouseClick(first, Qt::LeftButton);
    ASSERT_TRUE(editor->layer());
    EXPECT_TRUE(editor->layer()->emoji);
    // Picking an emoji puts it into the recent list at once, before the layer is confirmed, and
    // the recent category then shows just that one.
    EXPECT_EQ(editor->recentEmoji(), QStringList{QStringLiteral("🐶")});
    QTest::mouseClick(editor->panelButton(QStringLiteral("Недавние")), Qt::LeftButton);
    EXPECT_EQ(editor->emojiShown(), QStringList{QStringLiteral("🐶")});
    auto *search = editor->findChild<QLineEdit *>(QStringLiteral("photo-editor-emoji-search"));
    ASSERT_TRUE(search);
    EXPECT_EQ(search->placeholderText(), QStringLiteral("Поиск"));
    // The recent category is still open and holds only the dog, yet the flag is found. The search
    // therefore looks beyond the open category, and it matches the Russian word.
    search->insert(QStringLiteral("Флаг"));
    EXPECT_TRUE(editor->emojiShown().contains(QStringLiteral("🏁")));
    saveScreenshot(&screen.root, QStringLiteral("photo_editor_emoji_400_dark"));
    QTest::mouseClick(editor->doneButton(), Qt::LeftButton);
    EXPECT_EQ(editor->tool(), PhotoEditorPage::Tool::none);
    EXPECT_FALSE(editor->layer());
}

// First checks the colour calculation on its own, then the tool in the page. The table asks for a
// direction and not for exact values, so the formulas may be tuned without touching the test as
// long as each setting still moves the picture the right way.
TEST(PhotoEditor, AdjustmentsMoveThePictureTheirWayAndNothingAtZero)
{
    // The three channels differ on purpose. On a neutral grey, saturation would have nothing to
    // take away, and contrast and fade could not push the channels apart or pull them together.
    QImage grey(8, 8, QImage::Format_ARGB32);
    grey.fill(QColor(100, 120, 140));
    PhotoAdjustments none;
    // With nothing set, the picture has to come back exactly as it was, with no rounding loss, so
    // opening the tool and confirming it does no harm.
    EXPECT_EQ(applyPhotoAdjustments(grey, none), grey);
    struct Case {
        PhotoAdjustment kind;
        int value;
        std::function<bool(QColor)> holds;
        const char *what;
    } cases[] = {
        {PhotoAdjustment::brightness, 60, [](QColor c) { return c.red() > 130; }, "brighter"},
        {PhotoAdjustment::exposure, -60, [](QColor c) { return c.red() < 80; }, "darker"},
        {PhotoAdjustment::saturation, -100, [](QColor c) { return std::abs(c.red() - c.blue()) <= 1; }, "grey"},
        {PhotoAdjustment::warmth, 80, [](QColor c) { return c.red() > 110 && c.blue() < 130; }, "warmer"},
        {PhotoAdjustment::contrast, 100, [](QColor c) { return c.red() < 100 && c.blue() > 140; }, "apart"},
        {PhotoAdjustment::fade, 100, [](QColor c) { return c.red() > 100 && c.blue() < 140; }, "towards grey"},
        {PhotoAdjustment::hue, 100, [](QColor c) { return c.blue() < 130; }, "turned"},
        {PhotoAdjustment::luminance, 80, [](QColor c) { return c.red() > 120; }, "lifted"},
    };
    for (const Case &c : cases) {
        // A fresh set per case keeps the other settings at zero, so the change seen comes from the
        // one being tried.
        PhotoAdjustments a;
        a[c.kind] = c.value;
        const QColor out = applyPhotoAdjustments(grey, a).pixelColor(4, 4);
        EXPECT_TRUE(c.holds(out)) << c.what << ": " << out.name().toStdString();
    }
    // Through the page: a slider per setting, applied on "Готово".
    PreviewScreen screen(400, QStringLiteral("dark"));
    PhotoEditorPage *editor = openedEditor(screen, screen.photo(QStringLiteral("a.jpg"), QColor(100, 100, 100)));
    ASSERT_TRUE(editor);
    QTest::mouseClick(editor->toolButton(PhotoEditorPage::Tool::adjust), Qt::LeftButton);
    for (const char *label : {"Яркость", "Контраст", "Насыщенность", "Экспозиция", "Оттенок", "Теплота", "Резкость",
                              "Выцветание", "Яркость (Lum)"})
        EXPECT_TRUE(editor->panelButton(QString::fromUtf8(label))) << label;
    // No setting has been chosen yet, so this goes to the one the tool opens with. That it is
    // brightness shows a few lines on, where going back to its button brings the slider to 50
    // again.
    editor->panelSlider()->setValue(50);
    QTest::mouseClick(editor->panelButton(QStringLiteral("Теплота")), Qt::LeftButton);
    EXPECT_EQ(editor->panelSlider()->value(), 0) << "each setting has its own value";
    editor->panelSlider()->setValue(40);
    QTest::mouseClick(editor->panelButton(QStringLiteral("Яркость")), Qt::LeftButton);
    EXPECT_EQ(editor->panelSlider()->value(), 50);
    EXPECT_FALSE(editor->canUndo()) << "a preview until \"Готово\"";
    saveScreenshot(&screen.root, QStringLiteral("photo_editor_adjust_400_dark"));
    QTest::mouseClick(editor->doneButton(), Qt::LeftButton);
    // The picture began as an even grey of 100. Warmth has to lift red above blue and brightness
    // has to take green past 120, so both settings were applied together by the one press of done.
    const QColor out = editor->image().pixelColor(10, 10);
    EXPECT_GT(out.red(), out.blue()) << "warmer";
    EXPECT_GT(out.green(), 120) << "brighter";
}

// The blur takes effect on the press itself, which gives the editor something to lose. Cancel must
// then put a question on the screen while the editor stays on the stack, hence the unchanged
// depth.
TEST(PhotoEditor, LeavingWithEditsAsksFirst)
{
    PreviewScreen screen;
    PhotoEditorPage *editor = openedEditor(screen, screen.photo(QStringLiteral("l.jpg")));
    ASSERT_TRUE(editor);
    QTest::mouseClick(editor->toolButton(PhotoEditorPage::Tool::blur), Qt::LeftButton);
    const int depth = screen.navigator->depth();
    QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return screen.root.findChild<VelminaAlertDialog *>() != nullptr; }))
        << "no question before dropping the edits";
    EXPECT_EQ(screen.navigator->depth(), depth);
}

// Chains a turn, a filter, an undo and a redo before confirming, so the bytes returned show that
// the steps add up. It runs its own coroutine in place of openedEditor(), because the answer
// itself is checked.
TEST(PhotoEditor, ConfirmedTwiceClosesOnceWithJpeg)
{
    PreviewScreen screen;
    const QString path = screen.photo(QStringLiteral("a.jpg"));
    std::optional<std::optional<QByteArray>> edited;
    spawnDetached([](QWidget *context, QString file, std::optional<std::optional<QByteArray>> &out) -> QCoro::Task<> {
        auto opening = openPhotoEditor(context, file);
        out = co_await std::move(opening);
    }(screen.base, path, edited));
    PhotoEditorPage *editor = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        editor = qobject_cast<PhotoEditorPage *>(screen.navigator->top());
        return editor != nullptr;
    }));
    screen.navigator->finishTransition();
    ASSERT_TRUE(processEventsUntil([&] { return editor->isLoaded(); }));
    const QImage before = editor->image();
    QTest::mouseClick(editor->toolButton(PhotoEditorPage::Tool::crop), Qt::LeftButton);
    ASSERT_TRUE(editor->panelButton(QStringLiteral("Поворот")));
    // The turn is only shown while the crop tool is open. The photo stays 640 by 480 until the
    // tool's done button makes it 480 by 640.
    QTest::mouseClick(editor->panelButton(QStringLiteral("Поворот")), Qt::LeftButton);
    EXPECT_EQ(editor->image().size(), before.size()) << "a turn waits for the crop tool's \"Готово\"";
    QTest::mouseClick(editor->doneButton(), Qt::LeftButton);
    EXPECT_EQ(editor->image().size(), before.size().transposed());
    EXPECT_EQ(editor->tool(), PhotoEditorPage::Tool::none);
    QTest::mouseClick(editor->toolButton(PhotoEditorPage::Tool::filters), Qt::LeftButton);
    ASSERT_TRUE(editor->filterEntry(QStringLiteral("AddictiveRed")));
    QTest::mouseClick(editor->filterEntry(QStringLiteral("AddictiveRed")), Qt::LeftButton);
    QTest::mouseClick(editor->doneButton(), Qt::LeftButton);
    EXPECT_EQ(editor->filterName(), QStringLiteral("AddictiveRed"));
    EXPECT_EQ(editor->tool(), PhotoEditorPage::Tool::none);
    // Undo takes the filter off and redo puts it back, so the history is at its end again when the
    // picture is encoded.
    QTest::mouseClick(editor->undoButton(), Qt::LeftButton);
    QTest::mouseClick(editor->redoButton(), Qt::LeftButton);
    const int depth = screen.navigator->depth();
    // The done button has two jobs. With a tool open it confirms that tool; with none open, as
    // here, it encodes the photo and closes the page. The second press must not close the base
    // page as well.
    QTest::mouseClick(editor->doneButton(), Qt::LeftButton);
    QTest::mouseClick(editor->doneButton(), Qt::LeftButton);
    // The coroutine writes into the local edited through a reference, so the test has to stay here
    // until that has happened.
    ASSERT_TRUE(processEventsUntil([&] {
        screen.navigator->finishTransition();
        return edited.has_value();
    }));
    QCoreApplication::processEvents();
    EXPECT_EQ(screen.navigator->depth(), depth - 1) << "one page closed";
    ASSERT_TRUE(*edited);
    // FF D8 is the marker that opens a JPEG stream. The size on the next line is read from the
    // decoded bytes and shows that the turn reached the file, not just the page.
    EXPECT_TRUE((*edited)->startsWith("\xff\xd8"));
    EXPECT_EQ(QImage::fromData(**edited).size(), before.size().transposed());
}

// The page says it prepares while the picture is read and saves while it
// is encoded; a tool or "Готово" pressed meanwhile asks the user to wait.
TEST(PhotoEditor, ItSaysWhileItPreparesAndSavesAndAnUnreadablePhotoFails)
{
    PreviewScreen screen;
    std::optional<std::optional<QByteArray>> edited;
    spawnDetached([](QWidget *context, QString file, std::optional<std::optional<QByteArray>> &out) -> QCoro::Task<> {
        auto opening = openPhotoEditor(context, file);
        out = co_await std::move(opening);
    }(screen.base, screen.photo(QStringLiteral("w.jpg")), edited));
    // No events are handled between the start of the coroutine and this line. The page can already
    // be on top only because opening pushes it before waiting for the picture.
    auto *editor = qobject_cast<PhotoEditorPage *>(screen.navigator->top());
    ASSERT_TRUE(editor) << "the page is pushed before the picture is read";
    EXPECT_TRUE(editor->isPreparing());
    EXPECT_EQ(editor->waitingText(), QStringLiteral("Подготовка редактора…"));
    // A tool pressed now must not open, since there is no picture to work on yet. Both the chosen
    // tool and the panel are checked, so neither may be set up halfway.
    QTest::mouseClick(editor->toolButton(PhotoEditorPage::Tool::drawing), Qt::LeftButton);
    EXPECT_EQ(editor->tool(), PhotoEditorPage::Tool::none);
    EXPECT_FALSE(editor->toolPanel());
    QTest::mouseClick(editor->doneButton(), Qt::LeftButton);
    EXPECT_FALSE(edited) << "done while preparing closes nothing";
    ASSERT_TRUE(processEventsUntil([&] { return editor->isLoaded(); }));
    EXPECT_TRUE(editor->waitingText().isEmpty());
    screen.navigator->finishTransition();
    // The saving state is read right after the press, before any events run. It therefore has to
    // be set by the click itself and not once the encoder starts.
    QTest::mouseClick(editor->doneButton(), Qt::LeftButton);
    EXPECT_TRUE(editor->isSaving());
    EXPECT_EQ(editor->waitingText(), QStringLiteral("Сохранение..."));
    EXPECT_FALSE(editor->cancelButton()->isEnabled());
    ASSERT_TRUE(processEventsUntil([&] {
        screen.navigator->finishTransition();
        return edited.has_value();
    }));
    ASSERT_TRUE(*edited);
    EXPECT_FALSE(QImage::fromData(**edited).isNull());

    // Bytes that are no picture: the page goes and the opening fails.
    const QString broken = screen.dir.file(QStringLiteral("broken.jpg"));
    {
        // The inner block closes the file, and so writes its content out, before the editor reads
        // it. The bytes begin like a JPEG, so a check of the first two alone would let them pass
        // and the decoding has to be what fails.
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("\xff\xd8 not a picture");
    }
    const int depth = screen.navigator->depth();
    bool threw = false, done = false;
    spawnDetached([](QWidget *context, QString file, bool &failed, bool &finished) -> QCoro::Task<> {
        // A picture that cannot be read arrives as an exception from the await, not as an empty
        // answer, which would look the same as a cancelled edit.
        try {
            auto opening = openPhotoEditor(context, file);
            co_await std::move(opening);
        } catch (const std::exception &) {
            failed = true;
        }
        // Set on both paths, so the wait below also ends when nothing is thrown and the test then
        // fails on threw instead of on a timeout.
        finished = true;
    }(screen.base, broken, threw, done));
    ASSERT_TRUE(processEventsUntil([&] {
        screen.navigator->finishTransition();
        return done;
    }));
    EXPECT_TRUE(threw);
    // The editor was pushed before the failure was known, so the same depth as before shows that
    // its page was taken away again.
    EXPECT_EQ(screen.navigator->depth(), depth);
}

// The filter list starts with "Оригинал"; a filter is tried on the shown
// picture and only "Готово" puts it on the photo.
TEST(PhotoEditor, TheFilterListStartsWithTheOriginalAndDoneKeepsTheChoice)
{
    // The photo is a strong red, so a filter that turns it grey is certain to change its pixels.
    PreviewScreen screen(400, QStringLiteral("dark"));
    PhotoEditorPage *editor = openedEditor(screen, screen.photo(QStringLiteral("f.jpg"), QColor(200, 80, 60)));
    ASSERT_TRUE(editor);
    const QImage before = editor->image();
    QTest::mouseClick(editor->toolButton(PhotoEditorPage::Tool::filters), Qt::LeftButton);
    const QStringList entries = editor->filterEntries();
    // One more entry than there are filters, for the original at the front. The assertion stops
    // the test early, as the lines below rely on these entries being there.
    ASSERT_EQ(entries.size(), photoFilterNames().size() + 1);
    EXPECT_EQ(entries.front(), QStringLiteral("Оригинал"));
    for (const QString &entry : entries)
        EXPECT_TRUE(editor->filterEntry(entry)) << entry.toStdString();
    EXPECT_TRUE(editor->filterEntry(QStringLiteral("Оригинал"))->isChecked());
    QTest::mouseClick(editor->filterEntry(QStringLiteral("Inkwell")), Qt::LeftButton);
    EXPECT_TRUE(editor->filterEntry(QStringLiteral("Inkwell"))->isChecked());
    EXPECT_FALSE(editor->filterEntry(QStringLiteral("Оригинал"))->isChecked());
    EXPECT_EQ(editor->image(), before) << "trying a filter leaves the photo";
    // "Назад" drops the choice.
    QTest::mouseClick(editor->cancelButton(), Qt::LeftButton);
    EXPECT_EQ(editor->tool(), PhotoEditorPage::Tool::none);
    EXPECT_EQ(editor->image(), before);
    EXPECT_FALSE(editor->canUndo());
    // "Оригинал" after a filter keeps the photo as it was.
    QTest::mouseClick(editor->toolButton(PhotoEditorPage::Tool::filters), Qt::LeftButton);
    // Choosing a filter and going back to the original before confirming is no change. Done then
    // has to leave the history empty and not record a step that does nothing.
    QTest::mouseClick(editor->filterEntry(QStringLiteral("Inkwell")), Qt::LeftButton);
    QTest::mouseClick(editor->filterEntry(QStringLiteral("Оригинал")), Qt::LeftButton);
    QTest::mouseClick(editor->doneButton(), Qt::LeftButton);
    EXPECT_FALSE(editor->canUndo());
    EXPECT_EQ(editor->image(), before);
    // A filter kept: the photo in grey, one step to undo.
    QTest::mouseClick(editor->toolButton(PhotoEditorPage::Tool::filters), Qt::LeftButton);
    QTest::mouseClick(editor->filterEntry(QStringLiteral("Inkwell")), Qt::LeftButton);
    QTest::mouseClick(editor->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(editor->canUndo());
    // Equal red, green and blue mean that no colour is left, although the photo went in at (200,
    // 80, 60).
    const QColor grey = editor->image().pixelColor(10, 10);
    EXPECT_EQ(grey.red(), grey.green());
    EXPECT_EQ(grey.green(), grey.blue());
    EXPECT_EQ(editor->filterName(), QStringLiteral("Inkwell"));
    // Undo has to bring back the very same pixels. They cannot be worked out from the grey
    // picture, so the earlier state must have been kept.
    QTest::mouseClick(editor->undoButton(), Qt::LeftButton);
    EXPECT_EQ(editor->image(), before);
}

// "More" shows the drawing tool's second row; with "Zoom" on a click zooms
// in about its point and a drag moves the picture, and what is drawn once
// "Zoom" is off lands where the pointer is on the zoomed picture.
TEST(PhotoEditor, DrawingZoomsAboutTheClickAndMoreShowsTheOtherSettings)
{
    // Goes through the second row of settings, zooming, moving and then drawing on the zoomed
    // picture. The zoom steps compare the whole image with a copy made before them, so a stray
    // stroke from a click or a drag would be noticed.
    PreviewScreen screen(400, QStringLiteral("light"));
    PhotoEditorPage *editor = openedEditor(screen, screen.photo(QStringLiteral("z.jpg"), QColor(20, 20, 20)));
    ASSERT_TRUE(editor);
    QTest::mouseClick(editor->toolButton(PhotoEditorPage::Tool::drawing), Qt::LeftButton);
    for (const char *label : {"Zoom", "More"})
        ASSERT_TRUE(editor->panelButton(QString::fromUtf8(label))) << label;
    EXPECT_FALSE(editor->moreShown());
    EXPECT_FALSE(editor->panelButton(QStringLiteral("Ластик"))->isVisible());
    EXPECT_TRUE(editor->panelButton(QStringLiteral("Линия"))->isVisible());
    // Remembered to show that the second row makes the panel grow upwards: its top edge must have
    // a smaller y afterwards.
    const int panelTop = editor->toolPanel()->y();
    QTest::mouseClick(editor->panelButton(QStringLiteral("More")), Qt::LeftButton);
    EXPECT_TRUE(editor->moreShown());
    EXPECT_TRUE(editor->panelButton(QStringLiteral("More"))->isChecked());
    EXPECT_TRUE(editor->panelButton(QStringLiteral("Ластик"))->isVisible());
    EXPECT_LT(editor->toolPanel()->y(), panelTop) << "the panel makes room for the second row";

    QTest::mouseClick(editor->panelButton(QStringLiteral("Zoom")), Qt::LeftButton);
    EXPECT_TRUE(editor->zoomMode());
    // A point away from the middle of the 640 by 480 picture. Zooming about the centre would move
    // it on the page, so it shows that the zoom keeps the clicked point in place. One pixel is
    // allowed for rounding the pointer position.
    const QPointF spot(480, 220);
    const QPoint at = editor->toPage(spot).toPoint();
    const QImage undrawn = editor->image();
    QTest::mouseClick(editor, Qt::LeftButton, {}, at);
    EXPECT_DOUBLE_EQ(editor->zoom(), 2);
    EXPECT_NEAR(editor->toPage(spot).x(), at.x(), 1) << "the clicked point stays under the pointer";
    EXPECT_NEAR(editor->toPage(spot).y(), at.y(), 1);
    EXPECT_EQ(editor->image(), undrawn) << "a click in zoom draws nothing";
    // A drag moves the picture.
    const QPointF shifted = editor->toPage(spot);
    // The moves give positions, not steps: -20 and then -40 from the start add up to a shift of 40
    // page pixels, not 60. The zoom has to stay at 2, since the release that ends a drag must not
    // count as another click.
    QTest::mousePress(editor, Qt::LeftButton, {}, at);
    QTest::mouseMove(editor, at + QPoint(-20, 0));
    QTest::mouseMove(editor, at + QPoint(-40, 0));
    QTest::mouseRelease(editor, Qt::LeftButton, {}, at + QPoint(-40, 0));
    EXPECT_NEAR(editor->toPage(spot).x(), shifted.x() - 40, 1);
    EXPECT_DOUBLE_EQ(editor->zoom(), 2);
    EXPECT_EQ(editor->image(), undrawn);

    // Drawn at the zoom, a line lands under the pointer.
    QTest::mouseClick(editor->panelButton(QStringLiteral("Zoom")), Qt::LeftButton);
    EXPECT_FALSE(editor->zoomMode());
    QTest::mouseClick(editor->panelButton(QStringLiteral("Линия")), Qt::LeftButton);
    const QPointF middle(320, 240);
    // The ends of the line are given in picture pixels, 30 to either side of the middle, and
    // converted at the present zoom and shift. If drawing ignored either one, the line would miss
    // the middle, and that pixel would stay dark.
    const QPoint a = editor->toPage(middle - QPointF(30, 0)).toPoint(), b = editor->toPage(middle + QPointF(30, 0)).toPoint();
    QTest::mousePress(editor, Qt::LeftButton, {}, a);
    QTest::mouseMove(editor, b);
    QTest::mouseRelease(editor, Qt::LeftButton, {}, b);
    ASSERT_TRUE(editor->canUndo());
    EXPECT_GT(editor->image().pixelColor(middle.toPoint()).lightness(), 200);
    // 60 pixels below the line the picture must still be dark, so the bright middle is the line
    // and not a whole area painted over.
    EXPECT_LT(editor->image().pixelColor(middle.toPoint() + QPoint(0, 60)).lightness(), 60);
    // The tool done, the whole picture again.
    QTest::mouseClick(editor->doneButton(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(editor->zoom(), 1);
    EXPECT_FALSE(editor->zoomMode());
}

// Follows the sheet from checking to closing. Two things are kept apart: the main switch, which is
// the sheet's answer, and the choice of kinds, which is saved in the options for the scope "u1" as
// soon as a row is pressed.
TEST(PhotoPrivacySheet, ChecksTenOfFifteenAndSwitchesKinds)
{
    PreviewScreen screen;
    QStringList paths;
    // Fifteen photos go in and ten are looked at, so the sheet judges a large album by part of it.
    for (int i = 0; i < 15; ++i)
        paths << screen.photo(QStringLiteral("p%1.jpg").arg(i));
    // The counter is atomic, so the callback may run on any thread, and shared, so the callback
    // can hold on to it independently of this function.
    auto inspected = std::make_shared<std::atomic_int>(0);
    auto *sheet = new PhotoPrivacySheet(true, screen.options, QStringLiteral("u1"), paths,
                                        [inspected](const QString &path) {
                                            ++*inspected;
                                            return photo_privacy::scanPhotoFile(path);
                                        });
    std::optional<std::optional<QVariant>> closed;
    spawnDetached([](OverlayHost *host, QWidget *content, std::optional<std::optional<QVariant>> &out) -> QCoro::Task<> {
        auto showing = host->showSheet(content, {.isScrollControlled = true});
        out = co_await std::move(showing);
    }(screen.host, sheet, closed));
    EXPECT_EQ(sheet->subtitle(), l10n::tr(QStringLiteral("Проверяем…")));
    ASSERT_TRUE(processEventsUntil([&] { return !sheet->isChecking(); }));
    EXPECT_EQ(inspected->load(), 10);
    // All four kinds are found, as the test photos carry them by default, so a row exists for each
    // switch used below.
    EXPECT_EQ(sheet->found()->size(), 4u);
    EXPECT_TRUE(sheet->kindRow(PhotoData::location)->control()->value());
    QTest::mouseClick(sheet->kindRow(PhotoData::location), Qt::LeftButton);
    // The change is in the options at once, without pressing done, and the remaining three kinds
    // keep their order.
    EXPECT_EQ(screen.options.photoDataKinds(QStringLiteral("u1")),
              (QList<PhotoData>{PhotoData::device, PhotoData::date, PhotoData::other}));
    EXPECT_FALSE(sheet->kindRow(PhotoData::location)->control()->value());
    QTest::mouseClick(sheet->masterRow(), Qt::LeftButton);
    EXPECT_FALSE(sheet->enabled());
    EXPECT_DOUBLE_EQ(sheet->rowsOpacity(), 0.45);
    // With the main switch off, the rows show as off but the saved choice is left alone. It still
    // holds three kinds below, so switching back on can bring the user's selection back.
    for (const PhotoData kind : photo_privacy::allKinds())
        EXPECT_FALSE(sheet->kindRow(kind)->control()->value());
    QTest::mouseClick(sheet->kindRow(PhotoData::device), Qt::LeftButton);
    EXPECT_EQ(screen.options.photoDataKinds(QStringLiteral("u1")).size(), 3) << "rows do not react while off";
    QTest::mouseClick(sheet->doneButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return closed.has_value(); }));
    // The answer itself is false, so the test first makes sure there is one. A sheet closed
    // without an answer leaves this optional empty and must not be read as "off".
    ASSERT_TRUE(*closed);
    EXPECT_EQ((*closed)->toBool(), false);
}

// Single photo, album with a timer, the file card normal and compact at a
// large text size, the privacy sheet checking, found and off, the editor.
// A tall photo fits above the caption bar: the bar's pill stays seen.
TEST(MediaPreview, ATallPhotoLeavesTheCaptionBarInSight)
{
    // Run at both widths, because the space left above the caption bar depends on the window.
    for (const int width : {400, 1200}) {
        PreviewScreen screen(width, QStringLiteral("dark"));
        // Eight times as tall as it is wide. Fitted by width alone it would run far past the
        // bottom of the 760 high window.
        QImage tall(300, 2400, QImage::Format_RGB32);
        tall.fill(QColor(230, 200, 40));
        const QString path = screen.dir.file(QStringLiteral("tall.jpg"));
        velmina::testing::writeFile(path, velmina::testing::makeTestPhoto({.image = tall}));
        MediaPreviewPage *page = screen.open({.fileName = QStringLiteral("tall.jpg"),
                                              .filePath = path,
                                              .type = MediaPreviewType::image,
                                              .stripPhotoMetadata = false});
        ASSERT_TRUE(processEventsUntil([&] { return page->findChild<PreviewPhotoView *>()->isLoaded(); }));
        const QWidget *bar = page->findChild<QWidget *>(QStringLiteral("media-preview-caption-bar"));
        ASSERT_TRUE(bar);
        for (const PreviewPhotoView *view : page->findChildren<PreviewPhotoView *>()) {
            // The view's rectangle is converted to page coordinates, as it may be nested deeper.
            // The bar's geometry() is relative to its own parent, so the comparison holds while
            // the bar sits directly in the page.
            const QRect shown(view->mapTo(page, QPoint(0, 0)), view->size());
            EXPECT_FALSE(shown.intersects(bar->geometry())) << width;
        }
        saveScreenshot(&screen.root, QStringLiteral("media_preview_tall_photo_%1_dark").arg(width));
    }
}

// Saves pictures of each state for both widths and both themes, with the suffix in the file name,
// such as "400_light", keeping them apart. The assertions are there chiefly to wait until a state
// has been reached. Each block makes its own screen, so nothing carries over from one picture to
// the next.
TEST(MediaPreview, Screens)
{
    for (const int width : {400, 1200})
        for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            const QString suffix = QStringLiteral("%1_%2").arg(width).arg(theme);
            {
                PreviewScreen screen(width, theme);
                MediaPreviewPage *page = screen.open({.fileName = QStringLiteral("IMG_0001.jpg"),
                                                      .filePath = screen.photo(QStringLiteral("IMG_0001.jpg")),
                                                      .type = MediaPreviewType::image,
                                                      .stripPhotoMetadata = true});
                ASSERT_TRUE(processEventsUntil([&] { return page->findChild<PreviewPhotoView *>()->isLoaded(); }));
                saveScreenshot(&screen.root, QStringLiteral("media_preview_photo_") + suffix);
            }
            {
                PreviewScreen screen(width, theme);
                screen.timerSheet = [](QWidget *, int) -> QCoro::Task<std::optional<QString>> {
                    co_return QStringLiteral("15");
                };
                const QStringList album{screen.photo(QStringLiteral("a.jpg"), QColor(200, 80, 60)),
                                        screen.photo(QStringLiteral("b.jpg"), QColor(60, 160, 90)),
                                        screen.photo(QStringLiteral("c.jpg"))};
                MediaPreviewPage *page = screen.open({.fileName = QStringLiteral("a.jpg"),
                                                      .filePath = album[0],
                                                      .type = MediaPreviewType::image,
                                                      .stripPhotoMetadata = false,
                                                      .filePaths = album});
                screen.swipe(page->content(), -300);
                QTest::mouseClick(page->header()->timerButton(), Qt::LeftButton);
                // Waits for the timer on page 1 and for that page's photo, since the picture is
                // taken of the page swiped to and not of the first.
                ASSERT_TRUE(processEventsUntil([&] {
                    const auto views = page->findChildren<PreviewPhotoView *>();
                    return page->viewDurations()[1] == 15 && views.size() == 3 && views[1]->isLoaded();
                }));
                saveScreenshot(&screen.root, QStringLiteral("media_preview_album_") + suffix);
            }
            // The compact card is brought about by two things together: a window 340 high instead
            // of 760 and text at twice its size. The scale is set before the preview opens, so the
            // page is laid out with it from the start.
            for (const bool large : {false, true}) {
                PreviewScreen screen(width, theme, large ? 340 : 760);
                if (large)
                    screen.media->setTextScaler({1.0, 2.0, 1.0});
                MediaPreviewPage *page = screen.open({.fileName = QStringLiteral("Годовой отчёт по продажам 2024.pdf"),
                                                      .filePath = screen.dir.file(QStringLiteral("r.pdf")),
                                                      .type = MediaPreviewType::file});
                QCoreApplication::processEvents();
                EXPECT_EQ(page->fileCard()->isCompact(), large);
                saveScreenshot(&screen.root, QStringLiteral("media_preview_file_%1_").arg(large ? "compact" : "normal") +
                                                 suffix);
            }
            {
                PreviewScreen screen(width, theme);
                const QStringList paths{screen.photo(QStringLiteral("a.jpg"))};
                auto *sheet = new PhotoPrivacySheet(true, screen.options, QStringLiteral("u1"), paths,
                                                    [](const QString &path) { return photo_privacy::scanPhotoFile(path); });
                spawnDetached([](OverlayHost *host, QWidget *content) -> QCoro::Task<> {
                    co_await host->showSheet(content, {.isScrollControlled = true});
                }(screen.host, sheet));
                QCoreApplication::processEvents();
                // The overlay host was given the fake clock, so its time is moved on by hand to
                // let the sheet finish sliding in before the picture is taken.
                screen.clock.advance(std::chrono::seconds(1));
                QCoreApplication::processEvents();
                // With a single photo the check may already be over by now. The picture of this
                // state is taken only if it is still there, and the test does not depend on it.
                if (sheet->isChecking())
                    saveScreenshot(&screen.root, QStringLiteral("photo_privacy_checking_") + suffix);
                ASSERT_TRUE(processEventsUntil([&] { return !sheet->isChecking(); }));
                saveScreenshot(&screen.root, QStringLiteral("photo_privacy_found_") + suffix);
                QTest::mouseClick(sheet->masterRow(), Qt::LeftButton);
                saveScreenshot(&screen.root, QStringLiteral("photo_privacy_off_") + suffix);
            }
            {
                PreviewScreen screen(width, theme);
                spawnDetached([](QWidget *context, QString file) -> QCoro::Task<> {
                    auto opening = openPhotoEditor(context, file);
                    co_await std::move(opening);
                }(screen.base, screen.photo(QStringLiteral("e.jpg"), QColor(220, 170, 40))));
                ASSERT_TRUE(processEventsUntil([&] { return qobject_cast<PhotoEditorPage *>(screen.navigator->top()); }));
                screen.navigator->finishTransition();
                auto *editor = qobject_cast<PhotoEditorPage *>(screen.navigator->top());
                // As with the privacy check, the reading may be done before this line, so the
                // picture of the preparing state is optional.
                if (!editor->isLoaded())
                    saveScreenshot(&screen.root, QStringLiteral("photo_editor_preparing_") + suffix);
                ASSERT_TRUE(processEventsUntil([&] { return editor->isLoaded(); }));
                QTest::mouseClick(editor->toolButton(PhotoEditorPage::Tool::filters), Qt::LeftButton);
                QTest::mouseClick(editor->filterEntry(QStringLiteral("Clarendon")), Qt::LeftButton);
                saveScreenshot(&screen.root, QStringLiteral("photo_editor_") + suffix);
                // Confirms the filter so that no tool is open, which the drawing tool is then
                // opened from. Further down done is pressed twice: once for the drawing tool and
                // once to start saving.
                QTest::mouseClick(editor->doneButton(), Qt::LeftButton);
                QTest::mouseClick(editor->toolButton(PhotoEditorPage::Tool::drawing), Qt::LeftButton);
                QTest::mouseClick(editor->panelButton(QStringLiteral("More")), Qt::LeftButton);
                QTest::mouseClick(editor->panelButton(QStringLiteral("Zoom")), Qt::LeftButton);
                const QPoint middle = editor->toPage(QPointF(editor->image().width() / 2.0, editor->image().height() / 2.0)).toPoint();
                QTest::mouseClick(editor, Qt::LeftButton, {}, middle);
                saveScreenshot(&screen.root, QStringLiteral("photo_editor_drawing_more_zoom_") + suffix);
                QTest::mouseClick(editor->doneButton(), Qt::LeftButton);
                QTest::mouseClick(editor->doneButton(), Qt::LeftButton);
                if (!editor->waitingText().isEmpty())
                    saveScreenshot(&screen.root, QStringLiteral("photo_editor_saving_") + suffix);
            }
        }
}

namespace {

// Answers what a test tells it to, when told.
class FakeVideoPlayer final : public VideoPlayer {
public:
    // What the page asked for is kept in plain fields that a test can read or set. The fake does
    // nothing by itself: no time passes while it plays, and no file is ever opened.
    QString source;
    qint64 at = 0;
    qint64 length = 0;
    bool playing = false;
    void setSource(const QString &localPath) override { source = localPath; }
    void play() override
    {
        // The field changes before the signal goes out, here and in pause() and load(), so a slot
        // that asks the player back sees the new state.
        playing = true;
        Q_EMIT playingChanged(true);
    }
    void pause() override
    {
        playing = false;
        Q_EMIT playingChanged(false);
    }
    void seek(qint64 ms) override { at = ms; }
    qint64 position() const override { return at; }
    qint64 duration() const override { return length; }
    bool isPlaying() const override { return playing; }
    // Acts out a successful load: first the length, then a picture. A test that passes no frame
    // gets a plain blue one of 320 by 180, so the page is never sent an empty image.
    void load(qint64 ms, QImage frame = {})
    {
        length = ms;
        Q_EMIT durationChanged(ms);
        if (frame.isNull()) {
            frame = QImage(320, 180, QImage::Format_RGB32);
            frame.fill(QColor(30, 60, 120));
        }
        Q_EMIT frameReady(frame);
    }
};

// A video preview with a fake player, a cutter that waits for the test and frames that are made
// up. The lambdas handed to the preview hold this, so the object has to stay where it was made;
// the tests keep it as a plain local.
struct VideoPreview {
    PreviewScreen screen;
    // Only a view of the player. The preview owns it through the unique_ptr it received, so this
    // pointer is good only while that owner keeps it.
    FakeVideoPlayer *player = nullptr;
    // One entry for each cut asked for: source, file name, start, end and time limit. An empty
    // list proves that the source was sent without cutting.
    std::vector<std::tuple<QString, QString, qint64, qint64, Duration>> saves;
    std::vector<qint64> frameTimes;
    // The result of a cut. Until the test completes it the preview stays busy, and completing it
    // with nullopt means that the cut failed.
    std::shared_ptr<Completion<std::optional<QString>>> saved = std::make_shared<Completion<std::optional<QString>>>();
    MediaPreviewPage *page = nullptr;

    // Returns with the page on top, the player made and the size of the source known, but with no
    // video loaded. The test then chooses between load() and the player's failed signal.
    VideoPreview(int width = 400, const QString &theme = QStringLiteral("light")) : screen(width, theme)
    {
        const QString path = screen.dir.file(QStringLiteral("Отпуск 2024!.MOV"));
        // 15728640 bytes are 15 * 1024 * 1024, which gives the "15.0" in the size line. The
        // content is no video, and need not be, as the fake player does not read it.
        velmina::testing::writeFile(path, QByteArray(15728640, 'v'));
        auto *preview = new NavigatorMediaPreview(screen.base, [this] {
            return MediaPreviewDeps{
                .tempDir = screen.dir.file(QStringLiteral("temp")),
                .clock = &screen.clock,
                .videoPlayer =
                    [this] {
                        auto made = std::make_unique<FakeVideoPlayer>();
                        // The raw pointer is taken before ownership moves on in the return, after
                        // which made is empty.
                        player = made.get();
                        return std::unique_ptr<VideoPlayer>(std::move(made));
                    },
                .saveTrimmedVideo = [this](QString source, QString name, qint64 start, qint64 end,
                                           Duration limit) -> QCoro::Task<std::optional<QString>> {
                    // The call is recorded before the wait, so a test can look at its arguments,
                    // and at the number of calls, while the cut is still running.
                    saves.emplace_back(source, name, start, end, limit);
                    auto waiting = saved->wait();
                    co_return co_await std::move(waiting);
                },
                .stripFrame = [this](QString, qint64 timeMs) -> QCoro::Task<QByteArray> {
                    frameTimes.push_back(timeMs);
                    QImage frame(80, 46, QImage::Format_RGB32);
                    // The time sets the hue, one degree for each half second, so the frames of a
                    // strip differ: at 625 ms it is 1, at 9375 ms it is 18. The remainder keeps it
                    // below 360, the limit for fromHsv.
                    frame.fill(QColor::fromHsv(int(timeMs / 500) % 360, 160, 200));
                    QByteArray png;
                    QBuffer buffer(&png);
                    buffer.open(QIODevice::WriteOnly);
                    frame.save(&buffer, "PNG");
                    co_return png;
                }};
        });
        // Works like the coroutine in PreviewScreen::open(), with the same check that the screen
        // still exists before anything is written to it.
        spawnDetached([](PreviewScreen *s, std::weak_ptr<bool> alive, NavigatorMediaPreview *p,
                         QString file) -> QCoro::Task<> {
            auto opening = p->open({.fileName = QStringLiteral("Отпуск 2024!.MOV"), .filePath = file,
                                    .type = MediaPreviewType::video});
            auto value = co_await std::move(opening);
            delete p;
            if (alive.expired())
                co_return;
            ++s->pops;
            s->result = std::move(value);
        }(&screen, screen.alive, preview, path));
        // Also waits for the size of the source, which arrives after the page does. Without that,
        // a test reading the size line at once could find it unfinished.
        EXPECT_TRUE(processEventsUntil([&] {
            page = qobject_cast<MediaPreviewPage *>(screen.navigator->top());
            return page && player && page->sourceSize();
        }));
        screen.navigator->finishTransition();
    }
};

} // namespace

TEST(MediaPreviewVideo, ClockTextAndSizeLine)
{
    // 307 s are 5 min 7 s, and 3723 s are 1 h 2 min 3 s. Minutes are padded to two digits, while
    // hours appear only when there are any and are not padded.
    EXPECT_EQ(videoClockText(307000), QStringLiteral("05:07"));
    EXPECT_EQ(videoClockText(3723000), QStringLiteral("1:02:03"));
    EXPECT_EQ(videoClockText(0), QStringLiteral("00:00"));
    VideoPreview video;
    ASSERT_TRUE(video.page);
    EXPECT_EQ(video.page->header()->titleText(), QStringLiteral("Отпуск 2024!.MOV"));
    EXPECT_FALSE(video.page->header()->editButton()->isVisible());
    EXPECT_EQ(video.page->videoArea()->sizeLine(),
              l10n::trFormat(QStringLiteral("Исходное видео · {0} МБ"), {QStringLiteral("15.0")}));
}

// Compares a range close to the whole video with one that really leaves something out. Only the
// second may start a cut; the first has to send the source and report no edited file.
TEST(MediaPreviewVideo, UntouchedRangeSendsTheSourceACutRangeSendsTheCut)
{
    VideoPreview video;
    ASSERT_TRUE(video.page);
    video.player->load(10000);
    ASSERT_TRUE(video.page->isVideoLoaded());
    // The strip's frames, asked one after another across the video.
    ASSERT_TRUE(processEventsUntil([&] { return video.page->stripFrames().size() == 8; }));
    // Eight frames over 10 s make pieces of 1250 ms, and each frame is taken from the middle of
    // its piece: 625 first and 625 + 7 * 1250 = 9375 last.
    EXPECT_EQ(video.frameTimes.front(), 625);
    EXPECT_EQ(video.frameTimes.back(), 9375);
    QTest::mouseClick(video.page->videoArea()->qualityChip(), Qt::LeftButton);
    EXPECT_TRUE(video.page->sendsOriginal());
    // Playing hides the button after 950 ms; a tap shows it again.
    QTest::mouseClick(video.page->videoArea()->playButton(), Qt::LeftButton);
    EXPECT_TRUE(video.page->isPlaying());
    // The two steps add up to 900 and 1000 ms on the fake clock, one on each side of the 950 ms
    // limit.
    video.screen.clock.advance(std::chrono::milliseconds(900));
    EXPECT_TRUE(video.page->isOverlayVisible());
    video.screen.clock.advance(std::chrono::milliseconds(100));
    EXPECT_FALSE(video.page->isOverlayVisible());
    QWidget *area = video.page->videoArea();
    const QPoint below = video.page->videoArea()->playButton()->geometry().bottomLeft() + QPoint(0, 20);
    // QTest delivers the click to the widget it is given and does not look for the one under the
    // point. The child at that place is therefore looked up first, and the area itself is used
    // when there is none.
    QTest::mouseClick(area->childAt(below) ? area->childAt(below) : area, Qt::LeftButton, {}, below);
    EXPECT_TRUE(video.page->isOverlayVisible()) << (area->childAt(below) ? area->childAt(below)->metaObject()->className() : "area");

    // 300 ms are missing at the start and 500 ms at the end, and both are small enough to be
    // ignored.
    video.page->setTrimRange(300, 9500);
    QTest::mouseClick(video.page->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(video.screen.popped());
    EXPECT_TRUE(video.saves.empty()) << "0.3-9.5 s of 10 s is the whole video";
    EXPECT_FALSE((*video.screen.result)->editedPath);
    EXPECT_TRUE((*video.screen.result)->originalQuality);

    VideoPreview cut;
    cut.player->load(10000);
    // The end is the same as in the first half and only the start moves, from 300 to 1000 ms. It
    // is therefore the start alone that turns this into a real cut.
    cut.page->setTrimRange(1000, 9500);
    QTest::mouseClick(cut.page->sendButton(), Qt::LeftButton);
    // The preview becomes busy through a coroutine, so the second press waits for that. Pressed
    // earlier, it would test a double click and not a send during the cut.
    ASSERT_TRUE(processEventsUntil([&] { return cut.page->isBusy(); }));
    QTest::mouseClick(cut.page->sendButton(), Qt::LeftButton);
    ASSERT_EQ(cut.saves.size(), 1u) << "a second send while busy does nothing";
    // These names refer into the first entry of saves, so they are valid only while the vector
    // does not grow.
    const auto &[source, name, start, end, limit] = cut.saves.front();
    // The name is derived from "Отпуск 2024!.MOV": in lower case, with underscores for the space
    // and the sign, and with the ending replaced by .mp4.
    EXPECT_TRUE(name.startsWith(u"edited_отпуск_2024_")) << name.toStdString();
    EXPECT_TRUE(name.endsWith(u".mp4"));
    EXPECT_EQ(start, 1000);
    EXPECT_EQ(end, 9500);
    EXPECT_EQ(limit, Duration(std::chrono::seconds(60)));
    // No file is written. The preview takes the path it is given and passes it on as the edited
    // file.
    cut.saved->complete(cut.screen.dir.file(QStringLiteral("temp/velmina_video_edits/") + name));
    ASSERT_TRUE(cut.screen.popped());
    EXPECT_EQ((*cut.screen.result)->editedPath, cut.screen.dir.file(QStringLiteral("temp/velmina_video_edits/") + name));
}

// The two failures end differently. A cut that fails keeps the preview open with a message, so the
// user can try again; a video that cannot be shown can still be sent.
TEST(MediaPreviewVideo, FailedCutKeepsThePreviewAndAFailedLoadSaysSo)
{
    VideoPreview video;
    video.player->load(10000);
    video.page->setTrimRange(1000, 9500);
    QTest::mouseClick(video.page->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return video.page->isBusy(); }));
    // An empty answer stands for a cut that failed. The busy state has to end with it, or the send
    // button would stay blocked.
    video.saved->complete(std::nullopt);
    ASSERT_TRUE(processEventsUntil([&] { return !video.page->isBusy(); }));
    EXPECT_FALSE(video.screen.result) << "the preview stays open";
    ASSERT_TRUE(video.screen.host->currentSnack());
    EXPECT_EQ(video.screen.host->currentSnack()->text(), l10n::tr(QStringLiteral("Не удалось сохранить видео")));

    VideoPreview broken;
    // Emitted in place of load(), so the page never learns a length. There is then no range to
    // cut, and sending passes the source on without an edited path.
    Q_EMIT broken.player->failed(QStringLiteral("no decoder"));
    EXPECT_TRUE(broken.page->hasVideoError());
    QTest::mouseClick(broken.page->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(broken.screen.popped());
    EXPECT_FALSE((*broken.screen.result)->editedPath) << "the source goes as it is";
}

// The busy picture needs no special timing: the cut is never completed, so the page stays in that
// state until the block ends and takes the screen with it.
TEST(MediaPreviewVideo, Screens)
{
    for (const int width : {400, 1200})
        for (const QString &theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
            const QString suffix = QStringLiteral("%1_%2").arg(width).arg(theme);
            {
                VideoPreview video(width, theme);
                // A little over two minutes, with a range from 4 to 98 s, so both handles stand
                // clear of the ends of the strip in the picture.
                video.player->load(125000);
                ASSERT_TRUE(processEventsUntil([&] { return video.page->stripFrames().size() == 8; }));
                video.page->setTrimRange(4000, 98000);
                saveScreenshot(&video.screen.root, QStringLiteral("media_preview_video_loaded_") + suffix);
                QTest::mouseClick(video.page->sendButton(), Qt::LeftButton);
                ASSERT_TRUE(processEventsUntil([&] { return video.page->isBusy(); }));
                saveScreenshot(&video.screen.root, QStringLiteral("media_preview_video_busy_") + suffix);
            }
            {
                VideoPreview video(width, theme);
                Q_EMIT video.player->failed(QStringLiteral("no decoder"));
                saveScreenshot(&video.screen.root, QStringLiteral("media_preview_video_failed_") + suffix);
            }
        }
}

// "Таймер просмотра": the seconds as text, "all" only with two images,
// nothing when dismissed.
TEST(MediaViewTimer, ChoicesAndTheirAnswers)
{
    // Four rounds: a narrow light and a wide dark window, each with one image and with three.
    for (const auto &[width, theme] : {std::pair{400, "light"}, std::pair{1200, "dark"}}) {
        for (int count : {1, 3}) {
            PreviewScreen screen(width, QString::fromLatin1(theme));
            std::optional<std::optional<QString>> answer;
            // The pointer to answer is passed as a parameter, so the coroutine writes to the local
            // of this round. Both branches below wait for that answer before the round ends.
            spawnDetached([](QWidget *context, int count, std::optional<std::optional<QString>> *into) -> QCoro::Task<> {
                *into = co_await showMediaViewTimerSheet(context, count);
            }(&screen.root, count, &answer));
            MediaViewTimerSheet *sheet = nullptr;
            ASSERT_TRUE(processEventsUntil([&] { return (sheet = screen.root.findChild<MediaViewTimerSheet *>()) && sheet->isVisible(); }));
            screen.clock.advance(std::chrono::seconds(1));
            ASSERT_EQ(sheet->choices().size(), 5);
            EXPECT_EQ(sheet->choices()[3]->text(), QStringLiteral("Для всех изображений (%1)").arg(count));
            // The choice for all images is shown for a single image too, only disabled, so its
            // place in the list stays 3 in both cases.
            EXPECT_EQ(sheet->choices()[3]->isEnabled(), count >= 2);
            // Waits until the bottom of the sheet is inside the window, that is, until it has slid
            // all the way in. The pixel checks below need it at rest.
            processEventsUntil([&] { return sheet->mapTo(&screen.root, QPoint()).y() + sheet->height() <= screen.root.height(); });
            saveScreenshot(&screen.root, QStringLiteral("media_view_timer_%1_%2_%3").arg(count).arg(width).arg(QString::fromLatin1(theme)));
            {
                // The top corners are rounded: the sheet's corner pixel is
                // the backdrop's, its top middle the sheet's own.
                const QImage shot = screen.root.grab().toImage();
                // The grabbed image is in device pixels and mapTo gives logical ones, so the point
                // is scaled by the ratio. On a screen with a ratio of 2 the check would otherwise
                // look at the wrong place.
                const QPoint top = sheet->mapTo(&screen.root, QPoint(0, 0)) * shot.devicePixelRatio();
                // Four pixels above the sheet, so this is the dimmed backdrop that the corner is
                // compared with.
                const QColor above = shot.pixelColor(top + QPoint(2, -4));
                EXPECT_EQ(shot.pixelColor(top + QPoint(2, 2)), above) << "a square top corner";
                EXPECT_NE(shot.pixelColor(top + QPoint(sheet->width() / 2, 12)), above);
            }
            if (count == 1) {
                QTest::mouseClick(sheet->choices()[3], Qt::LeftButton);
                QCoreApplication::processEvents();
                EXPECT_FALSE(answer) << "a disabled choice closes nothing";
                if (OverlayLayer *layer = screen.host->topLayer())
                    layer->close();
                // Closing the layer from outside stands for a dismissal. The wait still ends,
                // because the outer optional is filled while the inner one holds nothing.
                ASSERT_TRUE(processEventsUntil([&] { return answer.has_value(); }));
                EXPECT_EQ(*answer, std::nullopt) << "dismissed: nothing";
            } else {
                QTest::mouseClick(sheet->choices()[1], Qt::LeftButton);
                ASSERT_TRUE(processEventsUntil([&] { return answer.has_value(); }));
                // The second choice answers with its seconds as text, the form that
                // applyViewTimerAnswer takes.
                EXPECT_EQ(*answer, std::optional<QString>(QStringLiteral("10")));
            }
        }
    }
}
