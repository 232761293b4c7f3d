// The protected media of posts against the test server: a picture decoded
// no larger than it is shown, another account's client never showing the
// old picture, the gallery's title, the file page's save (a cancel writes
// nothing, an empty file is written empty, a hostile name is proposed
// safely), and the video page's temporary file, which nothing leaves
// behind: a bad id, a close while fetching or playing, a double retry, and
// a pause when the app leaves the front that a return does not undo.

#include "ui/posts/posts_view_test.h"

#include "services/media_memory_caches.h"
#include "services/media_services.h"
#include "ui/posts/post_media_views.h"
#include "ui/posts/post_video_screen.h"
#include "ui/playback/playback_glyphs.h"
#include "ui/widgets/velmina_states.h"

#include <QtCore/QDir>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace velmina::testing {
namespace {

// Runs the picture, gallery, file and video widgets on attachments of a seeded post, with server
// answers held or refused and with scripted players and a scripted save dialog. Tests push a
// widget on the window's navigator and wait for its phase, busy() or error() to settle before
// judging it. A video goes through fixed steps: the bytes are fetched, written to a temporary file
// and given to a new player, and the page takes that player only once it has opened. leftVideos
// lists such files still on disk, which is how the tests see whether a page cleaned up after
// itself.
class PostMediaViewsTest : public PostsViewTest {
protected:
    // The seeded attachment of the kind and name.
    Json media(const char *name)
    {
        // Kept in a local because the loop runs over a reference into it; looping straight over a
        // member of the returned temporary would leave that reference dangling.
        const Json seeded = seededPost(kBorisMediaPost);
        for (const Json &item : seeded["media"])
            if (item["name"] == name)
                return item;
        // The method returns a value, so it cannot stop the test; the failure is recorded with the
        // name that was not found.
        ADD_FAILURE() << name;
        return Json::object();
    }
    QString mediaId(const char *name) { return QString::fromStdString(media(name)["id"].get<std::string>()); }
    // Matches only the names the video page gives its files, so other files in the temporary
    // folder do not count.
    QStringList leftVideos() const
    {
        return QDir(state->paths().tempDir()).entryList({QStringLiteral("velmina-social-*.mp4")}, QDir::Files);
    }
};

TEST_F(PostMediaViewsTest, ADecodeBoxIsTheShownSizeTimesThePixelRatioWithinTheLimits)
{
    struct Case {
        QSizeF laidOut;
        double ratio;
        QSize box;
    };
    const QSizeF screen(1920, 1080);
    // A side is taken times the ratio, rounded up, then held between 1 and its limit: 120 times
    // 1.5 is 180, 100.1 becomes 101 and 0.2 becomes 1. An unbounded height of 1080 times 2 is
    // 2160, cut to 2048. The sides are limited separately, so 4000 by 3000 becomes 1440 by 2048
    // and the box does not keep the proportions.
    const Case cases[] = {
        {{120, 120}, 1.5, {180, 180}},
        {{0, 300}, 1, {1440, 300}},   // an unbounded column takes the screen's width, then the limit
        {{400, 0}, 2, {800, 2048}},   // and an unbounded height the screen's, within 2048
        {{4000, 3000}, 1, {1440, 2048}},
        {{0.2, 0.2}, 1, {1, 1}},
        {{100.1, 50}, 1, {101, 50}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(postImageDecodeBox(c.laidOut, screen, c.ratio), c.box) << c.laidOut.width() << "x" << c.laidOut.height();
}

TEST_F(PostMediaViewsTest, APictureIsDecodedNoLargerThanItsTileAndNeverShownUnderAnotherAccount)
{
    openWindow();
    auto *holder = new QWidget;
    holder->setFixedSize(120, 120);
    auto *image = new PostPrivateImage(client(), mediaId("photo-1.png"), PostImageFit::cover, false, holder);
    image->setGeometry(0, 0, 120, 120);
    push(holder);
    ASSERT_TRUE(processEventsUntil([&] { return image->phase() == PostPrivateImage::Phase::shown; }));
    // The seeded picture is 12 × 8: never enlarged.
    EXPECT_EQ(image->image().size(), QSize(12, 8));
    // The key joins the account and the attachment, so the same attachment under two accounts
    // never shares a key.
    EXPECT_EQ(image->key(), kAnna + QStringLiteral("-") + mediaId("photo-1.png"));

    // The same picture for Boris: a new key, the ring, never Anna's picture.
    signIn(kBoris, tokensFor(kBoris));
    // Holding the answer keeps the loading phase in place long enough to be looked at.
    fault(Json{{"route", "GET /api/posts/media/:id"}, {"afterRoute", true}, {"hold", true}});
    // A new PostsApi is made after the sign-in, so that the request and the key belong to Boris.
    image->setSource(PostsApi(*state), mediaId("photo-1.png"));
    EXPECT_EQ(image->key(), kBoris + QStringLiteral("-") + mediaId("photo-1.png"));
    EXPECT_EQ(image->phase(), PostPrivateImage::Phase::loading);
    // No events have run since setSource, so the old picture must be dropped inside that call and
    // not when the new one arrives.
    EXPECT_TRUE(image->image().isNull());
    ASSERT_TRUE(control.releaseWhenHeld());
    ASSERT_TRUE(processEventsUntil([&] { return image->phase() == PostPrivateImage::Phase::shown; }));

    // A picture the account may not read shows the retry.
    image->setSource(PostsApi(*state), QStringLiteral("0123456789abcdef01234567"));
    ASSERT_TRUE(processEventsUntil([&] { return image->phase() == PostPrivateImage::Phase::failed; }));
    QPushButton *retry = image->retryButton();
    EXPECT_TRUE(retry->isVisible());
    // In a tile of 120 the retry takes two lines, each within the tile.
    EXPECT_EQ(retry->text(), QStringLiteral("Повторить\nзагрузку"));
    EXPECT_TRUE(image->rect().contains(retry->geometry()));
    // Measures the text itself: a button within the tile could still cut off a line wider than it
    // is.
    for (const QString &line : retry->text().split(QLatin1Char('\n')))
        EXPECT_LE(retry->fontMetrics().horizontalAdvance(line), retry->width()) << line.toStdString();
    holder->setFixedSize(400, 300);
    image->setGeometry(0, 0, 400, 300);
    // The label is chosen again on a resize, and at 400 there is room for one line.
    EXPECT_EQ(retry->text(), QStringLiteral("Повторить загрузку"));
}

TEST_F(PostMediaViewsTest, TheGalleryOpensAtItsPhotoAndCountsInItsTitle)
{
    for (const char *theme : {"light", "dark"}) {
        for (const int width : {400, 1200}) {
            openWindow(QSize(width, 760), QString::fromLatin1(theme));
            std::vector<Json> photos;
            const Json seeded = seededPost(kBorisMediaPost);
            // Other kinds are skipped, so gallery pages count photos only, in the order the post
            // lists them.
            for (const Json &item : seeded["media"])
                if (item["kind"] == "photo")
                    photos.push_back(item);
            // The index counts from 0 and the title from 1: page 2 of five photos reads as photo
            // 3.
            auto *gallery = new PostPhotoGallery(client(), photos, 2);
            push(gallery);
            EXPECT_EQ(gallery->title(), QStringLiteral("Фото 3 из 5"));
            EXPECT_EQ(gallery->page(), 2);
            // Waits only until the page stops loading; a failed picture would pass here too, while
            // the next page has to be shown.
            ASSERT_TRUE(processEventsUntil([&] { return gallery->pageImage(2)->phase() != PostPrivateImage::Phase::loading; }));
            QTest::keyClick(gallery, Qt::Key_Right);
            EXPECT_EQ(gallery->title(), QStringLiteral("Фото 4 из 5"));
            ASSERT_TRUE(processEventsUntil([&] { return gallery->pageImage(3)->phase() == PostPrivateImage::Phase::shown; }));
            settleEvents();
            saveScreenshot(window.root.get(), QStringLiteral("posts_gallery_%1_%2").arg(QString::fromLatin1(theme)).arg(width));
        }
    }
}

TEST_F(PostMediaViewsTest, SavingProposesASafeNameWritesEmptyFilesAndACancelWritesNothing)
{
    openWindow();
    TempDir folder;
    // The service's name is a path and a device: only a safe base name is proposed.
    Json hostile = media("notes.pdf");
    hostile["name"] = "../CON";
    auto *page = new PostFileScreen(client(), hostile, &saveDialog);
    push(page);
    saveScreenshot(window.root.get(), QStringLiteral("posts_file_page_light_400"));
    // An empty answer stands for a cancelled dialog.
    saveDialog.answer.reset();
    QTest::mouseClick(page->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !page->busy(); }));
    ASSERT_EQ(saveDialog.asked.size(), 1u);
    EXPECT_EQ(saveDialog.asked[0].title, QStringLiteral("Сохранить файл"));
    EXPECT_FALSE(saveDialog.asked[0].suggestedName.contains(QLatin1Char('/')));
    // CON is a reserved device name on Windows and cannot be used for a file as it stands. The
    // proposed name therefore differs from it but still ends with it, so that the user can
    // recognise the attachment.
    EXPECT_NE(saveDialog.asked[0].suggestedName, QStringLiteral("CON"));
    EXPECT_TRUE(saveDialog.asked[0].suggestedName.endsWith(QStringLiteral("CON")));
    EXPECT_TRUE(QDir(folder.path()).isEmpty()) << "a cancel wrote something";
    // A cancel is the user's choice and must not be reported as a failure.
    EXPECT_FALSE(page->error());

    // An empty attachment is saved as an empty file, over an older one.
    const QString target = folder.file(QStringLiteral("empty.txt"));
    // The old content makes the check at the end mean something: a size of 0 can only come from a
    // write that replaced these five bytes.
    writeFile(target, QByteArray("older"));
    auto *empty = new PostFileScreen(client(), media("empty.txt"), &saveDialog);
    push(empty);
    saveDialog.answer = target;
    QTest::mouseClick(empty->saveButton(), Qt::LeftButton);
    // Read right after the click, before any events run: the page must turn busy within the click
    // itself, so that a second click finds the button disabled.
    EXPECT_EQ(empty->saveButton()->text(), QStringLiteral("Загрузка…"));
    EXPECT_FALSE(empty->saveButton()->isEnabled());
    ASSERT_TRUE(processEventsUntil([&] { return !empty->busy(); }));
    ASSERT_TRUE(QFileInfo::exists(target));
    EXPECT_EQ(QFileInfo(target).size(), 0);

    // A refused read shows the service's text under the button.
    Json missing = media("notes.pdf");
    // Only the id changes, to a well-formed one the service does not serve, so the refusal comes
    // from the service and not from a check of the id.
    missing["id"] = "0123456789abcdef01234567";
    auto *failing = new PostFileScreen(client(), missing, &saveDialog);
    push(failing);
    QTest::mouseClick(failing->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !failing->busy(); }));
    EXPECT_TRUE(failing->error().has_value());
    // After a failure the button works again, so that the user can retry.
    EXPECT_TRUE(failing->saveButton()->isEnabled());
    saveScreenshot(window.root.get(), QStringLiteral("posts_file_error_light_400"));
}

