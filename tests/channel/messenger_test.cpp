/*
 * Tests method calls between two channel ends joined by a queue. A call is encoded and queued, a
 * pump hands it to the other end's handler, and the answer is queued in turn and reaches the
 * caller's callback on a later pump. The tests drive the pump by hand, so they can look at the
 * state between those steps. They check that a call that was sent ends in one reply, whether it is
 * answered, dropped, malformed, answered from another thread, or cut off by the end of a channel
 * or the messenger.
 */
#include "channel/method_channel.h"
#include "channel/queued_messenger.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace velmina::channel {
namespace {

// Both ends must use the same name, as a message is routed to the handler registered under it.
constexpr const char* kChannel = "velmina/windows";

// The host and the app each hold their end of one channel; the test pumps.
class MessengerTest : public ::testing::Test {
protected:
    // Invokes from the app and records every reply the app receives.
    void invokeFromApp(std::string method, EncodableValue arguments = {})
    {
        // The optional is stored as it comes, because an empty one has a meaning of its own: a
        // reply that could not be decoded.
        app.invokeMethod(std::move(method), std::move(arguments),
                         [this](std::optional<MethodReply> reply) { replies.push_back(reply); });
    }

    // Has to be declared before the two channels, whose initialisers take its ends.
    QueuedMessenger messenger;
    MethodChannel host{messenger.host(), kChannel};
    MethodChannel app{messenger.app(), kChannel};
    std::vector<std::optional<MethodReply>> replies;
};

TEST_F(MessengerTest, CallIsAnsweredOnPumpNotInline)
{
    host.setMethodCallHandler([](const MethodCall& call, std::unique_ptr<MethodResult> result) {
        // The added "!" shows that the reply comes from this handler and that the method name
        // reached it.
        result->success(EncodableValue(call.method + "!"));
    });
    invokeFromApp("idleSeconds");
    EXPECT_TRUE(replies.empty());
    EXPECT_TRUE(messenger.hasPending());

    // One pump would deliver only the call, as it takes what was queued when it began; runPending
    // goes on until the reply has been delivered too.
    messenger.runPending();
    ASSERT_EQ(replies.size(), 1u);
    ASSERT_TRUE(replies[0] && replies[0]->isSuccess());
    EXPECT_EQ(*replies[0]->result(), EncodableValue("idleSeconds!"));
    EXPECT_FALSE(messenger.hasPending());
}

TEST_F(MessengerTest, ChannelWithoutHandlerAnswersNotImplemented)
{
    // Nothing on the host end is registered under this name, and the caller still receives a
    // proper reply rather than an empty optional.
    MethodChannel other(messenger.app(), "velmina/nobody");
    other.invokeMethod("anything", {}, [this](std::optional<MethodReply> reply) {
        replies.push_back(reply);
    });
    messenger.runPending();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(replies[0] && replies[0]->isNotImplemented());
}

TEST_F(MessengerTest, UnknownMethodAnswersNotImplemented)
{
    host.setMethodCallHandler([](const MethodCall& call, std::unique_ptr<MethodResult> result) {
        if (call.method == "activate")
            result->success();
        else
            result->notImplemented();
    });
    // The unknown method goes first, so the checks also show that replies arrive in the order of
    // the calls and that one refusal does not stop the next call.
    invokeFromApp("noSuchMethod");
    invokeFromApp("activate");
    messenger.runPending();
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_TRUE(replies[0]->isNotImplemented());
    EXPECT_TRUE(replies[1]->isSuccess());
}

TEST_F(MessengerTest, SecondAnswerIsRefusedAndNeverDelivered)
{
    // Both start as true so that false afterwards proves the calls were made and refused.
    bool secondAccepted = true;
    bool thirdAccepted = true;
    host.setMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult> result) {
        EXPECT_TRUE(result->success(1));
        secondAccepted = result->error("late");
        thirdAccepted = result->notImplemented();
    });
    invokeFromApp("battery");
    messenger.runPending();
    EXPECT_FALSE(secondAccepted);
    EXPECT_FALSE(thirdAccepted);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(*replies[0]->result(), EncodableValue(1));
}

