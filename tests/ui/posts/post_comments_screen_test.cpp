// The comments of a post against the test server: the ring and then the
// empty text; a next page repeating comments adds only the new ones; the
// focused comment off the first page first with its border and not added
// again, another post's dropped; a pull keeps the whole first page; three
// attachments at most, the second of three failing keeping the first;
// "disabled" without a composer; the three menus, a deleted comment, an
// answer whose comment is gone; an edit with its revision and no client
// id, moved to the top; a cancel; a refused consent and a failed send
// keeping everything, the retry with the same client id; the screen's
// states in each look.

#include "ui/posts/posts_view_test.h"

#include "services/posts/post_comments.h"
#include "ui/layout/overlay_host.h"
#include "ui/posts/post_card_column.h"
#include "ui/posts/post_comments_screen.h"
#include "ui/posts/post_glyphs.h"
#include "ui/posts/post_rich_text.h"
#include "ui/widgets/tab_pull_refresh.h"
#include "ui/widgets/velmina_states.h"
#include "theme/theme_scope.h"
#include "theme/velmina_theme.h"
#include "ui/posts/posts_people.h"
#include "ui/posts/posts_profile_screen.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>

namespace velmina::testing {
namespace {

// Fixture that answers the screen's outside questions from its own fields: consent, the file
// picker and the chat page. A test sets a field, clicks in the screen, then waits for the result
// by running events. The helpers below look comments up by text or id in the newest screen that
// open() made.
class PostCommentsScreenTest : public PostsViewTest {
protected:
    // Can be called several times in a test: each call pushes a new screen and points `screen` at
    // it. Size and theme count just when there is no window yet, so a test that wants another look
    // must first reset `window`, as the two tests at the end do.
    PostCommentsScreen *open(const Json &post, std::optional<QString> focus = std::nullopt, QSize size = QSize(400, 760),
                             const QString &theme = QStringLiteral("light"))
    {
        if (!window.root)
            openWindow(size, theme);
        PostsDeps with = deps();
        // The answer is read from the fixture when the screen asks, not when it opens, so a test
        // may flip consentAllows between two sends on the same screen.
        with.discussion.consent = [this](QWidget *, QString category) -> QCoro::Task<bool> {
            consentAsked << category;
            if (whileAsked)
                whileAsked();
            co_return consentAllows;
        };
        // nextPick is copied out and not cleared: another click on the attach button gets the same
        // files again until the test sets new ones.
        with.discussion.pickFiles = [this](QWidget *, QStringList extensions) -> QCoro::Task<std::optional<std::vector<PostUploadFile>>> {
            pickedWith = extensions;
            co_return nextPick;
        };
        // Assigned by value here, unlike the two answers above, so a test has to set chatPage
        // before it calls open().
        with.chatPage = chatPage;
        screen = new PostCommentsScreen(client(), post, std::move(focus), false, with);
        push(screen);
        settleEvents();
        return screen;
    }
    // Waits until loading is over, whichever way it ended: a first page that failed counts as
    // loaded too, and the caller has to look at error() to tell. A screen that is gone never
    // counts.
    bool loaded() { return processEventsUntil([&] { return screen && !screen->loading(); }); }
    // Comments of the people on the post, oldest first; their ids.
    QStringList seedComments(const QString &postId, int count, const QString &author = kDmitry, bool atStart = false)
    {
        Json comments = Json::array();
        // Texts are numbered from 0 in each call, so a count of 2 gives "Комментарий 0" and
        // "Комментарий 1". A second call repeats the same texts; tell such comments apart by the
        // returned ids.
        for (int i = 0; i < count; ++i)
            comments.push_back(Json{{"userId", author.toStdString()}, {"text", "Комментарий " + std::to_string(i)}});
        // With atStart the new comments go before those the post already has, which moves the
        // others on by as many places.
        const Json made = control.post(QStringLiteral("/__test/posts/comments"),
                                       Json{{"postId", postId.toStdString()}, {"comments", comments}, {"atStart", atStart}});
        QStringList ids;
        for (const Json &id : made["ids"])
            ids << QString::fromStdString(id.get<std::string>());
        return ids;
    }
    // Ids in the order the screen lists them, so tests can check order and repeats as well as
    // presence.
    QStringList listedIds()
    {
        QStringList ids;
        for (const Json &one : screen->comments())
            ids << commentId(one);
        return ids;
    }
    // The first comment with exactly this text, or null. The pointer leads into the screen's own
    // list, so use it before events run that could change that list.
    const Json *listed(const QString &text)
    {
        for (const Json &one : screen->comments())
            if (readText(one, {"text"}) == text)
                return &one;
        return nullptr;
    }
    // Matches the stored text and not what is drawn, so markup has to be written out, as in
    // "Отличные **фото**!". Null when no comment has the text.
    PostCommentCard *cardWithText(const QString &text)
    {
        const Json *one = listed(text);
        return one ? screen->cardOf(commentId(*one)) : nullptr;
    }
    // Empty when no snack is up, which lets a wait on a non-empty text stand for "some message
    // appeared".
    QString snack() { return window.overlays->currentSnack() ? window.overlays->currentSnack()->text() : QString(); }
    // Typed key by key, as text (the letters are not ASCII keys).
    static void typeInto(QWidget *field, const QString &text)
    {
        for (const QChar ch : text)
            QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
    }
    void typeComment(const QString &text)
    {
        // The click goes to the viewport because that is the widget that receives the mouse in a
        // scroll area; it gives the field the keyboard. Text already in the field stays.
        QTest::mouseClick(screen->textField()->viewport(), Qt::LeftButton);
        typeInto(screen->textField(), text);
    }
    // A post of Anna's own, as she reads it.
    Json annasPost()
    {
        // Each call makes another post, so a test starts with a discussion that has no comments of
        // its own yet.
        const Json made = control.post(QStringLiteral("/__test/posts"),
                                       Json{{"userId", kAnna.toStdString()}, {"posts", Json::array({Json{{"text", "Пост Анны"}}})}});
        return seededPost(QString::fromStdString(made["posts"][0]["id"].get<std::string>()));
    }
    static PostUploadFile file(const QString &name, qint64 size = 64)
    {
        // The declared size and the real bytes part ways above 64: a file one byte over the limit
        // declares that size but carries 64 bytes, so the limit is tried without a large buffer.
        return {.name = name, .declaredSize = size, .bytes = QByteArray(static_cast<int>(std::min<qint64>(size, 64)), 'x')};
    }

