// The posts profile against the test server: a closed profile shows its
// panel in every section and asks for no publications, the selected chip
// reloads, counters read in full or compact, a closed list's counter is
// inert, the requests button follows "pending", each relationship sends its
// request (any unknown one reads as no follow), a double press sends one,
// a removed cover sends null with its revision, an empty report is sent
// as "", the articles section asks for articles, the newer load wins, and
// "Написать" opens the chat titled with the name or says "Чат недоступен".
// The cover is decoded at the window's width × dpr within 1..1440 and
// painted 180 high with corners of 24; without one, every profile shows
// the large picture glyph, and the avatar's ring parts it from the cover.

#include "ui/posts/posts_view_test.h"

#include "ui/posts/post_card_column.h"
#include "ui/posts/posts_profile_screen.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"

#include <QtCore/QBuffer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace velmina::testing {
namespace {

// Each test sets the server's state through control, opens a profile with showProfile and then
// drives the visible widgets by their object names. Fields are set before the load that should
// read them, because the screen learns of a change only from its next load. Progress is followed
// by two signals: loadsFinished() for loads and busy() for follows and cover changes. What was
// sent is then read from the server's request log, and what was drawn from grabbed images. One
// plain test checks the cover's decode width without a window.
const char *const kFeed = "GET /api/posts";
const char *const kProfileRoute = "GET /api/posts/profiles/:id";

// Holds the profile under test and the helpers that find its visible widgets, press them and wait
// for the loads that follow.
class PostsProfileScreenTest : public PostsViewTest {
protected:
    // Returns after the first load has finished, so a test can read profile() and the widgets at
    // once. May be called again within a test; screen then points to the newest profile, and its
    // count of loads starts over.
    PostsProfileScreen *showProfile(const QString &id, QSize size = QSize(400, 760),
                                    const QString &theme = QStringLiteral("light"), PostsDeps made = {})
    {
        openWindow(size, theme);
        // Dependencies without a lifecycle are replaced whole by deps(). A test that changes one
        // of them must therefore start from deps(), or its change is lost here.
        if (!made.lifecycle)
            made = deps();
        screen = new PostsProfileScreen(client(), id, false, true, std::move(made));
        push(screen);
        waitLoads(1);
        return screen;
    }
    // The count is the total since the screen was made, not the number still to come: showProfile
    // waits for 1, so the first chip pressed after it waits for 2. The assertion stands in this
    // void helper because a fatal assertion cannot be used in showProfile, which returns a value.
    void waitLoads(int count)
    {
        ASSERT_TRUE(processEventsUntil([&] { return screen && screen->loadsFinished() >= count; }));
        settleEvents();
    }
    void setFields(const QString &id, const Json &fields)
    {
        control.post(QStringLiteral("/__test/posts/profile"), Json{{"profileId", id.toStdString()}, {"fields", fields}});
    }
    // Takes the first match that is not hidden inside the window, so a widget that exists but is
    // hidden counts as absent. Tests rely on the null answer to check that something is not shown.
    template <typename W = QWidget>
    W *shown(const char *name)
    {
        for (W *widget : screen->findChildren<W *>(QString::fromLatin1(name)))
            if (widget->isVisibleTo(window.root.get()))
                return widget;
        return nullptr;
    }
    // All chips share one object name, so they are told apart by their "section" property. Null
    // when the section has no visible chip, which click() then reports as a failure.
    QPushButton *chip(const QString &section)
    {
        for (QPushButton *one : screen->findChildren<QPushButton *>(QStringLiteral("PostsProfileChip")))
            if (one->property("section").toString() == section && one->isVisibleTo(window.root.get()))
                return one;
        return nullptr;
    }
    QAbstractButton *followButton() { return shown<QAbstractButton>("PostsProfileFollow"); }
    // A null widget fails here before its rect is read, so callers may pass the result of a lookup
    // unchecked.
    void click(QWidget *widget)
    {
        ASSERT_TRUE(widget);
        QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
    }
    // Counts only the feed requests whose query has mode "author". A request without a query or a
    // mode reads as an empty mode and adds nothing.
    int authorRequests()
    {
        int count = 0;
        for (const Json &request : requests(QString::fromLatin1(kFeed)))
            count += request.value("query", Json::object()).value("mode", "") == "author" ? 1 : 0;
        return count;
    }
    // Empty when no snack is up, so a wait can compare the text again and again before the snack
    // appears.
    QString snack() { return window.overlays->currentSnack() ? window.overlays->currentSnack()->text() : QString(); }

