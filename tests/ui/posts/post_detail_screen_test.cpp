// One post opened by reference: a slug through /resolve, an id alone, a
// wire reference kept as one segment; a like changes the card without a
// new load and hiding the post closes the screen; with a comment named,
// "Комментарии" over the comments without their own bar; the editor's
// record shown at once; another account signed in loads afresh; a failure
// with its retry; a link's comment off the first page shown first, marked
// and in view. Editing from the card's menu offers the service's
// categories.

#include "ui/posts/posts_view_test.h"

#include "services/posts/post_comments.h"
#include "services/posts/post_record.h"
#include "ui/posts/post_card.h"
#include "ui/posts/post_comments_screen.h"
#include "ui/posts/post_detail_screen.h"
#include "ui/posts/post_media_views.h"
#include "ui/posts/post_glyphs.h"
#include "theme/theme_scope.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

namespace velmina::testing {
namespace {

// Each test pushes a screen with open(), waits in shown() until nothing is pending and then reads
// the screen's post, card, comments or error. The window opens with the first screen unless the
// test has already opened one of its own size. A test may push several screens one after another:
// "screen" follows the latest, so shown() and titled() look at that one alone.
class PostDetailScreenTest : public PostsViewTest {
protected:
    // An open window is kept, so a test that wants a certain size or theme calls openWindow()
    // before this. Dependencies left out stay empty except the lifecycle, which the fixture fills
    // in.
    PostDetailScreen *open(const QString &reference, std::optional<QString> comment = std::nullopt, PostsDeps with = {})
    {
        if (!window.root)
            openWindow();
        if (!with.lifecycle)
            with.lifecycle = &lifecycle;
        screen = new PostDetailScreen(*state, reference, std::move(comment), with);
        push(screen);
        return screen;
    }
    // A post of Anna's own with a slug; its id.
    QString annasPost()
    {
        // The post goes in through the test server's own route, not the app's. The slug is fixed,
        // and the first test opens the post by it.
        const Json made = control.post(QStringLiteral("/__test/posts"),
                                       Json{{"userId", kAnna.toStdString()},
                                            {"posts", Json::array({Json{{"text", "Пост Анны"}, {"slug", "post-of-anna"}}})}});
        return QString::fromStdString(made["posts"][0]["id"].get<std::string>());
    }
    // This says only that the load has ended, not that it went well: a failed load ends the wait
    // too. Callers therefore assert post() or error() next. With the screen gone it runs to the
    // timeout and gives false.
    bool shown() { return processEventsUntil([&] { return screen && !screen->pending(); }); }
    bool titled(const QString &title)
    {
        // The search goes through the whole widget tree, and isVisible() also needs every parent
        // shown, so a label in a hidden part of the screen does not count as a title.
        for (QLabel *label : screen->findChildren<QLabel *>())
            if (label->text() == title && label->isVisible())
                return true;
        return false;
    }

