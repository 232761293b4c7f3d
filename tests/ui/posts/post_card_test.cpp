// The post card against the test server, with an owner that hands it each
// new record: a like shows at once, a second press meanwhile does nothing
// and the service's record follows; a dislike of a liked post moves the
// count; a refused like puts the record back; the poll's single and
// multiple answers, "changeAllowed" and an ended poll; the menu of one's
// own post or another's; sharing into three chats where the second send
// fails; the share link without url or slug; a report with and without a
// comment; the view, recorded once after 1.5 s seen, never from a tab
// that is not selected; and the painted text, whose links and hashtags open
// where they are clicked and whose selection copies as plain text.

#include "ui/posts/posts_view_test.h"

#include "services/open_link.h"
#include "theme/theme_scope.h"
#include "ui/layout/overlay_host.h"
#include "ui/posts/post_card.h"
#include "ui/posts/post_card_column.h"
#include "ui/posts/post_card_parts.h"
#include "ui/posts/post_card_text.h"
#include "ui/posts/post_glyphs.h"
#include "ui/posts/post_media_views.h"
#include "ui/posts/posts_search_screen.h"
#include "ui/posts/post_rich_text.h"
#include "ui/widgets/velmina_action_menu.h"
#include "ui/widgets/velmina_dialog.h"
#include "ui/widgets/velmina_states.h"

#include <QtGui/QClipboard>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QStyle>
#include <QtGui/QAbstractTextDocumentLayout>
#include <QtGui/QTextBlock>
#include <QtGui/QTextLayout>
#include <QtCore/QMimeData>
#include <algorithm>
#include <cmath>

namespace velmina::testing {
namespace {

// Plays the part of a card's owner. showCard() puts a card on a page and answers its callbacks: a
// changed record is stored and handed straight back to the card, a removal sets a flag. The tests
// press the card's controls, wait on its busy state or on the server's log of requests, and
// compare what the card shows with the stored records.
class PostCardTest : public PostsViewTest {
protected:
    // A card in a page of the window whose owner keeps the newest record.
    PostCard *showCard(const Json &post, bool active = true, PostsDeps with = {})
    {
        // A window is opened only when there is none, so a test can choose its own size first.
        // Later calls push another page onto the same window.
        if (!window.root)
            openWindow();
        auto *page = new QWidget;
        auto *column = new QVBoxLayout(page);
        column->setContentsMargins(12, 90, 12, 12);
        // Dependencies without a lifecycle count as not given and are replaced whole. A test that
        // changes one of them must therefore start from deps(), as the sharing tests do.
        if (!with.lifecycle)
            with = deps();
        card = new PostCard(client(), post, {}, with, active);
        // Handing the record back is what an owner has to do for the card to go on from it. The
        // list keeps the order, so a test can tell the card's own guess from the service's answer.
        card->setCallbacks({.onChanged = [this](const Json &next) {
                                records.push_back(next);
                                card->setPost(next);
                            },
                            .onDeleted = [this] { deleted = true; }});
        column->addWidget(card);
        column->addStretch(1);
        push(page);
        settleEvents();
        return card;
    }
    Json posted(const QString &author, Json fields)
    {
        // The reply is used just for the new post's id; the record returned comes from
        // seededPost(), as for the posts that were there from the start.
        const Json made = control.post(QStringLiteral("/__test/posts"), Json{{"userId", author.toStdString()}, {"posts", Json::array({fields})}});
        return seededPost(QString::fromStdString(made["posts"][0]["id"].get<std::string>()));
    }
    QList<QAbstractButton *> menuRows()
    {
        // Gathers the rows of both kinds of menu, since either may be the one shown. With no layer
        // open the list is empty, so callers can poll its size until the menu has appeared.
        QList<QAbstractButton *> rows;
        if (OverlayLayer *layer = window.overlays->topLayer())
            for (GlassMenuPane *pane : layer->findChildren<GlassMenuPane *>())
                rows += pane->rows();
        // The pointer's menu is the bottom sheet when no press is known.
        if (OverlayLayer *layer = window.overlays->topLayer())
            for (VelminaActionSheet *sheet : layer->findChildren<VelminaActionSheet *>())
                rows += sheet->rows();
        return rows;
    }

    QString snack() { return window.overlays->currentSnack() ? window.overlays->currentSnack()->text() : QString(); }
    // Lets the snack shown now go.
    void snackGone()
    {
        // Moves the fake clock past the snack's stay. Without this a later check could read the
        // old message and pass or fail on it.
        clock.advance(std::chrono::seconds(6));
        settleEvents();
    }

    // Becomes null by itself when the card is deleted together with its page or window.
    QPointer<PostCard> card;
    // showCard() does not empty this list, so a test that shows several cards clears it or looks
    // at the last entry.
    std::vector<Json> records;
    bool deleted = false;
};

// Covers the whole course of a reaction: the count changes before the service has answered, the
// buttons are locked meanwhile, and the answer's record then replaces the guess. Two records are
// expected from one press, the guess first.
TEST_F(PostCardTest, ALikeShowsAtOnceASecondPressMeanwhileIsIgnoredThenTheServicesRecord)
{
    showCard(seededPost(kBorisMediaPost));
    EXPECT_EQ(card->likeButton()->value(), QStringLiteral("4"));
    // The server takes the request but holds its answer until the release below. This keeps the
    // card busy for as long as the test needs to look at it.
    fault(Json{{"route", "PUT /api/posts/:id/reaction"}, {"afterRoute", true}, {"hold", true}});
    QTest::mouseClick(card->likeButton(), Qt::LeftButton);
    EXPECT_EQ(card->likeButton()->value(), QStringLiteral("5"));
    EXPECT_TRUE(card->likeButton()->isActive());
    EXPECT_TRUE(card->busy());
    EXPECT_FALSE(card->likeButton()->isEnabled());
    QTest::mouseClick(card->likeButton(), Qt::LeftButton);
    // The request must have arrived before the release, or there would be no held answer to let
    // go.
    ASSERT_TRUE(processEventsUntil([&] { return requests(QStringLiteral("PUT /api/posts/:id/reaction")).size() == 1; }));
    control.post(QStringLiteral("/__test/release"));
    ASSERT_TRUE(processEventsUntil([&] { return !card->busy(); }));
    // Counted once the card is free again, when a request from the second press would have shown.
    EXPECT_EQ(requests(QStringLiteral("PUT /api/posts/:id/reaction")).size(), 1u);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1]["likesCount"], 5);
    EXPECT_EQ(records[1]["reaction"], 1);
    EXPECT_TRUE(records[1].contains("revision")) << "the service's record, not the card's copy";

    // A dislike of the liked post moves the one at once.
    QTest::mouseClick(card->dislikeButton(), Qt::LeftButton);
    EXPECT_EQ(card->likeButton()->value(), QStringLiteral("4"));
    EXPECT_EQ(card->dislikeButton()->value(), QStringLiteral("1"));
    EXPECT_TRUE(card->dislikeButton()->isActive());
    ASSERT_TRUE(processEventsUntil([&] { return !card->busy(); }));
    // Both reactions use one route and differ in the value: 1 stands for the like above, -1 for
    // the dislike.
    EXPECT_EQ(bodiesOf(QStringLiteral("PUT /api/posts/") + kBorisMediaPost + QStringLiteral("/reaction")).back(), (Json{{"value", -1}}));
}

