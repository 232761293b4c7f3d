// Resume, push events and post-start: a brief resume touches nothing more
// than the open chat, a full one catches the socket up; pushed messages sync
// once; post-start waits at most 8 s for the restore.

#include "app_state_test_support.h"
#include "state/session/session_state.h"

#include "storage/indexed_message_store.h"

using namespace velmina;
using namespace velmina::testing;
using namespace std::chrono_literals;

namespace {

class AppStateResume : public AppStateTest {
protected:
    void SetUp() override { makeOnServer(); }
};

TEST_F(AppStateResume, ABriefResumeAsksNothingOfTheServerAndAFullOneAsksForThePendingOffer)
{
    signInConnected();
    barrier();
    // Signing in may already have asked for the offer, so the checks compare with this count and
    // not with zero.
    const int offers = eventsReceived("get_pending_offer");

    runTask(state->session().onAppResumed(/*brief=*/true));
    barrier();
    EXPECT_EQ(eventsReceived("get_pending_offer"), offers);

    runTask(state->session().onAppResumed(/*brief=*/false));
    barrier();
    EXPECT_EQ(eventsReceived("get_pending_offer"), offers + 1);
    EXPECT_TRUE(AppStateTestAccess::hasHealthTimer(*state));
}

TEST_F(AppStateResume, ABriefResumeWithTheSocketDownRunsTheFullResume)
{
    signInConnected();
    control.post(QStringLiteral("/__test/socket/kick"), {{"userId", kAnna.toStdString()}});
    // The kick happens on the server, and the app learns of it through the event loop. A resume
    // before that would still find a connected socket and stay brief.
    ASSERT_TRUE(processEventsUntil([&] { return !state->socket()->isConnected(); }));
    runTask(state->session().onAppResumed(/*brief=*/true));
    ASSERT_TRUE(state->session().socketReconnectDueMicros());
    // A chat list that loads while the socket is down asks for it in 250 ms.
    EXPECT_LE(*state->session().socketReconnectDueMicros(), (clock.monotonic() + 500ms).count()) << "500 ms beats the 2 s of the disconnect";
}

TEST_F(AppStateResume, WakingWhileHiddenLeavesTheAppHidden)
{
    signIn(kAnna, tokensFor(kAnna));
    runTask(state->session().onAppLeftForeground());
    // Waking and coming to the foreground are separate calls: only onAppResumed() makes the app
    // visible here.
    runTask(state->session().onLifecycleResume());
    EXPECT_FALSE(state->appVisible());
    runTask(state->session().onAppResumed());
    EXPECT_TRUE(state->appVisible());
}

TEST_F(AppStateResume, PushedMessagesSyncOncePerMessage)
{
    signIn(kAnna, tokensFor(kAnna));
    const Json push{{"chatId", "c1"}, {"messageId", "m1"}}; // no kind: a message
    state->session().handleForegroundPushEvent(push);
    // Same chat and same message, hence the same key: the second push finds its sync already
    // waiting, and the count stays at 1.
    state->session().handleForegroundPushEvent(push);
    EXPECT_EQ(state->session().pendingPushedSyncs(), 1);
    state->session().handleForegroundPushEvent(Json{{"type", "message"}, {"chatId", "c1"}});
    EXPECT_EQ(state->session().pendingPushedSyncs(), 2) << "a chat-wide sync has its own key";
    // Both waiting syncs were asked for at the same clock time, so this one step makes both due.
    clock.advance(120ms); // no socket: the short delay
    EXPECT_EQ(state->session().pendingPushedSyncs(), 0);
}

TEST_F(AppStateResume, APushForAStoredMessageCancelsItsSyncAndReloadsTheListOfAnUnlistedChat)
{
    signIn(kAnna, tokensFor(kAnna));
    state->session().handleForegroundPushEvent(Json{{"chatId", "c1"}, {"messageId", "m1"}});
    state->session().handleForegroundPushEvent(Json{{"chatId", "c1"}});
    ASSERT_EQ(state->session().pendingPushedSyncs(), 2);
    state->messageStore().add(Message::make({.id = QStringLiteral("m1"), .chatId = QStringLiteral("c1")}));
    // Stored under a temporary id, with client-9 as its client identity. The push that names
    // client-9 can match only through the latter.
    state->messageStore().add(Message::make(
        {.id = QStringLiteral("temp_9"), .chatId = QStringLiteral("c1"), .clientMessageId = QStringLiteral("client-9")}));
    const int listLoads = requestsTo(QStringLiteral("GET /api/chats"));

    state->session().handleForegroundPushEvent(Json{{"chatId", "c1"}, {"messageId", "m1"}});
    EXPECT_EQ(state->session().pendingPushedSyncs(), 0) << "the message's and the chat's syncs are cancelled";
    state->session().handleForegroundPushEvent(Json{{"chatId", "c1"}, {"messageId", "client-9"}});
    EXPECT_EQ(state->session().pendingPushedSyncs(), 0) << "known under its client identity";
    // A stored message is recognised by chat and id together. m1 lies under c1, so for c2 it is
    // unknown and gets a sync.
    state->session().handleForegroundPushEvent(Json{{"chatId", "c2"}, {"messageId", "m1"}});
    EXPECT_EQ(state->session().pendingPushedSyncs(), 1) << "the same id in another chat is another message";
    // The test put neither c1 nor c2 into the chat list, so pushes for them ask for the list anew.
    // The request needs the event loop to reach the server.
    ASSERT_TRUE(processEventsUntil([&] { return requestsTo(QStringLiteral("GET /api/chats")) > listLoads; }));
}

TEST_F(AppStateResume, PushesAreIgnoredWhileSignedOut)
{
    state->session().handleForegroundPushEvent(Json{{"chatId", "c1"}, {"messageId", "m1"}});
    EXPECT_EQ(state->session().pendingPushedSyncs(), 0);
}

TEST_F(AppStateResume, PostStartWithTimeoutSwallowsErrorsAndTimeOuts)
{
    bool done = false;
    // The co_return is never reached, but it makes the lambda a coroutine. The exception is
    // therefore kept in the task and comes out where postStartWithTimeout() awaits it, not at the
    // call of failing().
    auto failing = []() -> QCoro::Task<> {
        throw std::runtime_error("boom");
        co_return;
    };
    // State, task and flag are parameters because those live in the coroutine's own frame, whereas
    // captures would belong to the lambda object.
    auto mark = [](AppState &s, QCoro::Task<> task, bool &flag) -> QCoro::Task<> {
        co_await s.session().postStartWithTimeout(std::move(task));
        // Reached only when the call returns without throwing, so the flag shows both that the
        // wait ended and that the error was swallowed.
        flag = true;
    };
    spawnDetached(mark(*state, failing(), done));
    EXPECT_TRUE(done);

    bool limited = false;
    // The sleep runs on the test clock and is longer than the limit, so it is the limit that ends
    // the wait: at 7999 ms the flag is still false, at 8000 ms it is true.
    spawnDetached(mark(*state, clock.sleep(20s), limited));
    clock.advance(7999ms);
    EXPECT_FALSE(limited);
    clock.advance(1ms);
    EXPECT_TRUE(limited);
}

TEST_F(AppStateResume, PostStartEndsOnceTheRestoreHasCompleted)
{
    // The precondition of the test: with the restore complete there is nothing left to wait for,
    // so the flag is set with neither a clock step nor an event.
    ASSERT_TRUE(state->session().restoreCompleted());
    bool done = false;
    auto mark = [](AppState &s, bool &flag) -> QCoro::Task<> {
        co_await s.session().postStart();
        flag = true;
    };
    spawnDetached(mark(*state, done));
    EXPECT_TRUE(done);
}

} // namespace
