// The file viewer's rules (kinds, names, captions, the download dialog, the
// gallery's keys, the forward to several chats), the viewer page itself
// (gallery paging, the view-once countdown and its protection), the drop
// zone, the upload card, the media gallery's kinds and grid, the avatar
// viewer; and pictures of each at 400 and 1200, light and dark.

#include "support/fake_clock.h"
#include "support/test_support.h"

#include "config/media_urls.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/widgets/avatar_viewer.h"
#include "ui/widgets/file_drop_zone.h"
#include "ui/widgets/file_upload_indicator.h"
#include "ui/widgets/file_viewer_screen.h"
#include "ui/widgets/media_gallery_panels.h"
#include "ui/widgets/picture_source.h"
#include "utils/async.h"
#include "utils/byte_size.h"

#include <QtCore/QMimeData>
#include <QtGui/QDropEvent>
#include <QtGui/QPainter>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// Pictures by URL: a coloured square once "arrived", a failure for the
// ones listed as failing, loading otherwise.
class FakePictures final : public PictureSource {
public:
    // Goes through pictureState(), so both ways of asking give the same answer and both are
    // recorded in asked.
    QImage picture(const QString &url, int) override { return pictureState(url, 0).image; }
    State pictureState(const QString &url, int) override
    {
        asked << url;
        // Failure is looked up first: a URL listed as failing and as arrived fails until reload()
        // takes it off the list.
        if (failing.contains(url))
            return {State::Phase::failed, {}, std::nullopt};
        if (!arrived.contains(url))
            return {};
        // The requested size is ignored, so a picture is 4:3 whatever the caller asks for.
        QImage image(160, 120, QImage::Format_RGB32);
        image.fill(arrived.value(url));
        return {State::Phase::loaded, image, std::nullopt};
    }
    // Counts the retry and clears the failure, duplicates included. The URL then reads as loading,
    // or as loaded if it is in arrived.
    void reload(const QString &url) override
    {
        ++reloads;
        failing.removeAll(url);
    }
    // Tests add to it while a page is open. The fake announces nothing, so a page sees the new
    // picture when it next asks, for instance on a repaint.
    QHash<QString, QColor> arrived;
    QStringList failing;
    QStringList asked;
    int reloads = 0;
};