// The author line is painted: the name and the date still open the author,
// what lies beside them does not, and a long name takes two lines at most,
// the text below it standing clear of them.
TEST_F(PostCardTest, TheAuthorsNameAndDateOpenTheProfileWhatLiesBesideThemDoesNot)
{
    // The places are functions of the line's rectangle, because that is known only once the card
    // has been laid out.
    struct Case {
        const char *what;
        QPoint (*at)(const QRect &line);
        bool opens;
    };
    const Case cases[] = {
        {"the name", [](const QRect &line) { return line.topLeft() + QPoint(4, line.height() / 2 - 9); }, true},
        {"the date", [](const QRect &line) { return line.bottomLeft() + QPoint(4, -8); }, true},
        {"beside the name", [](const QRect &line) { return line.topRight() + QPoint(-6, line.height() / 2 - 9); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        showCard(seededPost(kBorisMediaPost));
        auto *surface = card->findChild<PostCardSurface *>();
        ASSERT_TRUE(surface);
        // The parts are painted and are not widgets, so the head is found by its type in the
        // surface's list and pressed through the surface.
        const auto head = std::find_if(surface->parts().begin(), surface->parts().end(), [](PostCardPart *part) {
            return dynamic_cast<PostCardHeadText *>(part) != nullptr;
        });
        ASSERT_NE(head, surface->parts().end());
        // Profile screens opened by earlier rounds may still be in the window, so the test
        // compares the count before and after the click and not the count itself.
        const qsizetype before = window.root->findChildren<QWidget *>(QStringLiteral("PostsProfileScreen")).size();
        QTest::mouseClick(surface, Qt::LeftButton, {}, c.at((*head)->geometry()));
        settleEvents();
        EXPECT_EQ(window.root->findChildren<QWidget *>(QStringLiteral("PostsProfileScreen")).size(), before + (c.opens ? 1 : 0));
    }

    // Names of one, two and many lines' length: the text starts below the line.
    for (const int words : {1, 8, 40}) {
        SCOPED_TRACE(words);
        QString name;
        for (int i = 0; i < words; ++i)
            name += QStringLiteral("Борисович ");
        Json post = seededPost(kBorisMediaPost);
        // Only this copy of the record gets the long name; the post on the server keeps its own.
        post["author"]["name"] = name.trimmed().toStdString();
        showCard(post);
        auto *surface = card->findChild<PostCardSurface *>();
        const PostCardText *text = card->textPart();
        ASSERT_TRUE(surface && text);
        const QRect line = (*std::find_if(surface->parts().begin(), surface->parts().end(), [](PostCardPart *part) {
                               return dynamic_cast<PostCardHeadText *>(part) != nullptr;
                           }))->geometry();
        // The line heights are measured with the theme's fonts at the sizes used for the name and
        // the date, so the bounds hold on a machine with other fonts.
        const int nameLine = QFontMetrics(themeOf(surface).textTheme.bodyMedium.withSize(15).withWeight(700).font()).lineSpacing();
        const int dateLine = QFontMetrics(themeOf(surface).textTheme.bodyMedium.withSize(12).font()).lineSpacing();
        const int lines = words == 1 ? 1 : 2;
        // The height must hold the expected lines and have no room for one more. With a name line
        // of 18 and a date line of 14, two name lines need at least 50, and a third would reach
        // 68.
        EXPECT_GE(line.height(), lines * nameLine + dateLine);
        EXPECT_LT(line.height(), (lines + 1) * nameLine + dateLine);
        EXPECT_GE(text->geometry().top(), line.bottom());
    }
}

// The guess is undone: 4 becomes 5 at the press and 4 again after the refusal, and the text of the
// service's error is what the snack shows.
TEST_F(PostCardTest, ARefusedLikePutsTheRecordBackAndSaysWhy)
{
    showCard(seededPost(kBorisMediaPost));
    fault(Json{{"route", "PUT /api/posts/:id/reaction"}, {"status", 409}, {"body", Json{{"error", "Сервис занят"}}}});
    QTest::mouseClick(card->likeButton(), Qt::LeftButton);
    // Read before the event loop runs again, so the refusal cannot have been handled yet.
    EXPECT_EQ(card->likeButton()->value(), QStringLiteral("5"));
    ASSERT_TRUE(processEventsUntil([&] { return !card->busy(); }));
    EXPECT_EQ(card->likeButton()->value(), QStringLiteral("4"));
    EXPECT_FALSE(card->likeButton()->isActive());
    EXPECT_EQ(snack(), QStringLiteral("Сервис занят"));
}

// An answer that carries no record leaves the card as it stood: the like
// shown at once stays, and so does the voted poll's post, neither wiped.
TEST_F(PostCardTest, AnAnswerWithoutThePostKeepsTheLastRecord)
{
    // One round presses the like, the other votes in the poll of the same post; both get a
    // successful answer with an empty body.
    const struct {
        const char *route;
        bool vote;
    } cases[] = {{"PUT /api/posts/:id/reaction", false}, {"POST /api/posts/:id/vote", true}};
    for (const auto &c : cases) {
        showCard(seededPost(kBorisMediaPost));
        // The records of the round before would otherwise be checked again as if this round had
        // produced them.
        records.clear();
        // The fault is spent after one answer, so it does not reach into the next round.
        fault(Json{{"route", c.route}, {"status", 200}, {"body", Json::object()}, {"times", 1}});
        if (c.vote) {
            // The press goes near the left edge, where the box is. A check box reacts only within
            // the area its style gives it, which may end before the widget's middle.
            QTest::mouseClick(card->pollOptions()[0], Qt::LeftButton, {}, QPoint(8, card->pollOptions()[0]->height() / 2));
            QTest::mouseClick(card->voteButton(), Qt::LeftButton);
        } else {
            QTest::mouseClick(card->likeButton(), Qt::LeftButton);
        }
        ASSERT_TRUE(processEventsUntil([&] { return !card->busy(); })) << c.route;
        settleEvents();
        EXPECT_EQ(readText(card->post(), {"id"}), kBorisMediaPost) << c.route;
        EXPECT_FALSE(readText(card->post(), {"text"}).isEmpty()) << c.route;
        // Holds for however many records were handed over, since the number is not what matters
        // here: none of them may have lost the post's id.
        for (const Json &record : records)
            EXPECT_EQ(readText(record, {"id"}), kBorisMediaPost) << c.route << ": the owner was handed an empty record";
        // In the voting round the like must be off, although the round before pressed it: that
        // card starts from a record read anew.
        EXPECT_EQ(card->likeButton()->isActive(), !c.vote) << c.route;
        EXPECT_EQ(card->pollOptions().size(), 3u) << c.route;
    }
}

// Takes three polls in turn: one answer with no change allowed, several answers with change
// allowed, and one whose time is over. They differ in which boxes stay enabled and whether the
// vote button remains.
TEST_F(PostCardTest, APollTakesOneOrManyAnswersAndKeepsTheVoteItsRulesAllow)
{
    // One answer: a second check unchecks the first; no vote without one.
    showCard(seededPost(kBorisMediaPost));
    ASSERT_EQ(card->pollOptions().size(), 3u);
    EXPECT_FALSE(card->voteButton()->isEnabled());
    QTest::mouseClick(card->pollOptions()[0], Qt::LeftButton, {}, QPoint(8, card->pollOptions()[0]->height() / 2));
    QTest::mouseClick(card->pollOptions()[1], Qt::LeftButton, {}, QPoint(8, card->pollOptions()[1]->height() / 2));
    EXPECT_EQ(card->selected(), std::vector<int>{1});
    EXPECT_FALSE(card->pollOptions()[0]->isChecked());
    EXPECT_TRUE(card->voteButton()->isEnabled());
    saveScreenshot(window.root.get(), QStringLiteral("posts_card_poll_before_light_400"));
    QTest::mouseClick(card->voteButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !card->busy() && !records.empty(); }));
    // Answers are sent as indices counted from zero, so 1 is the second option, the one left
    // checked.
    EXPECT_EQ(bodiesOf(QStringLiteral("POST /api/posts/") + kBorisMediaPost + QStringLiteral("/vote")).at(0), (Json{{"choices", {1}}}));
    // Voted, and no change allowed: answers fixed, no button.
    EXPECT_FALSE(card->pollOptions()[1]->isEnabled());
    EXPECT_TRUE(card->pollOptions()[1]->isChecked());
    // isVisibleTo() asks whether the button would show if the card did, so the result does not
    // depend on the page or the window.
    EXPECT_FALSE(card->voteButton()->isVisibleTo(card));
    // An answer without a shown count has a null label, hence the check before its text is read.
    ASSERT_TRUE(card->pollVotes()[1]);
    EXPECT_EQ(card->pollVotes()[1]->text(), QStringLiteral("1 голос"));
    saveScreenshot(window.root.get(), QStringLiteral("posts_card_poll_after_light_400"));

    // Many answers, change allowed after a vote.
    showCard(posted(kBoris, Json{{"text", "Опрос"},
                                 {"poll", Json{{"question", "Что взять?"}, {"options", {"Чай", "Кофе", "Сок"}},
                                               {"multiple", true}, {"changeAllowed", true}}}}));
    // With several answers allowed the second press leaves the first standing, unlike in the poll
    // above.
    for (int i : {0, 2})
        QTest::mouseClick(card->pollOptions()[i], Qt::LeftButton, {}, QPoint(8, card->pollOptions()[i]->height() / 2));
    EXPECT_EQ(card->selected(), (std::vector<int>{0, 2}));
    QTest::mouseClick(card->voteButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !card->busy(); }));
    // The same state after a vote as before it: the boxes can be changed and the button is still
    // there.
    EXPECT_TRUE(card->pollOptions()[0]->isEnabled());
    EXPECT_TRUE(card->voteButton()->isVisibleTo(card));

    // An ended poll: no button, answers disabled, results shown.
    showCard(posted(kBoris, Json{{"text", "Итоги"},
                                 {"poll", Json{{"question", "Было?"}, {"options", {"Да", "Нет"}},
                                               {"endsAt", "2020-01-01T00:00:00.000Z"}}}}));
    EXPECT_FALSE(card->voteButton()->isVisibleTo(card));
    EXPECT_FALSE(card->pollOptions()[0]->isEnabled());
    // Nobody has voted, yet the counts appear, because the end of the poll is enough to show them.
    ASSERT_TRUE(card->pollVotes()[0]);
    EXPECT_EQ(card->pollVotes()[0]->text(), QStringLiteral("0 голосов"));
}

