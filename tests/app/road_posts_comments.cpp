/*
 * Walks through the discussion under a post as one long session: a comment with a photo, an answer
 * to another comment, an edit of that answer, and a return to the same post through a
 * notifications link. It steers by clicks and keys but judges progress by the screens' own lists,
 * and at two points by what the test server has recorded. Later steps rest on earlier ones:
 * consent is granted with the first comment, and the final count of requests covers both sends.
 * New comments are expected at the front of the list, which is where the road looks for what it
 * has just sent.
 */
#include "app/road_posts_comments.h"

#include "app/person_at_window.h"
#include "app/road_posts_links.h"
#include "app/road_posts_support.h"
#include "app/road_support.h"
#include "config/site_hosts.h"
#include "l10n/tr.h"
#include "services/posts/post_comments.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "ui/posts/post_card.h"
#include "ui/posts/post_card_column.h"
#include "ui/posts/post_comments_screen.h"
#include "ui/posts/post_detail_screen.h"
#include "ui/posts/post_glyphs.h"
#include "ui/posts/posts_activity_screen.h"
#include "ui/posts/posts_tab.h"
#include "ui/shell/main_shell.h"

#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtGui/QWindow>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <gtest/gtest.h>
#include <algorithm>

namespace velmina::testing {
namespace {

// The seeded post of Boris's with photos, a video and a discussion
// (tests/server/routes/posts.mjs, posts-comments.mjs).
const QString kDiscussedPost = QStringLiteral("6650a1f0c0ffee00000000f3");
// Compared with the comment's text as the data holds it, so the asterisks of its markup belong to
// the match.
const QString kDmitrysComment = QStringLiteral("Отличные **фото**!");

// Finds the post's card among those the column has built. Null means that the card is not built or
// is hidden, not that the feed lacks the post.
PostCard *feedCardOf(PostsTab *tab, const QString &id)
{
    for (const auto &[index, card] : tab->column()->builtCards())
        if (readText(card->post(), {"id"}) == id && card->isVisible())
            return card;
    return nullptr;
}

// Hands each visible card's comment to the predicate and returns the first match, so callers can
// look by text or by id. The road looks a card up again after the list has changed and does not
// keep the pointer.
PostCommentCard *commentCard(PostCommentsScreen *screen, const std::function<bool(const Json &)> &which)
{
    for (PostCommentCard *card : screen->cards())
        if (card->isVisible() && which(card->comment()))
            return card;
    return nullptr;
}

// Writes what the person types into the composer's field, clicked first.
bool writeInto(PersonAtWindow &person, PostCommentsScreen *screen, const QString &text)
{
    if (!person.click(screen->textField()))
        return false;
    if (!processEventsUntil([&] { return QApplication::focusWidget() == screen->textField(); }))
        return false;
    person.type(text);
    // Checks the end of the text and not the whole, so it also holds when the field had text
    // before.
    return processEventsUntil([&] { return screen->textField()->toPlainText().endsWith(text); });
}

bool sendAndWait(PersonAtWindow &person, PostCommentsScreen *screen, const std::function<bool()> &done)
{
    // A failed click returns at once, without the 20-second wait. done() has to describe the new
    // state, since sending() is also false before a send begins.
    return clickWidget(person, screen->sendButton(), "the send button")
           && processEventsUntil([&] { return !screen->sending() && done(); }, 20000);
}

} // namespace

void postsCommentsRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    PostsTab *tab = openPostsFeed(person, window);
    ASSERT_TRUE(tab);
    MainShell *shell = visibleOne<MainShell>(window);
    PostCard *card = nullptr;
    // The post must first be in the feed's data, and only then is its card scrolled to. A feed
    // that did not load fails here and not as a scroll that found nothing.
    ASSERT_TRUE(processEventsUntil([&] { return std::any_of(tab->posts().begin(), tab->posts().end(), [](const Json &p) {
        return readText(p, {"id"}) == kDiscussedPost;
    }); }, 15000));
    // The card is looked up each time the function is called, because it can be found only once
    // built. The last one found stays in card for the click below.
    ASSERT_TRUE(scrollIntoReach(person, tab->column(), [&]() -> QWidget * {
        card = feedCardOf(tab, kDiscussedPost);
        return card ? card->commentsButton() : nullptr;
    })) << "Boris's post never came into view";
    ASSERT_TRUE(clickWidget(person, card->commentsButton(), "the post's comments"));