// Lays extra over a minimal message with an id and a chat. A key present in both takes the value
// from extra, so a test can replace even the id.
Json messageWith(const char *id, Json extra = Json::object())
{
    Json m{{"_id", id}, {"chatId", "c1"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        m[it.key()] = it.value();
    return m;
}

// Builds the URLs and names together, so index i means the same photo in both lists: album(3)
// gives p0.png to p2.png. The viewer's own URL is the first of them, which makes index 0 the item
// that url, fileName and message speak of.
FileViewerItems album(int count)
{
    FileViewerItems items;
    items.fileType = QStringLiteral("image");
    for (int i = 0; i < count; ++i) {
        items.galleryUrls << QStringLiteral("/uploads/p%1.png").arg(i);
        items.galleryNames << QStringLiteral("p%1.png").arg(i);
    }
    // value(0) gives an empty string for an album of no photos, where indexing would be out of
    // range.
    items.url = items.galleryUrls.value(0);
    items.fileName = QStringLiteral("p0.png");
    // The URLs alone do not make an album. The download rules read this flag, and the repeated-URL
    // test clears it to get the single-photo dialog from the same gallery.
    items.isAlbum = true;
    return items;
}

// ---- rules

TEST(FileViewerRules, KindsFollowTheTypeOrElseTheExtension)
{
    // Both flags false means a plain file. The rows fix the order of the checks: a type of image
    // or video beats the extension, the name's extension beats the URL's (report.pdf over x.png),
    // and a name without one falls back to the URL. Case is ignored, as in .PNG and .MOV, and a
    // query such as ?x=1 is cut off before the extension is read.
    struct Case {
        const char *type, *name, *url;
        bool image, video;
    } cases[] = {
        {"image", "x.bin", "/a", true, false},
        {"video", "x.png", "/a", false, true},
        // "photo" marks nothing: the extension decides.
        {"photo", "report.pdf", "/uploads/x.png", false, false},
        {"photo", "noext", "/uploads/x.PNG", true, false},
        {"file", "clip.MOV", "", false, true},
        {"", "", "https://h/y.webm?x=1", false, true},
    };
    for (const Case &c : cases) {
        FileViewerItems items;
        items.fileType = QString::fromUtf8(c.type);
        items.fileName = QString::fromUtf8(c.name);
        items.url = QString::fromUtf8(c.url);
        EXPECT_EQ(viewerShowsImage(items), c.image) << c.type << " " << c.name;
        EXPECT_EQ(viewerShowsVideo(items), c.video) << c.type << " " << c.name;
    }
}

// The same message time is passed throughout, so a name that carries a date shows at once whether
// it came from the message or from now.
TEST(FileViewerRules, IdNamedFilesAreSavedUnderTheMessagesTime)
{
    const Json sent = messageWith("m1", Json{{"createdAt", "2025-03-05T09:07:30Z"}});
    // A fixed moment in another year than the message's: 2026 in a name can only come from here,
    // 2025 only from createdAt.
    const QDateTime now = QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc());
    // The zone is passed in, so the hour in the expected names does not depend on the machine that
    // runs the test.
    const QTimeZone utc = QTimeZone::utc();
    // The stem is 24 hex digits, which counts as an id. It is replaced by the kind and the time,
    // while the extension .png is kept.
    EXPECT_EQ(viewerStorageFileName(QStringLiteral("507f1f77bcf86cd799439011.png"), false, sent, now, utc),
              QStringLiteral("photo_2025-03-05_09-07-30.png"));
    EXPECT_EQ(viewerStorageFileName(QStringLiteral("report.pdf"), false, sent, now, utc), QStringLiteral("report.pdf"));
    // Digits alone are an id as well. The second argument is true here, which gives the prefix
    // video_ and, with no extension to keep, .mp4.
    EXPECT_EQ(viewerStorageFileName(QStringLiteral("123456"), true, sent, now, utc),
              QStringLiteral("video_2025-03-05_09-07-30.mp4"));
    // A UUID with no message: the time falls back to now, and the missing extension becomes .jpg.
    EXPECT_EQ(viewerStorageFileName(QStringLiteral("3f2504e0-4f89-11d3-9a0c-0305e82c3301"), false, std::nullopt, now, utc),
              QStringLiteral("photo_2026-01-02_03-04-05.jpg"));
    // A short hex stem is a name, not an id.
    EXPECT_EQ(viewerStorageFileName(QStringLiteral("cafe.jpg"), false, sent, now, utc), QStringLiteral("cafe.jpg"));
}

TEST(FileViewerRules, AnAlbumWithARepeatedUrlOffersItsDistinctPhotos)
{
    FileViewerItems items = album(3);
    // The third photo now has the URL of the second but still its own name, p2.png, so the list
    // has three entries and two distinct pictures.
    items.galleryUrls[2] = items.galleryUrls[1];
    const std::vector<ViewerDownloadItem> listed = viewerDownloadItems(items);
    ASSERT_EQ(listed.size(), 2u);
    // Of the two entries with one URL the first is kept, so the name is p1.png and not p2.png.
    EXPECT_EQ(listed[1], (ViewerDownloadItem{QStringLiteral("p1.png"), QStringLiteral("/uploads/p1.png")}));
    const ViewerDownloadDialogLook look = viewerDownloadDialogLook(items, 0);
    // The label counts distinct photos, 2, and not the gallery's 3, so it agrees with the number
    // of items handed to the batch.
    EXPECT_EQ(look.allLabel, QStringLiteral("Скачать все 2 фото"));
    EXPECT_EQ(look.primaryLabel, QStringLiteral("Скачать это фото"));
    // A chat's media list is a gallery but no album: one photo to save.
    items.isAlbum = false;
    items.fileSize = 2048;
    // An empty list is the sign that there is no batch to offer; the dialog below then has no
    // label for saving all.
    EXPECT_TRUE(viewerDownloadItems(items).empty());
    const ViewerDownloadDialogLook single = viewerDownloadDialogLook(items, 0);
    EXPECT_EQ(single.primaryLabel, QStringLiteral("Скачать"));
    EXPECT_TRUE(single.allLabel.isEmpty());
    EXPECT_EQ(single.subtitle, formatByteSize(2048));
    // The size given belongs to the viewer's own URL, which is index 0. For index 1 no size is
    // known, so the subtitle names the kind instead of showing 2048 for the wrong photo.
    EXPECT_EQ(viewerDownloadDialogLook(items, 1).subtitle, QStringLiteral("Фото"));
}

TEST(FileViewerRules, WithoutGalleryMessagesOtherItemsHaveNoMessage)
{
    FileViewerItems items = album(3);
    // One message for a gallery of three, with galleryMessages left empty. It belongs to the
    // viewer's own URL, so index 0 has it and the other indexes have none.
    items.message = messageWith("m0", Json{{"content", "Закат"}, {"sender", Json{{"username", "Вера"}}},
                                           {"createdAt", "2025-03-05T09:07:30Z"}});
    ASSERT_TRUE(viewerCurrentMessage(items, 0));
    EXPECT_FALSE(viewerCurrentMessage(items, 1));
    // The zone is given so that 09:07 in the message stays 09:07 in the caption on every machine.
    const ViewerCaption caption = viewerCaption(viewerCurrentMessage(items, 0), QTimeZone::utc());
    EXPECT_EQ(caption.text, QStringLiteral("Закат"));
    EXPECT_EQ(caption.meta, QStringLiteral("Вера · 05.03.2025, 09:07"));
    // No message gives an empty caption, so a page can ask for one at any index without checking
    // first.
    EXPECT_TRUE(viewerCaption(viewerCurrentMessage(items, 1)).empty());
    // The text that only repeats the file name is no caption.
    EXPECT_TRUE(viewerCaption(messageWith("m", Json{{"content", "p0.png"}, {"fileName", "p0.png"}})).text.isEmpty());
    // With the lists matching, each item has its own message.
    for (int i = 0; i < 3; ++i)
        items.galleryMessages.push_back(messageWith(("g" + std::to_string(i)).c_str(), Json{{"size", 0}}));
    // Three messages now stand against three URLs, so the index picks the message: 2 gives g2.
    EXPECT_EQ(viewerMessageId(*viewerCurrentMessage(items, 2)), QStringLiteral("g2"));
    // A "size" of 0 falls back to the viewer's own size for its own URL.
    items.fileSize = 77;
    EXPECT_EQ(viewerCurrentFileSize(items, 0), 77);
    // The viewer's size is not lent to another photo. The answer is no value, neither 77 nor the
    // message's 0.
    EXPECT_EQ(viewerCurrentFileSize(items, 1), std::nullopt);
}

TEST(FileViewerRules, DisplayNamesAndPlaybackTimes)
{
    FileViewerItems items;
    // There is no gallery here, so index 0 stands for this URL and the name below is taken from
    // the viewer's own fields.
    items.url = QStringLiteral("https://h/uploads/abc.jpg");
    items.fileName = QStringLiteral("  Изображение ");
    // Blanks around a given name are trimmed, and a given name goes before the one in the URL.
    EXPECT_EQ(viewerDisplayFileName(items, 0), QStringLiteral("Изображение"));
    items.fileName.clear();
    // With the name cleared, the last part of the URL's path is used.
    EXPECT_EQ(viewerDisplayFileName(items, 0), QStringLiteral("abc.jpg"));
    items.url = QStringLiteral("https://h/");
    // A URL that ends in a slash has no last part, so the fixed word file keeps the name from
    // being empty.
    EXPECT_EQ(viewerDisplayFileName(items, 0), QStringLiteral("file"));
    // Both times are in milliseconds: 187,000 is 3 min 7 s and 3,723,000 is 1 h 2 min 3 s. Each is
    // formatted by itself, so the position shows no hours although the duration does.
    EXPECT_EQ(viewerPlaybackTime(187'000, 3'723'000), QStringLiteral("03:07 / 1:02:03"));
    EXPECT_EQ(viewerToolbarHeight(22), 56);
    // 56 + 1.2 × 48 is 113.6. The bar grows past its base of 56 but does not follow an argument of
    // 200 all the way.
    EXPECT_EQ(viewerToolbarHeight(200), 56 + 1.2 * 48);
}

TEST(FileViewerRules, ArrowKeysPageOnceAndAreHandledAtTheEnds)
{
    // The gallery is three long in each row, so 2 is the last index. The field to is the index
    // expected afterwards, equal to index wherever nothing should move.
    struct Case {
        bool gallery;
        int index, key;
        KeyPhase phase;
        bool handled;
        int to;
    } cases[] = {
        {true, 2, Qt::Key_Right, KeyPhase::down, true, 2},   // the last: handled, nothing moves
        {true, 0, Qt::Key_Left, KeyPhase::down, true, 0},
        {true, 1, Qt::Key_Right, KeyPhase::down, true, 2},
        {true, 1, Qt::Key_Right, KeyPhase::repeat, false, 1}, // a held key moves once
        {true, 1, Qt::Key_Left, KeyPhase::up, false, 1},
        {true, 1, Qt::Key_Up, KeyPhase::down, false, 1},
        {false, 0, Qt::Key_Right, KeyPhase::down, false, 0}, // one URL is no gallery
    };
    for (const Case &c : cases) {
        // The answer separates two things: handled says whether the key was used up, index where
        // to go. At an end the key is handled with the index unchanged, so it does not travel on
        // to another widget.
        const GalleryKeyAnswer answer = galleryKey(c.gallery, 3, c.index, c.key, c.phase);
        EXPECT_EQ(answer.handled, c.handled) << c.index << " " << c.key;
        EXPECT_EQ(answer.index, c.to) << c.index << " " << c.key;
    }
}

TEST(FileViewerRules, AForwardToThreeStopsAtAFailureOnTheSecond)
{
    // The two lists are filled in step, one entry for each call, so the same position in both
    // speaks of the same chat.
    QStringList reached;
    QStringList comments;
    auto forwarding = forwardToEach({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                                    QStringLiteral("смотри"), [&](QString comment, QString chat)
                                        -> QCoro::Task<std::optional<QString>> {
                                        // The chat is noted before the outcome is decided, so b
                                        // appears in reached although its forward fails.
                                        reached << chat;
                                        comments << comment;
                                        // A text is a failure and no value is success. The first
                                        // text ends the run.
                                        if (chat == u"b")
                                            co_return QStringLiteral("Нет доступа");
                                        co_return std::nullopt;
                                    });
    // Runs the task to its end here, while the lists that the sender refers to are still in scope.
    const std::optional<QString> failure = runTask(std::move(forwarding));
    EXPECT_EQ(failure, QStringLiteral("Нет доступа"));
    // c is missing: nothing is sent after the failure, and what a already received stays sent.
    EXPECT_EQ(reached, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // The comment goes with the first chat alone. The second call gets an empty string, so a
    // change that repeats the comment for each chat fails here.
    EXPECT_EQ(comments, (QStringList{QStringLiteral("смотри"), QString()}));
}

TEST(FileViewerRules, AForeignGalleryItemIsAskedWithoutTheBearer)
{
    FileViewerItems items = album(2);
    // The viewer's own URL and the context below share scheme, host and port. The second gallery
    // URL has a similar path on another host, so the host is what decides.
    items.url = QStringLiteral("https://127.0.0.1:9/uploads/own.png");
    items.galleryUrls = {items.url, QStringLiteral("https://elsewhere.example/uploads/x.png")};
    const MediaUrlContext context{QStringLiteral("https://127.0.0.1:9"), QStringLiteral("https://127.0.0.1:9"), {}};
    // Takes the URL from viewerCurrentUrl(), so the test covers the choice of the item together
    // with the choice of its headers: asking by the viewer's own URL for every index would make
    // the second check fail. Header names are compared without case, as HTTP treats them.
    const auto hasBearer = [&](int index) {
        for (const auto &[name, value] : mediaRequestHeaders(context, QStringLiteral("t"), viewerCurrentUrl(items, index)))
            if (name.compare(QStringLiteral("authorization"), Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    EXPECT_TRUE(hasBearer(0));
    EXPECT_FALSE(hasBearer(1));
}

// ---- the page

class ViewerPage : public ::testing::Test {
protected:
    // Builds the surroundings a viewer page needs: settings and theme on the root, a navigator
    // that fills it, and an overlay host for dialogs and snacks. Tests open their page afterwards
    // with open().
    void SetUp() override
    {
        auto *media = new MediaSettings(&root);
        // Set before any page opens, so the pages start out with motion reduced.
        media->setReducedMotion(true);
        theme = new ThemeController(&root);
        auto *box = new QVBoxLayout(&root);
        box->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(&root);
        box->addWidget(navigator);
        overlays = new OverlayHost(&root, clock);
        root.resize(400, 720);
        root.show();
    }
    // Gives the viewer its hooks and its pictures before it is shown, then settles the navigator
    // and the event queue, so the caller gets a page that is ready for clicks. The returned
    // pointer may dangle once the page has closed; a test that lets it close watches it through a
    // QPointer.
    FileViewerScreen *open(FileViewerScreen::Options options, FileViewerScreen::Hooks hooks = {})
    {
        auto *viewer = new FileViewerScreen(std::move(options), clock);
        viewer->setHooks(std::move(hooks));
        viewer->setPicture(&pictures);
        // The task behind the page goes on for as long as the page is open, so it is detached and
        // not waited for.
        spawnDetached(showFileViewer(navigator, viewer));
        // Ends the push at once, so the page has its final place before a test clicks or measures.
        navigator->finishTransition();
        QCoreApplication::processEvents();
        return viewer;
    }
    // Sends a key press alone and synchronously, so the index can be checked on the next line. The
    // flag marks the press as an automatic repeat, which is how a held key is imitated.
    static void key(QWidget *to, int key, bool repeat = false)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), repeat);
        QCoreApplication::sendEvent(to, &press);
    }
    // Declared before root and therefore destroyed after it, so the clock is still there while the
    // widgets that were given it are torn down.
    FakeClock clock;
    QWidget root;
    // These pointers are filled by SetUp() and owned by root through Qt's parent link. GoogleTest
    // makes a new fixture for each test, so no theme or open page carries over.
    ThemeController *theme = nullptr;
    Navigator *navigator = nullptr;
    OverlayHost *overlays = nullptr;
    FakePictures pictures;
};

TEST_F(ViewerPage, OneUrlIsNoGallery)
{
    FileViewerScreen *viewer = open({.title = QStringLiteral("one.png"), .url = QStringLiteral("/uploads/one.png"),
                                     .galleryUrls = {QStringLiteral("/uploads/one.png")}});
    EXPECT_FALSE(viewer->isGallery());
    // isHidden() asks about the arrow itself, while isVisible() would also be false because of a
    // parent that is not shown.
    EXPECT_TRUE(viewer->nextArrow()->isHidden());
    EXPECT_EQ(viewer->headerTitle(), QStringLiteral("one.png"));
    key(viewer, Qt::Key_Right);
    // With one URL the index has nowhere to go, and the arrow key leaves the page as it is.
    EXPECT_EQ(viewer->currentIndex(), 0);
}

TEST_F(ViewerPage, AnAlbumPagesByArrowsAndKeysAndHidesTheArrowsAtItsEnds)
{
    const FileViewerItems items = album(3);
    std::vector<Json> messages;
    for (int i = 0; i < 3; ++i)
        messages.push_back(messageWith(("m" + std::to_string(i)).c_str(), Json{{"content", "Кадр"}}));
    int forwarded = 0;
    // Opens on the middle photo, so there is room to move in both directions.
    FileViewerScreen *viewer =
        open({.title = QStringLiteral("p1.png"), .url = items.galleryUrls[1], .galleryUrls = items.galleryUrls,
              .galleryNames = items.galleryNames, .galleryMessages = messages, .album = true, .index = 1},
             {.forward = [&](Json) -> QCoro::Task<> {
                 // The hook finishes at once, so the count can be read straight after the click
                 // without running the event loop.
                 ++forwarded;
                 co_return;
             }});
    // An album's header counts from 1, so index 1 reads 2 of 3. title() still gives the file name.
    EXPECT_EQ(viewer->headerTitle(), QStringLiteral("2 из 3"));
    EXPECT_EQ(viewer->title(), QStringLiteral("p1.png"));
    // Black behind the photo, whatever the theme.
    theme->setThemeKey(QStringLiteral("light"));
    // The picture arrives after the page has opened; rendering asks the source again and finds it.
    pictures.arrived.insert(items.galleryUrls[1], QColor(Qt::red));
    QImage shot(viewer->size(), QImage::Format_RGB32);
    viewer->render(&shot);
    // Just below the top of the image area. A 4:3 picture fitted to a width of 400 is 300 high,
    // which leaves a band above it where the ground shows.
    EXPECT_EQ(shot.pixelColor(viewer->width() / 2, int(viewer->imageArea().top()) + 4), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(viewer->width() / 2, int(viewer->imageArea().center().y())), QColor(Qt::red));
    key(viewer, Qt::Key_Right);
    EXPECT_EQ(viewer->currentIndex(), 2);
    // The argument names the arrow, true for the next one and false for the previous one. An arrow
    // that has faded out is disabled too, or it would still take clicks while unseen.
    EXPECT_EQ(viewer->arrowOpacity(true), 0.0);
    EXPECT_FALSE(viewer->nextArrow()->isEnabled());
    // A second press at the end neither wraps round to the first photo nor moves past the last.
    key(viewer, Qt::Key_Right);
    EXPECT_EQ(viewer->currentIndex(), 2);
    // A held key moves once.
    key(viewer, Qt::Key_Left);
    // Two repeats follow one press. Were they counted, the index would go from 2 to 1 and on to 0;
    // it has to stay at 1.
    key(viewer, Qt::Key_Left, true);
    key(viewer, Qt::Key_Left, true);
    EXPECT_EQ(viewer->currentIndex(), 1);
    QTest::mouseClick(viewer->previousArrow(), Qt::LeftButton);
    EXPECT_EQ(viewer->currentIndex(), 0);
    EXPECT_EQ(viewer->arrowOpacity(false), 0.0);
    EXPECT_EQ(viewer->arrowOpacity(true), 1.0);
    ASSERT_TRUE(viewer->forwardButton()->isVisible());
    QTest::mouseClick(viewer->forwardButton(), Qt::LeftButton);
    EXPECT_EQ(forwarded, 1);
    // The page is at index 0 by now, so the caption comes from the first of the gallery's
    // messages.
    EXPECT_EQ(viewer->caption().text, QStringLiteral("Кадр"));
}

TEST_F(ViewerPage, WithoutGalleryMessagesNoCaptionOrForwardOnOtherItems)
{
    const FileViewerItems items = album(2);
    // message is given without galleryMessages, so it covers the first photo only.
    FileViewerScreen *viewer =
        open({.title = QStringLiteral("p0.png"), .url = items.galleryUrls[0], .galleryUrls = items.galleryUrls,
              .message = messageWith("m0", Json{{"content", "Подпись"}}), .index = 0});
    EXPECT_TRUE(viewer->forwardButton()->isVisible());
    EXPECT_EQ(viewer->caption().text, QStringLiteral("Подпись"));
    key(viewer, Qt::Key_Right);
    // The second photo has no message, so there is nothing to forward and the button goes,
    // together with the caption.
    EXPECT_FALSE(viewer->forwardButton()->isVisible());
    EXPECT_TRUE(viewer->caption().empty());
}

TEST_F(ViewerPage, AFailedPictureRetriesOnItsButton)
{
    // Listed before the page opens, so the first time it asks it already gets the failure.
    pictures.failing << QStringLiteral("/uploads/bad.png");
    FileViewerScreen *viewer = open({.title = QStringLiteral("bad.png"), .url = QStringLiteral("/uploads/bad.png")});
    auto *retry = viewer->findChild<QWidget *>(QStringLiteral("viewer-action"));
    ASSERT_TRUE(retry && retry->isVisible());
    QTest::mouseClick(retry, Qt::LeftButton);
    EXPECT_EQ(pictures.reloads, 1);
    // Checked with no event processing in between: reload() has taken the URL off the failing
    // list, and the page has to turn from the error back to loading within the click.
    EXPECT_FALSE(retry->isVisible());
}

// A 5 s view-once photo that takes 3 s to load is shown for 5 s after it
// has loaded, counting 5…1, and closes once; the protection it turned on
// goes with it.
TEST_F(ViewerPage, AViewOncePhotoCountsFromItsLoadAndClosesOnce)
{
    int finished = 0;
    // Keeps each call in order, so the checks see both how often the protection was switched and
    // which way.
    QList<bool> protection;
    // No URL is given, so nothing loads by itself and setImage() below decides when the photo is
    // there. The setting answers false, which means the protection is not on yet and the page has
    // to turn it on.
    FileViewerScreen *viewer = open(
        {.title = QStringLiteral("once.jpg"), .countdownSeconds = 5, .finalAction = [&] { ++finished; }},
        {.secureScreenSetting = []() -> QCoro::Task<bool> { co_return false; },
         .setScreenProtection = [&](bool on) { protection << on; }});
    // The page may already be deleted when the last checks run. A QPointer turns null then, where
    // the plain pointer would dangle.
    QPointer<FileViewerScreen> shown(viewer);
    QCoreApplication::processEvents();
    EXPECT_EQ(protection, QList<bool>{true});
    EXPECT_FALSE(viewer->forwardButton()->isVisible());
    EXPECT_FALSE(viewer->downloadButton()->isVisible());
    // Three seconds without a picture must not use up any of the five.
    clock.advance(std::chrono::seconds(3));
    EXPECT_EQ(viewer->remainingSeconds(), 5);
    EXPECT_FALSE(viewer->countdownRunning());
    QImage picture(20, 20, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    // This is the moment the count starts from.
    viewer->setImage(picture);
    QList<qint64> seen;
    // Each round reads before it advances, giving 5, 4, 3 and 2 after four rounds with four
    // seconds gone; the read below the loop adds the 1.
    for (int i = 0; i < 4; ++i) {
        seen << *viewer->remainingSeconds();
        clock.advance(std::chrono::seconds(1));
    }
    seen << *viewer->remainingSeconds();
    EXPECT_EQ(seen, (QList<qint64>{5, 4, 3, 2, 1}));
    EXPECT_EQ(finished, 0);
    // The fifth second ends the count and runs the final action.
    clock.advance(std::chrono::seconds(1));
    navigator->finishTransition();
    EXPECT_EQ(finished, 1);
    // The page may be closing or already gone, and which of the two depends on how far the event
    // loop has got.
    EXPECT_TRUE(processEventsUntil([&] { return !shown || shown->isClosing(); }));
    EXPECT_EQ(protection, (QList<bool>{true, false}));
    // Time running on after the close must not run the final action again.
    clock.advance(std::chrono::seconds(5));
    EXPECT_EQ(finished, 1);
}

TEST_F(ViewerPage, ProtectionAlreadyOnIsLeftAsItWas)
{
    QList<bool> protection;
    // The setting answers true here, so the protection belongs to someone else.
    FileViewerScreen *viewer =
        open({.title = QStringLiteral("once.jpg"), .countdownSeconds = 3},
             {.secureScreenSetting = []() -> QCoro::Task<bool> { co_return true; },
              .setScreenProtection = [&](bool on) { protection << on; }});
    QCoreApplication::processEvents();
    // The page remembers whether it turned the protection on itself, and only then turns it off.
    // Without that, closing one photo would remove a protection that was on before.
    EXPECT_FALSE(viewer->protectedHere());
    viewer->close();
    navigator->finishTransition();
    // processEvents() does not deliver deferred deletes, so they are sent by hand, in several
    // rounds because one may lead to another. The page has to be gone before the check, in case it
    // changes the protection as it goes.
    for (int i = 0; i < 4; ++i) { QCoreApplication::processEvents(); QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
    EXPECT_TRUE(protection.isEmpty());
}

TEST_F(ViewerPage, AViewOncePhotoThatFailsNeverCountsDown)
{
    FileViewerScreen *viewer = open({.title = QStringLiteral("once.jpg"), .countdownSeconds = 3});
    // An empty image stands for a failed load: the page shows the error and leaves the count
    // unstarted.
    viewer->setImage(QImage());
    EXPECT_EQ(viewer->error(), QStringLiteral("Не удалось загрузить изображение"));
    // Longer than the whole countdown of 3 s, so a count that had started would have closed the
    // page by now.
    clock.advance(std::chrono::seconds(5));
    EXPECT_FALSE(viewer->countdownRunning());
    EXPECT_FALSE(viewer->isClosing());
    // No download is offered for view-once media.
    viewer->showDownloadDialog();
    // The dialog would open through the event loop, so the queue is run before looking for it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(root.findChild<QWidget *>(QStringLiteral("file-download-dialog")));
}

TEST_F(ViewerPage, TheDownloadDialogSavesThisPhotoOrTheWholeAlbum)
{
    std::vector<std::pair<QString, QString>> saved;
    std::vector<ViewerDownloadItem> batch;
    // Without a value the hook reports every item as saved; the loop at the end sets it to report
    // fewer.
    std::optional<int> savedOfBatch;
    FileViewerItems items = album(3);
    // Three entries with two distinct URLs, so the dialog offers 2 and the batch holds 2.
    items.galleryUrls[2] = items.galleryUrls[1];
    FileViewerScreen *viewer = open(
        {.title = QStringLiteral("p0.png"), .url = items.galleryUrls[0], .galleryUrls = items.galleryUrls,
         .galleryNames = items.galleryNames, .album = true},
        {.download = [&](QString name, QString url) { saved.emplace_back(name, url); },
         .downloadAll = [&](std::vector<ViewerDownloadItem> all) -> QCoro::Task<int> {
             batch = all;
             co_return savedOfBatch.value_or(int(all.size()));
         }});
    // Serves both as the condition to wait on and as the way to fetch the button. It gives null
    // until the top layer holds a button of that name, then ends the layer's animation so that a
    // click lands on the button's final place.
    const auto dialogButton = [&](const char *name) -> QWidget * {
        OverlayLayer *layer = overlays->topLayer();
        if (!layer || !layer->content()->findChild<QWidget *>(QString::fromLatin1(name)))
            return nullptr;
        layer->finishAnimation();
        return layer->content()->findChild<QWidget *>(QString::fromLatin1(name));
    };
    QTest::mouseClick(viewer->downloadButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return dialogButton("download-all"); }));
    EXPECT_EQ(qobject_cast<QAbstractButton *>(dialogButton("download-all"))->text(), QStringLiteral("Скачать все 2 фото"));
    QTest::mouseClick(dialogButton("download-this"), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return saved.size() == 1; }));
    EXPECT_EQ(saved[0], (std::pair{QStringLiteral("p0.png"), items.galleryUrls[0]}));
    // The first dialog must be gone before the next opens, or the helper could find the old one's
    // buttons.
    ASSERT_TRUE(processEventsUntil([&] { return !root.findChild<QWidget *>(QStringLiteral("file-download-dialog")); }));
    QTest::mouseClick(viewer->downloadButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return dialogButton("download-all"); }));
    QTest::mouseClick(dialogButton("download-all"), Qt::LeftButton);
    // Waits for both parts: the batch shows that the hook was called, the snack that its answer
    // was turned into a text.
    ASSERT_TRUE(processEventsUntil([&] {
        return batch.size() == 2 && overlays->currentSnack()
               && overlays->currentSnack()->text() == QStringLiteral("2 фото сохранено в Изображения/Velmina");
    }));
    // Only what reached the folder is reported.
    for (const auto &[count, text] : {std::pair{1, QStringLiteral("1 фото сохранено в Изображения/Velmina")},
                                      std::pair{0, QStringLiteral("Не удалось сохранить файл.")}}) {
        // The hook reads this when it runs, so it has to be set before the click.
        savedOfBatch = count;
        ASSERT_TRUE(processEventsUntil([&] { return !root.findChild<QWidget *>(QStringLiteral("file-download-dialog")); }));
        QTest::mouseClick(viewer->downloadButton(), Qt::LeftButton);
        ASSERT_TRUE(processEventsUntil([&] { return dialogButton("download-all"); }));
        QTest::mouseClick(dialogButton("download-all"), Qt::LeftButton);
        // The three expected texts differ from one another, so a snack left from the round before
        // cannot pass for the new one. EXPECT lets the second row run even if the first fails.
        EXPECT_TRUE(processEventsUntil(
            [&] { return overlays->currentSnack() && overlays->currentSnack()->text() == text; }))
            << text.toStdString();
    }
}

// ---- drops and uploads

QMimeData *dragged(const QList<QUrl> &urls)
{
    // The data has no parent and the events take only a pointer to it, so whoever calls this
    // deletes it after the last event.
    auto *data = new QMimeData;
    data->setUrls(urls);
    return data;
}

TEST(FileDropZoneTest, OnlyPathsAreDroppedAndADisabledZoneTakesNothing)
{
    QWidget root;
    new MediaSettings(&root);
    QList<QStringList> calls;
    auto *zone = new FileDropZone(QStringLiteral("Вера"), [&](QStringList paths) { calls << paths; }, new QWidget, &root);
    zone->resize(300, 300);
    root.show();
    // Plays a whole drag, entering and then dropping, and returns whether the hint was up in
    // between. That has to be read before the drop, which takes the hint away.
    const auto drop = [&](QMimeData *data) {
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(zone, &enter);
        const bool hinted = zone->hintView() != nullptr;
        QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(zone, &dropped);
        delete data;
        return hinted;
    };
    // Two local files with a web address between them: the address is left out, and the files keep
    // their order in a single call.
    EXPECT_TRUE(drop(dragged({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt")), QUrl(QStringLiteral("https://x/y")),
                              QUrl::fromLocalFile(QStringLiteral("/tmp/b.png"))})));
    EXPECT_EQ(calls, (QList<QStringList>{{QStringLiteral("/tmp/a.txt"), QStringLiteral("/tmp/b.png")}}));
    EXPECT_FALSE(zone->hintView());
    // With no local file among the URLs there is no hint and no call, so the zone does not invite
    // a drop it would ignore.
    EXPECT_FALSE(drop(dragged({QUrl(QStringLiteral("https://x/y"))})));
    EXPECT_EQ(calls.size(), 1);
    zone->setEnabledForDrops(false);
    // The very path that was taken before is refused once the zone is disabled.
    EXPECT_FALSE(drop(dragged({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))})));
    EXPECT_EQ(calls.size(), 1);
}