TEST_F(PostCardTest, TheMenuOfOnesOwnPostEditsAndDeletesAnothersFollowsReportsAndHides)
{
    openWindow();
    showCard(posted(kAnna, Json{{"text", "Мой пост"}}));
    // The first three entries are common to both menus. One's own post adds editing and deleting;
    // another's adds following, reporting and the three ways of hiding.
    EXPECT_EQ(card->menuKeys(), (QStringList{"reactions", "share", "bookmark", "edit", "delete"}));
    showCard(seededPost(kBorisMediaPost));
    EXPECT_EQ(card->menuKeys(), (QStringList{"reactions", "share", "bookmark", "follow", "report", "post", "not-interested", "author"}));
    QTest::mouseClick(card->menuButton(), Qt::LeftButton);
    // One row stands for each key and in the same order, so row 2 pressed below is the key
    // "bookmark".
    ASSERT_TRUE(processEventsUntil([&] { return menuRows().size() == 8; }));
    saveScreenshot(window.root.get(), QStringLiteral("posts_card_menu_light_400"));
    // "В избранное": the record says bookmarked once the service took it.
    QTest::mouseClick(menuRows()[2], Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !records.empty() && !card->busy(); }));
    EXPECT_EQ(records.back()["bookmarked"], true);
    EXPECT_EQ(requests(QStringLiteral("PUT /api/posts/:id/bookmark")).size(), 1u);
    // "Скрыть пост": the owner removes it.
    card->runMenu(QStringLiteral("post"));
    // The key is run directly, without opening the menu. Hiding ends in the same callback as a
    // deletion, so the flag is what tells the test that the owner was asked to drop the card.
    ASSERT_TRUE(processEventsUntil([&] { return deleted; }));
    EXPECT_EQ(bodiesOf(QStringLiteral("POST /api/posts/") + kBorisMediaPost + QStringLiteral("/hide")).at(0), (Json{{"kind", "post"}}));
}

TEST_F(PostCardTest, SharingIntoThreeChatsStopsAtTheFailedSecond)
{
    std::vector<QString> sentTo;
    PostsDeps with = deps();
    // Stands in for the chat picker and answers at once with three chats and a note to go with the
    // link.
    with.pickChats = [](QWidget *) -> QCoro::Task<std::optional<PostsChatChoice>> {
        co_return PostsChatChoice{{QStringLiteral("c1"), QStringLiteral("c2"), QStringLiteral("c3")}, QStringLiteral("Смотри")};
    };
    // An empty result means the text was sent, a string is the reason it was not. The chat is
    // written down before the result is known, so the refused second one is in the list while the
    // third, not tried, is missing.
    with.sendText = [&sentTo](QString chat, QString text) -> QCoro::Task<std::optional<QString>> {
        sentTo.push_back(chat + QLatin1Char(':') + text);
        co_return chat == QLatin1String("c2") ? std::optional(QStringLiteral("Чат недоступен")) : std::nullopt;
    };
    showCard(seededPost(kBorisMediaPost), true, with);
    QTest::mouseClick(card->shareButton(), Qt::LeftButton);
    // Two rows: sending into chats first, handing the link to other apps second.
    ASSERT_TRUE(processEventsUntil([&] { return menuRows().size() == 2; }));
    saveScreenshot(window.root.get(), QStringLiteral("posts_card_share_menu_light_400"));
    QTest::mouseClick(menuRows()[0], Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !card->busy(); }));
    const QString link = postShareLink(seededPost(kBorisMediaPost));
    // Each message is the note, a line break and the link; the reason given for the second chat
    // ends up in the snack.
    EXPECT_EQ(sentTo, (std::vector<QString>{QStringLiteral("c1:Смотри\n") + link, QStringLiteral("c2:Смотри\n") + link}));
    EXPECT_EQ(snack(), QStringLiteral("Чат недоступен"));
    // The copy below shows a snack of its own, and the old one must be gone before that is read.
    snackGone();

    // "Другие приложения": the link on the clipboard.
    QTest::mouseClick(card->shareButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return menuRows().size() == 2; }));
    QTest::mouseClick(menuRows()[1], Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !card->busy(); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), link);
    EXPECT_EQ(snack(), QStringLiteral("Ссылка скопирована"));
}

// A choice made under one account must not be sent under another. The switch is placed between the
// picker's opening and its answer, the latest moment before the first send.
TEST_F(PostCardTest, SharingStopsWhenTheAccountChanges)
{
    std::vector<QString> sentTo;
    PostsDeps with = deps();
    with.pickChats = [this](QWidget *) -> QCoro::Task<std::optional<PostsChatChoice>> {
        // Boris signs in while the picker is open.
        signIn(kBoris, tokensFor(kBoris));
        co_return PostsChatChoice{{QStringLiteral("c1")}, QString()};
    };
    with.sendText = [&sentTo](QString chat, QString) -> QCoro::Task<std::optional<QString>> {
        sentTo.push_back(chat);
        co_return std::nullopt;
    };
    showCard(seededPost(kBorisMediaPost), true, with);
    // Calls the sharing directly with the card's record instead of pressing the button; the same
    // two-row menu opens.
    spawnDetached(sharePost(card, client(), card->post(), with));
    ASSERT_TRUE(processEventsUntil([&] { return menuRows().size() == 2; }));
    QTest::mouseClick(menuRows()[0], Qt::LeftButton);
    // There is no event to wait for when nothing is to happen, so the pending work is run off
    // first and the list is checked afterwards.
    settleEvents();
    EXPECT_TRUE(sentTo.empty());
}

