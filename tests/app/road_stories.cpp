/*
 * Runs the stories from the chat list as one gtest scenario: another author's stories are paged,
 * liked and held, then an own story is published, deleted and its neighbour's statistics scrolled.
 * Viewers, dialogs, menus and sheets are all looked for in the window's top overlay layer, afresh
 * at each poll, because they come and go. What the screen shows is checked against the story
 * groups held in AppState. The order matters: the deletion needs the published story, and the
 * statistics are opened from the viewer that the deletion leaves standing.
 */
#include "app/road_stories.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "state/app_state.h"
#include "state/stories/stories_state.h"
#include "support/test_support.h"
#include "ui/layout/overlay_host.h"
#include "ui/stories/stories_strip.h"
#include "ui/stories/story_rules.h"
#include "ui/stories/story_stats_sheet.h"
#include "platform/video_player.h"
#include "ui/chats/chats_header.h"
#include "ui/chats/chats_tab.h"
#include "ui/stories/story_video_player.h"
#include "ui/stories/story_viewer.h"
#include "ui/widgets/velmina_dialog.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QScrollArea>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace stories_road {

const QString kBorisStories = QStringLiteral("6650a1f0c0ffee0000000002");


// Gives null both without a host and without an open layer, so callers have one pointer to test.
OverlayLayer *topLayer(QWidget &window)
{
    OverlayHost *host = window.findChild<OverlayHost *>();
    return host ? host->topLayer() : nullptr;
}

// The shown viewer once its sheet stands.
StoryRingViewer *shownViewer(QWidget &window)
{
    StoryRingViewer *viewer = nullptr;
    // EXPECT is used because gtest's ASSERT macros return without a value and cannot stand in a
    // function that returns one. After a timeout the failure is already noted, and callers still
    // have to test the result for null.
    EXPECT_TRUE(processEventsUntil([&] {
        OverlayLayer *layer = topLayer(window);
        viewer = layer ? layer->findChild<StoryRingViewer *>() : nullptr;
        return viewer && viewer->isVisible() && !layer->isAnimating();
    })) << "no story viewer came";
    return viewer;
}

// The ring of that author on the strip, pressed where it is drawn.
bool pressRing(PersonAtWindow &person, QWidget &window, const QString &authorId)
{
    // The finder gives no point while the strip is missing, still low or has the ring out of view,
    // so one call covers both the waiting and the scrolling.
    return person.clickWhenSteady(&window, [&]() -> std::optional<QPoint> {
        auto *strip = visibleOne<StoriesFeedHorizontalList>(window);
        if (!strip || strip->height() < 100)
            return std::nullopt;
        // Entry 0 is the add button, so rings start at 1 and entry i belongs to group i - 1: entry
        // 1 shows group 0.
        for (int i = 1; i < strip->entryCount(); ++i) {
            if (storyRingId(strip->groups()[i - 1]) != authorId)
                continue;
            // A ring past the strip's end is brought in by the wheel.
            const QPoint middle = strip->entryRect(i).center();
            if (strip->rect().contains(middle))
                return person.pointOf(strip, middle);
            // One turn of the wheel for each poll, then no point, so the next poll measures the
            // moved strip again. On a strip 400 wide a ring centred at 430 scrolls by 1, one
            // centred at -30 by -1.
            person.scrollAt(person.pointOf(strip), middle.x() < 0 ? -1 : 1);
            return std::nullopt;
        }
        return std::nullopt;
    }, "a story ring");
}

// False means that a layer was still open when the waiting time ran out.
bool noLayer(QWidget &window)
{
    return processEventsUntil([&] { return !topLayer(window); });
}

// A press on the chat list's header that reaches the header itself (not
// one of its buttons), dragged down far enough to reload the list and the
// stories; true once that reload has ended.
bool pullHeader(PersonAtWindow &person, QWidget &window)
{
    auto *tab = visibleOne<ChatsTab>(window);
    ChatsHeader *header = tab ? tab->header() : nullptr;
    if (!header)
        return false;
    // Taken before the drag, so that this pull's reload can be told from earlier ones.
    const int before = tab->refreshRuns();
    // Tries several spots along the middle height, since buttons may cover some. On a header 400
    // wide these are x = 180, 140, 220, 100 and 260; the first free one is dragged and no other is
    // tried after it.
    for (const double share : {0.45, 0.35, 0.55, 0.25, 0.65}) {
        const QPoint from = person.pointOf(header, QPoint(int(header->width() * share), header->height() / 2));
        QWidget *under = person.widgetAt(from);
        if (!under || qobject_cast<QAbstractButton *>(under) || !person.reaches(header, from))
            continue;
        person.dragAt(from, from + QPoint(0, 140), 10);
        // Both halves are needed: the count tells that a new reload was run, the flag that none is
        // still going. With 3 runs before the pull it waits for exactly 4.
        return processEventsUntil([&] { return tab->refreshRuns() == before + 1 && !tab->refreshing(); }, 20000);
    }
    // No spot was free, so nothing was dragged.
    return false;
}