    // Turns null when the screen is destroyed, which lets the wait after hiding a post ask about a
    // screen that may be gone.
    QPointer<PostDetailScreen> screen;
};

TEST_F(PostDetailScreenTest, ASlugIsResolvedAnIdAskedAloneAWireReferenceStaysOneSegment)
{
    // The "slug:" mark is taken off and becomes the segment "resolve" with the slug after it.
    EXPECT_EQ(postDetailPath(QStringLiteral("slug:first-post-of-anna")).segments, (QStringList{"resolve", "first-post-of-anna"}));
    // The slashes are escaped and the dots are not. With no bare slash around it, ".." is no
    // segment of its own, so the reference cannot climb to another path.
    EXPECT_EQ(postDetailPath(QStringLiteral("a/../b")).encoded(), QStringLiteral("/a%2F..%2Fb"));

    const QString anna = annasPost();
    open(QStringLiteral("slug:post-of-anna"));
    ASSERT_TRUE(shown());
    ASSERT_TRUE(screen->post());
    EXPECT_EQ(postId(*screen->post()), anna);
    // The request log is asked by route pattern here and by the concrete path for the post opened
    // by its id.
    EXPECT_EQ(requests(QStringLiteral("GET /api/posts/resolve/:slug")).size(), 1u);
    ASSERT_TRUE(screen->card());
    EXPECT_TRUE(titled(QStringLiteral("Публикация")));

    open(kBorisMediaPost);
    ASSERT_TRUE(shown());
    EXPECT_EQ(postId(*screen->post()), kBorisMediaPost);
    EXPECT_EQ(requests(QStringLiteral("GET /api/posts/") + kBorisMediaPost).size(), 1u);

    // A post without a slug is linked by its id: /resolve takes it too.
    open(QStringLiteral("slug:") + kBorisMediaPost);
    ASSERT_TRUE(shown());
    ASSERT_TRUE(screen->post());
    EXPECT_EQ(postId(*screen->post()), kBorisMediaPost);
}

TEST_F(PostDetailScreenTest, ALikeChangesTheCardWithoutALoadAndHidingThePostClosesTheScreen)
{
    open(kBorisMediaPost);
    ASSERT_TRUE(shown());
    // Kept to compare after the like: the same pointer then means the card was updated in place,
    // not replaced.
    PostCard *card = screen->card();
    ASSERT_TRUE(card);
    QTest::mouseClick(card->likeButton(), Qt::LeftButton);
    // The like is the card's own request, so the wait is on the card's busy state; the screen is
    // not loading and shown() would be true at once.
    ASSERT_TRUE(processEventsUntil([&] { return !card->busy(); }));
    // Read from the screen's record, not from the card, so the card's change must have reached the
    // screen as well.
    EXPECT_EQ(postCount(*screen->post(), "likesCount"), 5);
    EXPECT_EQ(screen->card(), card) << "the card was not made again";
    EXPECT_EQ(requests(QStringLiteral("GET /api/posts/") + kBorisMediaPost).size(), 1u);

    card->runMenu(QStringLiteral("post"));
    // The closed screen may be already destroyed or merely hidden; null is checked first, before
    // the pointer is used.
    ASSERT_TRUE(processEventsUntil([&] { return !screen || !screen->isVisible(); }));
}

TEST_F(PostDetailScreenTest, ACommentNamedShowsTheCommentsUntitledUnderComments)
{
    const QString anna = annasPost();
    const Json made = control.post(QStringLiteral("/__test/posts/comments"),
                                   Json{{"postId", anna.toStdString()},
                                        {"comments", Json::array({Json{{"userId", kDmitry.toStdString()}, {"text", "Привет"}}})}});
    const QString comment = QString::fromStdString(made["ids"][0].get<std::string>());
    open(anna, comment);
    ASSERT_TRUE(shown());
    PostCommentsScreen *comments = screen->comments();
    ASSERT_TRUE(comments);
    // The comments are a screen of their own set inside this one; with their bar kept there would
    // be two titles.
    EXPECT_FALSE(comments->titleBar());
    EXPECT_TRUE(titled(QStringLiteral("Комментарии")));
    // The comments load on their own after the screen's load has ended, so shown() is not enough.
    // cardOf() must also give a card before the next line uses it.
    ASSERT_TRUE(processEventsUntil([&] { return !comments->loading() && comments->cardOf(comment); }));
    EXPECT_TRUE(comments->cardOf(comment)->focused());
}

TEST_F(PostDetailScreenTest, EditingFromTheMenuOffersTheCategoriesAndTheSavedRecordShowsAtOnce)
{
    // Turned off before the editor opens, as in the other test here that presses the publish
    // button and expects the post to be sent.
    control.post(QStringLiteral("/__test/posts/legal"), Json{{"legalRequired", false}});
    const QString anna = annasPost();
    open(anna, std::nullopt, deps());
    ASSERT_TRUE(shown());
    ASSERT_TRUE(screen->card());
    PostEditorScreen *editor = editFromMenu(screen->card());
    ASSERT_TRUE(editor) << "no editor opened";
    // Checked before the End key is pressed: that key takes the last entry, so "travel" is the
    // right answer only while the list ends with it.
    ASSERT_EQ(categoryChoice(editor), serviceCategories());
    // "Путешествия" taken with the keyboard, then saved.
    auto *category = editor->findChild<QComboBox *>(QStringLiteral("post-editor-category"));
    QTest::keyClick(category, Qt::Key_End);
    QTest::mouseClick(editor->findChild<QPushButton *>(QStringLiteral("post-editor-publish")), Qt::LeftButton);
    // The wait is on the detail screen's record, not the editor's, since the saved post has to
    // come back to the screen beneath.
    ASSERT_TRUE(processEventsUntil([&] { return screen->post() && readText(*screen->post(), {"category"}) == u"travel"; }));
    const Json saved = requests(QStringLiteral("PATCH /api/posts/:id"));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0]["body"]["category"], Json("travel"));
    ASSERT_TRUE(processEventsUntil([&] { return screen->card() && screen->card()->isVisible(); }));
    EXPECT_EQ(requests(QStringLiteral("GET /api/posts/") + anna).size(), 1u) << "the saved record was loaded again";
}