TEST_F(PostCardTest, AShareLinkIsTheUrlElseTheSlugElseTheId)
{
    const QString id = QStringLiteral("6650a1f0c0ffee00000000aa");
    // A url in the record is used as it stands and goes before the id.
    EXPECT_EQ(postShareLink(Json{{"id", id.toStdString()}, {"url", "https://velmina.ru/p/1"}}), QStringLiteral("https://velmina.ru/p/1"));
    // With no url the link is built: the slug "walk" gives a path ending in /posts/walk, and
    // without a slug the id takes that place.
    EXPECT_TRUE(postShareLink(Json{{"id", id.toStdString()}, {"slug", "walk"}}).endsWith(QStringLiteral("/posts/walk")));
    const QString bare = postShareLink(Json{{"id", id.toStdString()}});
    EXPECT_TRUE(bare.startsWith(QStringLiteral("https://")));
    EXPECT_TRUE(bare.endsWith(QStringLiteral("/posts/") + id));
}

// Runs the same dialog twice, for a post and for a comment under it. The two requests go to the
// same route and differ just in the presence of the comment's id.
TEST_F(PostCardTest, AReportCarriesTheCommentOnlyWhenThereIsOne)
{
    for (const bool comment : {false, true}) {
        openWindow();
        bool done = false;
        // The lambda captures nothing and takes what it needs as parameters. A coroutine keeps its
        // parameters in its own frame, while captures would vanish with the temporary lambda at
        // the first suspension. The flag is passed by reference and stays valid because the round
        // waits for it before it ends.
        spawnDetached([](QWidget *context, PostsApi api, bool comment, bool &done) -> QCoro::Task<> {
            co_await reportPostsContent(context, api, kBorisMediaPost,
                                        comment ? std::optional(QStringLiteral("c-7")) : std::nullopt);
            done = true;
        }(window.navigator, client(), comment, done));
        // The dialog is built after the task has started, so its list of reasons is the sign that
        // it is ready.
        ASSERT_TRUE(processEventsUntil([&] { return window.overlays->topLayer() && window.overlays->topLayer()->findChild<QComboBox *>(); }));
        OverlayLayer *layer = window.overlays->topLayer();
        auto *reason = layer->findChild<QComboBox *>(QStringLiteral("PostsReportReason"));
        EXPECT_EQ(reason->count(), 10);
        // Counted from zero, this is the fifth of the ten reasons, which the service receives as
        // "fraud".
        reason->setCurrentIndex(4);
        auto *text = layer->findChild<VelminaDialogTextField *>(QStringLiteral("PostsReportText"));
        // The press gives the field the focus before the keys are sent.
        QTest::mouseClick(text->viewport(), Qt::LeftButton);
        QTest::keyClicks(text, QStringLiteral("fake shop"));
        QCoreApplication::processEvents();
        if (!comment)
            saveScreenshot(window.root.get(), QStringLiteral("posts_report_dialog_light_400"));
        QTest::mouseClick(layer->findChild<QWidget *>(QStringLiteral("PostsReportSend")), Qt::LeftButton);
        ASSERT_TRUE(processEventsUntil([&] { return done; }));
        // Both rounds report the same post, so the newest body is the one that belongs to this
        // round.
        const Json sent = bodiesOf(QStringLiteral("POST /api/posts/") + kBorisMediaPost + QStringLiteral("/report")).back();
        EXPECT_EQ(sent["reason"], "fraud");
        EXPECT_EQ(sent["description"], "fake shop");
        // Without a comment the key is left out altogether, not sent as null.
        EXPECT_EQ(sent.contains("commentId"), comment);
        if (comment) {
            EXPECT_EQ(sent["commentId"], "c-7");
        }
        EXPECT_EQ(snack(), QStringLiteral("Жалоба отправлена. Решение примет модератор."));
        snackGone();
    }
}

// A card counts as seen when 60 % of the band is covered or when 60 % of the card is inside it.
// The first way is needed for tall cards: 60 % of a card 3000 high is 1800, more than the band's
// 850. Both limits include the exact value, so 510 passes and 509 does not.
TEST_F(PostCardTest, ACardIsSeenAtSixtyPercentOfTheBandOrOfItself)
{
    const QSize window(400, 1000); // the band: 80 to 930, 850 high
    struct Case {
        QRect card;
        bool seen;
    };
    const Case cases[] = {
        {QRect(0, 80, 400, 3000), true},     // a tall card covering the band
        {QRect(0, 80 + 850 - 510, 400, 3000), true}, // 510 of 850 in the band: 60 %
        {QRect(0, 80 + 850 - 509, 400, 3000), false},
        {QRect(0, 930 - 60, 400, 100), true},  // a short card with 60 of its 100 inside
        {QRect(0, 930 - 59, 400, 100), false},
        {QRect(0, 40, 400, 100), true},        // 60 below the band's top
        {QRect(0, 0, 400, 60), false},          // above the band
    };
    for (const Case &c : cases)
        EXPECT_EQ(postCardSeen(c.card, window), c.seen) << c.card.top() << "+" << c.card.height();
}

// The time has to be seen in one stretch, is reported once for a card, and does not run while the
// tab is unselected or the app is not in front. The fake clock moves one tick at a time, since the
// card looks at its place only on ticks.
TEST_F(PostCardTest, OneViewAfterOneAndAHalfSecondsSeenAndNoneFromAnUnselectedTab)
{
    openWindow(QSize(400, 760));
    const Json own = posted(kAnna, Json{{"text", "Мой пост"}});
    const QString ownId = QString::fromStdString(own["id"].get<std::string>());
    showCard(own);
    const auto views = [&] { return requests(QStringLiteral("POST /api/posts/:id/view")).size(); };
    // One second seen, then out of the band, then 1.5 s seen again.
    for (int i = 0; i < 2; ++i)
        clock.advance(PostCard::kImpressionTick);
    // A margin of 900 pushes the card below the window's 760, and back at 90 it is in the band
    // again.
    card->parentWidget()->layout()->setContentsMargins(12, 900, 12, 12);
    settleEvents();
    // This tick falls while the card is out of sight and lets the check find it gone.
    clock.advance(PostCard::kImpressionTick);
    card->parentWidget()->layout()->setContentsMargins(12, 90, 12, 12);
    settleEvents();
    for (int i = 0; i < 3; ++i)
        clock.advance(PostCard::kImpressionTick);
    settleEvents();
    // Five ticks have been seen in all, two before the break and three after it, but only the last
    // three count.
    EXPECT_FALSE(card->viewRecorded());
    clock.advance(PostCard::kImpressionTick);
    ASSERT_TRUE(processEventsUntil([&] { return views() == 1; }));
    EXPECT_TRUE(card->viewRecorded());
    // The length sent is what had been counted at the tick that passed 1.5 s, which is why it is
    // 1800 and not 1500.
    EXPECT_EQ(bodiesOf(QStringLiteral("POST /api/posts/") + ownId + QStringLiteral("/view")).at(0), (Json{{"durationMs", 1800}}));
    // More ticks than it took to record the first view, and still no second request.
    for (int i = 0; i < 6; ++i)
        clock.advance(PostCard::kImpressionTick);
    settleEvents();
    EXPECT_EQ(views(), 1u);

    // The same post in a tab that is not selected: never.
    showCard(own, false);
    // Ten ticks are well beyond the four that suffice for a selected tab. The card is a new one,
    // so nothing remembered by the first can be what stops it.
    for (int i = 0; i < 10; ++i)
        clock.advance(PostCard::kImpressionTick);
    settleEvents();
    EXPECT_EQ(views(), 1u);
    // Nor while the app is not in front.
    card->setActive(true);
    // Set before the clock moves again, so the card gets no tick in which it is both selected and
    // in front.
    lifecycle.set(LifecycleState::inactive);
    for (int i = 0; i < 10; ++i)
        clock.advance(PostCard::kImpressionTick);
    settleEvents();
    EXPECT_EQ(views(), 1u);
}