    // Turns null when the screen is destroyed, for instance with its window. loaded() checks for
    // that; the lookup helpers do not, so call them while a screen is open.
    QPointer<PostCommentsScreen> screen;
    std::function<QWidget *(QString, QString)> chatPage;
    // The categories asked for, in order. It also shows that a send got as far as the question.
    QStringList consentAsked;
    bool consentAllows = true;
    // Runs inside the question, after its category is noted and before the answer is given.
    std::function<void()> whileAsked;
    QStringList pickedWith;
    // Unset, the picker answers with no choice at all rather than with an empty list.
    std::optional<std::vector<PostUploadFile>> nextPick;
};

TEST_F(PostCommentsScreenTest, TheRingWhileTheFirstPageLoadsThenTheEmptyText)
{
    const Json post = annasPost();
    // Set before open(), because opening the screen is what sends this request. The held answer
    // keeps the loading state still while it is checked.
    fault(Json{{"route", "GET /api/posts/:pid/comments"}, {"afterRoute", true}, {"hold", true}});
    open(post);
    ASSERT_TRUE(processEventsUntil([&] { return requests(QStringLiteral("GET /api/posts/:pid/comments")).size() == 1; }));
    // isVisibleTo asks whether the ring would show if the screen did, so nothing above the screen
    // can change the result.
    EXPECT_TRUE(screen->spinner()->isVisibleTo(screen));
    EXPECT_FALSE(screen->emptyLabel()->isVisibleTo(screen));
    control.post(QStringLiteral("/__test/release"));
    ASSERT_TRUE(loaded());
    EXPECT_FALSE(screen->spinner()->isVisibleTo(screen));
    EXPECT_TRUE(screen->emptyLabel()->isVisibleTo(screen));
    EXPECT_EQ(screen->emptyLabel()->text(), QStringLiteral("Комментариев пока нет"));
    EXPECT_TRUE(screen->comments().empty());
    EXPECT_TRUE(screen->titleBar());
}

TEST_F(PostCommentsScreenTest, ANextPageRepeatingCommentsAddsOnlyTheNewOnesAndAPullKeepsTheFirstPage)
{
    const Json post = annasPost();
    const QString id = readText(post, {"id"});
    // Five more than the page of 20, so a second page exists and a cursor for it is expected.
    const QStringList first = seedComments(id, 25);
    open(post);
    ASSERT_TRUE(loaded());
    ASSERT_EQ(screen->comments().size(), 20u);
    ASSERT_TRUE(screen->nextCursor());
    // Two new ones before the others push the last two of the first page
    // onto the second.
    seedComments(id, 2, kDmitry, true);
    // The service now has two new comments, then the 25. Its second page starts at place 20 and so
    // holds first[18] to first[24]: seven comments, of which two are already listed. Adding the
    // other five gives exactly the original 25; the two new ones stay unseen until the pull.
    QTest::mouseClick(screen->moreButton(), Qt::LeftButton);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(listedIds(), first.mid(0, 25));
    EXPECT_FALSE(screen->nextCursor());

    // A pull: the first page as the service has it now, whole.
    screen->startRefresh();
    ASSERT_TRUE(processEventsUntil([&] { return screen->loading(); }) || true);
    ASSERT_TRUE(loaded());
    // The pull goes back to one page: the two new comments and first[0] to first[17] make 20,
    // though 25 were listed before.
    EXPECT_EQ(screen->comments().size(), 20u);
    EXPECT_EQ(listedIds().mid(2), first.mid(0, 18));
}

TEST_F(PostCommentsScreenTest, AFocusedCommentOffTheFirstPageIsFirstWithItsBorderAndNotAddedAgain)
{
    const Json post = annasPost();
    const QStringList ids = seedComments(readText(post, {"id"}), 25);
    // Index 22 lies past the 20 of the first page, so the screen has to fetch this comment by
    // itself: 20 and the focused one make the 21 expected below.
    open(post, ids[22]);
    ASSERT_TRUE(loaded());
    ASSERT_EQ(screen->comments().size(), 21u);
    EXPECT_EQ(listedIds().first(), ids[22]);
    ASSERT_TRUE(screen->cardOf(ids[22]));
    EXPECT_TRUE(screen->cardOf(ids[22])->focused());
    EXPECT_FALSE(screen->cardOf(ids[0])->focused());
    EXPECT_EQ(requests(QStringLiteral("GET /api/posts/comments/:id")).size(), 1u);
    QTest::mouseClick(screen->moreButton(), Qt::LeftButton);
    ASSERT_TRUE(loaded());
    // The second page holds indexes 20 to 24, and 22 is already at the top. Four are added to the
    // 21, not five.
    EXPECT_EQ(screen->comments().size(), 25u);
    EXPECT_EQ(listedIds().count(ids[22]), 1);
}

TEST_F(PostCommentsScreenTest, AnotherPostsFocusedCommentIsDropped)
{
    // A real comment with a valid id, but under Boris's post: it can be found, and must still not
    // appear among the comments of Anna's.
    const QStringList elsewhere = seedComments(kBorisMediaPost, 1);
    const Json post = annasPost();
    seedComments(readText(post, {"id"}), 2);
    open(post, elsewhere[0]);
    ASSERT_TRUE(loaded());
    EXPECT_EQ(screen->comments().size(), 2u);
    EXPECT_FALSE(listedIds().contains(elsewhere[0]));
}

TEST_F(PostCommentsScreenTest, TheSeededDiscussionMenusADeletedCommentAndAnAnswerWhoseCommentIsGone)
{
    open(seededPost(kBorisMediaPost));
    ASSERT_TRUE(loaded());
    // Anna's own comment on Boris's post; Dmitry's on it.
    ASSERT_TRUE(cardWithText(QStringLiteral("А где это снято?")));
    EXPECT_EQ(cardWithText(QStringLiteral("А где это снято?"))->menuKeys(), (QStringList{"reply", "edit", "delete"}));
    PostCommentCard *dmitry = cardWithText(QStringLiteral("Отличные **фото**!"));
    ASSERT_TRUE(dmitry);
    EXPECT_EQ(dmitry->menuKeys(), (QStringList{"reply", "report"}));
    EXPECT_FALSE(dmitry->findChildren<PostPhotoGrid *>().isEmpty());

    PostCommentCard *deleted = cardWithText(QStringLiteral("Комментарий удалён"));
    ASSERT_TRUE(deleted);
    // A deleted comment keeps its place and a text, but offers nothing to act on.
    EXPECT_FALSE(deleted->menuButton());
    EXPECT_FALSE(deleted->likeButton());
    EXPECT_TRUE(deleted->findChild<PostRichText *>());

    PostCommentCard *orphan = cardWithText(QStringLiteral("Отвечаю на удалённый"));
    ASSERT_TRUE(orphan && orphan->parentBlock());
    // The block stays to show that this was an answer; it is disabled because there is no comment
    // left to jump to. The answer below, whose parent exists, is the contrast.
    EXPECT_FALSE(orphan->parentBlock()->isEnabled());
    PostCommentCard *answer = cardWithText(QStringLiteral("Спасибо, @dmitry"));
    ASSERT_TRUE(answer && answer->parentBlock());
    EXPECT_TRUE(answer->parentBlock()->isEnabled());

    // Boris's comment on Anna's own post: she may delete and report it.
    const Json post = annasPost();
    seedComments(readText(post, {"id"}), 1, kBoris);
    // The fourth argument is true here and false in open(): this screen has no title bar of its
    // own, which the last check confirms.
    auto *own = new PostCommentsScreen(client(), post, std::nullopt, true, deps());
    push(own);
    // loaded() watches `screen`, not this second one, so the wait is spelled out. It also asks for
    // a card, since front() on an empty list is undefined.
    ASSERT_TRUE(processEventsUntil([&] { return !own->loading() && !own->cards().empty(); }));
    EXPECT_EQ(own->cards().front()->menuKeys(), (QStringList{"reply", "delete", "report"}));
    EXPECT_FALSE(own->titleBar());
}

// A commenter's profile gets the discussion's tools: without them its
// "Написать" could only say the chat is unavailable.
TEST_F(PostCommentsScreenTest, ACommentersProfileOpenedFromTheCommentCanBeWrittenTo)
{
    QString titled;
    chatPage = [&titled](QString, QString title) -> QWidget * {
        titled = title;
        auto *page = new QLabel(QStringLiteral("чат"));
        // The name is how the test finds this page in the window later.
        page->setObjectName(QStringLiteral("test-chat-page"));
        return page;
    };
    open(seededPost(kBorisMediaPost));
    ASSERT_TRUE(loaded());
    PostCommentCard *dmitry = cardWithText(QStringLiteral("Отличные **фото**!"));
    ASSERT_TRUE(dmitry);
    QTest::mouseClick(dmitry->findChild<QWidget *>(QStringLiteral("PostCommentAvatar")), Qt::LeftButton);
    PostsProfileScreen *his = nullptr;
    // The profile opens and loads through events, so it is searched for anew on each pass. Being
    // visible is not enough: its data has to be there before the button is looked for.
    ASSERT_TRUE(processEventsUntil([&] {
        his = window.root->findChild<PostsProfileScreen *>();
        return his && his->isVisible() && his->profile();
    }));
    auto *write = his->findChild<QPushButton *>(QStringLiteral("PostsProfileMessage"));
    ASSERT_TRUE(write);
    ASSERT_TRUE(processEventsUntil([&] { return write->isVisible(); }));
    QTest::mouseClick(write, Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] {
        auto *page = window.root->findChild<QWidget *>(QStringLiteral("test-chat-page"));
        return page && page->isVisible();
    })) << "the profile had no way to the chat";
    EXPECT_FALSE(titled.isEmpty());
}

