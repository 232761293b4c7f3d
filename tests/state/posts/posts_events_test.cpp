// The posts section's socket events over the real socket: both reach the
// section's listeners as the service sent them, and a new socket tells the
// listeners it is bound. A change that removed a post or changed who may
// see it empties the account's protected media cache, heard or not.

#include "state/session/app_state_test_support.h"

#include "services/media_memory_caches.h"
#include "services/media_services.h"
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
    // Connected before signing in, because signing in opens the socket and a later listener would
    // miss the signal.
    QObject::connect(&state->posts(), &PostsEvents::socketBound, [&] { ++bound; });
    QObject::connect(&state->posts(), &PostsEvents::postsChanged, [&](const Json &p) { changed.push_back(p); });
    QObject::connect(&state->posts(), &PostsEvents::postsNotification, [&](const Json &p) { notified.push_back(p); });
    signInConnected();
    EXPECT_EQ(bound, 1);

    // The "type" here is only payload to be compared unchanged; the cache rules in the next test
    // go by the flags removed and accessChanged.
    const Json change{{"postId", "6650a1f0c0ffee00000000f1"}, {"type", "removed"}};
    // The outer array is the event's argument list, so a listener receives the object inside it
    // and not the array.
    EXPECT_EQ(control.emitTo(kAnna, QStringLiteral("posts_changed"), Json::array({change})), 1);
    EXPECT_EQ(control.emitTo(kAnna, QStringLiteral("posts_notification"), Json::array({Json{{"unread", 3}}})), 1);
    // The two events travel over a real socket, so both are waited for before either is compared.
    ASSERT_TRUE(processEventsUntil([&] { return changed.size() == 1 && notified.size() == 1; }));
    EXPECT_EQ(changed[0], change);
    EXPECT_EQ(notified[0], (Json{{"unread", 3}}));
}

TEST_F(PostsEventsTest, ARemovalOrAChangeOfAccessEmptiesTheProtectedMediaCache)
{
    signInConnected();
    struct Case {
        const char *name;
        Json change;
        bool emptied;
    };
    // Only a boolean true counts. The string "true" and the number 1 leave the cache as it was,
    // and so does a change with no flags.
    const std::vector<Case> cases = {
        {"a removal", Json{{"postId", "6650a1f0c0ffee00000000f1"}, {"removed", true}}, true},
        {"a change of access", Json{{"postId", "6650a1f0c0ffee00000000f1"}, {"accessChanged", true}}, true},
        {"an edit", Json{{"postId", "6650a1f0c0ffee00000000f1"}}, false},
        {"flags that are not true", Json{{"postId", "6650a1f0c0ffee00000000f1"}, {"removed", "true"}, {"accessChanged", 1}},
         false},
    };
    AccountMediaCache &cache = state->mediaServices().accountMedia();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        (void)runTask(cache.load(QStringLiteral("cover"), []() -> QCoro::Task<QByteArray> { co_return QByteArray("x"); }));
        ASSERT_EQ(cache.length(), 1);
        std::vector<Json> heard;
        // The connection is kept so that it can be cut at the end of the row. The listener writes
        // into heard, which dies with each pass of the loop, and a connection left in place would
        // write into a destroyed vector on the next event.
        const auto listening = QObject::connect(&state->posts(), &PostsEvents::postsChanged,
                                                [&](const Json &p) { heard.push_back(p); });
        EXPECT_EQ(control.emitTo(kAnna, QStringLiteral("posts_changed"), Json::array({c.change})), 1);
        // Hearing the change is the sign that the event has arrived. Without this wait, the rows
        // that expect the entry to survive would pass before anything had happened.
        ASSERT_TRUE(processEventsUntil([&] { return heard.size() == 1; }));
        QObject::disconnect(listening);
        EXPECT_EQ(cache.length(), c.emptied ? 0 : 1);
        // Rows that keep their entry would otherwise hand it on to the next one.
        cache.clear();
    }
}

} // namespace
} // namespace velmina::testing