    // Becomes null by itself when the screen is deleted, which waitLoads checks before each read.
    QPointer<PostsProfileScreen> screen;
};

TEST_F(PostsProfileScreenTest, AClosedProfileShowsItsPanelInEverySectionAndAsksNoPublications)
{
    setFields(kBoris, Json{{"privateAccount", true}});
    showProfile(kBoris);
    EXPECT_TRUE(shown("PostsProfilePrivate"));
    saveScreenshot(window.root.get(), QStringLiteral("posts_profile_private_light_400"));
    for (const QString &section : {QStringLiteral("photos"), QStringLiteral("videos"), QStringLiteral("articles"), QStringLiteral("wall")}) {
        // Read before the press, since the load may finish at any time after it; the wait is then
        // for exactly one more.
        const int before = screen->loadsFinished();
        click(chip(section));
        waitLoads(before + 1);
        EXPECT_TRUE(shown("PostsProfileClosed")) << section.toStdString();
        EXPECT_FALSE(shown("PostsAlbumsScreen")) << section.toStdString();
    }
    // Covers the opening load and the four chips pressed above, as the log is never narrowed to
    // one of them.
    EXPECT_EQ(authorRequests(), 0);

    // A private profile turns the follow into a request, which is undone.
    click(followButton());
    // The follow answers later; the relationship and the label are settled only once busy() has
    // fallen.
    ASSERT_TRUE(processEventsUntil([&] { return !screen->busy(); }));
    settleEvents();
    EXPECT_EQ(readText(*screen->profile(), {"relationship"}), QStringLiteral("pending"));
    EXPECT_EQ(followButton()->text(), QStringLiteral("Запрос отправлен · отменить"));
    saveScreenshot(window.root.get(), QStringLiteral("posts_profile_pending_light_400"));
}

TEST_F(PostsProfileScreenTest, TheSelectedChipReloadsTheProfileAndTheFirstPage)
{
    showProfile(kBoris);
    // Both counts are taken after the opening load, so the checks below see only what the chip
    // adds: one profile request and one page.
    const std::size_t profiles = requests(QString::fromLatin1(kProfileRoute)).size();
    const int pages = authorRequests();
    click(chip(QStringLiteral("wall")));
    waitLoads(2);
    EXPECT_EQ(requests(QString::fromLatin1(kProfileRoute)).size(), profiles + 1);
    EXPECT_EQ(authorRequests(), pages + 1);
    EXPECT_EQ(screen->posts().size(), 1u);

    // The photos show the albums in place of the cards.
    click(chip(QStringLiteral("photos")));
    waitLoads(3);
    // The cards of the wall, one of which was there a moment ago, must be dropped when the albums
    // take their place.
    EXPECT_TRUE(screen->posts().empty());
    EXPECT_TRUE(shown("PostsAlbumsScreen"));
}

TEST_F(PostsProfileScreenTest, CountersReadInFullOrCompactAndAClosedListIsInert)
{
    // The same number is given to posts and followers to show the two forms side by side: 12345
    // stays "12345" for posts and becomes "12,3к" for followers, while 7 is too small to shorten.
    setFields(kBoris, Json{{"counts", Json{{"posts", 12345}, {"followers", 12345}, {"following", 7}}},
                           {"lists", Json{{"followers", false}, {"following", true}}}});
    showProfile(kBoris, QSize(1200, 800));
    QStringList numbers;
    QList<bool> open;
    // The cells are compared as lists, so their order matters too: posts, followers, following.
    // Hidden cells are skipped, or they would add entries of their own.
    for (QPushButton *cell : screen->findChildren<QPushButton *>(QStringLiteral("PostsProfileCounter"))) {
        if (!cell->isVisibleTo(window.root.get()))
            continue;
        numbers << cell->findChild<QLabel *>(QStringLiteral("PostsProfileCount"))->text();
        open << cell->isEnabled();
    }
    EXPECT_EQ(numbers, (QStringList{QStringLiteral("12345"), QStringLiteral("12,3к"), QStringLiteral("7")}));
    // Followers is disabled by its closed list. The posts cell is disabled as well, though "lists"
    // says nothing of it.
    EXPECT_EQ(open, (QList<bool>{false, false, true}));
    saveScreenshot(window.root.get(), QStringLiteral("posts_profile_counters_light_1200"));
}

TEST_F(PostsProfileScreenTest, TheRequestsButtonFollowsThePendingCount)
{
    const struct {
        // A null label stands for "no button at all": with 0 pending the button must be absent,
        // not read "· 0".
        int pending;
        const char *label;
    } cases[] = {{0, nullptr}, {3, "Запросы на подписку · 3"}};
    for (const auto &one : cases) {
        setFields(kAnna, Json{{"counts", Json{{"pending", one.pending}}}});
        showProfile(kAnna);
        auto *requestsButton = shown<QAbstractButton>("PostsProfileRequests");
        if (one.label) {
            ASSERT_TRUE(requestsButton);
            EXPECT_EQ(requestsButton->text(), QString::fromUtf8(one.label));
        } else {
            EXPECT_FALSE(requestsButton);
        }
        // Holds in both cases: one's own profile offers editing where another's offers the follow.
        EXPECT_FALSE(followButton());
        EXPECT_TRUE(shown("PostsProfileEditAccount"));
    }
}

TEST_F(PostsProfileScreenTest, EachRelationshipShowsItsLabelAndSendsItsRequest)
{
    const struct {
        const char *relationship;
        const char *label;
        const char *method;
    } cases[] = {
        {"none", "Подписаться", "PUT"},
        {"pending", "Запрос отправлен · отменить", "DELETE"},
        {"accepted", "Вы подписаны · отписаться", "DELETE"},
        // Not one of the three: shown and sent as no follow at all.
        {"blocked", "Подписаться", "PUT"},
    };
    for (const auto &one : cases) {
        setFields(kBoris, Json{{"relationship", one.relationship}});
        showProfile(kBoris);
        ASSERT_TRUE(followButton());
        EXPECT_EQ(followButton()->text(), QString::fromUtf8(one.label)) << one.relationship;
        // Asked for without a method, so that PUT and DELETE are both counted. The log may hold
        // requests of earlier rounds, hence the count before the press and the look at the last
        // entry after it.
        const std::size_t before = requests(QStringLiteral("/api/posts/follows/") + kBoris).size();
        click(followButton());
        ASSERT_TRUE(processEventsUntil([&] { return !screen->busy(); }));
        const Json sent = requests(QStringLiteral("/api/posts/follows/") + kBoris);
        ASSERT_EQ(sent.size(), before + 1) << one.relationship;
        EXPECT_EQ(sent.back().value("method", ""), one.method) << one.relationship;
    }
}

TEST_F(PostsProfileScreenTest, ADoubleFollowPressSendsOneRequest)
{
    showProfile(kBoris);
    // Holds the answer to the first PUT until the release below, which keeps the screen busy while
    // the other presses come.
    fault(Json{{"route", "PUT /api/posts/follows/:id"}, {"afterRoute", true}, {"hold", true}, {"times", 1}});
    click(followButton());
    settleEvents();
    // The second press finds the button disabled.
    ASSERT_TRUE(followButton());
    EXPECT_FALSE(followButton()->isEnabled());
    click(followButton());
    ASSERT_TRUE(processEventsUntil([&] { return requests(QStringLiteral("PUT /api/posts/follows/") + kBoris).size() == 1; }));
    // Calls the action directly, past the disabled button, so the screen itself must also refuse a
    // second follow while one is under way.
    screen->follow();
    control.post(QStringLiteral("/__test/release"));
    ASSERT_TRUE(processEventsUntil([&] { return !screen->busy(); }));
    settleEvents();
    // Counted again after the release, since a follow that had been queued rather than dropped
    // would be sent only now.
    EXPECT_EQ(requests(QStringLiteral("PUT /api/posts/follows/") + kBoris).size(), 1u);
    EXPECT_EQ(followButton()->text(), QStringLiteral("Вы подписаны · отписаться"));
}

TEST_F(PostsProfileScreenTest, ARemovedCoverSendsNullWithItsRevision)
{
    showProfile(kAnna);
    EXPECT_FALSE(screen->menuValues().contains(QStringLiteral("remove-cover")));
    EXPECT_EQ(screen->menuValues(), (QStringList{QStringLiteral("cover"), QStringLiteral("edit"), QStringLiteral("drafts"),
                                                 QStringLiteral("copy"), QStringLiteral("share"), QStringLiteral("settings"),
                                                 QStringLiteral("help")}));
    // The cover is added behind the screen's back. The chip pressed next reloads the profile, and
    // only then can the menu offer its removal.
    control.post(QStringLiteral("/__test/posts"), Json{{"userId", kAnna.toStdString()}, {"posts", Json::array()}, {"cover", "cover"}});
    const int before = screen->loadsFinished();
    click(chip(QStringLiteral("wall")));
    waitLoads(before + 1);
    ASSERT_TRUE(screen->menuValues().contains(QStringLiteral("remove-cover")));
    screen->runMenu(QStringLiteral("remove-cover"));
    ASSERT_TRUE(processEventsUntil([&] { return requests(QStringLiteral("PATCH /api/posts/profiles/:id")).size() == 1; }));
    const Json body = requests(QStringLiteral("PATCH /api/posts/profiles/:id"))[0]["body"];
    // The key must be present and null; a body that merely left it out fails. The revision below
    // defaults to 0, so a missing one cannot pass for 1.
    EXPECT_TRUE(body.contains("coverId") && body["coverId"].is_null());
    EXPECT_EQ(body.value("expectedRevision", 0), 1);
    ASSERT_TRUE(processEventsUntil([&] { return !screen->busy(); }));
    EXPECT_FALSE(screen->menuValues().contains(QStringLiteral("remove-cover")));
    // The removal raises the revision from 1 to 2, and the screen must hold the new one.
    EXPECT_EQ(readInt(*screen->profile(), {"coverRevision"}), 2);
}

TEST_F(PostsProfileScreenTest, AnEmptyReportIsSentAsTyped)
{
    showProfile(kBoris);
    // The whole menu in order: another's profile offers the report and none of the owner's
    // entries.
    EXPECT_EQ(screen->menuValues(), (QStringList{QStringLiteral("copy"), QStringLiteral("share"), QStringLiteral("report"),
                                                 QStringLiteral("help")}));
    screen->runMenu(QStringLiteral("report"));
    QWidget *send = nullptr;
    // The dialog may open some events later, so the button is looked up afresh each time until it
    // is visible.
    ASSERT_TRUE(processEventsUntil([&] {
        send = window.root->findChild<QWidget *>(QStringLiteral("PostsProfileReportSend"));
        return send && send->isVisible();
    }));
    click(send);
    ASSERT_TRUE(processEventsUntil([&] { return snack() == QStringLiteral("Жалоба отправлена на проверку"); }));
    const Json reports = control.get(QStringLiteral("/__test/posts/profile-reports"))["reports"];
    ASSERT_EQ(reports.size(), 1u);
    // The fallback "x" tells a reason that was left out from one sent empty; only the latter
    // passes.
    EXPECT_EQ(reports[0].value("reason", "x"), "");
}

TEST_F(PostsProfileScreenTest, TheArticlesSectionAsksForArticlesAndOffersOne)
{
    showProfile(kAnna);
    ASSERT_TRUE(shown<QAbstractButton>("PostsProfileNewPost"));
    EXPECT_EQ(shown<QAbstractButton>("PostsProfileNewPost")->text(), QStringLiteral("Что у вас нового?"));
    click(chip(QStringLiteral("articles")));
    waitLoads(2);
    EXPECT_EQ(shown<QAbstractButton>("PostsProfileNewPost")->text(), QStringLiteral("Написать статью"));
    // The last feed request is the one the chip caused, as waitLoads(2) has seen its load finish.
    const Json last = requests(QString::fromLatin1(kFeed)).back();
    EXPECT_EQ(last["query"].value("kind", ""), "article");
    EXPECT_EQ(last["query"].value("author", ""), kAnna.toStdString());
    saveScreenshot(window.root.get(), QStringLiteral("posts_profile_own_light_400"));
}

TEST_F(PostsProfileScreenTest, TheNewerLoadWins)
{
    setFields(kBoris, Json{{"name", "Старое имя"}});
    showProfile(kBoris);
    fault(Json{{"route", kProfileRoute}, {"afterRoute", true}, {"hold", true}, {"times", 1}});
    click(chip(QStringLiteral("wall")));
    // Two requests are the opening one and the held one. The name changes only after the second
    // has reached the server, so that the two reloads have different names to tell.
    ASSERT_TRUE(processEventsUntil([&] { return requests(QString::fromLatin1(kProfileRoute)).size() == 2; }));
    setFields(kBoris, Json{{"name", "Новое имя"}});
    click(chip(QStringLiteral("wall")));
    // The second load to finish is the one started last, as the earlier one is still held.
    waitLoads(2);
    EXPECT_EQ(readText(*screen->profile(), {"name"}), QStringLiteral("Новое имя"));
    control.post(QStringLiteral("/__test/release"));
    // The overtaken load still counts as finished, which makes 3. Waiting for it proves that the
    // old answer has arrived and was ignored, in the data and in the label alike.
    waitLoads(3);
    EXPECT_EQ(readText(*screen->profile(), {"name"}), QStringLiteral("Новое имя"));
    EXPECT_EQ(shown<QLabel>("PostsProfileName")->text(), QStringLiteral("Новое имя"));
}

TEST_F(PostsProfileScreenTest, WritingOpensTheChatTitledWithTheNameOrSaysItIsUnavailable)
{
    QString titled;
    PostsDeps withChats = deps();
    withChats.chatPage = [&titled](QString, QString title) -> QWidget * {
        titled = title;
        auto *page = new QLabel(QStringLiteral("чат"));
        page->setObjectName(QStringLiteral("test-chat-page"));
        return page;
    };
    showProfile(kBoris, QSize(400, 760), QStringLiteral("light"), withChats);
    click(shown("PostsProfileMessage"));
    ASSERT_TRUE(processEventsUntil([&] {
        auto *page = window.root->findChild<QWidget *>(QStringLiteral("test-chat-page"));
        return page && page->isVisible();
    }));
    EXPECT_EQ(titled, QStringLiteral("Boris Petrov"));

    // Opened anew with the plain dependencies, without the chat page given above; the press must
    // then end in the snack.
    showProfile(kBoris);
    click(shown("PostsProfileMessage"));
    ASSERT_TRUE(processEventsUntil([&] { return snack() == QStringLiteral("Чат недоступен"); }));
}

TEST_F(PostsProfileScreenTest, AFollowersProfileOpenedFromTheListCanBeWrittenTo)
{
    QString titled;
    PostsDeps withChats = deps();
    withChats.chatPage = [&titled](QString, QString title) -> QWidget * {
        titled = title;
        return new QLabel(QStringLiteral("чат"));
    };
    // With the followers list open its counter is enabled, so the press below can lead to the
    // list.
    setFields(kAnna, Json{{"lists", Json{{"followers", true}, {"following", true}}}});
    showProfile(kAnna, QSize(400, 760), QStringLiteral("light"), withChats);
    QPushButton *followers = nullptr;
    for (QPushButton *cell : screen->findChildren<QPushButton *>(QStringLiteral("PostsProfileCounter")))
        if (cell->isVisibleTo(window.root.get()) && cell->property("counter").toString() == QLatin1String("followers"))
            followers = cell;
    click(followers);
    QPushButton *boris = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        for (QPushButton *tile : window.root->findChildren<QPushButton *>(QStringLiteral("PostsPersonTile")))
            if (tile->isVisible() && tile->findChild<QLabel *>(QStringLiteral("PostsPersonName"))->text() == QLatin1String("Boris Petrov"))
                boris = tile;
        return boris != nullptr;
    }));
    click(boris);
    PostsProfileScreen *his = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        // The first profile may still exist beneath, so it is passed over. A loaded profile() is
        // awaited too, because the chat's title is taken from the name.
        for (PostsProfileScreen *one : window.root->findChildren<PostsProfileScreen *>())
            if (one != screen && one->isVisible() && one->profile())
                his = one;
        return his != nullptr;
    }));
    // From here shown() searches the profile opened from the list. It was given no dependencies by
    // the test, so the title arrives only if the chat page was handed on through the list.
    screen = his;
    click(shown("PostsProfileMessage"));
    ASSERT_TRUE(processEventsUntil([&] { return titled == QStringLiteral("Boris Petrov"); }));
}