// Follows the check through the app's hiding and return in three states: still counting, already
// counted, and out of sight. In the last two no request could show the difference, so the clock's
// pending timers are compared.
TEST_F(PostCardTest, AReturnToTheAppStartsTheCountAfreshOnlyForACardStillToCount)
{
    openWindow(QSize(400, 760));
    const Json own = posted(kAnna, Json{{"text", "Мой пост"}});
    showCard(own);
    const auto views = [&] { return requests(QStringLiteral("POST /api/posts/:id/view")).size(); };
    // Moves the clock tick by tick and then lets the resulting work run, so a check right after it
    // sees the outcome.
    const auto ticks = [&](int n) {
        for (int i = 0; i < n; ++i)
            clock.advance(PostCard::kImpressionTick);
        settleEvents();
    };
    // A second seen, then the app hides: that second does not carry over.
    ticks(3);
    // Three ticks are one short of a view. Six seen ticks lie around this break, and without the
    // fresh start the three after it would be enough.
    lifecycle.set(LifecycleState::hidden);
    ticks(4);
    lifecycle.set(LifecycleState::resumed);
    ticks(3);
    EXPECT_FALSE(card->viewRecorded());
    ticks(1);
    ASSERT_TRUE(processEventsUntil([&] { return views() == 1; }));

    // Counted: a return starts no check.
    const int counted = clock.pendingTimers();
    lifecycle.set(LifecycleState::hidden);
    lifecycle.set(LifecycleState::resumed);
    EXPECT_EQ(clock.pendingTimers(), counted);

    // Out of sight: none either, until the card shows again.
    showCard(own);
    card->hide();
    settleEvents();
    // Taken while the card is hidden but the app is not, when the card's last check is still
    // pending.
    const int hidden = clock.pendingTimers();
    lifecycle.set(LifecycleState::hidden);
    lifecycle.set(LifecycleState::resumed);
    // Going to the background drops that pending check and the return does not set a new one, so
    // one timer fewer remains.
    EXPECT_EQ(clock.pendingTimers(), hidden - 1);
    ticks(6);
    EXPECT_FALSE(card->viewRecorded());
    // Showing the card starts the count from nothing: three ticks are not enough again and the
    // fourth records the view.
    card->show();
    settleEvents();
    ticks(3);
    EXPECT_FALSE(card->viewRecorded());
    ticks(1);
    EXPECT_TRUE(card->viewRecorded());
}

TEST_F(PostCardTest, CardsShowEveryKindOfContent)
{
    // One record with a quote, a list, a heading, bold text, a link and a mention. Its three
    // comment previews are an ordinary one, one without text, and one whose name and text look
    // like markup.
    const Json article = posted(kBoris, Json{{"kind", "article"}, {"title", "Как мы ходили в горы"},
                                             {"text", "> Цитата дня\n- первый пункт\n- второй пункт\n## Итоги\nВсё **получилось**, см. https://velmina.ru и @anna"},
                                             {"sticker", "https://evil.example/cat.webp"}, {"editedAt", "2026-01-01T00:00:00.000Z"},
                                             {"commentPreview", Json::array({Json{{"author", Json{{"name", "Дмитрий"}}}, {"text", "Класс!"}},
                                                                             Json{{"author", Json{{"name", "Emma"}}}},
                                                                             Json{{"author", Json{{"name", "<b>Ева</b>"}}}, {"text", "<img src=x>"}}})}});
    for (const char *theme : {"light", "dark"}) {
        for (const int width : {400, 1200}) {
            openWindow(QSize(width, 1000), QString::fromLatin1(theme));
            const QString tag = QStringLiteral("%1_%2").arg(QString::fromLatin1(theme)).arg(width);
            auto *column = new PostsCardColumn(client(), deps(), true);
            column->setPosts({seededPost(kBorisMediaPost), article});
            push(column);
            settleEvents();
            // Every photo shows, the fourth window's too: the client's cache
            // serves the same bytes to each new card.
            ASSERT_TRUE(processEventsUntil([&] {
                // The built cards are asked for on each try, since they may not exist yet at the
                // first. The pictures load on their own time, so all three must have reached the
                // shown phase.
                const auto built = column->builtCards();
                if (built.empty())
                    return false;
                const auto images = built[0].second->findChildren<PostPrivateImage *>();
                return images.size() == 3 && std::all_of(images.begin(), images.end(), [](PostPrivateImage *image) {
                           return image->phase() == PostPrivateImage::Phase::shown;
                       });
            })) << tag.toStdString();
            settleEvents();
            saveScreenshot(window.root.get(), QStringLiteral("posts_card_photos_files_") + tag);
            // The column builds cards near the viewport, so it is scrolled to its end before the
            // article's card is taken from the back of the list.
            column->verticalScrollBar()->setValue(column->verticalScrollBar()->maximum());
            settleEvents();
            saveScreenshot(window.root.get(), QStringLiteral("posts_card_article_") + tag);
            // The sticker off the service's origin is never fetched.
            PostCard *second = column->builtCards().back().second;
            // A preview's name is semi-bold; a name or text that looks like
            // markup is shown as typed.
            const QList<QLabel *> previews = second->findChildren<QLabel *>(QStringLiteral("PostCommentPreviewText"));
            ASSERT_EQ(previews.size(), 3);
            // The label's text is markup because of the bold name, so whatever people typed has to
            // be escaped on its way in. A comment without text is described as an attachment
            // instead.
            EXPECT_TRUE(previews[0]->text().contains(QStringLiteral("font-weight:600\">Дмитрий: </span>Класс!")));
            EXPECT_TRUE(previews[1]->text().endsWith(QStringLiteral("Emma: </span>Вложение")));
            EXPECT_TRUE(previews[2]->text().contains(QStringLiteral("&lt;b&gt;Ева&lt;/b&gt;: </span>&lt;img src=x&gt;")));
            ASSERT_TRUE(second->stickerLabel());
            // An address on another host is answered with this text in place of the picture.
            EXPECT_EQ(second->stickerLabel()->text(), QStringLiteral("Стикер недоступен"));
        }
    }
}