    PostCommentsScreen *comments = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        comments = visibleOne<PostCommentsScreen>(window);
        return comments && pageSettled(comments) && !comments->loading() && !comments->cards().empty();
    }, 15000)) << "the comments did not open";
    person.shoot(QStringLiteral("posts_comments_opened"));

    // A photo from the desktop, through the system's picker.
    const QString photoPath = QDir(qEnvironmentVariable("HOME")).filePath(QStringLiteral("road_comment_photo.png"));
    QImage photo(48, 32, QImage::Format_RGB32);
    photo.fill(QColor(40, 140, 90));
    ASSERT_TRUE(photo.save(photoPath));
    ASSERT_TRUE(clickWidget(person, comments->attachButton(), "the attach button"));
    QPointer<QFileDialog> picker;
    // Keys are typed only once the picker is the active modal widget and its native window is
    // exposed. The QPointer turns null if the dialog is deleted on closing, which the waits below
    // count as closed.
    ASSERT_TRUE(processEventsUntil([&] {
        picker = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        return picker && picker->isVisible() && picker->windowHandle() && picker->windowHandle()->isExposed();
    })) << "the attach button opened no file picker";
    {
        // person drives the main window, so the picker gets a driver of its own for this block.
        PersonAtWindow atPicker(*picker);
        atPicker.type(photoPath);
        atPicker.press(Qt::Key_Return);
        // One Return may not close the dialog. It gets 1500 ms, then a second Return if it is
        // still open, and up to 3000 ms more before the road fails.
        if (!processEventsUntil([&] { return !picker || !picker->isVisible(); }, 1500))
            atPicker.press(Qt::Key_Return);
        ASSERT_TRUE(processEventsUntil([&] { return !picker || !picker->isVisible(); }, 3000)) << "the picker stayed open";
        // Qt reports no focus widget while none of the application's windows is active, and
        // writeInto waits for the focus, so the main window is activated again.
        window.windowHandle()->requestActivate();
    }
    ASSERT_TRUE(processEventsUntil([&] { return comments->attachments().size() == 1 && !comments->sending(); }, 20000))
        << "the photo was not attached";
    EXPECT_EQ(comments->chips().size(), 1);
    ASSERT_TRUE(writeInto(person, comments, QStringLiteral("Моя прогулка тоже удалась")));
    person.shoot(QStringLiteral("posts_comments_with_photo"));
    // The first comment asks Anna's consent for comments (her name and
    // address filled in from the account); she allows it.
    ASSERT_TRUE(clickWidget(person, comments->sendButton(), "the send button"));
    ASSERT_TRUE(clickShown(person, window, QStringLiteral("posts-quick-consent-allow"), "the consent's \"Разрешить\""));
    person.shoot(QStringLiteral("posts_comments_consent_granted"));
    ASSERT_TRUE(processEventsUntil([&] {
        return !comments->sending() && !comments->comments().empty()
               && readText(comments->comments().front(), {"text"}) == QStringLiteral("Моя прогулка тоже удалась");
    }, 20000)) << "the comment with the photo did not show";
    const std::optional<Json> legal = getFromTestServer(QStringLiteral("/__test/posts/legal?userId=") + state.currentUserId());
    ASSERT_TRUE(legal);
    // Without a categories list an empty array is searched, and the check below fails with the
    // server's whole reply in its message.
    const Json granted = (*legal)["state"].value("categories", Json::array());
    EXPECT_NE(std::find(granted.begin(), granted.end(), Json("comments")), granted.end())
        << "the server holds no consent for comments: " << legal->dump();
    const Json mine = comments->comments().front();
    ASSERT_EQ(mine["media"].size(), 1u);
    EXPECT_EQ(mine["media"][0]["name"], "road_comment_photo.png");
    EXPECT_TRUE(comments->chips().isEmpty());

    // An answer to Dmitry's comment, from its menu.
    PostCommentCard *dmitry = nullptr;
    ASSERT_TRUE(scrollIntoReach(person, comments->column(), [&]() -> QWidget * {
        dmitry = commentCard(comments, [](const Json &c) { return readText(c, {"text"}) == kDmitrysComment; });
        return dmitry ? dmitry->menuButton() : nullptr;
    })) << "Dmitry's comment never came into view";
    // Kept by value because the card may be rebuilt while the answer is sent. The answer is then
    // recognised by its parent's id and not by its text.
    const QString dmitryId = commentId(dmitry->comment());
    ASSERT_TRUE(clickWidget(person, dmitry->menuButton(), "the comment's menu"));
    ASSERT_TRUE(chooseInMenu(person, window, QStringLiteral("Ответить")));
    ASSERT_TRUE(processEventsUntil([&] { return comments->replyTo().has_value(); }));
    ASSERT_TRUE(writeInto(person, comments, QStringLiteral("Спасибо, Дмитрий")));
    ASSERT_TRUE(sendAndWait(person, comments, [&] {
        return !comments->comments().empty() && commentParentId(comments->comments().front()) == dmitryId;
    })) << "the answer did not show";
    // The id serves twice: it finds the answer's card, and after the edit it shows that the same
    // comment is still in front and no new one was added.
    const QString answerId = commentId(comments->comments().front());

    // The answer edited from its own menu.
    PostCommentCard *answer = nullptr;
    ASSERT_TRUE(scrollIntoReach(person, comments->column(), [&]() -> QWidget * {
        answer = commentCard(comments, [&](const Json &c) { return commentId(c) == answerId; });
        return answer ? answer->menuButton() : nullptr;
    }));
    ASSERT_TRUE(clickWidget(person, answer->menuButton(), "the answer's menu"));
    ASSERT_TRUE(chooseInMenu(person, window, QStringLiteral("Изменить")));
    ASSERT_TRUE(processEventsUntil([&] { return comments->editing().has_value(); }));
    ASSERT_TRUE(person.click(comments->textField()));
    // The click can leave the caret in the middle of the text, so Ctrl+End moves it to the end
    // first. "Спасибо, Дмитрий" plus " за фото" then gives the sentence awaited below.
    person.press(Qt::Key_End, Qt::ControlModifier);
    person.type(QStringLiteral(" за фото"));
    person.shoot(QStringLiteral("posts_comments_editing"));
    ASSERT_TRUE(sendAndWait(person, comments, [&] {
        return !comments->editing() && readText(comments->comments().front(), {"text"}) == QStringLiteral("Спасибо, Дмитрий за фото");
    })) << "the edit did not show";
    EXPECT_EQ(commentId(comments->comments().front()), answerId);
    person.shoot(QStringLiteral("posts_comments_edited"));

    // A second start hands over the notifications link; the notice of
    // Dmitry's comment opens the post with his comment in focus.
    handOverPostsLink(QStringLiteral("https://") + siteWebHost() + QStringLiteral("/?posts=notifications"));
    PostsActivityScreen *activity = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        activity = visibleOne<PostsActivityScreen>(window);
        return activity && pageSettled(activity) && !activity->loading() && !activity->tiles().isEmpty();
    }, 15000)) << "the link opened no activity";
    person.shoot(QStringLiteral("posts_activity_from_link"));
    PostsActivityTile *notice = nullptr;
    ASSERT_TRUE(scrollIntoReach(person, activity->list(), [&]() -> QWidget * {
        // A tile is recognised by a label that starts with these words. The assignment in the
        // return keeps the tile for the click that follows the scroll.
        for (PostsActivityTile *tile : activity->tiles())
            for (QLabel *label : tile->findChildren<QLabel *>())
                if (label->text().startsWith(QStringLiteral("Дмитрий прокомментировал")) && tile->isVisible())
                    return notice = tile;
        return nullptr;
    })) << "the notice of Dmitry's comment is not listed";
    ASSERT_TRUE(clickWidget(person, notice, "the notice"));
    PostDetailScreen *detail = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        detail = visibleOne<PostDetailScreen>(window);
        // The post page carries a comments screen of its own, apart from the one opened earlier,
        // so the wait also covers its loading and its first cards.
        return detail && pageSettled(detail) && detail->comments() && !detail->comments()->loading()
               && !detail->comments()->cards().empty();
    }, 15000)) << "the notice opened no post";
    EXPECT_EQ(readText(*detail->post(), {"id"}), kDiscussedPost);
    // The comment from the notice is expected as the first card, ahead of the newer one sent
    // above, and marked as focused.
    PostCommentCard *focused = detail->comments()->cards().front();
    EXPECT_EQ(readText(focused->comment(), {"text"}), kDmitrysComment);
    EXPECT_TRUE(focused->focused());
    person.shoot(QStringLiteral("posts_detail_from_notice"));
    // The comment and the answer reached the service as written.
    const std::optional<Json> held = getFromTestServer(QStringLiteral("/__test/requests?route=POST%20/api/posts/:pid/comments"));
    ASSERT_TRUE(held);
    // Two requests are expected: the comment with the photo and the answer. A comment sent twice,
    // or an edit sent as a new comment, would make it three.
    EXPECT_EQ((*held)["requests"].size(), 2u);
    EXPECT_FALSE(state.currentUserId().isEmpty());

    // Back from the post, the activity and the comments, and on to the chats.
    for (QWidget *page : {static_cast<QWidget *>(detail), static_cast<QWidget *>(activity), static_cast<QWidget *>(comments)}) {
        // The pages are closed in the reverse of the order they were opened, the post first and
        // the comments last, and each must be gone before the next is touched.
        const QPointer<QWidget> shown(page);
        QAbstractButton *back = nullptr;
        // The button is found by its translated tooltip, which works alike for three different
        // page classes; the first visible match is kept.
        for (QAbstractButton *button : page->findChildren<QAbstractButton *>())
            if (!back && button->isVisible() && button->toolTip() == l10n::tr(QStringLiteral("Назад")))
                back = button;
        ASSERT_TRUE(back && clickWidget(person, back, "the page's way back"));
        ASSERT_TRUE(processEventsUntil([&] { return !shown || !shown->isVisible(); })) << "the page stayed";
    }
    ASSERT_TRUE(clickWidget(person, tabEntry(*shell, QStringLiteral("Чаты")), "the chats entry"));
    // Clicking the entry is not the end: the feed itself must have become inactive before the road
    // returns.
    EXPECT_TRUE(processEventsUntil([&] { return !tab->active(); }));
}

} // namespace velmina::testing