TEST_F(PostCommentsScreenTest, AJumpToTheParentFocusesItFirst)
{
    open(seededPost(kBorisMediaPost));
    ASSERT_TRUE(loaded());
    PostCommentCard *answer = cardWithText(QStringLiteral("Спасибо, @dmitry"));
    ASSERT_TRUE(answer);
    // Copied before the click, since the jump loads the list again and the card may not outlive
    // that. The dereference relies on this comment being an answer.
    const QString parent = *commentParentId(answer->comment());
    QTest::mouseClick(answer->parentBlock(), Qt::LeftButton);
    // The focus id and the end of loading are both needed: the id alone could already be set while
    // the old list is still shown.
    ASSERT_TRUE(processEventsUntil([&] { return screen->focusId() == parent && !screen->loading(); }));
    // The parent is one of the five seeded comments, so putting it first moves it and the count
    // stays five.
    EXPECT_EQ(listedIds().first(), parent);
    EXPECT_EQ(screen->comments().size(), 5u) << "the jump keeps the whole page";
    ASSERT_TRUE(screen->cardOf(parent));
    EXPECT_TRUE(screen->cardOf(parent)->focused());
}

TEST_F(PostCommentsScreenTest, ThreeAttachmentsAtMost)
{
    open(annasPost());
    ASSERT_TRUE(loaded());
    nextPick = std::vector<PostUploadFile>{file(QStringLiteral("a.png")), file(QStringLiteral("b.pdf"))};
    QTest::mouseClick(screen->attachButton(), Qt::LeftButton);
    // Waiting for sending() to end as well keeps the next click on the attach button from falling
    // into an upload still under way.
    ASSERT_TRUE(processEventsUntil([&] { return screen->attachments().size() == 2 && !screen->sending(); }));
    EXPECT_TRUE(pickedWith.contains(QStringLiteral("docx")));
    EXPECT_EQ(screen->chips().size(), 2);

    // Two held and two picked would make four, one over the limit. The pick is refused whole:
    // c.png is not taken although it would have fitted, and the upload count stays at two.
    nextPick = std::vector<PostUploadFile>{file(QStringLiteral("c.png")), file(QStringLiteral("d.png"))};
    QTest::mouseClick(screen->attachButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return snack() == QStringLiteral("До трёх вложений в комментарии"); }));
    EXPECT_EQ(screen->attachments().size(), 2u);
    EXPECT_EQ(requests(QStringLiteral("POST /api/posts/media")).size(), 2u);

    // Two and one make exactly three, which is still allowed.
    nextPick = std::vector<PostUploadFile>{file(QStringLiteral("c.png"))};
    QTest::mouseClick(screen->attachButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return screen->attachments().size() == 3 && !screen->sending(); }));
    EXPECT_EQ(readText(screen->attachments()[2], {"name"}), QStringLiteral("c.png"));
}