// The poll before and after a vote, the card's menu and the report dialog,
// narrow and wide, light and dark.
TEST_F(PostCardTest, ThePollTheMenuAndTheReportInEachLook)
{
    const Json author{{"id", kBoris.toStdString()}, {"name", "Boris Petrov"}, {"verified", true}, {"online", true}};
    const Json options = Json::array({"В горы", "К морю", "Домой"});
    // These two records are written here and not stored on the server, so the results can have
    // lengths no seeded vote would give. This one has no results and no choices, so it stands for
    // the poll before a vote.
    const Json before{{"id", "6650a1f0c0ffee0000000c01"}, {"author", author}, {"text", "Куда поедем летом?"},
                      {"poll", Json{{"question", "Куда дальше?"}, {"options", options}}}};
    const Json after{{"id", "6650a1f0c0ffee0000000c02"}, {"author", author}, {"text", "Итоги опроса"}, {"likesCount", 1500},
                     {"reaction", 1}, {"poll", Json{{"question", "Куда дальше?"}, {"options", options}, {"results", {12, 1999, 0}},
                                                    {"choices", {1}}, {"multiple", true}, {"changeAllowed", true}}}};
    for (const char *theme : {"light", "dark"}) {
        for (const int width : {400, 1200}) {
            const QString tag = QStringLiteral("%1_%2").arg(QString::fromLatin1(theme)).arg(width);
            openWindow(QSize(width, 760), QString::fromLatin1(theme));
            auto *column = new PostsCardColumn(client(), deps(), true);
            column->setPosts({before, after});
            push(column);
            settleEvents();
            auto built = column->builtCards();
            ASSERT_EQ(built.size(), 2u);
            PostCard *voted = built[1].second;
            ASSERT_EQ(voted->pollOptions().size(), 3u);
            // Each answer and its count are shown whole, the count under
            // the answer's text; before a vote there are no counts.
            for (std::size_t i = 0; i < 3; ++i) {
                QCheckBox *option = voted->pollOptions()[i];
                QLabel *votes = voted->pollVotes()[i];
                ASSERT_TRUE(votes);
                // A widget lower than its size hint would cut its text off, which a picture alone
                // might not make plain.
                EXPECT_GE(option->height(), option->sizeHint().height());
                EXPECT_GE(votes->height(), votes->sizeHint().height());
                // Both places are mapped into the card, because positions within different parents
                // cannot be compared directly.
                EXPECT_GE(votes->mapTo(voted, QPoint(0, 0)).y(), option->mapTo(voted, QPoint(0, option->height())).y());
            }
            // Thousands are cut and not rounded: 1999 becomes 1,9к, where rounding would have
            // given 2,0к.
            EXPECT_EQ(voted->pollVotes()[1]->text(), QStringLiteral("1,9к голосов"));
            // The list has an entry for each answer even before a vote; the three null ones say
            // that no count is shown.
            EXPECT_EQ(std::count(built[0].second->pollVotes().begin(), built[0].second->pollVotes().end(), nullptr), 3);
            saveScreenshot(window.root.get(), QStringLiteral("posts_card_poll_before_after_") + tag);

            // These cards come from the column and not from showCard(), so the member is set by
            // hand.
            card = built[0].second;
            QTest::mouseClick(card->menuButton(), Qt::LeftButton);
            ASSERT_TRUE(processEventsUntil([&] { return menuRows().size() == 8; }));
            settleEvents();
            saveScreenshot(window.root.get(), QStringLiteral("posts_card_menu_") + tag);

            // A new window leaves the open menu behind, so the dialog is the top layer in the next
            // picture.
            openWindow(QSize(width, 760), QString::fromLatin1(theme));
            spawnDetached(reportPostsContent(window.navigator, client(), kBorisMediaPost, std::nullopt));
            ASSERT_TRUE(processEventsUntil([&] {
                return window.overlays->topLayer() && window.overlays->topLayer()->findChild<QComboBox *>();
            }));
            settleEvents();
            saveScreenshot(window.root.get(), QStringLiteral("posts_report_dialog_") + tag);
        }
    }
}

// The column has to follow a card that grows after it was laid out. The second card must move down
// and still keep the gap, or the opened text would run under it.
TEST_F(PostCardTest, AnExpandedTextPushesTheNextCardDown)
{
    openWindow(QSize(400, 760));
    QString lines;
    // Twelve lines are twice the six a collapsed text shows, so the control to open it is there.
    for (int i = 1; i <= 12; ++i)
        lines += QStringLiteral("Строка %1\n").arg(i);
    auto *column = new PostsCardColumn(client(), deps(), true);
    column->setPosts({Json{{"id", "6650a1f0c0ffee0000000b01"}, {"text", lines.toStdString()}, {"author", Json{{"name", "Анна"}}}},
                      Json{{"id", "6650a1f0c0ffee0000000b02"}, {"text", "второй"}, {"author", Json{{"name", "Анна"}}}}});
    push(column);
    settleEvents();
    auto built = column->builtCards();
    ASSERT_EQ(built.size(), 2u);
    PostCard *first = built[0].second;
    const int secondTop = built[1].second->geometry().top();
    ASSERT_TRUE(first->textToggle());
    QTest::mouseClick(first->textToggle(), Qt::LeftButton);
    settleEvents();
    // Asked for again, since the growth may have changed which cards are built.
    built = column->builtCards();
    EXPECT_GT(built[1].second->geometry().top(), secondTop);
    EXPECT_GE(built[1].second->geometry().top(), first->geometry().bottom() + PostsCardColumn::kGap);
}

// Thirty posts are given but cards are made just for those near what is shown, and the ones left
// behind are let go. Each entry pairs the post's index with its card, which is how the test knows
// where in the list it stands.
TEST_F(PostCardTest, TheColumnBuildsOnlyTheCardsNearTheViewport)
{
    openWindow(QSize(400, 760));
    std::vector<Json> many;
    for (int i = 0; i < 30; ++i)
        many.push_back(Json{{"id", QStringLiteral("6650a1f0c0ffee0000000a%1").arg(i, 2, 10, QLatin1Char('0')).toStdString()},
                            {"text", QStringLiteral("Пост %1").arg(i).toStdString()}, {"author", Json{{"name", "Анна"}}}});
    auto *column = new PostsCardColumn(client(), deps(), true);
    column->setPosts(many);
    push(column);
    settleEvents();
    const auto built = column->builtCards();
    ASSERT_FALSE(built.empty());
    EXPECT_EQ(built.front().first, 0);
    // A loose bound: how many cards fit depends on the fonts, but far fewer than thirty are needed
    // for 760 pixels.
    EXPECT_LT(built.size(), 20u);
    column->verticalScrollBar()->setValue(column->verticalScrollBar()->maximum());
    settleEvents();
    EXPECT_EQ(column->builtCards().back().first, 29);
    // The first card is gone after the scroll; if cards were kept once built, the front would
    // still be index 0.
    EXPECT_GT(column->builtCards().front().first, 0);
}

// Takes the place of the system's launcher: it notes the addresses in order, opens nothing and
// reports success.
class RecordingLinks final : public UrlLauncher {
public:
    bool launch(const QUrl &url, LaunchMode) override
    {
        opened << url;
        return true;
    }
    QList<QUrl> opened;
};

