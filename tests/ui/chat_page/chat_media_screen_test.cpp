// A chat's shared media page against the test server: the kinds and their
// counts, local paths planted in the list that are never followed, two quick
// taps that open one viewer, a deletion that takes every item of its
// message, and pictures of the grid.

#include "ui/chat_state/chat_screen_test_support.h"

#include "services/media_image_cache.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/chat_info/chat_media_screen.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/file_viewer_screen.h"
#include "ui/widgets/media_gallery_panels.h"

#include <QtCore/QBuffer>
#include <QtGui/QCursor>
#include <QtTest/QTest>
#include <QtWidgets/QVBoxLayout>

namespace velmina::testing {
namespace {

// Drives the shared media page with real mouse and key events while the test server supplies its
// items. Tests first fill the server through `post` and `uploadPng`, then call `open`, which
// builds a window holding the page and an overlay host and waits for loading to end. Viewers,
// menus and snacks appear in that host, so the helpers look for them in its top layer. Anything
// that arrives later is polled through the event loop, and the long press also needs the test
// clock moved by hand.
class ChatMediaScreenTest : public ChatScreenTest {
protected:
    void SetUp() override
    {
        signInConnectedWithList();
        QCursor::setPos(-100, -100);
    }
    void TearDown() override
    {
        // The page is a child of `root` and dies with it, so the raw pointer is cleared first. The
        // window goes before the base teardown because the page was built on a reference to the
        // fixture's `state`.
        screen = nullptr;
        root.reset();
        ChatScreenTest::TearDown();
    }
    QStringList post(const Json &fields, int count = 1)
    {
        Json all = fields;
        // Overwrites any `content` the caller passed: these messages carry media and no text.
        all["content"] = "";
        // `count` asks for that many messages with the same fields, and the returned list holds
        // their ids.
        const Json answer = control.post(QStringLiteral("/__test/messages"),
                                         Json{{"chatId", kServerChat.toStdString()}, {"senderId", kAnna.toStdString()},
                                              {"count", count}, {"fields", all}});
        return readTextList(answer, {"ids"});
    }
    void uploadPng(const QString &name, const QColor &colour)
    {
        // The whole picture is one flat colour, so sampling any single pixel of it is enough to
        // recognise it.
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(colour);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        control.post(QStringLiteral("/__test/uploads"),
                     Json{{"name", name.toStdString()}, {"base64", bytes.toBase64().toStdString()}});
    }
    // Builds a new window on every call, so a test may open the page several times with different
    // widths and themes. It returns void because the fatal assertion at its end requires that.
    void open(int width = 400, const QString &themeKey = QStringLiteral("light"))
    {
        root = std::make_unique<QWidget>();
        auto *media = new MediaSettings(root.get());
        media->setReducedMotion(true);
        (new ThemeController(root.get()))->setThemeKey(themeKey);
        // The host runs on the fixture's clock, the one the tests advance by hand.
        overlays = new OverlayHost(root.get(), clock);
        auto *column = new QVBoxLayout(root.get());
        column->setContentsMargins(0, 0, 0, 0);
        // Created without a parent; adding it to the column hands it to `root`, which then owns
        // it.
        screen = new ChatMediaScreen({.state = *state}, kServerChat, QStringLiteral("Борис"));
        column->addWidget(screen);
        root->resize(width, 760);
        root->show();
        ASSERT_TRUE(processEventsUntil([&] { return !screen->isLoading(); }));
    }
    // The point is in the grid's own coordinates, so clicks using it must be sent to `grid()`. The
    // index is into the cells of the selected kind.
    QPoint cellCentre(int i) const { return screen->cells().at(std::size_t(i)).center().toPoint(); }
    FileViewerScreen *viewer() const
    {
        // Only the top layer is looked at. The result is null with no layer, or when something
        // other than a viewer is on top, which lets tests poll it.
        OverlayLayer *top = overlays->topLayer();
        return top ? qobject_cast<FileViewerScreen *>(top->content()) : nullptr;
    }
    QWidget *layerPart(const char *name) const
    {
        OverlayLayer *top = overlays->topLayer();
        // Null until the named part exists, so this also serves as a polling condition.
        if (!top || !top->content()->findChild<QWidget *>(QString::fromLatin1(name)))
            return nullptr;
        // Ends the layer's animation so that a click lands on the part at its final place. The
        // part is then looked up again rather than reusing a pointer taken before the layer
        // changed.
        top->finishAnimation();
        return top->content()->findChild<QWidget *>(QString::fromLatin1(name));
    }