TEST_F(PostCommentsScreenTest, TheSecondOfThreeFailingKeepsTheFirstAndUploadsNoThird)
{
    open(annasPost());
    ASSERT_TRUE(loaded());
    // The files go one after another. a.png is uploaded, big.pdf is one byte over the limit and
    // stops the run, and c.png is not reached. The single upload request below shows that big.pdf
    // was turned down before anything was sent for it.
    nextPick = std::vector<PostUploadFile>{file(QStringLiteral("a.png")), file(QStringLiteral("big.pdf"), kPostsFileLimit + 1),
                                           file(QStringLiteral("c.png"))};
    QTest::mouseClick(screen->attachButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !snack().isEmpty() && !screen->sending(); }));
    ASSERT_EQ(screen->attachments().size(), 1u);
    EXPECT_EQ(readText(screen->attachments()[0], {"name"}), QStringLiteral("a.png"));
    EXPECT_EQ(requests(QStringLiteral("POST /api/posts/media")).size(), 1u);
}

TEST_F(PostCommentsScreenTest, DisabledCommentsShowTheListWithoutTheComposer)
{
    Json post = seededPost(kBorisMediaPost);
    // Changes just the copy handed to the screen; the post on the server keeps its policy. The
    // five seeded comments are still listed, and the composer is not built at all.
    post["commentsPolicy"] = "disabled";
    open(post);
    ASSERT_TRUE(loaded());
    EXPECT_FALSE(screen->composerBox());
    EXPECT_EQ(screen->comments().size(), 5u);
}

