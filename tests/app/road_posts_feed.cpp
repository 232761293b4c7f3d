/*
 * Drives the reading side of the feed: it loads "Новые" to its second page, then likes, votes on,
 * shares and opens the media of one seeded post of Boris's. The extra posts are put on the test
 * server before the feed is opened, so the list is longer than one page. The post's card is found
 * again before most actions rather than kept, because the column may replace it as the list
 * scrolls or the post changes. Outcomes are read from the widgets or from the server's records,
 * and the video is compared byte for byte with what another reader is served.
 */
#include "app/road_posts_feed.h"

#include "app/person_at_window.h"
#include "app/road_posts_support.h"
#include "app/road_support.h"
#include "api/socket/socket_test_support.h"
#include "state/app_state.h"
#include "support/test_support.h"
#include "ui/composer/forward_chat_picker.h"
#include "ui/posts/post_card.h"
#include "ui/posts/post_card_column.h"
#include "ui/posts/post_glyphs.h"
#include "ui/posts/post_media_views.h"
#include "ui/posts/post_video_screen.h"
#include "ui/posts/posts_people.h"
#include "ui/posts/posts_tab.h"
#include "ui/shell/main_shell.h"
#include "platform/video_player.h"
#include "ui/playback/playback_glyphs.h"

#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QScrollBar>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// The seeded post of Boris's with every kind of attachment and a poll
// (tests/server/routes/posts.mjs).
const QString kBorisMediaPost = QStringLiteral("6650a1f0c0ffee00000000f3");
// A reader of his post beside the window's.
const QString kFeedSecondReader = QStringLiteral("6650a1f0c0ffee0000000003");

// The id of the post's video.
QString feedVideoIdOf(const Json &post)
{
    // The first video decides. A post without media falls back to an empty array, and the result
    // is then an empty string.
    for (const Json &media : post.value("media", Json::array()))
        if (readText(media, {"kind"}) == QLatin1String("video"))
            return readText(media, {"id"});
    return {};
}

// The card's row of the video "clip.mp4".
QPushButton *videoRowOf(PostCard *card)
{
    // Other files' rows can share this object name, so the row is told apart by a label whose
    // whole text is the file's name; a label that adds a size or shortens the name would not
    // match.
    for (QPushButton *row : card->findChildren<QPushButton *>(QStringLiteral("PostFileRow")))
        for (QLabel *label : row->findChildren<QLabel *>())
            if (label->text() == QLatin1String("clip.mp4"))
                return row;
    return nullptr;
}

// The list scrolled by the wheel until the card's part is in reach.
bool bringIntoReach(PersonAtWindow &person, PostsTab *tab, const std::function<QWidget *()> &find)
{
    // Takes a finder instead of a widget because the card may be rebuilt while the list moves,
    // which would leave a fixed pointer stale.
    return scrollIntoReach(person, tab->column(), find);
}

} // namespace

void postsFeedRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    // Enough of Boris's posts for a second page of "Новые".
    Json posts = Json::array();
    // The 14 notes join three posts that "Новые" already holds, which makes the 17 expected below:
    // 12 on the first page and 5 on the second. A change to the seed or to the page size shifts
    // those numbers.
    for (int i = 1; i <= 14; ++i)
        posts.push_back(Json{{"text", QStringLiteral("Заметка Бориса %1").arg(i).toStdString()}});
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/posts"), Json{{"userId", kBoris.toStdString()}, {"posts", posts}}));

    PostsTab *tab = openPostsFeed(person, window, [](PostsTab &shown) { return !shown.chips().isEmpty(); });
    ASSERT_TRUE(tab);
    MainShell *shell = visibleOne<MainShell>(window);
    person.shoot(QStringLiteral("posts_feed_for_you"));

    ASSERT_TRUE(clickWidget(person, tab->chip(QStringLiteral("Новые")), "the chip «Новые»"));
    ASSERT_TRUE(processEventsUntil([&] {
        // The mode is checked along with the count because the list shown before the click could
        // also be idle with 12 posts.
        return tab->choice().mode == QLatin1String("new") && !tab->loading() && tab->posts().size() == 12;
    }, 15000)) << "«Новые» showed no first page";
    // A cursor here means that another page follows; after the second page it has to be empty.
    ASSERT_TRUE(tab->nextCursor());
    person.shoot(QStringLiteral("posts_feed_new"));

    // On down the list to its second page.
    QScrollBar *bar = tab->column()->verticalScrollBar();
    // Down to its footer: the next page starts on the way there, and the
    // footer ends the list once it has come.
    ASSERT_TRUE(scrollIntoReach(person, tab->column(), [&]() -> QWidget * {
        // Null while a page is loading, so the scroll does not end on a footer that the arriving
        // posts are about to push down.
        return tab->loading() ? nullptr : tab->findChild<QWidget *>(QStringLiteral("posts-feed-footer"));
    })) << "the list's end was never reached";
    ASSERT_TRUE(processEventsUntil([&] { return tab->posts().size() > 12; }, 30000))
        << "the second page never came; at " << bar->value() << " of " << bar->maximum();
    // The posts can grow before loading() turns false, so the exact count and the cursor are read
    // only after this.
    ASSERT_TRUE(processEventsUntil([&] { return !tab->loading(); }));
    EXPECT_EQ(tab->posts().size(), 17u) << "the page of «Новые» after the first";
    EXPECT_FALSE(tab->nextCursor());
    person.shoot(QStringLiteral("posts_feed_second_page"));

    // Boris's post with the poll, photos and the video is the oldest: on
    // down to it.
    ASSERT_TRUE(processEventsUntil([&] { return shownPostCard(tab, kBorisMediaPost) != nullptr; }, 20000))
        << "Boris's post was never built";
    PostCard *card = nullptr;
    // Aims for the like button, not the card: a card with photos, files and a poll can be taller
    // than the view, and the part to be clicked is what has to be in reach.
    ASSERT_TRUE(bringIntoReach(person, tab, [&]() -> QWidget * {
        card = shownPostCard(tab, kBorisMediaPost);
        return card ? card->likeButton() : nullptr;
    })) << "Boris's post never came into view";
    // His sticker is the picture the service has at its address.
    EXPECT_TRUE(processEventsUntil([&] {
        // The label can exist before its picture has arrived, so a non-null pixmap is awaited.
        // This wait also renews `card`, which the like is clicked through.
        card = shownPostCard(tab, kBorisMediaPost);
        auto *sticker = card ? card->findChild<QLabel *>(QStringLiteral("PostSticker")) : nullptr;
        return sticker && !sticker->pixmap().isNull();
    }, 15000)) << "the post's sticker did not show";
    ASSERT_TRUE(clickWidget(person, card->likeButton(), "the like"));
    EXPECT_TRUE(processEventsUntil([&] {
        // The view is asked under the person's own id, since the reaction it reports is that
        // reader's; a like reads as 1.
        const auto view = getFromTestServer(QStringLiteral("/__test/posts/view?id=") + kBorisMediaPost
                                            + QStringLiteral("&userId=") + state.currentUserId());
        return view && readInt((*view)["post"], {"reaction"}) == 1;
    }, 15000)) << "the like did not reach the service";

    ASSERT_TRUE(bringIntoReach(person, tab, [&]() -> QWidget * {
        card = shownPostCard(tab, kBorisMediaPost);
        // The road votes for the second answer, index 1 here and in the results, so the seeded
        // poll needs at least two.
        return card && !card->pollOptions().empty() ? card->pollOptions()[1] : nullptr;
    }));
    // On its box: the answer's line is wider than its text.
    QCheckBox *answer = card->pollOptions()[1];
    person.clickAt(person.pointOf(answer, QPoint(8, answer->height() / 2)));
    ASSERT_TRUE(processEventsUntil([&] { return answer->isChecked(); })) << "the poll's second answer was not picked";
    ASSERT_TRUE(bringIntoReach(person, tab, [&]() -> QWidget * {
        card = shownPostCard(tab, kBorisMediaPost);
        // A disabled vote button counts as not found, so the click waits until the picked answer
        // has enabled it.
        return card && card->voteButton() && card->voteButton()->isEnabled() ? card->voteButton() : nullptr;
    }));
    ASSERT_TRUE(clickWidget(person, card->voteButton(), "the vote"));
    EXPECT_TRUE(processEventsUntil([&] {
        card = shownPostCard(tab, kBorisMediaPost);
        return card && !card->pollVotes().empty() && card->pollVotes()[1];
    }, 15000)) << "the vote's results did not show";
    person.shoot(QStringLiteral("posts_feed_voted"));

    // Shared into the chat with Boris.
    ASSERT_TRUE(bringIntoReach(person, tab, [&]() -> QWidget * {
        card = shownPostCard(tab, kBorisMediaPost);
        return card ? card->shareButton() : nullptr;
    }));
    ASSERT_TRUE(clickWidget(person, card->shareButton(), "the share button"));
    ASSERT_TRUE(chooseInMenu(person, window, QStringLiteral("Отправить в чат")));
    ForwardChatPicker *picker = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        // findChild also returns hidden widgets, so finding the picker is not enough; the chat's
        // row must be visible too.
        picker = window.findChild<ForwardChatPicker *>();
        return picker && picker->chatRow(kServerChat) && picker->chatRow(kServerChat)->isVisible();
    })) << "the chat picker did not list Boris's chat";
    ASSERT_TRUE(person.click(picker->chatRow(kServerChat)));
    ASSERT_TRUE(processEventsUntil([&] { return picker->continueButton()->isVisible(); }));
    ASSERT_TRUE(person.click(picker->continueButton()));
    EXPECT_TRUE(processEventsUntil([&] {
        // Sent over the socket, or by the service's REST way when it is down.
        for (const QString &log : {QStringLiteral("/__test/socket/events?event=send_message"),
                                   QStringLiteral("/__test/requests?route=POST%20/api/messages")}) {
            const auto seen = getFromTestServer(log);
            // The post's id is searched for in the whole log as text, so the check does not depend
            // on which field carries the link or how the link is written.
            if (seen && seen->dump().find(kBorisMediaPost.toStdString()) != std::string::npos)
                return true;
        }
        return false;
    }, 15000)) << "the post's link did not reach Boris's chat";
    // Since hidden widgets are found too, this waits until the picker is destroyed, not merely
    // closed.
    ASSERT_TRUE(processEventsUntil([&] { return !window.findChild<ForwardChatPicker *>(); }));

    // His photos in the gallery, and back.
    ASSERT_TRUE(bringIntoReach(person, tab, [&]() -> QWidget * {
        card = shownPostCard(tab, kBorisMediaPost);
        PostPhotoGrid *grid = card ? card->findChild<PostPhotoGrid *>() : nullptr;
        return grid && !grid->tiles().empty() ? grid->tiles().front() : nullptr;
    }));
    ASSERT_TRUE(clickWidget(person, card->findChild<PostPhotoGrid *>()->tiles().front(), "the first photo"));
    QWidget *gallery = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        gallery = visibleOne<QWidget>(window, QStringLiteral("PostPhotoGallery"));
        return gallery && pageSettled(gallery);
    }, 15000)) << "the gallery did not open";
    person.shoot(QStringLiteral("posts_feed_gallery"));
    person.press(Qt::Key_Escape);
    ASSERT_TRUE(processEventsUntil([&] { return !visibleOne<QWidget>(window, QStringLiteral("PostPhotoGallery")); }))
        << "the gallery stayed";

    // His video, and back.
    QPushButton *videoRow = nullptr;
    ASSERT_TRUE(bringIntoReach(person, tab, [&]() -> QWidget * {
        card = shownPostCard(tab, kBorisMediaPost);
        // Assigns and returns at once, so the row that scrolling ended on is the one clicked
        // below; without a card it becomes null.
        return videoRow = card ? videoRowOf(card) : nullptr;
    }));
    // Read from the card's data while the feed is still in front; the id is needed later to ask
    // the service for the same clip.
    const QString clipId = feedVideoIdOf(card->post());
    ASSERT_TRUE(clickWidget(person, videoRow, "the video"));
    PostVideoScreen *video = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        video = visibleOne<PostVideoScreen>(window);
        // An error ends the wait as well, so a failed load is reported at once with its message by
        // the next assertion.
        return video && pageSettled(video) && (video->player() || video->error());
    }, 15000)) << "the video did not open";
    ASSERT_TRUE(video->player()) << "the video failed: " << video->error().value_or(QString()).toStdString();
    EXPECT_GT(video->player()->duration(), 0);
    ASSERT_TRUE(clickWidget(person, video->playButton(), "«Воспроизвести»"));
    // The player is asked for on each pass and tested for null, as it may go away while events
    // run.
    EXPECT_TRUE(processEventsUntil([&] { return video->player() && video->player()->position() > 0; }, 10000))
        << "the video did not play";
    // What it plays is the clip the service gives another reader of the post.
    QFile played(video->file());
    ASSERT_TRUE(played.open(QIODevice::ReadOnly));
    const std::optional<QByteArray> served = postsMediaSeenBy(kFeedSecondReader, clipId);
    ASSERT_TRUE(served) << "the service refuses another reader the video";
    // An MP4 opens with a four-byte box size followed by the box type, so "ftyp" stands at offset
    // 4. Without this check, two identical but wrong answers would pass the comparison below.
    EXPECT_EQ(served->mid(4, 4), QByteArrayLiteral("ftyp")) << "not an MP4";
    EXPECT_EQ(played.readAll(), *served);
    person.shoot(QStringLiteral("posts_feed_video"));
    person.press(Qt::Key_Escape);
    // The screen is looked up anew because `video` may point to a destroyed widget after Escape.
    ASSERT_TRUE(processEventsUntil([&] { return !visibleOne<PostVideoScreen>(window); })) << "the video stayed";

    ASSERT_TRUE(clickWidget(person, tabEntry(*shell, QStringLiteral("Чаты")), "the chats entry"));
    // Leaves the posts tab inactive, as the road's last check.
    EXPECT_TRUE(processEventsUntil([&] { return !tab->active(); }));
}

} // namespace velmina::testing
