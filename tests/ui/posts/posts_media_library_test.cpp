// The uploaded files against the test server and Anna's seeded library of
// every usage: sizes in kilobytes, the usage labels (not translated) and
// the lock of a file in use, an unknown usage locked as well; a deletion
// only after the service answered, "Отмена" sending nothing, two at once;
// "Показать ещё" sending the cursor as the query item "before" and
// appending; a failed first load's retry without the empty text; the
// empty page.

#include "ui/posts/posts_view_test.h"

#include "l10n/app_lang.h"
#include "ui/layout/overlay_host.h"
#include "ui/posts/post_media_views.h"
#include "ui/posts/posts_clamped_text.h"
#include "ui/posts/posts_list_tile.h"
#include "ui/posts/posts_media_library_screen.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace velmina::testing {
namespace {

// tests/server/routes/posts-library.mjs
const QString kPhoto = QStringLiteral("6650a1f0c0ffee0000000a01");
const QString kVideo = QStringLiteral("6650a1f0c0ffee0000000a02");
const QString kDraftFile = QStringLiteral("6650a1f0c0ffee0000000a03");
const QString kCover = QStringLiteral("6650a1f0c0ffee0000000a04");
const QString kModeration = QStringLiteral("6650a1f0c0ffee0000000a05");
const QString kScan = QStringLiteral("6650a1f0c0ffee0000000a06");
// Requests are logged and faults are set under these patterns, in which ":id" covers whatever file
// id was sent. A test that cares which file was asked for has to compare the request's "path" as
// well.
const QString kList = QStringLiteral("GET /api/posts/media/library");
const QString kDelete = QStringLiteral("DELETE /api/posts/media/:id");

// Builds an item for the faulted lists. It has 10 bytes and no "storedBytes", so its size rounds
// up to 1 КБ, which is the number the subtitle of "x1" starts with.
Json libraryItem(const char *id, const char *usage)
{
    return Json{{"id", id}, {"kind", "file"}, {"name", std::string("файл ") + id}, {"bytes", 10}, {"usage", usage}};
}

// Keeps one window and the page last pushed into it. Tiles are looked up by file id on each call,
// since a rebuild replaces them and a kept tile pointer would not outlive it.
class PostsMediaLibraryTest : public PostsViewTest {
protected:
    // Size and theme count only when no window is open yet. With one already there, a call just
    // pushes a new page into it and makes that the current one.
    PostsMediaLibraryScreen *open(QSize size = QSize(400, 760), const QString &theme = QStringLiteral("light"))
    {
        if (!window.root)
            openWindow(size, theme);
        screen = new PostsMediaLibraryScreen(client());
        push(screen);
        return screen;
    }
    // The page's tiles are shown a turn after the rebuild that made them.
    bool loaded()
    {
        // The pointer is tested first because the page may be destroyed while this waits. True
        // means only that loading ended: a failed load ends it too, so tests go on to check the
        // items or the error.
        if (!processEventsUntil([&] { return screen && !screen->loading(); }))
            return false;
        settleEvents();
        return true;
    }
    // Null when the page has no tile for the id, so the caller must be sure of the tile before
    // using the button.
    QAbstractButton *action(const QString &id)
    {
        PostsListTile *tile = screen->tile(id);
        return tile ? tile->trailing() : nullptr;
    }
    // A missing tile gives an empty string, so a comparison with the expected text fails with a
    // readable message instead of dereferencing null.
    QString subtitle(const QString &id)
    {
        PostsListTile *tile = screen->tile(id);
        return tile ? tile->subtitle()->text() : QString();
    }
    // The argument completes the object name, "cancel" or "confirm", and the button is waited for
    // because the dialog appears some turns after the click that asks for it.
    QWidget *dialogButton(const char *which) { return awaitShown(QStringLiteral("posts-library-delete-") + QLatin1String(which)); }
    // Asks for the file's deletion and answers the question.
    void askToDelete(const QString &id, const char *answer)
    {
        QTest::mouseClick(action(id), Qt::LeftButton);
        QWidget *button = dialogButton(answer);
        // ASSERT_TRUE returns from this helper alone: the failure is recorded, the click below is
        // skipped, and the calling test goes on.
        ASSERT_TRUE(button) << "no question";
        QTest::mouseClick(button, Qt::LeftButton);
        // Either answer is followed by a wait for the confirm button to go. That shows the
        // question has closed, so the next call cannot pick up a button of the previous dialog.
        ASSERT_TRUE(processEventsUntil([&] { return !shownNamed(QStringLiteral("posts-library-delete-confirm")); }));
    }
    // Empty while no snack is shown, so a test can poll it until the expected text appears.
    QString snack() { return window.overlays->currentSnack() ? window.overlays->currentSnack()->text() : QString(); }