// The menu's row of that text, pressed once the menu stands.
bool chooseMenuRow(PersonAtWindow &person, QWidget &window, const QString &text)
{
    // Only the top layer is searched, so a button with the same text in the viewer beneath is not
    // pressed. The text must match exactly, so a reworded row has to be changed here too.
    return person.clickWhenSteady(&window, [&]() -> std::optional<QPoint> {
        OverlayLayer *layer = topLayer(window);
        if (!layer || layer->isAnimating())
            return std::nullopt;
        for (QAbstractButton *row : layer->findChildren<QAbstractButton *>())
            if (row->isVisible() && row->text() == text)
                return person.pointOf(row);
        return std::nullopt;
    }, "a row of the story's menu");
}

// An empty string stands for no snack bar, so a poll comparing it with the awaited words simply
// goes on.
QString shownSnack(QWidget &window)
{
    OverlayHost *host = window.findChild<OverlayHost *>();
    SnackBar *snack = host ? host->currentSnack() : nullptr;
    return snack ? snack->text() : QString();
}

// Returns a copy, or a null Json when the author has no visible group. A copy does not follow
// later changes, so the polls call this again each time.
Json groupOf(AppState &state, const QString &authorId)
{
    for (const Json &group : state.stories().visibleStories())
        if (storyRingId(group) == authorId)
            return group;
    return Json();
}