TEST_F(PostCommentsScreenTest, AnAnswerGoesWithItsParentAndAnEditWithItsRevisionToTheTop)
{
    open(seededPost(kBorisMediaPost));
    ASSERT_TRUE(loaded());
    PostCommentCard *dmitry = cardWithText(QStringLiteral("Отличные **фото**!"));
    ASSERT_TRUE(dmitry);
    // Kept as a copy for the check of parentId below, because sending changes the list the card
    // belongs to.
    const QString dmitryId = commentId(dmitry->comment());
    dmitry->runMenu(QStringLiteral("reply"));
    EXPECT_TRUE(screen->modeLine()->isVisibleTo(screen));
    EXPECT_EQ(screen->modeLine()->text(), QStringLiteral("Ответ: ") + readText(commentAuthor(dmitry->comment()), {"name"}));
    typeComment(QStringLiteral("Где-то в горах"));
    QTest::mouseClick(screen->sendButton(), Qt::LeftButton);
    // The five seeded comments and the new one. Checking the count too keeps the wait from passing
    // before the answer has been put in the list.
    ASSERT_TRUE(processEventsUntil([&] { return !screen->sending() && screen->comments().size() == 6; }));
    EXPECT_EQ(consentAsked, QStringList{"comments"});
    const Json sent = bodiesOf(QStringLiteral("POST /api/posts/:pid/comments")).back();
    EXPECT_EQ(sent["parentId"], dmitryId.toStdString());
    EXPECT_EQ(sent["text"], "Где-то в горах");
    // Without attachments the field is still sent, as an empty array.
    EXPECT_EQ(sent["media"], Json::array());
    EXPECT_EQ(readText(screen->comments()[0], {"text"}), QStringLiteral("Где-то в горах"));
    EXPECT_FALSE(screen->replyTo());
    EXPECT_TRUE(screen->textField()->toPlainText().isEmpty());

    // Anna edits her older comment: it goes to the top, once.
    PostCommentCard *own = cardWithText(QStringLiteral("А где это снято?"));
    ASSERT_TRUE(own);
    // A copy of the comment as it was before the edit: its revision is what the request must
    // carry, and its id is used afterwards to find the edited one.
    const Json before = own->comment();
    own->runMenu(QStringLiteral("edit"));
    EXPECT_EQ(screen->textField()->toPlainText(), QStringLiteral("А где это снято?"));
    EXPECT_EQ(screen->modeLine()->text(), QStringLiteral("Редактирование"));
    QTest::mouseClick(screen->textField()->viewport(), Qt::LeftButton);
    // The click leaves the caret wherever it landed in the old text. Going to the end of the
    // document makes the typed words an addition, which the exact text checked below depends on.
    QTest::keyClick(screen->textField(), Qt::Key_End, Qt::ControlModifier);
    typeInto(screen->textField(), QStringLiteral(" Очень красиво"));
    QTest::mouseClick(screen->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !screen->sending() && !screen->editing(); }));
    const Json edit = bodiesOf(QStringLiteral("PATCH /api/posts/comments/:id")).back();
    EXPECT_EQ(edit["expectedRevision"], before["revision"]);
    EXPECT_FALSE(edit.contains("clientId"));
    EXPECT_EQ(readText(screen->comments()[0], {"text"}), QStringLiteral("А где это снято? Очень красиво"));
    // The edited comment is moved, not added: its id appears once and the total stays at the six
    // reached by the answer.
    EXPECT_EQ(listedIds().count(commentId(before)), 1);
    EXPECT_EQ(screen->comments().size(), 6u);
}