TEST_F(MessengerTest, DroppedResultAnswersUnansweredError)
{
    // The handler lets its result go out of scope unanswered, and the destruction of the result
    // sends the error. Without that the caller would wait for ever.
    host.setMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult>) {});
    invokeFromApp("battery");
    messenger.runPending();
    ASSERT_EQ(replies.size(), 1u);
    ASSERT_TRUE(replies[0] && replies[0]->isError());
    EXPECT_EQ(replies[0]->errorInfo()->code, kUnansweredCode);
}

TEST_F(MessengerTest, ResultKeptByTheHandlerAnswersLater)
{
    // Keeping the pointer keeps the call open past the handler's return, so no unanswered error is
    // sent.
    std::unique_ptr<MethodResult> kept;
    host.setMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult> result) {
        kept = std::move(result);
    });
    invokeFromApp("ringtone");
    messenger.runPending();
    EXPECT_TRUE(replies.empty());

    kept->success(true);
    kept.reset(); // destroying an answered result sends nothing more
    // Answering only queues the reply; another round is needed to deliver it.
    messenger.runPending();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(*replies[0]->result(), EncodableValue(true));
}

TEST_F(MessengerTest, SendFromInsideAHandlerIsQueuedNotDeliveredInline)
{
    bool inHostHandler = false;
    bool appHandlerRanInsideHostHandler = false;
    int appCalls = 0;
    // Any value but 0 would do: it shows that the refused inner pump really returned 0.
    std::size_t nestedPump = 99;
    app.setMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult> result) {
        appHandlerRanInsideHostHandler = inHostHandler;
        ++appCalls;
        result->success();
    });
    host.setMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult> result) {
        inHostHandler = true;
        // Sent without a callback, so the app's answer to it adds nothing to replies and the final
        // count stays at 1.
        host.invokeMethod("secondInstance", EncodableList{});
        nestedPump = messenger.pump(); // refused: never re-entrant
        result->success();
        inHostHandler = false;
    });

    invokeFromApp("activate");
    // The handler adds the secondInstance call and its own reply while this pump runs. Both wait
    // for the next round, which keeps a handler from being entered in the middle of another.
    EXPECT_EQ(messenger.pump(), 1u); // only the call that was queued before the pump
    EXPECT_EQ(nestedPump, 0u);
    EXPECT_EQ(appCalls, 0);
    messenger.runPending();
    EXPECT_EQ(appCalls, 1);
    EXPECT_FALSE(appHandlerRanInsideHostHandler);
    EXPECT_EQ(replies.size(), 1u);
}

TEST_F(MessengerTest, RawHandlerDroppingItsReplyAnswersNotImplemented)
{
    messenger.host().setHandler("raw", [](std::span<const std::uint8_t>, BinaryReply) {});
    int calls = 0;
    // Not empty at the start, so the empty result below must have come from the callback. At this
    // level an empty reply stands for "not implemented".
    std::vector<std::uint8_t> received = {1};
    messenger.app().send("raw", {1, 2}, [&](std::vector<std::uint8_t> reply) {
        ++calls;
        received = std::move(reply);
    });
    messenger.runPending();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(received.empty());
}

TEST_F(MessengerTest, RawReplyCalledTwiceDeliversOnce)
{
    messenger.host().setHandler("raw", [](std::span<const std::uint8_t>, BinaryReply reply) {
        // The copies share one right to answer: the first call, with 7, uses it up, and the 8 sent
        // through the copy is discarded.
        BinaryReply copy = reply;
        reply({7});
        copy({8});
    });
    std::vector<std::vector<std::uint8_t>> received;
    messenger.app().send("raw", {}, [&](std::vector<std::uint8_t> r) { received.push_back(r); });
    messenger.runPending();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], std::vector<std::uint8_t>{7});
}

TEST_F(MessengerTest, MalformedCallGetsAnErrorWithoutReachingTheHandler)
{
    bool handlerCalled = false;
    host.setMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult>) {
        handlerCalled = true;
    });
    std::optional<MethodReply> reply;
    // Goes through the raw end because MethodChannel would encode a valid call. 0xFF is not a call
    // the host can decode, so the channel answers with the error itself.
    messenger.app().send(kChannel, {0xFF}, [&](std::vector<std::uint8_t> bytes) {
        reply = decodeReply(bytes);
    });
    messenger.runPending();
    EXPECT_FALSE(handlerCalled);
    ASSERT_TRUE(reply && reply->isError());
    EXPECT_EQ(reply->errorInfo()->code, kMalformedCallCode);
}