    // Becomes null by itself when the page is destroyed; the test that closes the page during a
    // load waits for exactly that.
    QPointer<PostsMediaLibraryScreen> screen;
};

TEST_F(PostsMediaLibraryTest, EachFileShowsItsSizeAndWhatHoldsItAndOnlyAFreeOneCanGo)
{
    open();
    ASSERT_TRUE(loaded());
    ASSERT_EQ(screen->items().size(), 6u);
    // The seeded library fits into one page, so there is no cursor, and the "more" button checked
    // further down must be absent.
    EXPECT_FALSE(screen->nextCursor());
    const struct {
        QString id;
        const char *name;
        // Null where the full text is not compared. For the cover only the ending is checked,
        // after the loop.
        const char *subtitle;
        const char *tooltip;
        bool enabled;
    } cases[] = {
        {kPhoto, "море.png", nullptr, "Удалить файл", true},
        {kScan, "скан паспорта.pdf", "2 КБ · Свободный файл", "Удалить файл", true},
        {kVideo, "прогулка.mp4", "1 КБ · Свободный файл", "Удалить файл", true},
        {kDraftFile, "маршрут.pdf", "2 КБ · В черновике", "Файл используется", false},
        {kModeration, "жалоба.pdf", "5 КБ · На проверке или обжаловании", "Файл используется", false},
        {kCover, "обложка.png", nullptr, "Файл используется", false},
    };
    for (const auto &c : cases) {
        PostsListTile *tile = screen->tile(c.id);
        ASSERT_TRUE(tile) << c.id.toStdString();
        EXPECT_EQ(tile->title()->text(), QString::fromUtf8(c.name));
        if (c.subtitle) {
            EXPECT_EQ(tile->subtitle()->text(), QString::fromUtf8(c.subtitle));
        }
        // The tooltip and the enabled state are checked together because both follow the usage: a
        // held file has a disabled button that says why.
        EXPECT_EQ(tile->trailing()->toolTip(), QString::fromUtf8(c.tooltip)) << c.id.toStdString();
        EXPECT_EQ(tile->trailing()->isEnabled(), c.enabled) << c.id.toStdString();
    }
    // Comparing only the ending leaves the number of kilobytes open while still fixing the unit,
    // the separator and the label.
    EXPECT_TRUE(subtitle(kCover).endsWith(QStringLiteral(" КБ · Обложка профиля")));
    // The kind is read from a property on the thumbnail, so the check does not depend on how the
    // thumbnail is painted.
    const auto kindOf = [&](const QString &id) {
        return screen->tile(id)->findChild<QWidget *>(QStringLiteral("posts-library-thumb"))->property("kind").toString();
    };
    EXPECT_EQ(kindOf(kPhoto), QStringLiteral("photo"));
    EXPECT_EQ(kindOf(kVideo), QStringLiteral("video"));
    EXPECT_EQ(kindOf(kScan), QStringLiteral("file"));
    EXPECT_TRUE(shownNamed(QStringLiteral("posts-library-explain")));
    EXPECT_FALSE(shownNamed(QStringLiteral("posts-library-empty")));
    EXPECT_FALSE(shownNamed(QStringLiteral("posts-library-more")));
    // The picture arrives separately from the list, so a loaded page may still lack it. Waiting
    // for the shown phase keeps the screenshot below from catching the thumbnail without its
    // picture.
    ASSERT_TRUE(processEventsUntil([&] {
        auto *photo = screen->tile(kPhoto)->findChild<PostPrivateImage *>();
        return photo && photo->phase() == PostPrivateImage::Phase::shown;
    })) << "the photo's picture never came";
    saveScreenshot(window.root.get(), QStringLiteral("posts_library_light_400"));
}

TEST_F(PostsMediaLibraryTest, TheDarkLookAtItsWidestAndTheLabelsInEnglish)
{
    // The language is set before the page is built, so its labels are made in English from the
    // start.
    AppLang::setChoice(QStringLiteral("en"), nullptr);
    open(QSize(1200, 800), QStringLiteral("dark"));
    const bool done = loaded();
    // The texts are copied while English is still chosen and compared only after the language is
    // put back.
    const QString held = done ? subtitle(kDraftFile) : QString();
    const QString tooltip = done ? action(kDraftFile)->toolTip() : QString();
    if (done)
        saveScreenshot(window.root.get(), QStringLiteral("posts_library_en_dark_1200"));
    // This has to come before the first ASSERT in the test. A fatal failure returns at once, and
    // the tests after it in the same process would then run in English.
    AppLang::setChoice(QStringLiteral("ru"), nullptr);
    ASSERT_TRUE(done);
    EXPECT_EQ(held, QStringLiteral("2 KB · In a draft")) << "the usage label reads in English too";
    EXPECT_NE(tooltip, QStringLiteral("Файл используется"));
}

TEST_F(PostsMediaLibraryTest, TheSizeTheUsageLabelAndThePath)
{
    // "storedBytes" wins over "bytes", a null one counts as absent, and the result is rounded up
    // to whole kilobytes: 1536 / 1024 = 1.5 gives 2, 1024 gives 1 and 1025 gives 2. A single byte
    // is already 1, while zero or no size at all stays 0.
    const struct {
        Json item;
        qint64 kilobytes;
    } sizes[] = {
        {Json{{"storedBytes", 1536}, {"bytes", 900}}, 2},
        {Json{{"bytes", 900}}, 1},
        {Json::object(), 0},
        {Json{{"storedBytes", nullptr}, {"bytes", 900}}, 1},
        {Json{{"bytes", 0}}, 0},
        {Json{{"bytes", 1}}, 1},
        {Json{{"bytes", 1024}}, 1},
        {Json{{"bytes", 1025}}, 2},
    };
    for (const auto &c : sizes)
        EXPECT_EQ(postsLibraryKilobytes(c.item), c.kilobytes) << c.item.dump();
    EXPECT_EQ(postsLibraryUsageLabel(QStringLiteral("cover")), QStringLiteral("Обложка профиля"));
    EXPECT_EQ(postsLibraryUsageLabel(QStringLiteral("moderation")), QStringLiteral("На проверке или обжаловании"));
    EXPECT_EQ(postsLibraryUsageLabel(QStringLiteral("draft")), QStringLiteral("В черновике"));
    // A usage the page does not know, and an empty one, read as a free file. The label therefore
    // cannot decide whether a file may be deleted, as the next test shows.
    EXPECT_EQ(postsLibraryUsageLabel(QStringLiteral("archived")), QStringLiteral("Свободный файл"));
    EXPECT_EQ(postsLibraryUsageLabel(QString()), QStringLiteral("Свободный файл"));
    EXPECT_EQ(postsLibraryPath(std::nullopt).text(), QStringLiteral("/media/library"));
    // The cursor contains "+" and "&", which have a meaning of their own in a query string. The
    // path holds it as it came, so the encoding must happen later, when the request is made.
    const PostsPath next = postsLibraryPath(QStringLiteral("a+b&c"));
    EXPECT_EQ(next.segments, (QStringList{QStringLiteral("media"), QStringLiteral("library")}));
    ASSERT_EQ(next.query.size(), 1);
    EXPECT_EQ(next.query[0], (std::pair<QString, QString>{QStringLiteral("before"), QStringLiteral("a+b&c")}));
}

TEST_F(PostsMediaLibraryTest, AnUnknownUsageIsLockedAsAFreeFile)
{
    fault(Json{{"route", kList.toStdString()}, {"status", 200},
               {"body", Json{{"items", Json::array({libraryItem("x1", "archived"), libraryItem("x2", "unused"), "not a file"})},
                             {"nextCursor", nullptr}}}});
    open();
    ASSERT_TRUE(loaded());
    // Three entries were sent. The bare string is not an object and is dropped without failing the
    // whole load.
    ASSERT_EQ(screen->items().size(), 2u);
    EXPECT_EQ(subtitle(QStringLiteral("x1")), QStringLiteral("1 КБ · Свободный файл"));
    // Both files are labelled free, yet only the one whose usage is "unused" gets an enabled
    // button. A new usage from the server thus stays locked until the page learns about it.
    EXPECT_FALSE(action(QStringLiteral("x1"))->isEnabled());
    EXPECT_EQ(action(QStringLiteral("x1"))->toolTip(), QStringLiteral("Файл используется"));
    EXPECT_TRUE(action(QStringLiteral("x2"))->isEnabled());
}

TEST_F(PostsMediaLibraryTest, AFileGoesOnlyAfterTheAnswerAndTwoCanGoAtOnce)
{
    open();
    ASSERT_TRUE(loaded());
    askToDelete(kScan, "cancel");
    // Gives a request sent by mistake the time to go out; without it the empty log below would
    // prove little.
    settleEvents();
    EXPECT_TRUE(requests(kDelete).empty()) << "«Отмена» sent something";
    EXPECT_TRUE(screen->tile(kScan));

    // Holds the answer to the next deletion until the release is posted below. It takes up one
    // request only, so the deletion of the video, sent meanwhile, is answered at once.
    fault(Json{{"route", kDelete.toStdString()}, {"afterRoute", true}, {"hold", true}});
    askToDelete(kScan, "confirm");
    ASSERT_TRUE(processEventsUntil([&] { return requests(kDelete).size() == 1; }));
    settleEvents();
    EXPECT_EQ(requests(kDelete)[0]["path"], "/api/posts/media/" + kScan.toStdString());
    EXPECT_EQ(requests(kDelete)[0]["body"], Json::object());
    ASSERT_TRUE(screen->tile(kScan)) << "gone before the answer";
    // Only the file being deleted is locked while its answer is pending; the other free files keep
    // their buttons.
    EXPECT_FALSE(action(kScan)->isEnabled());
    EXPECT_TRUE(action(kVideo)->isEnabled());
    saveScreenshot(window.root.get(), QStringLiteral("posts_library_deleting_light_400"));

    // Another free file goes meanwhile.
    askToDelete(kVideo, "confirm");
    // Every rebuild makes its tiles anew, shown a turn later: the page is
    // read once the answer took the file out and the rebuilt tiles are shown.
    ASSERT_TRUE(processEventsUntil([&] {
        return std::none_of(screen->items().begin(), screen->items().end(),
                            [](const Json &item) { return idToString(field(item, "id")) == kVideo; });
    }));
    settleEvents();
    EXPECT_FALSE(screen->tile(kVideo));
    // The second deletion finished first, and the scan is still marked as pending. Answers are
    // matched to files by id, not by the order in which they were sent.
    EXPECT_TRUE(screen->deleting().contains(kScan));
    EXPECT_TRUE(screen->tile(kScan));

    control.post(QStringLiteral("/__test/release"));
    ASSERT_TRUE(processEventsUntil([&] { return screen->deleting().isEmpty(); }));
    settleEvents();
    EXPECT_FALSE(screen->tile(kScan));
    // Six seeded files less the scan and the video leave four.
    EXPECT_EQ(screen->items().size(), 4u);
    EXPECT_EQ(requests(kList).size(), 1u) << "a deletion loads nothing";
}

TEST_F(PostsMediaLibraryTest, AFailedDeletionShowsItsTextAndKeepsTheFile)
{
    open();
    ASSERT_TRUE(loaded());
    // The photo is free and its button enabled, so the refusal comes from the service, as when a
    // file is taken into use after the list was loaded.
    fault(Json{{"route", kDelete.toStdString()}, {"status", 409}, {"body", Json{{"error", "Файл используется"}}}});
    askToDelete(kPhoto, "confirm");
    ASSERT_TRUE(processEventsUntil([&] { return snack() == QStringLiteral("Файл используется"); }));
    // The snack and the end of the pending state are waited for separately, since the button is
    // enabled again only once the file has left the deleting set.
    ASSERT_TRUE(processEventsUntil([&] { return screen->deleting().isEmpty(); }));
    settleEvents();
    ASSERT_TRUE(screen->tile(kPhoto));
    EXPECT_TRUE(action(kPhoto)->isEnabled());
}

TEST_F(PostsMediaLibraryTest, ShowMoreSendsTheCursorAsBeforeAndAppends)
{
    fault(Json{{"route", kList.toStdString()}, {"status", 200},
               {"body", Json{{"items", Json::array({libraryItem("p1", "unused")})}, {"nextCursor", "a+b&c"}}}});
    open();
    ASSERT_TRUE(loaded());
    ASSERT_EQ(screen->nextCursor(), QStringLiteral("a+b&c"));
    auto *more = shownNamed<QPushButton>(QStringLiteral("posts-library-more"));
    ASSERT_TRUE(more);
    EXPECT_EQ(more->text(), QStringLiteral("Показать ещё"));
    // Set only after the first page has arrived, so that it meets the request of the click below
    // and not the first load.
    fault(Json{{"route", kList.toStdString()}, {"status", 200},
               {"body", Json{{"items", Json::array({libraryItem("p2", "draft")})}, {"nextCursor", nullptr}}}});
    QTest::mouseClick(more, Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return screen->items().size() == 2 && !screen->loading(); }));
    const Json asked = requests(kList);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_FALSE(asked[0]["query"].contains("before"));
    // The whole query is compared: the "+" has not become a space and the "&" has not split the
    // value, so the cursor came through its encoding unchanged.
    EXPECT_EQ(asked[1]["query"], (Json{{"before", "a+b&c"}}));
    EXPECT_EQ(readText(screen->items()[0], {"id"}), QStringLiteral("p1"));
    EXPECT_EQ(readText(screen->items()[1], {"id"}), QStringLiteral("p2"));
    EXPECT_FALSE(screen->nextCursor());
    EXPECT_FALSE(shownNamed(QStringLiteral("posts-library-more")));

    // A pull loads the first page again in place of the list.
    screen->startRefresh();
    ASSERT_TRUE(processEventsUntil([&] { return requests(kList).size() == 3 && !screen->loading(); }));
    EXPECT_FALSE(requests(kList)[2]["query"].contains("before"));
    // Both faults are used up, so the seeded six come back. Had the refresh appended, there would
    // be eight.
    EXPECT_EQ(screen->items().size(), 6u);
}

