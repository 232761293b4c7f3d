// Actions of a disposed broadcast service: nothing goes out, and an answer
// that comes after the disposal is never taken for success.

#include "broadcast_test_access.h"
#include "support/fake_clock.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <functional>
#include <vector>

namespace velmina {
namespace testing {
namespace {

using Access = ChannelBroadcastServiceTestAccess;

// Replaces the service's sendRequest with one that records each event name and keeps its ack
// callback, so a test decides when, and whether, the answer comes. The constructor applies a live
// broadcast, because the actions need a current one to act on. The tests then dispose the service
// either between request and ack or before the request, and expect the same "unavailable" text
// both ways.
struct DisposalFixture {
    FakeClock clock;
    ChannelBroadcastService service{clock};
    std::vector<QString> sent;
    std::vector<std::function<void(const Json &, int)>> acks;
    DisposalFixture()
    {
        service.configure({.sendRequest =
                               [this](const QString &event, const Json &, std::function<void(const Json &, int)> ack) {
                                   sent.push_back(event);
                                   acks.push_back(std::move(ack));
                               },
                           .ownUserId = QStringLiteral("me")});
        service.applyBroadcastPayload(
            Json{{"id", "b1"}, {"chatId", "c1"}, {"hostId", "host"}, {"status", "live"}});
    }
};

TEST(BroadcastDisposal, AnActionAnsweredAfterDisposalIsUnavailableNotDone)
{
    DisposalFixture f;
    auto asked = startTask(Access::action(f.service, QStringLiteral("channel_broadcast:reaction"), Json{{"emoji", "🔥"}}));
    // One request is out and its ack is held, so the disposal below falls between question and
    // answer.
    ASSERT_EQ(f.sent.size(), 1u);
    f.service.dispose();
    // The ack reports success on purpose: the action must still end as unavailable.
    f.acks.front()(Json{{"success", true}}, 1);
    ASSERT_TRUE(processEventsUntil([&] { return asked.done(); }));
    EXPECT_EQ(asked.result(), QStringLiteral("Трансляция недоступна"));
}

TEST(BroadcastDisposal, AnActionAfterDisposalSendsNothing)
{
    DisposalFixture f;
    f.service.dispose();
    const std::size_t before = f.sent.size();
    EXPECT_EQ(runTask(Access::action(f.service, QStringLiteral("channel_broadcast:reaction"), Json{{"emoji", "🔥"}})),
              QStringLiteral("Трансляция недоступна"));
    // The public method must refuse as well, not just the inner action reached through the test
    // access.
    EXPECT_EQ(runTask(f.service.sendReaction(QStringLiteral("👏"))), QStringLiteral("Трансляция недоступна"));
    EXPECT_EQ(f.sent.size(), before);
}

} // namespace
} // namespace testing
} // namespace velmina