TEST(PostsProfileCoverTest, TheCoverIsDecodedAtTheWindowsWidthWithinBounds)
{
    // Width times ratio, rounded up and then bounded: 400 × 2.5 gives 1000, 399.2 gives 400, 0 × 2
    // is raised to 1, and 1000 × 2 = 2000 is cut to 1440.
    const struct {
        double width;
        double ratio;
        int pixels;
    } cases[] = {{400, 1, 400}, {400, 2.5, 1000}, {399.2, 1, 400}, {0.3, 1, 1}, {0, 2, 1}, {1000, 2, 1440}};
    for (const auto &one : cases)
        EXPECT_EQ(postsCoverDecodeWidth(one.width, one.ratio), one.pixels) << one.width << " × " << one.ratio;
}

TEST_F(PostsProfileScreenTest, TheCoverIsPainted180HighWithCornersOf24)
{
    QImage red(64, 32, QImage::Format_RGB32);
    red.fill(QColor(220, 20, 20));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "PNG");
    control.post(QStringLiteral("/__test/posts/cover"),
                 Json{{"userId", kAnna.toStdString()}, {"base64", png.toBase64().toStdString()}});
    showProfile(kAnna, QSize(1200, 800), QStringLiteral("dark"));
    // The picture is fetched and decoded apart from the profile, so the finished load alone does
    // not mean it can be painted.
    ASSERT_TRUE(processEventsUntil([&] { return screen->cover() && screen->cover()->picture().has_value(); }));
    settleEvents();
    PostsProfileCover *cover = screen->cover();
    EXPECT_EQ(cover->height(), 180);
    const QImage painted = cover->grab().toImage();
    // Takes logical points and scales them to the image's own pixels. The limits leave room around
    // the fill of 220, 20, 20 for small changes in scaling.
    const auto isRed = [&](int x, int y) {
        const QColor pixel = painted.pixelColor(QPoint(x, y) * painted.devicePixelRatio());
        return pixel.red() > 180 && pixel.green() < 60;
    };
    const int right = cover->width() - 1;
    EXPECT_TRUE(isRed(cover->width() / 2, 90));
    // With the corner's centre at (24, 24) this point and the next lie 23 away, just inside the
    // curve. The points (2, 2) from each corner lie about 31 away, outside it, and must not be
    // red.
    EXPECT_TRUE(isRed(24, 1));
    EXPECT_TRUE(isRed(1, 24));
    for (const QPoint corner : {QPoint(2, 2), QPoint(right - 2, 2), QPoint(2, 177), QPoint(right - 2, 177)})
        EXPECT_FALSE(isRed(corner.x(), corner.y())) << corner.x() << "," << corner.y();
    saveScreenshot(window.root.get(), QStringLiteral("posts_profile_cover_dark_1200"));
}