TEST_F(PostMediaViewsTest, ABadIdShowsTheRetryAtOnceAndSendsNothing)
{
    openWindow();
    // The id is malformed, so the page refuses it before asking the service; the checks below want
    // no request and no player.
    auto *page = new PostVideoScreen(client(), Json{{"id", "not-an-id"}, {"kind", "video"}}, deps());
    push(page);
    ASSERT_TRUE(processEventsUntil([&] { return page->error().has_value(); }));
    EXPECT_EQ(page->retryButton()->text(), QStringLiteral("Некорректное вложение · Повторить"));
    EXPECT_EQ(page->title(), QStringLiteral("Видео"));
    EXPECT_EQ(requests(QStringLiteral("GET /api/posts/media/:id")).size(), 0u);
    EXPECT_TRUE(players.empty());
    saveScreenshot(window.root.get(), QStringLiteral("posts_video_failed_light_400"));
}

TEST_F(PostMediaViewsTest, TheGalleryHoldsOnlyTheShownPhotoAndItsNeighbours)
{
    openWindow();
    std::vector<Json> photos;
    const Json seeded = seededPost(kBorisMediaPost);
    for (const Json &item : seeded["media"])
        if (item["kind"] == "photo")
            photos.push_back(item);
    // An ASSERT, because holds() goes through exactly five pages and would ask the gallery for one
    // that is not there.
    ASSERT_EQ(photos.size(), 5u);
    // Counts requests since the test began, so the numbers below are running totals.
    const auto fetched = [&] { return requests(QStringLiteral("GET /api/posts/media/:id")).size(); };
    auto *gallery = new PostPhotoGallery(client(), photos, 0);
    push(gallery);
    // Holds exactly the listed pages: those must be wanted and the rest must not be. A page
    // outside the list must also have let go of its decoded picture, so memory does not grow with
    // the number of photos.
    const auto holds = [&](std::initializer_list<int> pages) {
        for (int i = 0; i < 5; ++i) {
            const bool held = std::find(pages.begin(), pages.end(), i) != pages.end();
            if (gallery->pageImage(i)->wanted() != held)
                return false;
            if (!held && !gallery->pageImage(i)->image().isNull())
                return false;
        }
        return true;
    };
    ASSERT_TRUE(processEventsUntil([&] { return gallery->pageImage(0)->phase() == PostPrivateImage::Phase::shown; }));
    EXPECT_TRUE(holds({0, 1}));
    // At the first photo there is only one neighbour, so pages 0 and 1 make two requests.
    EXPECT_EQ(fetched(), 2u) << "photos out of reach were fetched";
    // Two steps without running events in between, from page 0 over 1 to 2.
    QTest::keyClick(gallery, Qt::Key_Right);
    QTest::keyClick(gallery, Qt::Key_Right);
    ASSERT_TRUE(processEventsUntil([&] { return gallery->pageImage(2)->phase() == PostPrivateImage::Phase::shown; }));
    EXPECT_TRUE(holds({1, 2, 3}));
    // Pages 2 and 3 add two requests to the first two; page 1 stayed in reach and was not fetched
    // again.
    EXPECT_EQ(fetched(), 4u);
    // Back: the page given back is fetched again (the neighbours' bytes
    // wait to be decoded until they are shown).
    QTest::keyClick(gallery, Qt::Key_Left);
    ASSERT_TRUE(processEventsUntil([&] { return gallery->pageImage(1)->phase() == PostPrivateImage::Phase::shown; }));
    // Page 0 is back in reach and page 3 has been given up.
    EXPECT_TRUE(holds({0, 1, 2}));
}