    std::unique_ptr<QWidget> root;
    OverlayHost *overlays = nullptr;
    ChatMediaScreen *screen = nullptr;
};

// Kinds sort the items; the page opens on photos even when it has none.
TEST_F(ChatMediaScreenTest, VideosOnlyOpenOnAnEmptyPhotoChip)
{
    post(Json{{"type", "video"}, {"fileUrl", "/uploads/v.mp4"}, {"fileName", "v.mp4"}}, 2);
    // Posted as `document` but counted under the `file` kind below: the page's kinds are not the
    // message types word for word.
    post(Json{{"type", "document"}, {"fileUrl", "/uploads/a.pdf"}, {"fileName", "a.pdf"}});
    open();
    EXPECT_EQ(screen->selectedKind(), QStringLiteral("photo"));
    EXPECT_EQ(screen->countOf(QStringLiteral("video")), 2);
    EXPECT_EQ(screen->countOf(QStringLiteral("file")), 1);
    auto *chip = qobject_cast<QAbstractButton *>(screen->chip(QStringLiteral("video")));
    ASSERT_TRUE(chip);
    EXPECT_EQ(chip->text(), QStringLiteral("Видео (2)"));
    // With no photos the grid is hidden, and clicking the video chip is what brings the two cells.
    EXPECT_TRUE(screen->grid()->isHidden());
    QTest::mouseClick(chip, Qt::LeftButton);
    EXPECT_EQ(screen->selectedKind(), QStringLiteral("video"));
    EXPECT_EQ(screen->cells().size(), 2u);
}

// A path or file URL in the list from the wire is never a source: the
// planted item shows nothing and the others load from the server.
TEST_F(ChatMediaScreenTest, APlantedLocalPathIsNeverOpened)
{
    uploadPng(QStringLiteral("one.png"), QColor(200, 80, 40));
    post(Json{{"type", "image"}, {"fileUrl", "/uploads/one.png"}, {"fileName", "one.png"}});
    TempDir dir;
    const QString planted = dir.path() + QStringLiteral("/secret.png");
    // A real, readable image is written at the planted path, so a page that followed it would have
    // something to load.
    QImage(8, 8, QImage::Format_RGB32).save(planted);
    control.post(QStringLiteral("/__test/media/plant"), Json{{"localPath", planted.toStdString()}});
    open();
    // One uploaded item and one planted item make 2: the planted one stays listed and counted, and
    // only its source is withheld.
    ASSERT_EQ(screen->countOf(QStringLiteral("photo")), 2);
    for (const Json &item : screen->items())
        EXPECT_FALSE(screen->mediaSource(item).startsWith(QStringLiteral("file:"))) << item.dump();
    QTest::mouseClick(screen->grid(), Qt::LeftButton, {}, cellCentre(0));
    ASSERT_TRUE(processEventsUntil([&] { return viewer() != nullptr; }));
    EXPECT_FALSE(viewer()->items().url.startsWith(QStringLiteral("file:")));
    // The gallery's list is checked apart from the viewer's own address, since swiping would reach
    // the planted item through it.
    for (const QString &url : viewer()->items().galleryUrls)
        EXPECT_FALSE(url.startsWith(QStringLiteral("file:"))) << url.toStdString();
}

TEST_F(ChatMediaScreenTest, TwoQuickTapsOpenOneViewerWithTheKindsGallery)
{
    for (int i = 0; i < 2; ++i)
        uploadPng(QStringLiteral("g%1.png").arg(i), QColor(40, 90 * i, 200));
    post(Json{{"type", "image"}, {"fileUrl", "/uploads/g0.png"}, {"fileName", "g0.png"}});
    post(Json{{"type", "image"}, {"fileUrl", "/uploads/g1.png"}, {"fileName", "g1.png"}});
    open();
    QTest::mouseClick(screen->grid(), Qt::LeftButton, {}, cellCentre(1));
    // The second tap is sent before the test waits for anything, so it arrives while the first
    // opening is still under way.
    QTest::mouseClick(screen->grid(), Qt::LeftButton, {}, cellCentre(1));
    ASSERT_TRUE(processEventsUntil([&] { return viewer() != nullptr; }));
    // One more turn of the event loop gives a second viewer the chance to appear before the count
    // is read.
    QCoreApplication::processEvents();
    EXPECT_EQ(screen->viewersOpened(), 1);
    EXPECT_TRUE(viewer()->isGallery());
    // The tapped cell has index 1, and the title counts from one, hence 2 of 2.
    EXPECT_EQ(viewer()->headerTitle(), QStringLiteral("2 из 2"));
    QTest::keyClick(viewer(), Qt::Key_Escape);
    // `opening()` holds until the viewer has closed, so this waits for the page to accept taps
    // again.
    ASSERT_TRUE(processEventsUntil([&] { return !screen->opening(); }));
}

// A long press offers the deletion; confirmed, every item of the message
// goes and the counts follow.
TEST_F(ChatMediaScreenTest, ADeletionRemovesEveryItemOfItsMessage)
{
    post(Json{{"type", "image"}, {"fileUrl", "/uploads/x.png"}, {"fileName", "x.png"}}, 2);
    open();
    ASSERT_EQ(screen->countOf(QStringLiteral("photo")), 2);
    // The id is read now because the deletion changes the list it comes from.
    const QString gone = mediaItemMessageId(screen->items().front());
    QTest::mousePress(screen->grid(), Qt::LeftButton, {}, cellCentre(0));
    // The button is still down while the clock moves, which turns the press into a long one.
    // Releasing before the menu shows would make it a tap.
    clock.advance(std::chrono::milliseconds(500));
    ASSERT_TRUE(processEventsUntil([&] { return layerPart("media-delete") != nullptr; }));
    QTest::mouseRelease(screen->grid(), Qt::LeftButton, {}, cellCentre(0));
    // The release that ends a long press must not open the viewer as a tap would.
    EXPECT_FALSE(viewer());
    EXPECT_EQ(qobject_cast<QAbstractButton *>(layerPart("media-delete"))->text(), QStringLiteral("Удалить у всех"));
    QTest::mouseClick(layerPart("media-delete"), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return layerPart("media-delete-confirm") != nullptr; }));
    QTest::mouseClick(layerPart("media-delete-confirm"), Qt::LeftButton);
    // Two messages with one photo each were posted, so removing one leaves 1.
    ASSERT_TRUE(processEventsUntil([&] { return screen->countOf(QStringLiteral("photo")) == 1; }));
    for (const Json &item : screen->items())
        EXPECT_NE(mediaItemMessageId(item), gone);
    ASSERT_TRUE(processEventsUntil([&] { return overlays->currentSnack() != nullptr; }));
    EXPECT_EQ(overlays->currentSnack()->text(), QStringLiteral("Медиа удалено"));
    EXPECT_EQ(qobject_cast<QAbstractButton *>(screen->chip(QStringLiteral("photo")))->text(), QStringLiteral("Фото (1)"));
}