TEST_F(PostsProfileScreenTest, AnEmptyCoverShowsTheGlyphOnEveryonesProfileInEachLook)
{
    const struct {
        QString id;
        const char *shot;
    } cases[] = {{kBoris, "posts_profile_other_"}, {kAnna, "posts_profile_own_"}};
    for (const PostsLook &look : postsLooks()) {
        for (const auto &one : cases) {
            window = {};
            showProfile(one.id, look.size, look.theme);
            PostsProfileCover *cover = screen->cover();
            ASSERT_TRUE(cover);
            ASSERT_FALSE(field(*screen->profile(), "cover")) << one.id.toStdString();
            const QImage painted = cover->grab().toImage();
            const double ratio = painted.devicePixelRatio();
            const auto at = [&](int x, int y) { return painted.pixelColor(QPointF(x * ratio, y * ratio).toPoint()); };
            // The glyph stands 52 square in the middle of the plain area.
            const QColor plain = at(40, 40);
            int marked = 0;
            for (int y = cover->height() / 2 - 26; y < cover->height() / 2 + 26; ++y)
                for (int x = cover->width() / 2 - 26; x < cover->width() / 2 + 26; ++x)
                    marked += at(x, y) != plain ? 1 : 0;
            EXPECT_GT(marked, 0) << one.id.toStdString() << " " << look.name.toStdString() << ": no glyph";
            // The avatar's ring, in the page's colour, parts it from the cover.
            QWidget *header = shown("PostsProfileCoverBlock");
            ASSERT_TRUE(header);
            const QImage block = header->grab().toImage();
            // Taken at y 200, below the 180 of the cover, to get the page's colour. It must differ
            // from the cover's, or the ring's check at y 135, where the cover would otherwise
            // show, would prove nothing.
            const QColor page = block.pixelColor(QPointF(300 * ratio, 200 * ratio).toPoint());
            EXPECT_NE(page, plain);
            EXPECT_EQ(block.pixelColor(QPointF(60 * ratio, 135 * ratio).toPoint()), page) << one.id.toStdString();
            saveScreenshot(window.root.get(), QString::fromLatin1(one.shot) + look.name);
        }
    }
}

} // namespace
} // namespace velmina::testing