TEST_F(PostDetailScreenTest, AnotherAccountLoadsAfreshAFailureOffersTheRetry)
{
    // The retry below counts on this answer being used up by the first load.
    fault(Json{{"route", "GET /api/posts/:id"}, {"status", 404}, {"body", Json{{"error", "Публикация не найдена"}}}});
    open(kBorisMediaPost);
    ASSERT_TRUE(shown());
    ASSERT_TRUE(screen->error());
    EXPECT_EQ(*screen->error(), QStringLiteral("Публикация не найдена"));
    ASSERT_TRUE(screen->retryButton());
    QTest::mouseClick(screen->retryButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return screen->post().has_value(); }));
    EXPECT_EQ(screen->body()->property("account").toString(), kAnna);

    signIn(kBoris, tokensFor(kBoris));
    // All three conditions are needed. The client may be missing during the change, and pending()
    // alone could be false from the finished load of the account before, ending the wait too
    // early.
    ASSERT_TRUE(processEventsUntil([&] { return screen->client() && screen->client()->accountId() == kBoris && !screen->pending(); }));
    EXPECT_EQ(screen->body()->property("account").toString(), kBoris);
    ASSERT_TRUE(screen->post());
    // Ownership depends on who asks, so a record left over from Anna's load would not pass.
    EXPECT_TRUE(postFlag(*screen->post(), "owned")) << "Boris's own view of his post";
}

TEST_F(PostDetailScreenTest, TheScreenAloneAndWithAFocusedCommentAtEachWidthAndTheme)
{
    struct Look {
        QSize size;
        const char *theme;
    };
    for (const Look look : {Look{QSize(400, 760), "light"}, Look{QSize(400, 760), "dark"}, Look{QSize(1200, 800), "light"},
                            Look{QSize(1200, 800), "dark"}}) {
        // Drops the window of the look before. open() then finds the new one and does not make its
        // own of another size.
        window = {};
        openWindow(look.size, QString::fromLatin1(look.theme));
        open(kBorisMediaPost);
        ASSERT_TRUE(shown());
        ASSERT_TRUE(screen->card());
        settleEvents();
        // The posts pages' column: 680 wide and centred on a wide window,
        // 16 from each side of a narrow one.
        // (A scroll bar may take its width of the room: 17 px in the
        // Windows style.)
        const PostCard *card = screen->card();
        const int bar = screen->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, screen);
        const int room = screen->body()->width();
        const int left = card->mapTo(screen->body(), QPoint(0, 0)).x();
        // The bound is 728: the column, its two margins of 16 and 16 to spare. A body 400 wide
        // expects a card of 368, and a scroll bar of 17 allows it to differ by 18.
        if (room > 680 + 32 + 16)
            EXPECT_EQ(card->width(), 680) << look.size.width();
        else
            EXPECT_NEAR(card->width(), room - 32, std::max(16, bar + 1)) << look.size.width();
        // A scroll bar moves the centre by half its width: 17 px allow 9 here, no bar leaves 8.
        EXPECT_NEAR(left + card->width() / 2.0, room / 2.0, std::max(8, bar / 2 + 1)) << look.size.width();
        // The shot shows the post's pictures, not their loading rings.
        ASSERT_TRUE(processEventsUntil([&] {
            for (const PostPrivateImage *image : screen->card()->findChildren<PostPrivateImage *>())
                if (image->isVisible() && image->phase() == PostPrivateImage::Phase::loading)
                    return false;
            return true;
        })) << "the post's pictures did not load";
        settleEvents();
        // The menu's mark wears the theme of the page the card is shown in,
        // not the one it had when it was made, before it had a page.
        const QImage mark = card->menuButton()->icon().pixmap(QSize(21, 21)).toImage();
        // Edge pixels are partly transparent, so the most opaque pixel is taken as the glyph's
        // colour. Starting from transparent, the first pixel with any alpha replaces it.
        QColor strongest(Qt::transparent);
        for (int y = 0; y < mark.height(); ++y)
            for (int x = 0; x < mark.width(); ++x)
                if (const QColor pixel = mark.pixelColor(x, y); pixel.alpha() > strongest.alpha())
                    strongest = pixel;
        const QColor wanted = VelminaColors::of(card).textSec;
        // The three channel differences are added up: 5 off in each gives 15 and passes, 10 off in
        // each gives 30 and fails.
        EXPECT_LE(std::abs(strongest.red() - wanted.red()) + std::abs(strongest.green() - wanted.green())
                      + std::abs(strongest.blue() - wanted.blue()),
                  24)
            << look.theme << " " << strongest.name().toStdString() << " against " << wanted.name().toStdString();
        saveScreenshot(window.root.get(), QStringLiteral("post_detail_%1_%2").arg(QLatin1String(look.theme)).arg(look.size.width()));
        // The test makes no comment called "focus", so it waits only for the list to finish
        // loading and asks for no card of that name.
        open(QStringLiteral("slug:") + kBorisMediaPost, QStringLiteral("focus"));
        ASSERT_TRUE(shown());
        ASSERT_TRUE(screen->comments());
        ASSERT_TRUE(processEventsUntil([&] { return !screen->comments()->loading(); }));
        settleEvents();
        saveScreenshot(window.root.get(),
                       QStringLiteral("post_detail_comments_%1_%2").arg(QLatin1String(look.theme)).arg(look.size.width()));
    }
}