TEST_F(ChatMediaScreenTest, Pictures)
{
    // Hues run from 0 to 200 in steps of 50, all with saturation 140, well over the limit of 100
    // tested below.
    for (int i = 0; i < 5; ++i)
        uploadPng(QStringLiteral("s%1.png").arg(i), QColor::fromHsv(50 * i, 140, 210));
    for (int i = 0; i < 5; ++i)
        post(Json{{"type", "image"}, {"fileUrl", "/uploads/s" + std::to_string(i) + ".png"}, {"fileName", "s.png"}});
    post(Json{{"type", "file"}, {"fileUrl", "/uploads/r.pdf"}, {"fileName", "Годовой отчёт 2025 года для совета.pdf"}});
    post(Json{{"type", "video"}, {"fileUrl", "/uploads/v.mp4"}, {"fileName", "v.mp4"}, {"duration", "0:42"}});
    for (const int width : {400, 1200})
        for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
            open(width, key);
            // The pictures arrive: the grid's cells are drawn from them.
            ASSERT_TRUE(processEventsUntil([&] {
                // The window is drawn into an image on each poll and sampled at the five cell
                // centres, mapped from the grid to `root`. One cell still showing its grey
                // placeholder fails the pass and the wait goes on.
                QImage shot(root->size(), QImage::Format_RGB32);
                root->render(&shot);
                // Every uploaded picture is a strong colour; the placeholder is grey.
                for (int i = 0; i < 5; ++i)
                    if (shot.pixelColor(screen->grid()->mapTo(root.get(), cellCentre(i))).hsvSaturation() < 100)
                        return false;
                return true;
            }));
            const QString suffix = QStringLiteral("%1_%2").arg(width).arg(key);
            // The column count follows the width: 2 at 400 and 7 at 1200.
            EXPECT_EQ(screen->columns(), width == 400 ? 2 : 7);
            saveScreenshot(root.get(), QStringLiteral("chat_media_grid_") + suffix);
            screen->selectKind(QStringLiteral("file"));
            QCoreApplication::processEvents();
            saveScreenshot(root.get(), QStringLiteral("chat_media_files_") + suffix);
            // Same order as in the teardown, so the next width and theme start from a new window
            // over the same posted messages.
            screen = nullptr;
            root.reset();
        }
}

} // namespace
} // namespace velmina::testing