TEST(FileUploadIndicatorTest, SizesPercentAndStatus)
{
    // The units are steps of 1024. 1023.9 is cut to 1023 and not rounded up, so no text ever reads
    // 1024 Б; 1536 is one and a half steps and reads 1.5 КБ.
    struct Bytes {
        double n;
        const char *text;
    } bytes[] = {{1023, "1023 Б"}, {1023.9, "1023 Б"}, {1024, "1.0 КБ"}, {1536, "1.5 КБ"},
                 {1048576, "1.0 МБ"}, {1073741824.0 * 2, "2.0 ГБ"}};
    for (const Bytes &b : bytes)
        EXPECT_EQ(FileUploadIndicator::formatBytes(b.n), QString::fromUtf8(b.text)) << b.n;
    // A progress above 100 is held at the end in both the text and the bar, whose value runs from
    // 0 to 1.
    FileUploadIndicator over({.fileName = QStringLiteral("a.pdf"), .sizeOrDetail = qint64(3'000'000), .progress = 120});
    EXPECT_EQ(over.shownPercent(), QStringLiteral("100%"));
    EXPECT_EQ(over.barValue(), 1.0);
    FileUploadIndicator under({.fileName = QStringLiteral("a.pdf"), .progress = -5});
    EXPECT_EQ(under.shownPercent(), QStringLiteral("0%"));
    // With neither a size nor a detail text the line is empty, instead of showing a size of zero.
    EXPECT_EQ(under.shownDetail(), QString());
    FileUploadIndicator half({.fileName = QStringLiteral("a.pdf"), .sizeOrDetail = qint64(3'000'000), .progress = 50,
                              .speedText = QStringLiteral("1.2 МБ/с"), .timeLeftText = QStringLiteral("ещё 3 с")});
    // 3,000,000 / 1,048,576 is 2.86 and shows as 2.9; half of it, 1,500,000, is 1.43 and shows as
    // 1.4.
    EXPECT_EQ(half.shownDetail(), QStringLiteral("1.4 МБ / 2.9 МБ"));
    EXPECT_EQ(half.shownStatus(), QStringLiteral("1.2 МБ/с · ещё 3 с"));
    // The detail may be a ready text in place of a number of bytes, and is then shown as it is,
    // without working out a share from the progress.
    FileUploadIndicator paused({.fileName = QStringLiteral("a.pdf"), .sizeOrDetail = QStringLiteral("ждёт"),
                                .progress = 30, .speedText = QStringLiteral("1 МБ/с"), .paused = true,
                                .onPauseToggle = [] {}});
    EXPECT_EQ(paused.shownDetail(), QStringLiteral("ждёт"));
    // The pause goes before the speed: a speed is still set here but is not shown.
    EXPECT_EQ(paused.shownStatus(), QStringLiteral("Пауза. Загруженная часть сохранена"));
    EXPECT_EQ(paused.pauseButton()->toolTip(), QStringLiteral("Продолжить загрузку"));
    EXPECT_TRUE(under.shownStatus().isEmpty());
    // No callbacks were given to this card, so neither button has anything to do and both stay
    // hidden.
    EXPECT_TRUE(under.pauseButton()->isHidden());
    EXPECT_TRUE(under.cancelButton()->isHidden());
}

