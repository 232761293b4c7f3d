// The posts section's socket events over the real socket: both reach the
// section's listeners as the service sent them, and a new socket tells the
// listeners it is bound.

#include "state/session/app_state_test_support.h"

#include "state/posts/posts_events.h"


namespace velmina::testing {
namespace {

class PostsEventsTest : public AppStateTest {
protected:
    void SetUp() override { makeOnServer(); }
};

TEST_F(PostsEventsTest, TheSocketsPostsEventsReachTheListenersAndANewSocketIsTold)
{
    int bound = 0;
    std::vector<Json> changed, notified;
    QObject::connect(&state->posts(), &PostsEvents::socketBound, [&] { ++bound; });
    QObject::connect(&state->posts(), &PostsEvents::postsChanged, [&](const Json &p) { changed.push_back(p); });
    QObject::connect(&state->posts(), &PostsEvents::postsNotification, [&](const Json &p) { notified.push_back(p); });
    signInConnected();
    EXPECT_EQ(bound, 1);

    const Json change{{"postId", "6650a1f0c0ffee00000000f1"}, {"type", "removed"}};
    EXPECT_EQ(control.emitTo(kAnna, QStringLiteral("posts_changed"), Json::array({change})), 1);
    EXPECT_EQ(control.emitTo(kAnna, QStringLiteral("posts_notification"), Json::array({Json{{"unread", 3}}})), 1);
    ASSERT_TRUE(processEventsUntil([&] { return changed.size() == 1 && notified.size() == 1; }));
    EXPECT_EQ(changed[0], change);
    EXPECT_EQ(notified[0], (Json{{"unread", 3}}));
}

} // namespace
} // namespace velmina::testing