// The card paints its text: a click on plain text does nothing, on a link
// it opens the link, on a hashtag the search; a drag selects across lines
// and the copy key copies it as plain text; a theme switch recolours it.
TEST_F(PostCardTest, TheTextsLinksAndHashtagsOpenWhereClickedADragSelectsAndCopies)
{
    RecordingLinks links;
    PostsDeps with = deps();
    // The card passes its links to this launcher, so a click in the test does not start a browser.
    with.launcher = &links;
    showCard(Json{{"id", "6650a1f0c0ffee0000000c02"},
                  {"text", "> Цитата\nСмотри #весна и https://example.org/x\n## Конец"},
                  {"author", Json{{"name", "Анна"}}}},
             true, with);
    PostCardText *text = card->textPart();
    auto *surface = card->findChild<PostCardSurface *>();
    ASSERT_TRUE(text && surface);
    // Finds where a link or hashtag was painted by asking the text at every second pixel of its
    // area. The tap is named by its kind and target, such as "hashtag:#весна"; nothing found gives
    // an empty result, which the callers assert on before using the point.
    const auto pointOver = [&](const QString &tap) -> std::optional<QPoint> {
        const QRect box = text->geometry();
        for (int y = box.top() + 1; y < box.bottom(); y += 2)
            for (int x = box.left() + 1; x < box.right(); x += 2)
                if (text->tapAt(QPoint(x, y)) == tap)
                    return QPoint(x, y);
        return std::nullopt;
    };
    const auto searches = [&] { return window.root->findChildren<PostsSearchScreen *>().size(); };
    const qsizetype searchesBefore = searches();

    // Plain text: nothing opens.
    QTest::mouseClick(surface, Qt::LeftButton, {}, text->geometry().topLeft() + QPoint(20, 12));
    settleEvents();
    EXPECT_TRUE(links.opened.isEmpty());
    EXPECT_EQ(searches(), searchesBefore);

    // A drag from the first line's start to the last's end selects the
    // whole; the copy key copies it without markup.
    const QPoint from = text->geometry().topLeft() + QPoint(1, 14);
    // The document measures from its own corner, so the last line's middle is shifted by the
    // text's place on the surface before it is used for the mouse.
    const QRectF lastLine = text->document().documentLayout()->blockBoundingRect(text->document().lastBlock());
    const QPoint to = text->geometry().topLeft() + QPoint(text->geometry().width() - 2, int(lastLine.center().y()));
    QTest::mousePress(surface, Qt::LeftButton, {}, from);
    // The event names the left button as held, which is what makes the movement a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(to), QPointF(surface->mapToGlobal(to)), Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(surface, &move);
    QTest::mouseRelease(surface, Qt::LeftButton, {}, to);
    // The quote's and the heading's marks are absent, as they are not part of what is painted.
    EXPECT_EQ(text->selectedText(), QStringLiteral("Цитата\nСмотри #весна и https://example.org/x\nКонец"));
    saveScreenshot(window.root.get(), QStringLiteral("posts_card_text_selected"));
    QTest::keyClick(surface, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text->selectedText());
    // A rich copy would bring the card's colours and fonts into the place where it is pasted.
    EXPECT_FALSE(QGuiApplication::clipboard()->mimeData()->hasHtml());

    // The link opens with the card's launcher, and a click ends the selection.
    const std::optional<QPoint> link = pointOver(QStringLiteral("link:https://example.org/x"));
    // The point is dereferenced next, so a link that was not found has to end the test here.
    ASSERT_TRUE(link);
    QTest::mouseClick(surface, Qt::LeftButton, {}, *link);
    settleEvents();
    EXPECT_EQ(links.opened, QList<QUrl>{QUrl(QStringLiteral("https://example.org/x"))});
    EXPECT_TRUE(text->selectedText().isEmpty());

    // The text's menu: with nothing selected only "Выделить всё", which
    // selects the whole; then "Копировать" too.
    const auto menuLabels = [&] {
        QContextMenuEvent ask(QContextMenuEvent::Mouse, from, surface->mapToGlobal(from));
        QCoreApplication::sendEvent(surface, &ask);
        QStringList labels;
        processEventsUntil([&] { return !menuRows().isEmpty(); });
        for (QAbstractButton *row : menuRows())
            labels << row->text();
        return labels;
    };
    ASSERT_EQ(menuLabels(), QStringList{QStringLiteral("Выделить всё")});
    QTest::mouseClick(menuRows()[0], Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !text->selectedText().isEmpty(); }));
    EXPECT_EQ(text->selectedText(), QStringLiteral("Цитата\nСмотри #весна и https://example.org/x\nКонец"));
    EXPECT_EQ(menuLabels(), (QStringList{QStringLiteral("Копировать"), QStringLiteral("Выделить всё")}));
    // The clipboard still holds the same text from the copy key. Emptied first, it can be filled
    // again only by the menu's row.
    QGuiApplication::clipboard()->clear();
    QTest::mouseClick(menuRows()[0], Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !QGuiApplication::clipboard()->text().isEmpty(); }));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text->selectedText());
    // A press on plain text drops the selection and so leaves the card as it was before the menus.
    QTest::mouseClick(surface, Qt::LeftButton, {}, text->geometry().topLeft() + QPoint(20, 12));
    settleEvents();
    EXPECT_TRUE(text->selectedText().isEmpty());

    // The theme's primary colours the link, in the dark theme too.
    const auto linkColour = [&] {
        // Block 1 is the second line, after the quote, and holds the link. The text part is
        // fetched at each call in case the theme switch replaced it; without a link the colour is
        // invalid and equals no theme colour.
        const QTextBlock line = card->textPart()->document().findBlockByNumber(1);
        for (auto it = line.begin(); !it.atEnd(); ++it)
            if (it.fragment().text().startsWith(QStringLiteral("https://")))
                return it.fragment().charFormat().foreground().color();
        return QColor();
    };
    // Compared with the theme in force at that moment, so the same check serves before and after
    // the switch.
    EXPECT_EQ(linkColour(), themeOf(surface).scheme.primary);
    window.themes->setThemeKey(QStringLiteral("dark"));
    settleEvents();
    EXPECT_EQ(linkColour(), themeOf(surface).scheme.primary);
    window.themes->setThemeKey(QStringLiteral("light"));
    settleEvents();

    // The hashtag opens the search for it.
    const std::optional<QPoint> tag = pointOver(QStringLiteral("hashtag:#весна"));
    ASSERT_TRUE(tag);
    QTest::mouseClick(surface, Qt::LeftButton, {}, *tag);
    settleEvents();
    EXPECT_EQ(searches(), searchesBefore + 1);
}

