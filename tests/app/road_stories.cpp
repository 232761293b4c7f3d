#include "app/road_stories.h"

#include "app/person_at_window.h"
#include "app/road_support.h"
#include "state/app_state.h"
#include "state/stories/stories_state.h"
#include "support/test_support.h"
#include "ui/layout/overlay_host.h"
#include "ui/stories/stories_strip.h"
#include "ui/stories/story_rules.h"
#include "ui/stories/story_viewer.h"

#include <QtWidgets/QAbstractButton>
#include <gtest/gtest.h>

namespace velmina::testing {

namespace stories_road {

const QString kBorisStories = QStringLiteral("6650a1f0c0ffee0000000002");


OverlayLayer *topLayer(QWidget &window)
{
    OverlayHost *host = window.findChild<OverlayHost *>();
    return host ? host->topLayer() : nullptr;
}

// The shown viewer once its sheet stands.
StoryRingViewer *shownViewer(QWidget &window)
{
    StoryRingViewer *viewer = nullptr;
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
    return person.clickWhenSteady(&window, [&]() -> std::optional<QPoint> {
        auto *strip = visibleOne<StoriesFeedHorizontalList>(window);
        if (!strip || strip->height() < 100)
            return std::nullopt;
        for (int i = 1; i < strip->entryCount(); ++i)
            if (storyRingId(strip->groups()[i - 1]) == authorId)
                return person.pointOf(strip, strip->entryRect(i).center());
        return std::nullopt;
    }, "a story ring");
}

bool noLayer(QWidget &window)
{
    return processEventsUntil([&] { return !topLayer(window); });
}

Json groupOf(AppState &state, const QString &authorId)
{
    for (const Json &group : state.stories().visibleStories())
        if (storyRingId(group) == authorId)
            return group;
    return Json();
}

} // namespace stories_road

void storiesRoad(PersonAtWindow &person, QWidget &window, AppState &state)
{
    using namespace stories_road;
    ASSERT_TRUE(person.clickFound([&]() -> const QWidget * {
        auto *stack = visibleOne<ChatsStoriesAppBarAvatar>(window);
        return stack && stack->rings() > 0 ? stack : nullptr;
    }, "the app bar's story rings")) << "no rings came to the app bar";
    ASSERT_TRUE(pressRing(person, window, kBorisStories)) << "Boris's ring is not on the strip";
    person.shoot(QStringLiteral("stories_01_strip"));
    StoryRingViewer *viewer = shownViewer(window);
    ASSERT_NE(viewer, nullptr);
    const Json boris = groupOf(state, kBorisStories);
    const QString second = storyItemId(boris["items"][1]);

    person.clickAt(person.pointOf(viewer, QPoint(viewer->width() * 3 / 4, viewer->height() / 2)));
    ASSERT_TRUE(processEventsUntil([&] { return viewer->paging().currentId == second; })) << "the right half did not page";
    ASSERT_TRUE(person.clickFound([&]() -> const QWidget * { return viewer->likeButton(); }, "the heart"));
    ASSERT_TRUE(processEventsUntil([&] {
        const Json likes = groupOf(state, kBorisStories)["items"][1]["likes"];
        return likes.is_array() && likes.size() == 1 && textForm(likes[0]) == state.currentUserId();
    })) << "the like was not held";
    person.shoot(QStringLiteral("stories_02_liked"));
    ASSERT_TRUE(person.click(viewer->closeButton(), "\"Закрыть историю\""));
    ASSERT_TRUE(noLayer(window)) << "the viewer stayed";

    // The own story, deleted from its viewer's menu: the viewer goes with it.
    ASSERT_TRUE(pressRing(person, window, state.currentUserId())) << "the own ring is not on the strip";
    StoryRingViewer *own = shownViewer(window);
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(person.click(own->menuButton(), "the story's menu"));
    ASSERT_TRUE(person.clickWhenSteady(&window, [&]() -> std::optional<QPoint> {
        OverlayLayer *layer = topLayer(window);
        if (!layer || layer->isAnimating())
            return std::nullopt;
        for (QAbstractButton *row : layer->findChildren<QAbstractButton *>())
            if (row->isVisible() && row->text() == QStringLiteral("Удалить эту историю"))
                return person.pointOf(row);
        return std::nullopt;
    }, "\"Удалить эту историю\""));
    ASSERT_TRUE(noLayer(window)) << "deleting the only story left the viewer open";
    EXPECT_TRUE(groupOf(state, state.currentUserId()).is_null());
    person.shoot(QStringLiteral("stories_03_own_deleted"));
}

} // namespace velmina::testing