TEST_F(PostsMediaLibraryTest, AFailedFirstLoadShowsTheRetryWithoutTheEmptyText)
{
    fault(Json{{"route", kList.toStdString()}, {"status", 400}, {"body", Json{{"error", "Сервис занят"}}}});
    open();
    ASSERT_TRUE(processEventsUntil([&] { return screen->error() && !screen->loading(); }));
    EXPECT_TRUE(shownNamed(QStringLiteral("posts-library-explain")));
    // A failed load also leaves no items, but that must not be presented as an empty library.
    EXPECT_FALSE(shownNamed(QStringLiteral("posts-library-empty")));
    // Qt shows a widget laid into a shown page on its next turn.
    auto *retry = qobject_cast<QPushButton *>(awaitShown(QStringLiteral("posts-library-retry")));
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->text(), QStringLiteral("Сервис занят · Повторить"));
    saveScreenshot(window.root.get(), QStringLiteral("posts_library_retry_light_400"));
    QTest::mouseClick(retry, Qt::LeftButton);
    // The fault covered one request, so the retry reaches the seeded library.
    ASSERT_TRUE(processEventsUntil([&] { return !screen->error() && !screen->loading(); }));
    EXPECT_EQ(screen->items().size(), 6u);
    EXPECT_FALSE(shownNamed(QStringLiteral("posts-library-retry")));
}