// A 200,000-character post opens a step at a time, each step written below
// the last, until the whole shows and the control closes it again.
TEST_F(PostCardTest, AVeryLongTextOpensAStepAtATimeUntilTheWholeShows)
{
    // Two shapes of long text: many short lines, where a step can end at a line break, and a
    // single paragraph, where it has to end inside the line.
    QString lines;
    for (int i = 0; lines.size() < 200'000; ++i)
        lines += QStringLiteral("Строка %1 длинного поста.\n").arg(i);
    // The last line break goes, so that the document's text can equal the source exactly.
    lines.chop(1);
    QString paragraph;
    while (paragraph.size() < 200'000)
        paragraph += QStringLiteral("слово ");
    struct Case {
        const char *name;
        QString text;
    };
    const Case cases[] = {{"lines", lines}, {"one paragraph", paragraph.trimmed()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        showCard(Json{{"id", "6650a1f0c0ffee0000000c02"}, {"text", c.text.toStdString()}, {"author", Json{{"name", "Анна"}}}});
        ASSERT_TRUE(card->textToggle());
        int steps = 0;
        QString shownBefore;
        do {
            // The first press opens the collapsed text, the following ones add to it. The label
            // tells which comes next: while it offers more there is text left.
            QTest::mouseClick(card->textToggle(), Qt::LeftButton);
            settleEvents();
            const QString shown = card->textPart()->document().toPlainText();
            ASSERT_GT(shown.size(), shownBefore.size()) << "each step shows more";
            // The amount laid out at one press is bounded, with one character of slack. The first
            // step is measured from nothing, as the remembered text starts empty.
            EXPECT_LE(shown.size() - shownBefore.size(), PostCardText::kShownStep + 1);
            // What is open so far is a true beginning of the source, with no ellipsis added and
            // nothing skipped between steps.
            EXPECT_TRUE(c.text.startsWith(shown));
            shownBefore = shown;
            ++steps;
        } while (card->textToggle()->text() == QStringLiteral("Показать ещё") && steps < 40);
        // Fewer presses would mean that far too much had been laid out at once; the limit of 40
        // above keeps a control that makes no headway from looping forever.
        EXPECT_GE(steps, 10);
        EXPECT_EQ(card->textToggle()->text(), QStringLiteral("Свернуть"));
        EXPECT_EQ(card->textPart()->document().toPlainText(), c.text) << "the steps add up to the whole text";
        QTest::mouseClick(card->textToggle(), Qt::LeftButton);
        settleEvents();
        EXPECT_FALSE(card->textPart()->expanded());
        EXPECT_EQ(card->textToggle()->text(), QStringLiteral("Показать полностью"));
    }
}

// Checks the limit from both sides and then the formatting of the lines. Seven lines collapse to
// six, the sixth ending in an ellipsis, and opening restores the source without it.
TEST_F(PostCardTest, TheTextCollapsesToSixLinesAndTheControlShowsTheWhole)
{
    showCard(Json{{"id", "6650a1f0c0ffee0000000c01"}, {"text", "1\n2\n3\n4\n5\n6\n7"}, {"author", Json{{"name", "Анна"}}}});
    PostCardText *text = card->textPart();
    ASSERT_TRUE(text && text->collapsible() && card->textToggle());
    EXPECT_EQ(text->shownText(), QStringLiteral("1\n2\n3\n4\n5\n6…"));
    EXPECT_EQ(text->document().toPlainText(), QStringLiteral("1\n2\n3\n4\n5\n6…"));
    EXPECT_EQ(card->textToggle()->text(), QStringLiteral("Показать полностью"));
    // The closed height is kept, since the same part is asked for its open height after the press.
    const int collapsed = text->geometry().height();
    QTest::mouseClick(card->textToggle(), Qt::LeftButton);
    settleEvents();
    EXPECT_EQ(card->textPart()->document().toPlainText(), QStringLiteral("1\n2\n3\n4\n5\n6\n7"));
    EXPECT_GT(card->textPart()->geometry().height(), collapsed);
    EXPECT_EQ(card->textToggle()->text(), QStringLiteral("Свернуть"));
    // A new record of the same post keeps the text open.
    card->setPost(card->post());
    // The part is fetched again because the new record may have built another one; the open state
    // has to carry over to it.
    ASSERT_TRUE(card->textPart());
    EXPECT_TRUE(card->textPart()->expanded());
    PostCardSurface surface;
    // Parts are made directly on a bare surface. Exactly six lines still fit and need no control,
    // and neither does a single line of 400 characters with the flag set.
    EXPECT_FALSE(PostCardText(&surface, QStringLiteral("1\n2\n3\n4\n5\n6"), false, {}, false).collapsible());
    EXPECT_FALSE(PostCardText(&surface, QString(400, QLatin1Char('a')), true, {}, false).collapsible());

    // The line kinds: a bordered quote, a bullet sign, a larger heading;
    // a selection across them copies plain text.
    PostTextActions actions{.onHashtagTap = {}, .onMentionTap = {}, .launcher = nullptr};
    // A quote, a bullet and a heading on one line each, so the blocks can be checked by number.
    // The third also holds a hashtag, a mention and a link.
    auto *rich = new PostRichText(QStringLiteral("> один\n- два\n## три #тег @anna https://velmina.ru"), actions);
    push(rich);
    const QTextDocument *doc = rich->document();
    ASSERT_EQ(doc->blockCount(), 3);
    EXPECT_EQ(doc->findBlockByNumber(0).text(), QStringLiteral("один"));
    EXPECT_GT(doc->findBlockByNumber(0).blockFormat().leftMargin(), 0);
    EXPECT_EQ(doc->findBlockByNumber(1).text(), QStringLiteral("• два"));
    // The heading is compared with the line above it and not with a fixed size, so the check holds
    // for whatever size the theme uses.
    EXPECT_GT(doc->findBlockByNumber(2).begin().fragment().charFormat().font().pixelSize(),
              doc->findBlockByNumber(1).begin().fragment().charFormat().font().pixelSize());
    // Without actions only the link is tappable.
    EXPECT_EQ(rich->tappableCount(), 1);
    rich->selectAll();
    rich->copy();
    const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
    // The bullet is a character of the text and is copied with it, while the quote's and the
    // heading's marks have become formatting and are gone.
    EXPECT_EQ(copied->text(), QStringLiteral("один\n• два\nтри #тег @anna https://velmina.ru"));
    EXPECT_FALSE(copied->hasHtml());

    // The text is laid out once for what it shows: a repolish keeps the
    // selection, and a theme switch still recolours the link.
    auto linkColour = [&] {
        const QTextBlock last = rich->document()->lastBlock();
        for (auto it = last.begin(); !it.atEnd(); ++it)
            if (it.fragment().text().startsWith(QStringLiteral("https://")))
                return it.fragment().charFormat().foreground().color();
        return QColor();
    };
    const QColor light = linkColour();
    rich->style()->unpolish(rich);
    rich->ensurePolished();
    EXPECT_TRUE(rich->textCursor().hasSelection());
    window.themes->setThemeKey(QStringLiteral("dark"));
    QCoreApplication::processEvents();
    // An invalid colour would mean that no link was found, and it too would differ from the light
    // one, so this is checked first.
    EXPECT_TRUE(linkColour().isValid());
    EXPECT_NE(linkColour(), light);
    EXPECT_EQ(linkColour(), themeOf(rich).scheme.primary);
}


// The text's line height puts a line's extra room below it. A text that
// ends the body ends at its last line's text, so only the rule's spacing
// stands between it and the rule; above a photo the room stays, and the
// rest of that card keeps its spacing.
TEST_F(PostCardTest, ATextThatEndsTheBodyLeavesOnlyTheRulesSpacingAboveIt)
{
    // Picks the text and the rule out of a card's painted parts. The rule stays null when the card
    // has none, which the callers assert on.
    const auto partsOf = [](PostCard *card) {
        std::pair<PostCardText *, PostCardRule *> parts{card->textPart(), nullptr};
        for (PostCardPart *part : card->findChild<PostCardSurface *>()->parts())
            if (auto *rule = dynamic_cast<PostCardRule *>(part))
                parts.second = rule;
        return parts;
    };
    // The lower edge of the last painted line, rounded up to a whole pixel: the block's place in
    // the document plus the line's place in the block plus its height. The document must have been
    // laid out, or there is no last line to ask.
    const auto lastLineBottom = [](const QTextDocument &document) {
        const QTextLayout *layout = document.lastBlock().layout();
        const QTextLine line = layout->lineAt(layout->lineCount() - 1);
        return static_cast<int>(std::ceil(layout->position().y() + line.y() + line.height()));
    };
    for (const char *theme : {"light", "dark"}) {
        for (const int width : {400, 1200}) {
            const QString tag = QStringLiteral("%1_%2").arg(QString::fromLatin1(theme)).arg(width);
            openWindow(QSize(width, 900), QString::fromLatin1(theme));
            auto *column = new PostsCardColumn(client(), deps(), true);
            column->setPosts({Json{{"id", "6650a1f0c0ffee0000000b01"},
                                   {"text", "Первая строка\nВторая строка без вложений"},
                                   {"author", Json{{"name", "Анна"}}}},
                              seededPost(kBorisMediaPost)});
            push(column);
            settleEvents();
            const auto built = column->builtCards();
            ASSERT_EQ(built.size(), 2u) << tag.toStdString();

            const auto [text, rule] = partsOf(built[0].second);
            ASSERT_TRUE(text && rule);
            const QTextDocument &document = text->document();
            ASSERT_EQ(document.blockCount(), 2);
            // First makes sure that there is extra room under the last line; without it the next
            // check would hold for a text that trims nothing.
            EXPECT_LT(lastLineBottom(document), std::ceil(document.size().height())) << tag.toStdString();
            EXPECT_EQ(text->geometry().height(), lastLineBottom(document)) << tag.toStdString();
            // QRect's bottom is the last pixel inside, hence the 1. A text from 100 with a height
            // of 40 has its bottom at 139, so with a spacing of 8 the rule would start at 148.
            EXPECT_EQ(rule->geometry().top(), text->geometry().bottom() + 1 + built[0].second->findChild<PostCardSurface *>()->layout()->spacing())
                << tag.toStdString();

            const auto [photoText, photoRule] = partsOf(built[1].second);
            ASSERT_TRUE(photoText && photoRule);
            // Here photos follow the text, so it keeps the document's full height, the room under
            // the last line included.
            EXPECT_EQ(photoText->geometry().height(), std::ceil(photoText->document().size().height())) << tag.toStdString();
            saveScreenshot(window.root.get(), QStringLiteral("posts_card_text_only_") + tag);
            // Drops this look's window, and the cards with it, before the next one is opened, so
            // the pointers taken above end with the round.
            window = {};
        }
    }
}

} // namespace
} // namespace velmina::testing