TEST_F(PostCommentsScreenTest, ACancelDropsTheTextAndTheAttachments)
{
    open(seededPost(kBorisMediaPost));
    ASSERT_TRUE(loaded());
    cardWithText(QStringLiteral("А где это снято?"))->runMenu(QStringLiteral("edit"));
    // The comment being edited has no attachments, so the one counted below is surely the picked
    // file.
    EXPECT_EQ(screen->attachments().size(), 0u);
    nextPick = std::vector<PostUploadFile>{file(QStringLiteral("a.png"))};
    QTest::mouseClick(screen->attachButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return screen->attachments().size() == 1 && !screen->sending(); }));
    // The upload is already finished here, so the cancel has to drop a file the server has
    // accepted as well as the text.
    QTest::mouseClick(screen->cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(screen->editing());
    EXPECT_TRUE(screen->textField()->toPlainText().isEmpty());
    EXPECT_TRUE(screen->attachments().empty());
    EXPECT_TRUE(screen->chips().isEmpty());
    EXPECT_FALSE(screen->modeLine()->isVisibleTo(screen));
}

TEST_F(PostCommentsScreenTest, ARefusedConsentOrAFailedSendKeepsEverythingAndTheRetryRepeatsTheClientId)
{
    open(seededPost(kBorisMediaPost));
    ASSERT_TRUE(loaded());
    cardWithText(QStringLiteral("Отличные **фото**!"))->runMenu(QStringLiteral("reply"));
    nextPick = std::vector<PostUploadFile>{file(QStringLiteral("a.png"))};
    QTest::mouseClick(screen->attachButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return screen->attachments().size() == 1 && !screen->sending(); }));
    typeComment(QStringLiteral("Спасибо"));
    // Taken before the first attempt, to be compared after the failure and after the success.
    const QString clientId = screen->clientId();

    consentAllows = false;
    QTest::mouseClick(screen->sendButton(), Qt::LeftButton);
    // sending() alone is also false before the send has begun; the noted category shows that the
    // question was really reached.
    ASSERT_TRUE(processEventsUntil([&] { return !consentAsked.isEmpty() && !screen->sending(); }));
    EXPECT_EQ(bodiesOf(QStringLiteral("POST /api/posts/:pid/comments")).size(), 0u);
    EXPECT_TRUE(screen->replyTo());
    EXPECT_EQ(screen->attachments().size(), 1u);
    EXPECT_EQ(screen->textField()->toPlainText(), QStringLiteral("Спасибо"));
    // Saying no is the person's choice and not a failure, so no error is shown.
    EXPECT_FALSE(screen->error());

    consentAllows = true;
    fault(Json{{"route", "POST /api/posts/:pid/comments"}, {"status", 503}, {"body", Json{{"error", "Сервис занят"}}}});
    QTest::mouseClick(screen->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return screen->error() && !screen->sending(); }));
    EXPECT_TRUE(screen->errorBanner()->isVisibleTo(screen));
    // The service's own error text, followed by the offer to try again.
    EXPECT_EQ(screen->errorBanner()->text(), QStringLiteral("Сервис занят · Повторить"));
    EXPECT_TRUE(screen->replyTo());
    EXPECT_EQ(screen->attachments().size(), 1u);
    EXPECT_EQ(screen->textField()->toPlainText(), QStringLiteral("Спасибо"));
    EXPECT_EQ(screen->clientId(), clientId);

    QTest::mouseClick(screen->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !screen->sending() && !screen->replyTo(); }));
    const std::vector<Json> sent = bodiesOf(QStringLiteral("POST /api/posts/:pid/comments"));
    // Two, though the button was pressed three times: the refused consent sent nothing, then came
    // the 503 and the retry. The same client id in both lets the service recognise the retry as
    // the same comment.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0]["clientId"], sent[1]["clientId"]);
    EXPECT_EQ(sent[1]["clientId"], clientId.toStdString());
    // Success brings a fresh id; with the old one the next comment would look like a repeat of
    // this one.
    EXPECT_NE(screen->clientId(), clientId);
    EXPECT_FALSE(screen->error());
}