// What the app's log says of a story video's failure: the platform's own
// words, which the person never reads.
std::string storyVideoFailuresLogged()
{
    std::string said;
    // The search starts one directory above HOME and takes in each velmina.log below it, whichever
    // run wrote it. A log that cannot be opened is passed over, and no match gives an empty
    // string.
    const QString root = QDir(qEnvironmentVariable("HOME")).absoluteFilePath(QStringLiteral(".."));
    QDirIterator logs(root, {QStringLiteral("velmina.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (logs.hasNext()) {
        QFile log(logs.next());
        if (!log.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : log.readAll().split('\n'))
            if (line.contains("story video failed"))
                said += "\n  log: " + line.toStdString();
    }
    return said;
}

// The stack counts only once it has a ring, which makes this the wait for the stories to arrive as
// well.
bool openStrip(PersonAtWindow &person, QWidget &window)
{
    return person.clickFound([&]() -> const QWidget * {
        auto *stack = visibleOne<ChatsStoriesAppBarAvatar>(window);
        return stack && stack->rings() > 0 ? stack : nullptr;
    }, "the app bar's story rings");
}

} // namespace stories_road

// Needs the chat list in view and seeded data: the other author with at least three stories, the
// second without likes and the third a video, and one own story. HOME must be writable for the
// picture. It ends back on the chat list.
void storiesRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace stories_road;
    ASSERT_TRUE(openStrip(person, window)) << "no rings came to the app bar";
    ASSERT_TRUE(pressRing(person, window, kBorisStories)) << "Boris's ring is not on the strip";
    person.shoot(QStringLiteral("stories_01_strip"));
    StoryRingViewer *viewer = shownViewer(window);
    ASSERT_NE(viewer, nullptr);
    const Json boris = groupOf(state, kBorisStories);
    // The id is taken before the press, so the page turn is checked against a known story and not
    // only against a change.
    const QString second = storyItemId(boris["items"][1]);

    person.clickAt(person.pointOf(viewer, QPoint(viewer->width() * 3 / 4, viewer->height() / 2)));
    ASSERT_TRUE(processEventsUntil([&] { return viewer->paging().currentId == second; })) << "the right half did not page";
    ASSERT_TRUE(person.clickFound([&]() -> const QWidget * { return viewer->likeButton(); }, "the heart"));
    // The group is read anew because the copy above would never show the like. Exactly one like,
    // by the current user, is accepted.
    ASSERT_TRUE(processEventsUntil([&] {
        const Json likes = groupOf(state, kBorisStories)["items"][1]["likes"];
        return likes.is_array() && likes.size() == 1 && textForm(likes[0]) == state.currentUserId();
    })) << "the like was not held";
    person.shoot(QStringLiteral("stories_02_liked"));

    // His video: held, it pauses and shows the resume button; let go, it
    // plays again.
    person.clickAt(person.pointOf(viewer, QPoint(viewer->width() * 3 / 4, viewer->height() / 2)));
    ASSERT_TRUE(processEventsUntil([&] { return viewer->videoPlayer() != nullptr; })) << "the third story is no video";
    const QPointer<StoryVideoPlayer> video = viewer->videoPlayer();
    person.shoot(QStringLiteral("stories_03_video_loading"));
    ASSERT_TRUE(processEventsUntil([&] { return !video->loading(); }, 20000)) << "the video never loaded";
    ASSERT_FALSE(video->error()) << "the video failed: " << video->error()->toStdString();
    // Guarded: a failure or a page turn lets the player go, which the
    // steps below must report rather than read.
    const QPointer<VideoPlayer> player = video->player();
    ASSERT_NE(player, nullptr);
    // The view is tested before the player because the second text reads the view's error. gtest
    // evaluates the streamed message only on failure, so the logs are not searched in a good run.
    const auto gone = [&] {
        return !video ? std::string("the story's video view went away")
                      : !player ? "the player went away: " + video->error().value_or(QStringLiteral("no error")).toStdString() +
                                      storyVideoFailuresLogged()
                                : std::string();
    };
    // A vanished player ends the wait at once instead of using up the time, and the next assert
    // then tells why. A position above 0 shows that the video moves and is not only marked as
    // playing.
    ASSERT_TRUE(processEventsUntil([&] { return !player || (player->isPlaying() && player->position() > 0); }))
        << "the video does not play";
    ASSERT_TRUE(player) << gone();
    // Held, it stands still with its resume button; let go, it plays on
    // from there.
    const QPoint middle = person.pointOf(viewer, QPoint(viewer->width() / 2, viewer->height() / 2));
    qint64 heldAt = -1;
    // The condition is checked while the button is still down. It returns true for a lost player
    // too, which ends the hold early and leaves the report to the assert after it.
    ASSERT_TRUE(person.holdAt(middle, [&] {
        if (!player || !video)
            return true;
        if (!viewer->paused() || player->isPlaying() || !video->resumeButton()->isVisible())
            return false;
        // Position and picture are taken here because the video plays on as soon as the hold ends.
        heldAt = player->position();
        person.shoot(QStringLiteral("stories_04_video_held"));
        return true;
    })) << "holding did not pause the video";
    ASSERT_TRUE(player && video) << "while held, " << gone();
    ASSERT_TRUE(processEventsUntil([&] {
        // The position only has to differ from the held one, so a video that has started over from
        // 0 passes as well.
        return !player || (!viewer->paused() && player->isPlaying() && player->position() != heldAt);
    })) << "letting go did not play it on";
    ASSERT_TRUE(player && video) << "let go, " << gone();
    EXPECT_FALSE(video->resumeButton()->isVisible()) << "a playing video shows its resume button";
    EXPECT_FALSE(video->error()) << "the video failed after the hold";
    // A hold must pause and resume the same player, not build a new one.
    EXPECT_EQ(video->player(), player.data()) << "the hold changed the player";
    person.shoot(QStringLiteral("stories_04_video_playing"));
    // The third story, index 2, must still be current: letting go after a hold is not a press that
    // turns the page.
    EXPECT_EQ(storyItemId(groupOf(state, kBorisStories)["items"][2]), viewer->paging().currentId) << "the hold paged";
    ASSERT_TRUE(person.click(viewer->closeButton(), "\"Закрыть историю\""));
    ASSERT_TRUE(noLayer(window)) << "the viewer stayed";

    // A captioned picture from "Добавить", through the file dialog and the
    // caption's dialog.
    const QString picture = QDir(qEnvironmentVariable("HOME")).filePath(QStringLiteral("road_story_picture.png"));
    {
        // The picture is made on the spot, so the road needs no image file of its own, and its
        // saving is asserted because the file dialog must find it.
        QImage image(720, 1280, QImage::Format_RGB32);
        image.fill(QColor(230, 120, 40));
        ASSERT_TRUE(image.save(picture, "PNG"));
    }
    ASSERT_TRUE(person.clickWhenSteady(&window, [&]() -> std::optional<QPoint> {
        auto *strip = visibleOne<StoriesFeedHorizontalList>(window);
        // The same limit as for the rings: a strip lower than 100 is not pressed yet.
        if (!strip || strip->height() < 100)
            return std::nullopt;
        return person.pointOf(strip, strip->entryRect(0).center());
    }, "\"Добавить\""));
    ASSERT_TRUE(pickInFileDialog(window, picture));
    QWidget *caption = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        OverlayLayer *layer = topLayer(window);
        // Set back to null while the layer is animating, so the field is only pressed once the
        // dialog has come to rest.
        caption = layer && !layer->isAnimating() ? layer->findChild<QWidget *>(QStringLiteral("story-caption-field")) : nullptr;
        return caption && caption->isVisible();
    })) << "no caption dialog came";
    ASSERT_TRUE(person.click(caption, "the caption field"));
    const QString captionText = QStringLiteral("Закат над рекой");
    person.type(captionText);
    person.shoot(QStringLiteral("stories_05_caption"));
    ASSERT_TRUE(person.clickFound([&]() -> const QWidget * {
        OverlayLayer *layer = topLayer(window);
        return layer ? layer->findChild<QWidget *>(QStringLiteral("story-publish")) : nullptr;
    }, "\"Опубликовать\""));
    // The longer limit leaves time for the upload. On failure the message carries whatever the
    // snack bar says instead.
    ASSERT_TRUE(processEventsUntil([&] { return shownSnack(window) == QStringLiteral("История опубликована"); }, 20000))
        << "no word of the story published: " << shownSnack(window).toStdString();

    // It shows after the list's reload, as the own ring's second story.
    const auto published = [&]() -> QString {
        // The story is known by its caption, so no other own story may bear the same one. An empty
        // id means it is not in the feed, which serves for its arrival, its deletion and the last
        // check alike.
        const Json own = groupOf(state, state.currentUserId());
        for (const Json &item : storyGroupItems(own))
            if (readText(item, {"desc"}) == captionText)
                return storyItemId(item);
        return {};
    };
    ASSERT_TRUE(pullHeader(person, window)) << "the chat list's header took no pull, or its reload never ended";
    ASSERT_TRUE(processEventsUntil([&] { return !published().isEmpty(); }, 20000)) << "the published story never came";
    const QString mine = published();
    const qsizetype ownStories = storyGroupItems(groupOf(state, state.currentUserId())).size();
    ASSERT_GE(ownStories, 2) << "the seeded own story and the new one";
    ASSERT_TRUE(pressRing(person, window, state.currentUserId())) << "the own ring is not on the strip";
    StoryRingViewer *own = shownViewer(window);
    ASSERT_NE(own, nullptr);
    // The number of own stories bounds the presses, so a story that cannot be reached ends in the
    // assert below and not in an endless loop. If the viewer opens on the new story, nothing is
    // pressed.
    for (int page = 0; page < ownStories && own->paging().currentId != mine; ++page)
        person.clickAt(person.pointOf(own, QPoint(own->width() * 3 / 4, own->height() / 2)));
    ASSERT_EQ(own->paging().currentId, mine) << "the new story was not reached";
    person.shoot(QStringLiteral("stories_06_published"));

    // Deleted from its own viewer's menu: the viewer stays on the other one.
    ASSERT_TRUE(person.click(own->menuButton(), "the story's menu"));
    person.shoot(QStringLiteral("stories_07_own_menu"));
    ASSERT_TRUE(chooseMenuRow(person, window, QStringLiteral("Удалить эту историю")));
    ASSERT_TRUE(processEventsUntil([&] { return published().isEmpty(); })) << "the story stayed in the feed";
    // The feed and the viewer are waited for separately, as one may change before the other. An
    // empty current id does not count as having moved.
    ASSERT_TRUE(processEventsUntil([&] { return !own->paging().currentId.isEmpty() && own->paging().currentId != mine; }))
        << "the viewer did not move to the story left";
    EXPECT_TRUE(topLayer(window) && topLayer(window)->findChild<StoryRingViewer *>()) << "one story left: the viewer stays";
    person.shoot(QStringLiteral("stories_08_own_deleted"));

    // The story left, seen by sixty: its statistics scroll to the last of
    // them by the wheel and by the keyboard.
    Json viewers = Json::array();
    // Sixty rows, viewer-1 to viewer-60, are meant to overflow the sheet; the check before the
    // scrolling confirms that the last one starts out of view.
    for (int i = 1; i <= 60; ++i)
        viewers.push_back(Json{{"user", {{"_id", "viewer-" + std::to_string(i)}, {"username", "Зритель " + std::to_string(i)}}}});
    // The test server is told to answer the statistics route with this list, so sixty accounts
    // need not exist. It has to be set before the menu row is pressed, which asks for the
    // statistics.
    ASSERT_TRUE(postToTestServer(QStringLiteral("/__test/fault"),
                                 Json{{"route", "GET /api/stories/:id/stats"},
                                      {"status", 200},
                                      {"body", Json{{"viewers", viewers}, {"likes", Json::array()}}}}));
    ASSERT_TRUE(person.click(own->menuButton(), "the story's menu"));
    ASSERT_TRUE(chooseMenuRow(person, window, QStringLiteral("Статистика")));
    StoryStatsSheet *stats = nullptr;
    ASSERT_TRUE(processEventsUntil([&] {
        OverlayLayer *layer = topLayer(window);
        stats = layer && !layer->isAnimating() ? layer->findChild<StoryStatsSheet *>() : nullptr;
        return stats && stats->isVisible();
    }, 10000)) << "no statistics came";
    const QList<QLabel *> names = stats->findChildren<QLabel *>(QStringLiteral("story-stats-name"));
    ASSERT_EQ(names.size(), 60);
    // The label's parent is taken as the whole row. This relies on the labels being found in the
    // order of the rows.
    QWidget *last = names.back()->parentWidget();
    const auto lastInView = [&] {
        // One point near the top left corner and one 4 above the bottom edge must both reach the
        // row, so a row cut off at either end does not count. For a row of 300 by 48 they are (4,
        // 4) and (150, 44).
        return person.reaches(last, person.pointOf(last, QPoint(4, 4))) &&
               person.reaches(last, person.pointOf(last, QPoint(last->width() / 2, last->height() - 4)));
    };
    // Without this the scrolling below would prove nothing.
    ASSERT_FALSE(lastInView());
    person.shoot(QStringLiteral("stories_09_statistics"));
    QWidget *list = stats->scrollArea()->viewport();
    for (int turn = 0; turn < 40 && !lastInView(); ++turn)
        person.scrollAt(person.pointOf(list), 3);
    ASSERT_TRUE(lastInView()) << "the wheel did not bring the 60th viewer";
    person.shoot(QStringLiteral("stories_10_statistics_end"));
    // At most 40 turns went down, so 40 of the same size go back at least as far, and the keyboard
    // has to do the whole way by itself.
    for (int turn = 0; turn < 40; ++turn)
        person.scrollAt(person.pointOf(list), -3);
    ASSERT_FALSE(lastInView());
    // The list is not clicked first, so Page Down has to reach it with the focus as the sheet left
    // it.
    for (int press = 0; press < 40 && !lastInView(); ++press)
        person.press(Qt::Key_PageDown);
    EXPECT_TRUE(lastInView()) << "Page Down did not bring the 60th viewer";
    person.press(Qt::Key_Escape);
    // The viewer's layer stays open underneath, so the wait is for the sheet to be gone, not for
    // an empty window.
    ASSERT_TRUE(processEventsUntil([&] { return !topLayer(window) || !topLayer(window)->findChild<StoryStatsSheet *>(); }))
        << "Escape left the statistics";

    ASSERT_TRUE(person.click(own->closeButton(), "\"Закрыть историю\""));
    ASSERT_TRUE(noLayer(window)) << "the viewer stayed";

    // Gone on the server too: the next reload does not bring it back.
    ASSERT_TRUE(pullHeader(person, window)) << "the second reload did not run";
    // pullHeader returns true only after the reload has ended, so an empty id here is not just a
    // look taken too early.
    EXPECT_TRUE(published().isEmpty()) << "the deleted story came back";
}

} // namespace velmina::testing
