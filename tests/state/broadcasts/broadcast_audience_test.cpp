// What the broadcast screen shows of the audience, fed as the socket feeds
// it, on the fake clock: comments and reactions with their lives and
// limits, raised hands by the join-request mode, the hiding of a closed
// poll and the viewer growth.

#include "broadcast_test_access.h"
#include "support/fake_clock.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <functional>

namespace velmina {
namespace testing {
namespace {

using namespace std::chrono_literals;
using Access = ChannelBroadcastServiceTestAccess;

// Feeds JSON payloads and events to a ChannelBroadcastService and reads back what it would show. A
// payload through applyBroadcastPayload sets the current broadcast, and the on... calls then add
// comments, reactions, hands and bans to it. Time passes by advancing the FakeClock, and the
// expiry timers have run by the time advance returns, so the checks follow at once. The test
// access class counts the live timers, which shows that a dropped entry leaves no timer behind.
const char *const kOwn = "me";

// Keys in extra are added to the base payload or replace its values, so a case names just what it
// changes: live("b1", {{"viewerCount", 40}}) is the plain live broadcast with forty viewers.
Json live(const char *id = "b1", Json extra = Json::object())
{
    Json broadcast{{"id", id}, {"chatId", "c1"}, {"hostId", "host"}, {"status", "live"}};
    for (auto it = extra.begin(); it != extra.end(); ++it)
        broadcast[it.key()] = it.value();
    return broadcast;
}

// The number makes both ids: comment(3) is "c3" by user "u3". Calling it twice with one number
// gives the same comment again, which the duplicate case relies on.
Json comment(int n, const char *broadcast = "b1")
{
    return Json{{"id", "c" + std::to_string(n)}, {"broadcastId", broadcast}, {"text", "комментарий " + std::to_string(n)},
                {"user", {{"_id", "u" + std::to_string(n)}, {"username", "Зритель"}}}};
}

Json reaction(const std::string &id, const char *emoji = "🔥")
{
    return Json{{"id", id}, {"broadcastId", "b1"}, {"emoji", emoji}};
}

// Keeps the service's order, in which the oldest comment comes first; the overflow case reads
// first() for that reason.
QStringList commentIds(const ChannelBroadcastService &s)
{
    QStringList ids;
    for (const ChannelBroadcastComment &c : s.comments())
        ids << c.id;
    return ids;
}

QStringList reactionIds(const ChannelBroadcastService &s)
{
    QStringList ids;
    for (const ChannelBroadcastReaction &r : s.reactions())
        ids << r.id;
    return ids;
}

// The clock is declared before the service because members are built in declaration order and the
// service is built from it. The constructor then applies a payload, so each case starts inside the
// live broadcast b1 with "me" as the own user.
struct Fixture {
    FakeClock clock;
    ChannelBroadcastService service{clock};
    Fixture()
    {
        service.configure({.ownUserId = QString::fromLatin1(kOwn)});
        service.applyBroadcastPayload(live());
    }
};

TEST(BroadcastAudience, TheAudienceTable)
{
    // Each row is a sentence naming the rule and a function that checks it.
    struct Case {
        const char *name;
        std::function<void(Fixture &)> check;
    };
    const Case cases[] = {
        {"the ninth comment pushes out the first and its timer",
         [](Fixture &f) {
             for (int n = 1; n <= 9; ++n)
                 f.service.onComment(comment(n));
             // Eight comments are kept, so the ninth pushes out c1 and c2 becomes the first. Eight
             // timers, not nine, show that the timer of c1 went with it.
             EXPECT_EQ(commentIds(f.service).size(), 8);
             EXPECT_EQ(commentIds(f.service).first(), QStringLiteral("c2"));
             EXPECT_EQ(Access::commentTimers(f.service), 8u);
             // Nine seconds is a comment's whole life, and no time has passed since they arrived,
             // so all eight expire here.
             f.clock.advance(9s);
             EXPECT_TRUE(f.service.comments().empty());
             EXPECT_EQ(Access::commentTimers(f.service), 0u);
         }},
        {"a comment received twice shows once and lives from its first arrival",
         [](Fixture &f) {
             f.service.onComment(comment(1));
             f.clock.advance(5s);
             // The repeat comes at 5 s and must not restart the life: 5 + 4 = 9 s after the first
             // arrival the comment is gone. A restarted life would have kept it until 14 s.
             f.service.onComment(comment(1));
             EXPECT_EQ(commentIds(f.service), QStringList{QStringLiteral("c1")});
             f.clock.advance(4s);
             EXPECT_TRUE(f.service.comments().empty());
         }},
        {"comments of another broadcast or without text are not shown",
         [](Fixture &f) {
             f.service.onComment(comment(1, "b2"));
             Json blank = comment(2);
             // Text made of spaces alone counts as no text.
             blank["text"] = "   ";
             f.service.onComment(blank);
             // The event is an array holding a valid comment, not the comment object itself, and
             // is ignored as a whole.
             f.service.onComment(Json::array({comment(3)}));
             EXPECT_TRUE(f.service.comments().empty());
         }},
        {"the nineteenth reaction pushes out the first",
         [](Fixture &f) {
             for (int n = 1; n <= 19; ++n)
                 f.service.onReaction(reaction("r" + std::to_string(n)));
             // Eighteen reactions are kept: r1 is out, r2 is first, and the timers match the list.
             EXPECT_EQ(reactionIds(f.service).size(), 18);
             EXPECT_EQ(reactionIds(f.service).first(), QStringLiteral("r2"));
             EXPECT_EQ(Access::reactionTimers(f.service), 18u);
             // A reaction without an emoji is dropped before it can take a place, so it pushes
             // nothing out.
             f.service.onReaction(reaction("r20", ""));
             EXPECT_EQ(reactionIds(f.service).size(), 18);
         }},
        {"a reaction id twice shows twice and both leave with the first one's timer",
         [](Fixture &f) {
             f.service.onReaction(reaction("r1"));
             f.clock.advance(3s);
             // Unlike comments, reactions are not merged by id. The first lives 5 s (3 + 2), and
             // the second goes with it at the age of 2 s, leaving no timer behind.
             f.service.onReaction(reaction("r1"));
             EXPECT_EQ(reactionIds(f.service), (QStringList{QStringLiteral("r1"), QStringLiteral("r1")}));
             f.clock.advance(2s);
             EXPECT_TRUE(f.service.reactions().empty());
             EXPECT_EQ(Access::reactionTimers(f.service), 0u);
         }},
        {"a hand in popup mode opens the popup, in menu mode only lists it, with off it is ignored",
         [](Fixture &f) {
             const Json hand{{"broadcastId", "b1"}, {"user", {{"_id", "u5"}, {"username", "Лена"}}}};
             // The fixture's payload names no joinRequestMode, so this also shows that popup is
             // the mode when none is given.
             f.service.onHandRaised(hand);
             ASSERT_TRUE(f.service.pendingJoinRequest());
             EXPECT_EQ(f.service.pendingJoinRequest()->name, QStringLiteral("Лена"));
             // Going to menu mode closes the open popup but keeps the hand: u5 is still in the set
             // checked below, together with u6.
             f.service.applyBroadcastPayload(live("b1", {{"joinRequestMode", "menu"}}));
             EXPECT_EQ(f.service.pendingJoinRequest(), std::nullopt);
             Json second = hand;
             second["user"]["_id"] = "u6";
             f.service.onHandRaised(second);
             EXPECT_EQ(f.service.pendingJoinRequest(), std::nullopt);
             EXPECT_EQ(f.service.raisedHands(), (QSet<QString>{QStringLiteral("u5"), QStringLiteral("u6")}));
             // Switching to off empties the list at once, and hands raised afterwards are not
             // added.
             f.service.applyBroadcastPayload(live("b1", {{"joinRequestMode", "off"}}));
             EXPECT_TRUE(f.service.raisedHands().isEmpty());
             f.service.onHandRaised(hand);
             EXPECT_TRUE(f.service.raisedHands().isEmpty());
             // Nor is the own hand listed.
             f.service.applyBroadcastPayload(live("b1", {{"joinRequestMode", "popup"}}));
             f.service.onHandRaised(Json{{"broadcastId", "b1"}, {"user", {{"_id", kOwn}}}});
             EXPECT_TRUE(f.service.raisedHands().isEmpty());
         }},
        {"a poll closed ten seconds ago is hidden at once",
         [](Fixture &f) {
             // The time is 10,000,000 microseconds, or ten seconds, back. The eight seconds of
             // display count from closedAt when the payload has it, so the poll is already past
             // them on arrival.
             const QString closedAt =
                 formatIsoDateTime(DateTimeUs::fromMicros(f.clock.nowMicros() - 10'000'000));
             f.service.applyBroadcastPayload(live("b1", {{"activePoll",
                 {{"id", "p1"}, {"question", "?"}, {"closed", true}, {"closedAt", closedAt.toStdString()}}}}));
             EXPECT_EQ(f.service.visiblePoll(), std::nullopt);
         }},
        {"a poll closed without a time shows eight seconds from when it was first seen, across payloads",
         [](Fixture &f) {
             const Json payload = live("b1", {{"activePoll", {{"id", "p1"}, {"question", "?"}, {"closed", true}}}});
             f.service.applyBroadcastPayload(payload);
             EXPECT_TRUE(f.service.visiblePoll());
             f.clock.advance(5s);
             // The same payload again must not restart the eight seconds. After 5000 + 2999 = 7999
             // ms the poll still shows, and one millisecond later it is hidden.
             f.service.applyBroadcastPayload(payload);
             EXPECT_TRUE(f.service.visiblePoll());
             f.clock.advance(2999ms);
             EXPECT_TRUE(f.service.visiblePoll());
             f.clock.advance(1ms);
             EXPECT_EQ(f.service.visiblePoll(), std::nullopt);
             // Reopened, it shows again.
             f.service.applyBroadcastPayload(live("b1", {{"activePoll", {{"id", "p1"}, {"question", "?"}}}}));
             EXPECT_TRUE(f.service.visiblePoll());
         }},
        {"fifty viewers against forty two minutes ago grow by 25 percent",
         [](Fixture &f) {
             f.service.applyBroadcastPayload(live("b1", {{"viewerCount", 40}}));
             f.clock.advance(120s);
             // Growth is measured against the count of two minutes before: (50 - 40) / 40 = 25
             // percent. The peak then stays at 50 when the count falls to 45.
             f.service.applyBroadcastPayload(live("b1", {{"viewerCount", 50}}));
             ASSERT_TRUE(f.service.viewerGrowthPercent());
             EXPECT_DOUBLE_EQ(*f.service.viewerGrowthPercent(), 25.0);
             EXPECT_EQ(f.service.peakViewerCount(), 50);
             f.service.applyBroadcastPayload(live("b1", {{"viewerCount", 45}}));
             EXPECT_EQ(f.service.peakViewerCount(), 50);
         }},
        {"against none two minutes ago there is no growth",
         [](Fixture &f) {
             f.service.applyBroadcastPayload(live("b1", {{"viewerCount", 0}}));
             f.clock.advance(121s);
             // A percentage of zero viewers has no meaning, so the result is empty and not a
             // number.
             f.service.applyBroadcastPayload(live("b1", {{"viewerCount", 50}}));
             EXPECT_EQ(f.service.viewerGrowthPercent(), std::nullopt);
         }},
        {"another broadcast starts its statistics and audience afresh",
         [](Fixture &f) {
             f.service.applyBroadcastPayload(live("b1", {{"viewerCount", 30}}));
             f.service.onComment(comment(1));
             // A payload with a new id replaces the broadcast. The peak becomes 3 instead of
             // staying at 30, and the comments of b1 go together with their timers.
             f.service.applyBroadcastPayload(live("b2", {{"viewerCount", 3}}));
             EXPECT_EQ(f.service.peakViewerCount(), 3);
             EXPECT_TRUE(f.service.comments().empty());
             EXPECT_EQ(Access::commentTimers(f.service), 0u);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each row keeps clock time, timers and lists from leaking into the next
        // one.
        Fixture fixture;
        c.check(fixture);
    }
}

TEST(BroadcastAudience, TheServersCommentBanWinsUntilTheNextPayload)
{
    Fixture f;
    EXPECT_FALSE(f.service.isCommentBanned());
    f.service.onCommentPermission(Json{{"broadcastId", "b1"}, {"banned", true}});
    EXPECT_TRUE(f.service.isCommentBanned());
    // The permission is for b2, so the ban in b1 stands.
    f.service.onCommentPermission(Json{{"broadcastId", "b2"}, {"banned", false}});
    EXPECT_TRUE(f.service.isCommentBanned());
    // The ban now comes from the payload's own list, which names the own user.
    f.service.applyBroadcastPayload(live("b1", {{"commentBans", Json::array({{{"userId", kOwn}}})}}));
    EXPECT_TRUE(f.service.isCommentBanned());
    // A payload without commentBans lifts the ban, the one set by the earlier event included: the
    // payload has the last word.
    f.service.applyBroadcastPayload(live());
    EXPECT_FALSE(f.service.isCommentBanned());
}

} // namespace
} // namespace testing
} // namespace velmina