TEST_F(PostDetailScreenTest, ALinksCommentOffTheFirstPageIsShownFirstMarkedAndInViewInEachLook)
{
    struct Look {
        QSize size;
        const char *theme;
    };
    // The linked comment is the 23rd newest of 25: the first page of 20
    // has it not.
    Json comments = Json::array();
    // Index 22 here and in the returned ids must name the same comment. It has to stay at 20 or
    // above: at 19 the first page would already hold it and the test would prove nothing.
    for (int i = 0; i < 25; ++i)
        comments.push_back(i == 22 ? Json{{"userId", kDmitry.toStdString()}, {"text", "Это тот самый комментарий"}}
                                   : Json{{"userId", kBoris.toStdString()}, {"text", "Ещё " + std::to_string(i)}});
    const QString anna = annasPost();
    const Json made = control.post(QStringLiteral("/__test/posts/comments"),
                                   Json{{"postId", anna.toStdString()}, {"comments", comments}});
    const QString linked = QString::fromStdString(made["ids"][22].get<std::string>());
    for (const Look look : {Look{QSize(400, 760), "light"}, Look{QSize(400, 760), "dark"}, Look{QSize(1200, 800), "light"},
                            Look{QSize(1200, 800), "dark"}}) {
        window = {};
        openWindow(look.size, QString::fromLatin1(look.theme));
        open(anna, linked);
        ASSERT_TRUE(shown());
        ASSERT_TRUE(screen->comments());
        // The list must hold a card before front() is called, which an empty one does not allow.
        ASSERT_TRUE(processEventsUntil([&] { return !screen->comments()->loading() && !screen->comments()->cards().empty(); }));
        settleEvents();
        PostCommentCard *first = screen->comments()->cards().front();
        EXPECT_EQ(commentId(first->comment()), linked);
        EXPECT_TRUE(first->focused());
        EXPECT_EQ(screen->comments()->comments().size(), 21u) << "the page of 20 and the linked one, once";
        // In the person's view: inside the window, not below its edge.
        const QRect seen(first->mapTo(window.root.get(), QPoint(0, 0)), first->size());
        // A part in view is enough: in a window 760 high a card starting at 750 passes, one
        // starting at 760 fails.
        EXPECT_TRUE(window.root->rect().intersects(seen)) << "the linked comment is out of view";
        saveScreenshot(window.root.get(),
                       QStringLiteral("post_detail_linked_comment_%1_%2").arg(QLatin1String(look.theme)).arg(look.size.width()));
    }
}

} // namespace
} // namespace velmina::testing
