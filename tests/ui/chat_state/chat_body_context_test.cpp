// The lengths of one build of the chat page: the composer's estimate, the
// space kept under and above the list, and the request card's inset.

#include "ui/chat/chat_body_context.h"

#include "services/call_services.h"
#include "support/fake_clock.h"
#include "support/fake_group_call_room.h"
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <functional>

namespace velmina {
namespace {

// A line holds 32 characters, so the 33rd opens a second one. 200 characters would need seven
// lines and seven short lines have six breaks, yet both stop at five.
TEST(ChatBodyContext, TheComposerEstimateCountsLinesByBreaksOrLengthUpToFive)
{
    struct Case {
        QString text;
        int lines;
    };
    const Case cases[] = {
        {QString(), 1},
        {QString(32, QLatin1Char('a')), 1},
        {QString(33, QLatin1Char('a')), 2},
        {QString(200, QLatin1Char('a')), 5},
        {QStringLiteral("a\nb\nc"), 3},
        {QStringLiteral("1\n2\n3\n4\n5\n6\n7"), 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(composerEstimateLines(c.text), c.lines);
    }
    const ChatBodyContext long200 = chatBodyContext({.composerText = QString(200, QLatin1Char('a'))});
    EXPECT_EQ(long200.composerEstimate, 82 + 4 * 22);
    const ChatBodyContext everything = chatBodyContext(
        {.forwardSession = true, .pendingLongTextFile = true, .aiComposerOpen = true, .editing = true});
    EXPECT_EQ(everything.composerEstimate, 82 + 62 + 62 + 153 + 58);
}

TEST(ChatBodyContext, WhatStandsInTheComposersPlaceSetsTheReserve)
{
    const ChatBodyInputs base{.bottomInset = 10};
    // Each call changes its own copy of base, so a flag set for one expectation does not reach the
    // next.
    const auto reserve = [&](auto change) {
        ChatBodyInputs in = base;
        change(in);
        return chatBodyContext(in).listBottomReserve;
    };
    EXPECT_EQ(reserve([](ChatBodyInputs &) {}), 82 + 10);
    // With a panel shown the bottom inset is left out: 82 instead of the 92 of the plain case.
    EXPECT_EQ(reserve([](ChatBodyInputs &in) { in.panelShown = true; }), 82);
    // In selection mode the composer's 82 drops out entirely, and only the inset and a gap of 16
    // remain.
    EXPECT_EQ(reserve([](ChatBodyInputs &in) { in.selectionMode = true; }), 10 + 16);
    // The start button and, below, the join button stand where the composer was, so their heights
    // of 78 and 86 replace the 82 and are not added to it.
    EXPECT_EQ(reserve([](ChatBodyInputs &in) { in.botStartPending = true; }), 78 + 10);
    EXPECT_EQ(reserve([](ChatBodyInputs &in) { in.needsJoin = true; }), 86 + 10);

    // Once the composer reports its height, that and the panel count instead.
    EXPECT_EQ(chatBodyContext(base).composerSpace, 92);
    // 300 for the panel and 70 as measured give 370; the estimate of 82 no longer enters the sum.
    EXPECT_EQ(chatBodyContext({.panelHeight = 300, .measuredComposerHeight = 70}).composerSpace, 370);
}

TEST(ChatBodyContext, ARequestCardInsetsTheListUntilMeasuredAndALiveBannerTakes58)
{
    // Until the card is measured, its height is a guess that depends on the direction: 310 for an
    // incoming request, 100 for one's own. The 16 and 60 are there in both cases.
    EXPECT_EQ(chatBodyContext({.requestPending = true, .requestIncoming = true}).requestCardInset, 16 + 60 + 310);
    EXPECT_EQ(chatBodyContext({.requestPending = true}).requestCardInset, 16 + 60 + 100);
    // A measured height replaces the guess even for an incoming request: 256 here, not 386.
    EXPECT_EQ(chatBodyContext({.requestPending = true, .requestIncoming = true, .requestCardHeight = 180})
                  .requestCardInset,
              16 + 60 + 180);
    // While a request is pending the list's own padding shrinks to 4, because the 60 is already
    // part of the card's inset. Counting it in both would push the list down twice.
    EXPECT_EQ(chatBodyContext({.requestPending = true}).listTopPadding, 4);
    EXPECT_EQ(chatBodyContext({.requestPending = true}).bodyTopClip, 0);

    EXPECT_EQ(chatBodyContext({}).listTopPadding, 60 + 4);
    // The banner's 58 takes the place of the usual gap of 4 and is not added to it: 118, not 122.
    EXPECT_EQ(chatBodyContext({.liveInChat = true}).listTopPadding, 60 + 58);
    EXPECT_EQ(chatBodyContext({.topInset = 20, .hasHeaderRow = true}).headerHeight, 60 + 20 + 42);
    // In the assistant chat the header row's 42 is not counted although hasHeaderRow is set; only
    // the voice player's 46 is added to the 60.
    EXPECT_EQ(chatBodyContext({.isAssistantChat = true, .voicePlayerShown = true, .hasHeaderRow = true}).headerHeight,
              60 + 46);
    EXPECT_EQ(chatBodyContext({.topInset = 20, .chromeBlurred = true}).bodyTopClip, 20);
}

// Every case brings the two services into a state and asks about the same chat, c1. A session the
// user has joined decides alone, wherever it takes place; only without one do the chat's own
// broadcast or call count. A screen that is already shown needs no banner.
TEST(ChatBodyContext, LiveInChatFollowsTheSessionTakenPartInThenTheChatsOwn)
{
    // The id is built from the chat's id, so broadcasts of different chats never share one: "b-c1"
    // and "b-c2".
    const auto broadcastOf = [](const QString &chatId, const char *status) {
        return Json{{"id", "b-" + chatId.toStdString()}, {"chatId", chatId.toStdString()}, {"status", status}};
    };
    // Joins the live broadcast through a server that lets in at once.
    const auto joinBroadcast = [](ChannelBroadcastService &service, const Json &broadcast) {
        // The answer is given inside the request itself, so join finishes without a network. The
        // payload is captured by value because the callback may be called after this lambda has
        // returned.
        service.configure({.sendRequest = [broadcast](const QString &, const Json &, std::function<void(const Json &, int)> ack) {
            ack(Json{{"success", true}, {"broadcast", broadcast}}, 1);
        }});
        // A join without an error yields nullopt. ASSERT leaves only this lambda, so the case
        // would still run to its last check.
        ASSERT_EQ(testing::runTask(service.join(readText(broadcast, {"id"}))), std::nullopt);
    };
    const auto callOf = [](const QString &chatId, const char *status) {
        return Json{{"id", "g-" + chatId.toStdString()}, {"chatId", chatId.toStdString()}, {"status", status}};
    };
    // Joins the call's room through a server that lets in at once.
    const auto joinRoom = [](GroupCallService &service, const Json &call) {
        // Unlike a broadcast, the call's answer also carries a room address and a token; the room
        // itself comes from the fake factory passed to the service.
        service.configure({.emit = [call](const QString &, const Json &, std::function<void(const Json &)> ack) {
            ack(Json{{"success", true}, {"call", call}, {"livekitUrl", "wss://127.0.0.1:1"}, {"token", "t"}});
        }});
        ASSERT_EQ(testing::runTask(service.join(readText(call, {"id"}))), std::nullopt);
    };
    struct Case {
        const char *name;
        std::function<void(ChannelBroadcastService &, GroupCallService &)> setUp;
        bool live;
    };
    const QString here = QStringLiteral("c1");
    const QString other = QStringLiteral("c2");
    const Case cases[] = {
        {"nothing", [](auto &, auto &) {}, false},
        {"this chat's live broadcast", [&](auto &b, auto &) { b.applyBroadcastPayload(broadcastOf(here, "live")); }, true},
        {"an ended broadcast", [&](auto &b, auto &) { b.applyBroadcastPayload(broadcastOf(here, "ended")); }, false},
        {"another chat's broadcast", [&](auto &b, auto &) { b.applyBroadcastPayload(broadcastOf(other, "live")); }, false},
        {"the broadcast's screen shown",
         [&](auto &b, auto &) {
             b.applyBroadcastPayload(broadcastOf(here, "live"));
             // The broadcast is still live; only its visible screen turns the result to false.
             b.setScreenVisible(true);
         },
         false},
        {"joined to another chat's broadcast",
         [&](auto &b, auto &) { joinBroadcast(b, broadcastOf(other, "live")); }, true},
        {"joined elsewhere hides this chat's call",
         [&](auto &b, auto &c) {
             joinBroadcast(b, broadcastOf(other, "live"));
             // The end comes after the join, so the user's session is an ended broadcast. This
             // chat's active call would give true by itself, and the expected false shows that it
             // is not consulted.
             b.applyBroadcastPayload(broadcastOf(other, "ended"));
             c.applyCall(callOf(here, "active"));
         },
         false},
        {"this chat's active call", [&](auto &, auto &c) { c.applyCall(callOf(here, "active")); }, true},
        {"this chat's ended call", [&](auto &, auto &c) { c.applyCall(callOf(here, "ended")); }, false},
        {"in a call elsewhere, its banner over this chat's broadcast",
         [&](auto &b, auto &c) {
             b.applyBroadcastPayload(broadcastOf(here, "live"));
             joinRoom(c, callOf(other, "active"));
         },
         true},
        {"in a call elsewhere with its screen shown",
         [&](auto &b, auto &c) {
             b.applyBroadcastPayload(broadcastOf(here, "live"));
             joinRoom(c, callOf(other, "active"));
             // This chat's broadcast is live and its screen is hidden, so the false can only come
             // from the joined call.
             c.setScreenVisible(true);
         },
         false},
        {"a disconnect forgets the call's screen",
         [&](auto &, auto &c) {
             joinRoom(c, callOf(here, "active"));
             c.setScreenVisible(true);
             // If the disconnect kept the screen's visible flag, the call applied next would still
             // count as shown and the result would be false.
             testing::runTask(c.disconnect());
             c.applyCall(callOf(here, "active"));
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clock, rooms and services are new for each case, so no session carries over. The clock
        // and the rooms are declared before the services that use them and are therefore destroyed
        // after them.
        testing::FakeClock clock;
        ChannelBroadcastService broadcasts(clock);
        testing::FakeGroupCallRooms rooms;
        GroupCallService calls(clock, rooms.factory());
        c.setUp(broadcasts, calls);
        EXPECT_EQ(liveInChatOf(broadcasts, calls, here), c.live);
    }
}

} // namespace
} // namespace velmina