TEST_F(PostCommentsScreenTest, AfterSendingTheFieldHasTheKeyboardBackNotACardsMenu)
{
    open(seededPost(kBorisMediaPost));
    ASSERT_TRUE(loaded());
    // The consent's sheet takes the keyboard and, closing, leaves it on a
    // card's menu button.
    whileAsked = [this] { cardWithText(QStringLiteral("Отличные **фото**!"))->menuButton()->setFocus(Qt::TabFocusReason); };
    typeComment(QStringLiteral("Первый"));
    // The field must have the keyboard before sending, so that having it at the end means it was
    // given back.
    ASSERT_TRUE(screen->textField()->hasFocus());
    QTest::mouseClick(screen->sendButton(), Qt::LeftButton);
    ASSERT_TRUE(processEventsUntil([&] { return !screen->sending() && listed(QStringLiteral("Первый")); }));
    // Shows that the question was asked, and with it that the focus really was taken away in
    // between.
    EXPECT_EQ(consentAsked, QStringList{QStringLiteral("comments")});
    EXPECT_TRUE(screen->textField()->hasFocus()) << "the keyboard is on "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
}

TEST_F(PostCommentsScreenTest, ALikeChangesTheCommentWhenTheAnswerComes)
{
    open(seededPost(kBorisMediaPost));
    ASSERT_TRUE(loaded());
    PostCommentCard *dmitry = cardWithText(QStringLiteral("Отличные **фото**!"));
    ASSERT_TRUE(dmitry && dmitry->likeButton());
    QTest::mouseClick(dmitry->likeButton(), Qt::LeftButton);
    // Looks the comment up on each pass, because the change comes with the server's answer and not
    // with the click.
    ASSERT_TRUE(processEventsUntil([&] { return commentLiked(*listed(QStringLiteral("Отличные **фото**!"))); }));
    EXPECT_EQ(bodiesOf(QStringLiteral("PUT /api/posts/comments/:id/reaction")).back(), (Json{{"value", 1}}));
    // The card is found again instead of using the earlier pointer, since an updated comment may
    // have got a new card.
    PostCommentCard *again = cardWithText(QStringLiteral("Отличные **фото**!"));
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->likeButton()->isActive());
    EXPECT_EQ(again->likeButton()->value(), QStringLiteral("1"));
}

TEST_F(PostCommentsScreenTest, TheFocusBorderIsOneAndAHalfPixelsOfThePrimaryColour)
{
    struct Look {
        QSize size;
        const char *theme;
    };
    for (const Look look : {Look{QSize(400, 760), "light"}, Look{QSize(1200, 800), "dark"}}) {
        // Drops the window of the previous look; without this open() would keep it, and its size
        // and theme with it.
        window = {};
        open(seededPost(kBorisMediaPost), std::nullopt, look.size, QString::fromLatin1(look.theme));
        ASSERT_TRUE(loaded());
        PostCommentCard *dmitry = cardWithText(QStringLiteral("Отличные **фото**!"));
        ASSERT_TRUE(dmitry);
        // Read from the card's own theme, so the same check holds in the light and the dark look.
        const QColor primary = themeOf(dmitry).scheme.primary;
        // Draws a separate 300 by 200 card and reads two pixels at the middle of its top side, far
        // from the corners: row 0 lies in the border, row 2 is past its one and a half pixels.
        // Both cards show the same comment, so they differ just in being focused.
        const auto edgeOf = [&](bool focused) {
            auto *card = new PostCommentCard(client(), dmitry->comment(), seededPost(kBorisMediaPost), focused, {}, screen);
            card->resize(300, 200);
            const QImage image = card->grab().toImage();
            delete card;
            return std::pair{image.pixelColor(150, 0), image.pixelColor(150, 2)};
        };
        const auto [focusedEdge, focusedInside] = edgeOf(true);
        const auto [plainEdge, plainInside] = edgeOf(false);
        // Adds up the differences of the three channels, leaving room for smoothing at the edge:
        // 10 off in each makes 30 and passes, 20, 10 and 10 make 40 and do not.
        const auto near = [](const QColor &a, const QColor &b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 40;
        };
        EXPECT_TRUE(near(focusedEdge, primary)) << focusedEdge.name().toStdString() << " " << primary.name().toStdString();
        EXPECT_FALSE(near(plainEdge, primary));
        // Below the stroke's pixel and a half, the card's own surface.
        EXPECT_TRUE(near(focusedInside, plainInside));
        cardWithText(QStringLiteral("Отличные **фото**!"))->runMenu(QStringLiteral("reply"));
        settleEvents();
        // Gives names such as post-comments-400-light.png, relative to the working directory.
        window.root->grab().save(QStringLiteral("post-comments-%1-%2.png").arg(look.size.width()).arg(QLatin1String(look.theme)));
    }
}