TEST_F(MessengerTest, UndecodableReplyReachesTheCallerAsChannelFailure)
{
    // Takes the host's place under the channel's name in order to send a reply that does not
    // decode. The caller gets an empty optional, distinct from an error reply, so a callback must
    // test it before dereferencing.
    messenger.host().setHandler(kChannel, [](std::span<const std::uint8_t>, BinaryReply reply) {
        reply({0x07});
    });
    invokeFromApp("battery");
    messenger.runPending();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_FALSE(replies[0].has_value());
}

TEST_F(MessengerTest, UnencodableResultBecomesAnError)
{
    host.setMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult> result) {
        // False means the given value was not sent, but the call is spent: an error went out in
        // its place, and so the valid answer after it is refused as well.
        EXPECT_FALSE(result->success("\xFF not UTF-8"));
        EXPECT_FALSE(result->success(1)); // already answered by the error
    });
    invokeFromApp("clipboardFiles");
    messenger.runPending();
    ASSERT_EQ(replies.size(), 1u);
    ASSERT_TRUE(replies[0]->isError());
    EXPECT_EQ(replies[0]->errorInfo()->code, kUnencodableCode);
}

TEST_F(MessengerTest, UnencodableArgumentsAreNotSent)
{
    // The failure shows only in the return value. The callback does not run, so a caller that
    // ignores the result would wait for a reply that does not come.
    EXPECT_FALSE(app.invokeMethod("privacy", EncodableMap{{"device", "\xC0\xAF"}},
                                  [this](std::optional<MethodReply> r) { replies.push_back(r); }));
    EXPECT_FALSE(messenger.hasPending());
    EXPECT_TRUE(replies.empty());
}

TEST_F(MessengerTest, DestroyedChannelRemovesItsHandler)
{
    {
        // The inner scope destroys the channel before the call is made. Its handler must go with
        // it, or the messenger would still hand calls to it.
        MethodChannel temporary(messenger.host(), "velmina/video");
        temporary.setMethodCallHandler(
            [](const MethodCall&, std::unique_ptr<MethodResult> result) { result->success(); });
    }
    MethodChannel caller(messenger.app(), "velmina/video");
    caller.invokeMethod("grab", {}, [this](std::optional<MethodReply> r) { replies.push_back(r); });
    messenger.runPending();
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(replies[0]->isNotImplemented());
}

TEST_F(MessengerTest, WorkerThreadAnswerIsDeliveredByTheNextPumpOnItsThread)
{
    int wakeUps = 0;
    // The first post into the empty queue wakes the pumping side once, hence the count of 1 after
    // invokeMethod.
    messenger.setWakeUp([&] { ++wakeUps; });
    std::thread worker;
    host.setMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult> result) {
        // The result moves into the thread, so it is answered and destroyed there while the
        // handler has long been free to return.
        worker = std::thread([result = std::move(result)] { result->success("done"); });
    });
    std::thread::id deliveredOn;
    app.invokeMethod("transcode", {}, [&](std::optional<MethodReply> reply) {
        deliveredOn = std::this_thread::get_id();
        replies.push_back(reply);
    });
    EXPECT_EQ(wakeUps, 1);
    EXPECT_EQ(messenger.pump(), 1u);
    // Joining first makes sure that the answer has been posted and that wakeUps is no longer being
    // changed when the checks below read it.
    worker.join();

    EXPECT_TRUE(replies.empty());
    EXPECT_TRUE(messenger.hasPending());
    EXPECT_EQ(wakeUps, 2); // the worker's post found the queue empty
    // The worker only queued its answer; this pump runs the callback, which is why the thread
    // recorded is the test's own and not the worker's.
    EXPECT_EQ(messenger.pump(), 1u);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(*replies[0]->result(), EncodableValue("done"));
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
}