// ---- the media gallery

TEST(MediaGalleryRules, KindsOfItems)
{
    // The rows also show what wins: the type is read without case, an unknown type such as poll
    // counts as a file when there is a file name, and otherwise an item is a photo. An empty
    // fileUrl does not make it a file.
    struct Case {
        Json item;
        const char *kind;
    } cases[] = {
        {Json{{"type", "document"}}, "file"},
        {Json{{"type", "sticker"}}, "photo"},
        {Json{{"type", "IMAGE"}}, "photo"},
        {Json{{"type", "p2p_audio"}}, "voice"},
        {Json{{"type", "videonote"}}, "video_note"},
        {Json{{"type", "video"}}, "video"},
        {Json{{"type", "poll"}, {"fileName", "a.txt"}}, "file"},
        {Json{{"type", "poll"}}, "photo"},
        {Json{{"fileUrl", ""}}, "photo"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(mediaKindOf(c.item), QString::fromUtf8(c.kind)) << c.item.dump();
    // The id of the message inside the item goes before the item's own _id, and so does messageId
    // in the line below; deleting or forwarding by _id would name the wrong thing.
    EXPECT_EQ(mediaItemMessageId(Json{{"_id", "x"}, {"message", Json{{"id", "m"}}}}), QStringLiteral("m"));
    EXPECT_EQ(mediaItemMessageId(Json{{"_id", "x"}, {"messageId", "y"}}), QStringLiteral("y"));
    EXPECT_EQ(mediaKindSingleName(QStringLiteral("file")), QStringLiteral("Файлов"));
    const auto groups = groupMediaByKind({Json{{"type", "video"}}, Json{{"type", "video"}}});
    EXPECT_EQ(groups.at(QStringLiteral("video")).size(), 2u);
    // A kind without items still has its group, so a caller can ask for any tab's list without
    // checking that it exists.
    EXPECT_TRUE(groups.at(QStringLiteral("photo")).empty());
}

TEST(MediaGalleryRules, ColumnsCellsAndChipStrip)
{
    // A width too small for one cell still gives one column, which keeps the cell width from being
    // divided by zero.
    EXPECT_EQ(mediaGridColumns(100, 1), 1);
    EXPECT_EQ(mediaGridColumns(384, 1), 2);
    EXPECT_EQ(mediaGridColumns(1104, 1), 7);
    // The second argument makes the cells larger: at 2 the same width holds 3 columns where it
    // held 7.
    EXPECT_EQ(mediaGridColumns(1104, 2), 3);
    const std::vector<QRectF> photos = layoutMediaGrid(3, 400, 1, QStringLiteral("photo"));
    ASSERT_EQ(photos.size(), 3u);
    EXPECT_EQ(photos[0].left(), 8);
    EXPECT_EQ(photos[0].width(), photos[0].height());
    // For QRectF, right() and bottom() are the true edges, without the pixel that QRect takes off,
    // so the gap is exactly 4. The third photo lies under the first, which shows two columns at
    // this width.
    EXPECT_EQ(photos[1].left(), photos[0].right() + 4);
    EXPECT_EQ(photos[2].top(), photos[0].bottom() + 4);
    const std::vector<QRectF> files = layoutMediaGrid(1, 400, 1, QStringLiteral("file"));
    // A file's cell is wider than it is high, unlike a photo's square one. The ratio comes from a
    // division, hence the small tolerance.
    EXPECT_NEAR(files[0].width() / files[0].height(), 1.8, 1e-9);
    EXPECT_EQ(mediaTabsHeight(14), 60);
    EXPECT_EQ(mediaTabsHeight(200), 140);
}

// ---- the avatar

TEST(AvatarViewerTest, OnlyWebAddressesLoadAndEveryWayCloses)
{
    EXPECT_TRUE(avatarUrlLoadable(QStringLiteral("https://h/a.png")));
    EXPECT_TRUE(avatarUrlLoadable(QStringLiteral("/uploads/a.png")));
    // A file path must not be read as a picture's address. Two leading slashes name another host,
    // and the C: of a drive looks like a URL scheme, so both are refused along with file:.
    EXPECT_FALSE(avatarUrlLoadable(QStringLiteral("file:///etc/passwd")));
    EXPECT_FALSE(avatarUrlLoadable(QStringLiteral("//share/a.png")));
    EXPECT_FALSE(avatarUrlLoadable(QStringLiteral("C:/a.png")));
    FakeClock clock;
    QWidget root;
    auto *media = new MediaSettings(&root);
    media->setReducedMotion(true);
    new ThemeController(&root);
    auto *overlays = new OverlayHost(&root, clock);
    root.resize(400, 600);
    root.show();
    FakePictures pictures;
    // The picture fails, so the viewer shows its error and a tap on its area has no picture to
    // hit.
    pictures.failing << QStringLiteral("/uploads/gone.png");
    // Way 0 uses the close button, way 1 a tap on the viewer's left side.
    for (int way = 0; way < 2; ++way) {
        bool closed = false;
        // The lambda captures nothing and takes pointers as parameters. Parameters are copied into
        // the coroutine's frame, whereas captures live in the lambda object, which is gone after
        // this statement while the coroutine is still waiting.
        spawnDetached([](QWidget *root, PictureSource *pictures, bool *closed) -> QCoro::Task<> {
            co_await showAvatarViewer(root, QStringLiteral("/uploads/gone.png"), pictures);
            *closed = true;
        }(&root, &pictures, &closed));
        ASSERT_TRUE(processEventsUntil([&] { return overlays->topLayer() != nullptr; }));
        auto *viewer = qobject_cast<AvatarViewer *>(overlays->topLayer()->content());
        ASSERT_TRUE(viewer);
        EXPECT_TRUE(viewer->showsError());
        if (way == 0)
            QTest::mouseClick(viewer->closeButton(), Qt::LeftButton);
        else
            QTest::mouseClick(viewer, Qt::LeftButton, {}, QPoint(20, 300));
        // The flag is set after the awaited viewer has returned, so this waits for the whole task
        // and not just for the layer. It also keeps the coroutine from writing to the flag after
        // this round has ended.
        ASSERT_TRUE(processEventsUntil([&] { return closed; })) << way;
    }

    // A shown picture: a tap on it and a drag keep the viewer (the drag
    // moves the picture), a tap beside it closes it.
    pictures.arrived.insert(QStringLiteral("/uploads/face.png"), Qt::red);
    bool closed = false;
    spawnDetached([](QWidget *root, PictureSource *pictures, bool *closed) -> QCoro::Task<> {
        co_await showAvatarViewer(root, QStringLiteral("/uploads/face.png"), pictures);
        *closed = true;
    }(&root, &pictures, &closed));
    ASSERT_TRUE(processEventsUntil([&] { return overlays->topLayer() != nullptr; }));
    auto *viewer = qobject_cast<AvatarViewer *>(overlays->topLayer()->content());
    ASSERT_TRUE(viewer);
    // The viewer gets its size through the event loop. Measuring earlier would give a picture
    // rectangle that moves once the layout is done.
    ASSERT_TRUE(processEventsUntil([&] { return viewer->width() == 400; }));
    const QRectF before = viewer->pictureRect();
    ASSERT_FALSE(before.isEmpty());
    QTest::mouseClick(viewer, Qt::LeftButton, {}, before.center().toPoint());
    // A close would come through the event loop, so it is given the chance to happen before the
    // check that it did not.
    QCoreApplication::processEvents();
    EXPECT_FALSE(closed) << "a tap on the picture";
    QTest::mousePress(viewer, Qt::LeftButton, {}, before.center().toPoint());
    // A move names no button as its cause but carries the left one as held, which is what makes it
    // part of a drag.
    QMouseEvent move(QEvent::MouseMove, before.center() + QPointF(30, 20), viewer->mapToGlobal(before.center() + QPointF(30, 20)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewer, &move);
    QTest::mouseRelease(viewer, Qt::LeftButton, {}, (before.center() + QPointF(30, 20)).toPoint());
    QCoreApplication::processEvents();
    EXPECT_FALSE(closed) << "a drag";
    // The picture follows the pointer one to one: 30 right and 20 down, with nothing taken off for
    // a drag threshold.
    EXPECT_EQ(viewer->pictureRect().center(), before.center() + QPointF(30, 20));
    QTest::mouseClick(viewer, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(processEventsUntil([&] { return closed; }));
}

// The barrier under the viewer says to a screen reader that a tap closes
// it; the picture keeps its own name.
TEST(AvatarViewerTest, TheBarrierIsNamedClose)
{
    FakeClock clock;
    QWidget root;
    auto *media = new MediaSettings(&root);
    media->setReducedMotion(true);
    new ThemeController(&root);
    auto *overlays = new OverlayHost(&root, clock);
    root.resize(400, 600);
    root.show();
    FakePictures pictures;
    pictures.arrived.insert(QStringLiteral("/uploads/face.png"), Qt::red);
    bool closed = false;
    // The same form as in the test above: pointers as parameters, so that they live in the
    // coroutine's frame.
    spawnDetached([](QWidget *root, PictureSource *pictures, bool *closed) -> QCoro::Task<> {
        co_await showAvatarViewer(root, QStringLiteral("/uploads/face.png"), pictures);
        *closed = true;
    }(&root, &pictures, &closed));
    ASSERT_TRUE(processEventsUntil([&] { return overlays->topLayer() != nullptr; }));
    // The layer itself is the barrier and the viewer is its content, so the two names are read
    // from two different widgets.
    OverlayLayer *barrier = overlays->topLayer();
    auto *viewer = qobject_cast<AvatarViewer *>(barrier->content());
    ASSERT_TRUE(viewer);
    EXPECT_EQ(barrier->accessibleName(), QStringLiteral("Закрыть"));
    EXPECT_EQ(viewer->accessibleName(), QStringLiteral("Фото профиля"));
    EXPECT_EQ(viewer->closeButton()->toolTip(), QStringLiteral("Закрыть"));
    // The viewer covers its barrier whole: a tap beside the picture is the
    // barrier's tap.
    ASSERT_TRUE(processEventsUntil([&] { return viewer->width() == 400; }));
    QTest::mouseClick(viewer, Qt::LeftButton, {}, QPoint(5, 5));
    // Ends the task before the root, the pictures and the flag it points to leave their scope.
    ASSERT_TRUE(processEventsUntil([&] { return closed; }));
}

// ---- pictures

TEST(FileViewerShots, ViewerPanelsDropAndUploads)
{
    for (const int width : {400, 1200}) {
        for (const QString &key : {QStringLiteral("light"), QStringLiteral("dark")}) {
            // Width and theme go into each picture's name, as in 400_light, so the four passes do
            // not overwrite one another.
            const QString suffix = QStringLiteral("%1_%2").arg(width).arg(key);
            FakeClock clock;
            QWidget root;
            auto *media = new MediaSettings(&root);
            media->setReducedMotion(true);
            auto *theme = new ThemeController(&root);
            theme->setThemeKey(key);
            auto *box = new QVBoxLayout(&root);
            box->setContentsMargins(0, 0, 0, 0);
            auto *navigator = new Navigator(&root);
            box->addWidget(navigator);
            auto *overlays = new OverlayHost(&root, clock);
            root.resize(width, 760);
            root.show();
            FakePictures pictures;
            const FileViewerItems items = album(3);
            // The hues are 180, 220 and 260, which tells the three photos apart in the pictures.
            for (int i = 0; i < 3; ++i)
                pictures.arrived.insert(items.galleryUrls[i], QColor::fromHsv(40 * i + 180, 120, 200));
            pictures.failing << QStringLiteral("/uploads/broken.png");
            // Opens a page, lets then() bring it into the state wanted, saves the picture and
            // clears everything away, so the calls below can follow one another on one navigator.
            const auto show = [&](FileViewerScreen::Options options, const QString &name,
                                  const std::function<void(FileViewerScreen *)> &then = {}) {
                auto *viewer = new FileViewerScreen(std::move(options), clock);
                viewer->setHooks({});
                viewer->setPicture(&pictures);
                spawnDetached(showFileViewer(navigator, viewer));
                navigator->finishTransition();
                QCoreApplication::processEvents();
                if (then)
                    then(viewer);
                // Lets what then() changed be laid out and painted before the picture is taken.
                QCoreApplication::processEvents();
                saveScreenshot(&root, name + QStringLiteral("_") + suffix);
                // A dialog opened by then() lies above the pages and would remain in the next
                // picture, so the layers are closed before the page is popped.
                for (OverlayLayer *layer : overlays->layers())
                    layer->close();
                navigator->pop();
                navigator->finishTransition();
                QCoreApplication::processEvents();
            };
            std::vector<Json> messages;
            for (int i = 0; i < 3; ++i)
                messages.push_back(messageWith("m", Json{{"content", "Вечер у реки"}, {"sender", Json{{"username", "Вера"}}},
                                                         {"createdAt", "2025-03-05T09:07:30Z"}}));
            show({.title = QStringLiteral("p1.png"), .url = items.galleryUrls[1], .galleryUrls = items.galleryUrls,
                  .galleryNames = items.galleryNames, .galleryMessages = messages, .album = true, .index = 1},
                 QStringLiteral("file_viewer_album"));
            // The clock is not advanced in this test, so the countdown stands at its full 5 in the
            // picture however long the run takes.
            show({.title = QStringLiteral("once.jpg"), .countdownSeconds = 5}, QStringLiteral("file_viewer_view_once"),
                 [](FileViewerScreen *viewer) {
                     QImage picture(300, 400, QImage::Format_RGB32);
                     picture.fill(QColor(90, 60, 140));
                     viewer->setImage(picture);
                 });
            show({.title = QStringLiteral("Отчёт за квартал.pdf"), .kind = QStringLiteral("file"), .size = 3'000'000,
                  .url = QStringLiteral("/uploads/report.pdf")},
                 QStringLiteral("file_viewer_file_panel"));
            show({.title = QStringLiteral("broken.png"), .url = QStringLiteral("/uploads/broken.png")},
                 QStringLiteral("file_viewer_image_error"));
            show({.title = QStringLiteral("p0.png"), .url = items.galleryUrls[0], .galleryUrls = items.galleryUrls,
                  .galleryNames = items.galleryNames, .album = true},
                 QStringLiteral("file_viewer_download_dialog"), [&](FileViewerScreen *viewer) {
                     viewer->showDownloadDialog();
                     processEventsUntil([&] { return overlays->topLayer() != nullptr; });
                     // The wait above may end without a layer, and its result is not looked at, so
                     // the pointer is tested before use.
                     if (OverlayLayer *layer = overlays->topLayer())
                         layer->finishAnimation();
                 });

            // The drop hint over a page and the upload cards.
            auto *page = new QWidget;
            auto *column = new QVBoxLayout(page);
            column->setContentsMargins(16, 16, 16, 16);
            column->setSpacing(12);
            // One card is under way with a speed and a time left, the next is paused, so a single
            // picture shows both states.
            column->addWidget(new FileUploadIndicator({.fileName = QStringLiteral("Презентация.pptx"),
                                                       .sizeOrDetail = qint64(3'000'000), .progress = 50,
                                                       .onCancel = [] {}, .speedText = QStringLiteral("1.2 МБ/с"),
                                                       .timeLeftText = QStringLiteral("ещё 3 с"),
                                                       .onPauseToggle = [] {}}));
            column->addWidget(new FileUploadIndicator({.fileName = QStringLiteral("Видео с отпуска.mp4"),
                                                       .sizeOrDetail = qint64(48'000'000), .progress = 30,
                                                       .onCancel = [] {}, .paused = true, .onPauseToggle = [] {}}));
            column->addStretch(1);
            auto *zone = new FileDropZone(QStringLiteral("Вера Лосева"), [](QStringList) {}, page);
            // Pushing gives a task with a result that nobody needs here; withoutResult() makes it
            // one that can be detached.
            spawnDetached(withoutResult(navigator->push(zone, QStringLiteral("drop"))));
            navigator->finishTransition();
            QCoreApplication::processEvents();
            saveScreenshot(&root, QStringLiteral("file_upload_indicator_") + suffix);
            QMimeData *data = dragged({QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt"))});
            // Enters without dropping, which keeps the hint up while the picture is taken.
            QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(zone, &enter);
            QCoreApplication::processEvents();
            saveScreenshot(&root, QStringLiteral("file_drop_hint_") + suffix);
            // Ends the drag before the data it carried is deleted below.
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(zone, &leave);
            delete data;

            // The gallery's sheet and question, and the avatar.
            spawnDetached(withoutResult(
                showAdaptiveModalSheet(&root, makeMediaGalleryActionSheet(QStringLiteral("Удалить у всех"),
                                                                          QStringLiteral("delete_for_everyone")),
                                       {.backgroundColor = QColor(Qt::transparent)})));
            processEventsUntil([&] { return overlays->topLayer() != nullptr; });
            overlays->topLayer()->finishAnimation();
            saveScreenshot(&root, QStringLiteral("media_gallery_action_sheet_") + suffix);
            overlays->topLayer()->close();
            spawnDetached(withoutResult(overlays->showDialog(
                makeMediaGalleryDeleteDialog(QStringLiteral("Медиа-сообщение будет удалено у всех участников чата.")))));
            // The sheet closed just above can still be the top layer while it goes, so the wait
            // asks for a layer that is not closing.
            processEventsUntil([&] { return overlays->topLayer() && !overlays->topLayer()->isClosing(); });
            overlays->topLayer()->finishAnimation();
            saveScreenshot(&root, QStringLiteral("media_gallery_delete_dialog_") + suffix);
            overlays->topLayer()->close();
            pictures.arrived.insert(QStringLiteral("/uploads/avatar.png"), QColor(220, 140, 90));
            spawnDetached(showAvatarViewer(&root, QStringLiteral("/uploads/avatar.png"), &pictures));
            // Waits for the viewer by its type, because until it is up the top layer can still be
            // the dialog that was just closed.
            processEventsUntil([&] {
                OverlayLayer *top = overlays->topLayer();
                return top && qobject_cast<AvatarViewer *>(top->content());
            });
            overlays->topLayer()->finishAnimation();
            saveScreenshot(&root, QStringLiteral("avatar_viewer_") + suffix);
            overlays->topLayer()->close();
            // Lets the closed layers be deleted while the root, the pictures and the clock of this
            // pass still exist.
            for (int i = 0; i < 4; ++i) { QCoreApplication::processEvents(); QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }
        }
    }
}

} // namespace
} // namespace velmina::testing