TEST_F(PostCommentsScreenTest, TheDiscussionTheComposerAndTheEmptyAndFailedPagesInEachLook)
{
    struct Look {
        QSize size;
        const char *theme;
    };
    for (const Look look : {Look{QSize(400, 760), "light"}, Look{QSize(400, 760), "dark"}, Look{QSize(1200, 800), "light"},
                            Look{QSize(1200, 800), "dark"}}) {
        window = {};
        // For example "light_400", so the pictures of the four looks do not overwrite one another.
        const QString suffix = QStringLiteral("%1_%2").arg(QLatin1String(look.theme)).arg(look.size.width());
        // The seeded discussion: a deleted comment and an answer whose
        // comment is gone, at its end.
        open(seededPost(kBorisMediaPost), std::nullopt, look.size, QString::fromLatin1(look.theme));
        ASSERT_TRUE(loaded());
        ASSERT_TRUE(cardWithText(QStringLiteral("Комментарий удалён")));
        // The two comments this picture is for are at the end of the list and may lie below the
        // visible part.
        screen->column()->verticalScrollBar()->setValue(screen->column()->verticalScrollBar()->maximum());
        settleEvents();
        saveScreenshot(window.root.get(), QStringLiteral("post_comments_discussion_end_") + suffix);

        // An answer to Dmitry under way with two attachments, then sending,
        // on a post of Anna's (what is sent stays out of the seeded one).
        const Json annas = annasPost();
        seedComments(readText(annas, {"id"}), 1);
        // Opens in the window of this look, on top of the previous screen; the default size and
        // theme are ignored because the window exists.
        open(annas);
        ASSERT_TRUE(loaded());
        PostCommentCard *dmitry = cardWithText(QStringLiteral("Комментарий 0"));
        ASSERT_TRUE(dmitry);
        dmitry->runMenu(QStringLiteral("reply"));
        nextPick = std::vector<PostUploadFile>{file(QStringLiteral("прогулка.png")), file(QStringLiteral("маршрут.pdf"))};
        QTest::mouseClick(screen->attachButton(), Qt::LeftButton);
        ASSERT_TRUE(processEventsUntil([&] { return screen->attachments().size() == 2 && !screen->sending(); }));
        typeComment(QStringLiteral("Вот мой маршрут"));
        settleEvents();
        saveScreenshot(window.root.get(), QStringLiteral("post_comments_reply_chips_") + suffix);
        // Holding the answer keeps the sending state on the screen long enough for its picture. It
        // is limited to one request, so later sends are not held.
        fault(Json{{"route", "POST /api/posts/:pid/comments"}, {"afterRoute", true}, {"hold", true}, {"times", 1}});
        QTest::mouseClick(screen->sendButton(), Qt::LeftButton);
        ASSERT_TRUE(processEventsUntil([&] { return screen->sending(); }));
        settleEvents();
        saveScreenshot(window.root.get(), QStringLiteral("post_comments_sending_") + suffix);
        // The comment goes after its two uploads.
        ASSERT_TRUE(control.releaseWhenHeld());
        // The send is let finish before the next screen opens, since `screen` will then point at
        // another one.
        ASSERT_TRUE(processEventsUntil([&] { return !screen->sending(); }));

        // A post without comments, then a first page that failed.
        open(annasPost());
        ASSERT_TRUE(loaded());
        settleEvents();
        saveScreenshot(window.root.get(), QStringLiteral("post_comments_empty_") + suffix);
        // Set after the empty post has loaded and for one request, so it hits the first page of
        // the next post and nothing in the following look.
        fault(Json{{"route", "GET /api/posts/:pid/comments"}, {"status", 400}, {"body", Json{{"error", "Комментарии недоступны"}}}, {"times", 1}});
        open(annasPost());
        ASSERT_TRUE(loaded());
        ASSERT_TRUE(screen->error());
        EXPECT_TRUE(screen->errorBanner()->isVisibleTo(screen));
        EXPECT_FALSE(screen->emptyLabel()->isVisibleTo(screen)) << "a failed page is no post without comments";
        settleEvents();
        saveScreenshot(window.root.get(), QStringLiteral("post_comments_error_") + suffix);
    }
}

} // namespace
} // namespace velmina::testing