TEST(QueuedMessenger, ExceptionFromAHandlerKeepsTheRestQueued)
{
    QueuedMessenger messenger;
    messenger.host().setHandler("throws", [](std::span<const std::uint8_t>, BinaryReply) {
        throw std::runtime_error("handler bug");
    });
    int answered = 0;
    messenger.app().send("throws", {}, [&](std::vector<std::uint8_t>) { ++answered; });
    messenger.app().send("nobody", {}, [&](std::vector<std::uint8_t>) { ++answered; });
    // The exception leaves pump while the second message is still queued. The first call's reply
    // object is dropped as the stack unwinds, which answers it, and pumping must work again
    // afterwards for the rest to be delivered.
    EXPECT_THROW(messenger.pump(), std::runtime_error);
    // Both calls still get their one answer ("not implemented").
    messenger.runPending();
    EXPECT_EQ(answered, 2);
}

// An empty optional gives false, so an undecodable reply is not mistaken for a closed call.
bool isClosed(const std::optional<MethodReply>& reply)
{
    return reply && reply->isError() && reply->errorInfo()->code == kClosedCode;
}

TEST(QueuedMessenger, ACallWhoseChannelGoesEndsClosedAndItsLateAnswerIsDropped)
{
    // These two live outside the inner scope so that they outlast the messenger and both channels.
    // At the scope's end app is destroyed first, then host, then the messenger, and the waiting
    // call ends as closed on the way.
    std::unique_ptr<MethodResult> kept;
    std::vector<std::optional<MethodReply>> replies;
    {
        QueuedMessenger messenger;
        MethodChannel host(messenger.host(), kChannel);
        MethodChannel app(messenger.app(), kChannel);
        host.setMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult> result) {
            kept = std::move(result);
        });
        app.invokeMethod("grab", {}, [&](std::optional<MethodReply> reply) { replies.push_back(reply); });
        messenger.runPending();
        EXPECT_TRUE(replies.empty());
    }
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(isClosed(replies[0]));
    ASSERT_TRUE(kept);
    // True only says that this was the result's first answer. The caller already has its closed
    // reply, so the count stays at 1.
    EXPECT_TRUE(kept->success(1));
    EXPECT_EQ(replies.size(), 1u);
}

// The messenger goes while the app's channel stays: with the call not yet
// delivered, with its reply not yet delivered, or with the host holding the
// call (which ends when the host answers or lets it go).
enum class DroppedAt { Call, Reply, Host };

class MessengerGoesFirst : public ::testing::TestWithParam<DroppedAt> {};

TEST_P(MessengerGoesFirst, TheCallStillWaitingEndsClosedOnce)
{
    // Held by pointer, like the host's channel, so that the test can destroy them while app is
    // still alive.
    auto messenger = std::make_unique<QueuedMessenger>();
    auto host = std::make_unique<MethodChannel>(messenger->host(), kChannel);
    MethodChannel app(messenger->app(), kChannel);
    std::vector<std::optional<MethodReply>> replies;
    std::unique_ptr<MethodResult> kept;
    host->setMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult> result) {
        if (GetParam() == DroppedAt::Reply)
            result->success(1);
        else
            kept = std::move(result);
    });
    app.invokeMethod("grab", {}, [&](std::optional<MethodReply> reply) { replies.push_back(reply); });
    // For Call nothing is pumped and the call itself stays queued. Otherwise one pump runs the
    // handler, which leaves either a queued reply or, for Host, an empty queue and the result in
    // kept.
    if (GetParam() != DroppedAt::Call) {
        EXPECT_EQ(messenger->pump(), 1u);
    }
    EXPECT_EQ(messenger->hasPending(), GetParam() != DroppedAt::Host);
    host.reset();
    messenger.reset();
    if (kept) {
        // Still held by the host: its late answer has nowhere to go, and ends the call.
        EXPECT_TRUE(replies.empty());
        // Set only in the Host case. There the end of the messenger did not close the call, so
        // this answer does, and the caller gets the closed error rather than the 2.
        kept->success(2);
    }
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_TRUE(isClosed(replies[0]));
    // Destroying the answered result must not end the call a second time; in the other two cases
    // kept is already null.
    kept.reset();
    EXPECT_EQ(replies.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(All, MessengerGoesFirst,
                         ::testing::Values(DroppedAt::Call, DroppedAt::Reply, DroppedAt::Host));

} // namespace
} // namespace velmina::channel