TEST_F(PostMediaViewsTest, ClosingWhileFetchingOrPlayingLeavesNoFile)
{
    openWindow();
    // While fetching.
    fault(Json{{"route", "GET /api/posts/media/:id"}, {"afterRoute", true}, {"hold", true}});
    auto *fetching = new PostVideoScreen(client(), media("clip.mp4"), deps());
    push(fetching);
    // The request has to be on its way before the page closes; otherwise the close would come
    // before the fetch instead of during it.
    ASSERT_TRUE(processEventsUntil([&] { return requests(QStringLiteral("GET /api/posts/media/:id")).size() == 1; }));
    saveScreenshot(window.root.get(), QStringLiteral("posts_video_loading_light_400"));
    ASSERT_TRUE(window.navigator->pop());
    // Ends the closing transition at once, so that the page is gone before the held answer is
    // released.
    window.navigator->finishTransition();
    settleEvents();
    control.post(QStringLiteral("/__test/release"));
    // The bytes reach the account's cache although the page is gone. Waiting for that shows the
    // answer has arrived, so the checks below do not pass merely by coming too early.
    ASSERT_TRUE(processEventsUntil([&] { return state->mediaServices().accountMedia().length() == 1; }));
    settleEvents();
    EXPECT_TRUE(leftVideos().isEmpty());
    EXPECT_TRUE(players.empty());

    // While playing: the player goes, then the file.
    auto *playing = new PostVideoScreen(client(), media("clip.mp4"), deps());
    push(playing);
    ASSERT_TRUE(processEventsUntil([&] { return !players.empty() && players[0]; }));
    ASSERT_EQ(leftVideos().size(), 1);
    // The one file on disk is the one the player was given.
    EXPECT_EQ(QFileInfo(players[0]->source).fileName(), leftVideos()[0]);
    // The scripted player reports itself open with a length of 41 seconds; until then the page has
    // no player to show.
    players[0]->open(41'000);
    ASSERT_TRUE(processEventsUntil([&] { return playing->player(); }));
    QTest::mouseClick(playing->playButton(), Qt::LeftButton);
    EXPECT_TRUE(players[0]->playing);
    EXPECT_EQ(playing->playButton()->toolTip(), QStringLiteral("Пауза"));
    // The position is set on the player before the signal, so the page finds the same value
    // whether it uses the signal's argument or asks the player. 3400 ms are shown as 3 seconds.
    players[0]->at = 3'400;
    Q_EMIT players[0]->positionChanged(3'400);
    EXPECT_EQ(playing->timeLabel()->text(), QStringLiteral("3 / 41 сек."));
    saveScreenshot(window.root.get(), QStringLiteral("posts_video_playing_light_400"));
    ASSERT_TRUE(window.navigator->pop());
    window.navigator->finishTransition();
    settleEvents();
    // Closing the page destroys the player, which empties this pointer.
    EXPECT_FALSE(players[0]);
    EXPECT_TRUE(leftVideos().isEmpty());
}

TEST_F(PostMediaViewsTest, ADoubleRetryKeepsOneFileAndTheNewestLoad)
{
    openWindow();
    auto *page = new PostVideoScreen(client(), media("clip.mp4"), deps());
    push(page);
    // The first player exists but has not been opened, so the first load is still unfinished when
    // the retries come.
    ASSERT_TRUE(processEventsUntil([&] { return players.size() == 1; }));
    // Two retries before the first player answers: only the newest load
    // keeps its player and file; the others delete theirs.
    page->load();
    page->load();
    // Only two are asked for, because a superseded load may end before it makes a player.
    ASSERT_TRUE(processEventsUntil([&] { return players.size() >= 2 && players.back(); }));
    settleEvents();
    // Written as i + 1 < size because size() - 1 would wrap round on an empty vector.
    for (std::size_t i = 0; i + 1 < players.size(); ++i)
        EXPECT_FALSE(players[i]) << i;
    // A superseded load may still be writing its file on a worker: it
    // deletes the file as soon as that write ends, never keeps it.
    EXPECT_TRUE(processEventsUntil([&] { return leftVideos().size() == 1; })) << leftVideos().join(u',').toStdString();
    // A pointer of its own, which stays valid if the vector grows and turns null if the player is
    // destroyed.
    QPointer<ScriptedVideoPlayer> newest = players.back();
    newest->open(5'000);
    ASSERT_TRUE(processEventsUntil([&] { return page->player() == newest.data(); }));
    settleEvents();
    // Opening the player must not remove the file it plays from, and no superseded load may have
    // added another.
    EXPECT_EQ(leftVideos().size(), 1);
}

TEST_F(PostMediaViewsTest, LeavingTheFrontPausesAndComingBackDoesNotPlay)
{
    openWindow();
    auto *page = new PostVideoScreen(client(), media("clip.mp4"), deps());
    push(page);
    ASSERT_TRUE(processEventsUntil([&] { return !players.empty(); }));
    players[0]->open(10'000);
    ASSERT_TRUE(processEventsUntil([&] { return page->player(); }));
    QTest::mouseClick(page->playButton(), Qt::LeftButton);
    ASSERT_TRUE(players[0]->playing);
    // The pause must happen within this call, as the next line looks at the player without running
    // events.
    lifecycle.set(LifecycleState::hidden);
    EXPECT_FALSE(players[0]->playing);
    lifecycle.set(LifecycleState::resumed);
    // Coming back changes nothing; the video plays again only when the user presses the button.
    EXPECT_FALSE(players[0]->playing);
}

// The file page (and its error) and the video page's three states,
// narrow and wide, light and dark.
TEST_F(PostMediaViewsTest, TheFileAndVideoPagesInEachLook)
{
    for (const char *theme : {"light", "dark"}) {
        for (const int width : {400, 1200}) {
            // Ends the names of the shots, as in light_400, so the four rounds do not overwrite
            // one another.
            const QString tag = QStringLiteral("%1_%2").arg(QString::fromLatin1(theme)).arg(width);
            openWindow(QSize(width, 760), QString::fromLatin1(theme));
            Json missing = media("notes.pdf");
            missing["id"] = "0123456789abcdef01234567";
            auto *file = new PostFileScreen(client(), missing, &saveDialog);
            push(file);
            // Lets the page lay itself out and paint before it is shot.
            settleEvents();
            saveScreenshot(window.root.get(), QStringLiteral("posts_file_page_") + tag);
            QTest::mouseClick(file->saveButton(), Qt::LeftButton);
            ASSERT_TRUE(processEventsUntil([&] { return !file->busy(); }));
            settleEvents();
            saveScreenshot(window.root.get(), QStringLiteral("posts_file_error_") + tag);

            // Fetched anew each time, so that the page waits for it.
            state->mediaServices().accountMedia().clear();
            // Earlier rounds have already made such requests, so the wait below looks for one more
            // than this count, not for a fixed number.
            const std::size_t asked = requests(QStringLiteral("GET /api/posts/media/:id")).size();
            // Keeps the video page in its loading state until the shot is taken and the answer
            // released.
            fault(Json{{"route", "GET /api/posts/media/:id"}, {"afterRoute", true}, {"hold", true}});
            auto *video = new PostVideoScreen(client(), media("clip.mp4"), deps());
            push(video);
            ASSERT_TRUE(processEventsUntil([&] { return requests(QStringLiteral("GET /api/posts/media/:id")).size() > asked; }));
            settleEvents();
            saveScreenshot(window.root.get(), QStringLiteral("posts_video_loading_") + tag);
            control.post(QStringLiteral("/__test/release"));
            // The list keeps entries from earlier rounds. One whose player is destroyed reads as
            // null, so the last entry must also point to a living player.
            ASSERT_TRUE(processEventsUntil([&] { return !players.empty() && players.back(); }));
            players.back()->open(41'000);
            ASSERT_TRUE(processEventsUntil([&] { return video->player(); }));
            // No play button is pressed here: the shot needs only an open player and a position of
            // 3.4 out of 41 seconds.
            players.back()->at = 3'400;
            Q_EMIT players.back()->positionChanged(3'400);
            settleEvents();
            saveScreenshot(window.root.get(), QStringLiteral("posts_video_playing_") + tag);

            // Needs no held answer, since the malformed id fails without a request.
            auto *failed = new PostVideoScreen(client(), Json{{"id", "not-an-id"}, {"kind", "video"}}, deps());
            push(failed);
            ASSERT_TRUE(processEventsUntil([&] { return failed->error().has_value(); }));
            settleEvents();
            saveScreenshot(window.root.get(), QStringLiteral("posts_video_failed_") + tag);
        }
    }
}

TEST_F(PostMediaViewsTest, AFileAVideoLeftAfterACrashIsRemovedAtTheNextStart)
{
    const QString folder = state->paths().tempDir();
    // Stands for a file left by a run that ended before its page could delete it; the part after
    // the prefix is arbitrary.
    writeFile(folder + QStringLiteral("/velmina-social-0f0e.mp4"), QByteArray("x"));
    writeFile(folder + QStringLiteral("/other.mp4"), QByteArray("y"));
    removeLeftoverPostVideos(folder);
    EXPECT_TRUE(leftVideos().isEmpty());
    // The folder is shared with other temporary files, so the clean-up goes by the name's prefix
    // and not by the mp4 ending alone.
    EXPECT_TRUE(QFileInfo::exists(folder + QStringLiteral("/other.mp4")));
}

} // namespace
} // namespace velmina::testing