TEST_F(PostsMediaLibraryTest, OneLoadAtATimeAndAnAnswerAfterThePageClosedIsDropped)
{
    fault(Json{{"route", kList.toStdString()}, {"afterRoute", true}, {"hold", true}});
    open();
    ASSERT_TRUE(processEventsUntil([&] { return requests(kList).size() == 1; }));
    EXPECT_TRUE(shownNamed(QStringLiteral("posts-library-loading")));
    // The first answer is still held, so the page is loading and must ignore the pull.
    screen->startRefresh();
    settleEvents();
    EXPECT_EQ(requests(kList).size(), 1u) << "a pull during a load asked again";
    window.navigator->pop();
    window.navigator->finishTransition();
    // The page is destroyed some turns after the transition ends. The answer may be released only
    // then, or it would still find a living page.
    ASSERT_TRUE(processEventsUntil([&] { return !screen; })) << "the page stayed";
    control.post(QStringLiteral("/__test/release"));
    ASSERT_TRUE(processEventsUntil([&] { return requests(kList).size() == 1; }));
    settleEvents();
    // A late answer handled on behalf of the closed page could show itself here as a snack.
    EXPECT_FALSE(window.overlays->currentSnack());
}

TEST_F(PostsMediaLibraryTest, AnEmptyLibrary)
{
    // An empty list with status 200 is a successful load, which is what separates this text from
    // the retry of a failed one.
    fault(Json{{"route", kList.toStdString()}, {"status", 200}, {"body", Json{{"items", Json::array()}, {"nextCursor", nullptr}}}});
    open(QSize(1200, 800), QStringLiteral("dark"));
    ASSERT_TRUE(loaded());
    auto *empty = shownNamed<QLabel>(QStringLiteral("posts-library-empty"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->text(), QStringLiteral("Свободных файлов пока нет"));
    EXPECT_TRUE(shownNamed(QStringLiteral("posts-library-explain")));
    saveScreenshot(window.root.get(), QStringLiteral("posts_library_empty_dark_1200"));
}

TEST_F(PostsMediaLibraryTest, TheFilesInEachLook)
{
    // Runs once for each look and opens a new page each time. Null is returned when the six files
    // did not load, so an incomplete page is not handed over as the picture's subject.
    shootEachLook(QStringLiteral("posts_library_list_"), [&](const PostsLook &) -> QWidget * {
        open();
        return loaded() && screen->items().size() == 6u ? screen.data() : nullptr;
    });
}

} // namespace
} // namespace velmina::testing
