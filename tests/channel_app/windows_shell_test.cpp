/*
 * Runs the app's WindowsShell against a host played by the test, with both joined by a queued
 * messenger. Requests go from the shell to the host channel and their replies come back when the
 * Qt event loop, through MessengerPump, or an explicit runPending empties the queue. The tests
 * cover fall-back values, errors, overlapping requests and closing the shell with requests open.
 * Further tests send calls the other way, which the shell publishes as signals, and check on which
 * thread the pump delivers.
 */
#include "channel/codec.h"
#include "channel/method_channel.h"
#include "channel/queued_messenger.h"
#include "platform/messenger_pump.h"
#include "platform/windows_shell.h"
#include "support/test_support.h"
#include "utils/async.h"

#include <QtCore/QThread>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace velmina {
namespace {

using channel::EncodableList;
using channel::EncodableMap;
using channel::EncodableValue;
using channel::MethodCall;
using channel::MethodResult;
using testing::runTask;
using ::testing::ElementsAre;

// The app's shell over a real queued messenger, pumped by the Qt event loop;
// the test plays the host on the other end.
class ShellTest : public ::testing::Test {
protected:
    using HostHandler = std::function<void(const MethodCall &, MethodResult &)>;

    // The result is lent to the handler by reference and destroyed when the lambda ends, so the
    // handler has to answer before it returns. To answer later, a test sets its own handler on
    // host and keeps the pointer.
    void hostAnswers(HostHandler handler)
    {
        host.setMethodCallHandler([this, handler](const MethodCall &call, std::unique_ptr<MethodResult> result) {
            calls.push_back(call);
            handler(call, *result);
        });
    }

    channel::QueuedMessenger messenger;
    MessengerPump pump{messenger};
    channel::MethodChannel host{messenger.host(), WindowsShell::kChannel};
    WindowsShell shell{messenger.app()};
    // Filled only by a handler set through hostAnswers, before that handler answers.
    std::vector<MethodCall> calls;
};

// Every way a host can fail a request: each operation gives its fall-back.
enum class HostFailure { NoHandler, NotImplemented, Error, NullResult, Unanswered };

class ShellFallbackTest : public ShellTest, public ::testing::WithParamInterface<HostFailure> {};

TEST_P(ShellFallbackTest, EveryOperationGivesItsFallback)
{
    // Each case only prepares the host; the checks below are the same for all five.
    switch (GetParam()) {
    case HostFailure::NoHandler:
        break;
    case HostFailure::NotImplemented:
        hostAnswers([](const MethodCall &, MethodResult &result) { result.notImplemented(); });
        break;
    case HostFailure::Error:
        hostAnswers([](const MethodCall &, MethodResult &result) { result.error("boom", "host failed"); });
        break;
    case HostFailure::NullResult:
        // This success carries a null value, which the shell treats as no answer rather than as a
        // value of the wrong type.
        hostAnswers([](const MethodCall &, MethodResult &result) { result.success(); });
        break;
    case HostFailure::Unanswered:
        hostAnswers([](const MethodCall &, MethodResult &) {}); // the result dies unanswered
        break;
    }

    // Requests that return a value give a neutral one: zero, false, empty or "unknown". Even the
    // host's error reply does not reach the caller as an exception.
    EXPECT_EQ(runTask(shell.idleSeconds()), 0);
    EXPECT_FALSE(runTask(shell.isFullScreenBusy()));
    EXPECT_FALSE(runTask(shell.registerIntegration()));
    EXPECT_FALSE(runTask(shell.protectScreen(true)));
    EXPECT_FALSE(runTask(shell.playRingtone(QStringLiteral("ringtone_incoming.mp3"))));
    EXPECT_TRUE(runTask(shell.clipboardFiles()).isEmpty());
    EXPECT_TRUE(runTask(shell.batteryStatus()).empty());
    EXPECT_EQ(runTask(shell.privacyStatus(QStringLiteral("microphone"))), QStringLiteral("unknown"));
    // Fire-and-forget requests complete without an error.
    EXPECT_NO_THROW(runTask(shell.setBadge(3)));
    EXPECT_NO_THROW(runTask(shell.setTaskbarProgress(TaskbarProgress::indeterminate)));
    EXPECT_NO_THROW(runTask(shell.flash()));
    EXPECT_NO_THROW(runTask(shell.stopFlash()));
    EXPECT_NO_THROW(runTask(shell.activate()));
    EXPECT_NO_THROW(runTask(shell.trimMemory()));
    EXPECT_NO_THROW(runTask(shell.setHidePreview(true)));
    EXPECT_NO_THROW(runTask(shell.stopRingtone()));
    // These two are free functions over the shell and must swallow the same failures.
    EXPECT_NO_THROW(runTask(enableScreenProtection(shell)));
    EXPECT_NO_THROW(runTask(setTaskbarPreviewHidden(shell, false)));
}

// With no name generator, gtest numbers the runs in this order, so the run ending in /3 is
// NullResult.
INSTANTIATE_TEST_SUITE_P(HostFailures, ShellFallbackTest,
                         ::testing::Values(HostFailure::NoHandler, HostFailure::NotImplemented, HostFailure::Error,
                                           HostFailure::NullResult, HostFailure::Unanswered));

TEST_F(ShellTest, RequestsCarryTheirMethodAndArguments)
{
    // A null success is enough to let each request finish; what counts here is the recorded call.
    hostAnswers([](const MethodCall &, MethodResult &result) { result.success(); });
    struct Case {
        // A function rather than a task, because a QCoro::Task starts running when it is created.
        // Stored tasks would send their requests while the table is being built, before the loop
        // clears calls.
        std::function<QCoro::Task<>()> run;
        std::string method;
        EncodableValue arguments;
    };
    // Some rows pin what the shell adds: indeterminate goes out as state 4 and none as 0, both
    // with percent 0, and a ringtone is sent with loop set. stopFlash shares the method "flash"
    // and differs only by its argument.
    const std::vector<Case> cases = {
        {[&] { return shell.setBadge(7); }, "setBadge", EncodableMap{{"count", 7}}},
        {[&] { return shell.setTaskbarProgress(TaskbarProgress::indeterminate); }, "setProgress",
         EncodableMap{{"state", 4}, {"percent", 0}}},
        {[&] { return shell.setTaskbarProgress(TaskbarProgress::none); }, "setProgress",
         EncodableMap{{"state", 0}, {"percent", 0}}},
        {[&] { return shell.flash(); }, "flash", nullptr},
        {[&] { return shell.stopFlash(); }, "flash", EncodableMap{{"stop", true}}},
        {[&] { return disableScreenProtection(shell); }, "protectScreen", EncodableMap{{"on", false}}},
        {[&] { return setTaskbarPreviewHidden(shell, true); }, "hidePreview", EncodableMap{{"on", true}}},
        {[&]() -> QCoro::Task<> { co_await shell.playRingtone(QStringLiteral("ringtone_outgoing.mp3")); },
         "ringtone", EncodableMap{{"file", "ringtone_outgoing.mp3"}, {"loop", true}}},
        {[&]() -> QCoro::Task<> { co_await shell.privacyStatus(QStringLiteral("webcam")); }, "privacy",
         EncodableMap{{"device", "webcam"}}},
    };
    for (const Case &c : cases) {
        calls.clear();
        runTask(runOwned(c.run));
        // Guards calls[0] and also shows that one operation sends exactly one request.
        ASSERT_EQ(calls.size(), 1u) << c.method;
        EXPECT_EQ(calls[0].method, c.method);
        EXPECT_EQ(calls[0].arguments, c.arguments) << c.method;
    }
}

TEST_F(ShellTest, HostValuesReachTheCaller)
{
    // 5'000'000'000 is above 2'147'483'647, so it arrives intact only if no step narrows it to 32
    // bits. The clipboard list mixes two paths with an empty text, a number and a null.
    hostAnswers([](const MethodCall &call, MethodResult &result) {
        if (call.method == "idleSeconds")
            result.success(std::int64_t{5'000'000'000});
        else if (call.method == "fullScreenBusy" || call.method == "ringtone")
            result.success(true);
        else if (call.method == "battery")
            result.success(EncodableMap{{"level", 64}, {"charging", true}});
        else if (call.method == "privacy")
            result.success("deny");
        else if (call.method == "clipboardFiles")
            result.success(EncodableList{"", 5, "/home/u/a.txt", nullptr, "/home/u/b c.png"});
        else
            result.notImplemented();
    });
    EXPECT_EQ(runTask(shell.idleSeconds()), 5'000'000'000);
    EXPECT_TRUE(runTask(shell.isFullScreenBusy()));
    EXPECT_TRUE(runTask(shell.playRingtone(QStringLiteral("ringtone_incoming.mp3"))));
    EXPECT_EQ(runTask(shell.batteryStatus()), (EncodableMap{{"level", 64}, {"charging", true}}));
    EXPECT_EQ(runTask(shell.privacyStatus(QStringLiteral("webcam"))), QStringLiteral("deny"));
    // Only non-empty texts, in order.
    EXPECT_THAT(runTask(shell.clipboardFiles()),
                ElementsAre(QStringLiteral("/home/u/a.txt"), QStringLiteral("/home/u/b c.png")));
}

TEST_F(ShellTest, ValueOfAnUnexpectedTypeIsAnError)
{
    // These are successful replies with a value of the wrong type, which is a broken agreement
    // with the host and throws. A null result, by contrast, gives the fall-back.
    hostAnswers([](const MethodCall &call, MethodResult &result) {
        if (call.method == "clipboardFiles")
            result.success(EncodableMap{{"path", "/a"}});
        else
            result.success("yes");
    });
    EXPECT_THROW(runTask(shell.idleSeconds()), HostChannelError);
    EXPECT_THROW(runTask(shell.isFullScreenBusy()), HostChannelError);
    EXPECT_THROW(runTask(shell.clipboardFiles()), HostChannelError);
    EXPECT_THROW(runTask(shell.batteryStatus()), HostChannelError);
}

TEST_F(ShellTest, FailureOfTheChannelItselfIsAnError)
{
    // A reply that is not an envelope at all.
    messenger.host().setHandler(WindowsShell::kChannel, [](std::span<const std::uint8_t>, channel::BinaryReply reply) {
        // Not empty, so not "not implemented", and 0x07 is neither the success nor the error
        // marker; the reply cannot be decoded.
        reply({0x07, 0x07, 0x07});
    });
    EXPECT_THROW(runTask(shell.idleSeconds()), HostChannelError);
    // Even a request without a result throws here, although it ignores an error the host reports
    // in a proper reply.
    EXPECT_THROW(runTask(shell.flash()), HostChannelError);
}

TEST_F(ShellTest, ArgumentsThatCannotBeEncodedAreAnErrorAndNothingIsSent)
{
    hostAnswers([](const MethodCall &, MethodResult &result) { result.success(); });
    // Neither FF nor FE can occur in UTF-8, so the codec has to refuse the text before a message
    // exists.
    EncodableMap arguments{{"text", std::string("\xff\xfe")}}; // not UTF-8
    EXPECT_THROW(runTask(shell.invoke("setBadge", arguments)), HostChannelError);
    // Empties the queue first; otherwise calls could be empty merely because a sent message had
    // not been delivered yet.
    messenger.runPending();
    EXPECT_TRUE(calls.empty());
}

TEST(ShellClosingTest, RequestsStillWaitingWhenTheChannelClosesEndClosedAndGoNoFurther)
{
    // There is no pump here: messages move only in runPending, which lets the test stop between
    // sending and delivery.
    channel::QueuedMessenger messenger;
    channel::MethodChannel host(messenger.host(), WindowsShell::kChannel);
    // Keeps the results alive, since one that is destroyed unanswered would end its request.
    std::vector<std::unique_ptr<MethodResult>> held;
    host.setMethodCallHandler([&](const MethodCall &, std::unique_ptr<MethodResult> result) {
        held.push_back(std::move(result));
    });
    // On the heap so that the test can destroy it while requests are still open.
    auto shell = std::make_unique<WindowsShell>(messenger.app());
    // With both flags false the request is still waiting, so the checks can tell waiting, closed
    // and answered apart.
    struct Seen {
        bool closed = false;
        bool resumed = false;
    };
    // Catches only HostChannelClosed, so a request that ended with another error would not count
    // as closed. The lambda captures nothing, and the Seen objects live in the test body, longer
    // than the coroutines.
    const auto waitFor = [](QCoro::Task<> request, Seen &seen) -> QCoro::Task<> {
        try {
            co_await std::move(request);
            seen.resumed = true;
        } catch (const HostChannelClosed &) {
            seen.closed = true;
        }
    };
    Seen delivered; // the host holds it
    Seen queued;    // still on its way to the host
    spawnDetached(waitFor(shell->setHidePreview(true), delivered));
    messenger.runPending();
    spawnDetached(waitFor(shell->setHidePreview(false), queued));
    // One held result proves the setup: the first request has reached the host and the second has
    // not.
    ASSERT_EQ(held.size(), 1u);

    // The waiting requests end inside this destructor, as the next line checks them without
    // running the queue.
    shell.reset();
    EXPECT_TRUE(delivered.closed && queued.closed);
    // The host's late answers reach no one.
    for (auto &result : held)
        result->success();
    // Delivers whatever the late answers put in the queue, so that a wrongly resumed request would
    // show in the check below.
    messenger.runPending();
    EXPECT_FALSE(delivered.resumed || queued.resumed);
}

TEST_F(ShellTest, RequestsInFlightAreAnsweredSeparately)
{
    std::vector<std::unique_ptr<MethodResult>> held;
    host.setMethodCallHandler([&](const MethodCall &, std::unique_ptr<MethodResult> result) {
        held.push_back(std::move(result));
    });
    // An optional keeps "not answered yet" apart from 0 and false, which are also fall-back
    // values.
    std::optional<std::int64_t> first;
    std::optional<bool> second;
    // The shell and the output are parameters, not captures: this lambda is a temporary that is
    // gone after the statement, while the coroutine still waits. Captures would be gone with it,
    // but the references in the coroutine's frame stay valid.
    spawnDetached([](WindowsShell &shell, std::optional<std::int64_t> &out) -> QCoro::Task<> {
        out = co_await shell.idleSeconds();
    }(shell, first));
    spawnDetached([](WindowsShell &shell, std::optional<bool> &out) -> QCoro::Task<> {
        out = co_await shell.isFullScreenBusy();
    }(shell, second));
    // Waits until both requests are at the host. They arrive in the order sent, so held[0] is
    // idleSeconds and held[1] is isFullScreenBusy.
    ASSERT_TRUE(testing::processEventsUntil([&] { return held.size() == 2; }));
    // Answered in the other order.
    held[1]->success(true);
    ASSERT_TRUE(testing::processEventsUntil([&] { return second.has_value(); }));
    // Had replies been matched by order of arrival, the first request would have taken this one.
    EXPECT_FALSE(first.has_value());
    held[0]->success(12);
    ASSERT_TRUE(testing::processEventsUntil([&] { return first.has_value(); }));
    EXPECT_EQ(*first, 12);
    EXPECT_TRUE(*second);
}

// The host's calls, as the host sends them: without waiting for an answer
// unless the test wants one.
class HostCallTest : public ShellTest {
protected:
    // Runs the event loop until the app has replied, so the signals caused by the call have been
    // recorded when this returns.
    std::optional<channel::MethodReply> callApp(std::string method, EncodableValue arguments = {})
    {
        std::optional<channel::MethodReply> reply;
        // A separate flag is needed because the reply may itself be an empty optional.
        bool answered = false;
        host.invokeMethod(std::move(method), std::move(arguments), [&](std::optional<channel::MethodReply> r) {
            reply = std::move(r);
            answered = true;
        });
        EXPECT_TRUE(testing::processEventsUntil([&] { return answered; }));
        return reply;
    }

    void SetUp() override
    {
        // Connected before any call is made, since the signals are not repeated for later
        // listeners.
        QObject::connect(&shell, &WindowsShell::secondInstances,
                         [this](const QStringList &arguments) { secondStarts.push_back(arguments); });
        QObject::connect(&shell, &WindowsShell::events, [this](const QString &name) { events.push_back(name); });
    }

    std::vector<QStringList> secondStarts;
    std::vector<QString> events;
};

TEST_F(HostCallTest, SecondInstanceIsPublishedAsTexts)
{
    // The number and the boolean become the texts "7" and "true". clipboardFiles, in contrast,
    // leaves out entries that are not text.
    const auto reply = callApp("secondInstance", EncodableList{"velmina://chat/5", "Привет", 7, true});
    ASSERT_TRUE(reply && reply->isSuccess());
    EXPECT_TRUE(reply->result()->isNull());
    ASSERT_EQ(secondStarts.size(), 1u);
    EXPECT_THAT(secondStarts[0], ElementsAre(QStringLiteral("velmina://chat/5"), QStringLiteral("Привет"),
                                             QStringLiteral("7"), QStringLiteral("true")));
    // The call is published through one signal only; its name does not show up as an event as
    // well.
    EXPECT_TRUE(events.empty());
}

TEST_F(HostCallTest, SecondInstanceWithoutAListGivesAnEmptyList)
{
    callApp("secondInstance");
    // A list inside a map is not searched for. The start is still published, with no arguments,
    // just as for the null arguments above.
    callApp("secondInstance", EncodableMap{{"args", EncodableList{"x"}}});
    ASSERT_EQ(secondStarts.size(), 2u);
    EXPECT_TRUE(secondStarts[0].isEmpty());
    EXPECT_TRUE(secondStarts[1].isEmpty());
}

TEST_F(HostCallTest, EveryOtherNameIsPublishedAsAnEventAndSucceeds)
{
    // The last name shows that the app keeps no fixed list: an unknown name also succeeds. The
    // signal carries the name alone, so the arguments go no further.
    for (const char *name : {"quitRequested", "sessionEnding", "powerResumed", "somethingNobodyKnows"}) {
        const auto reply = callApp(name, EncodableMap{{"ignored", 1}});
        ASSERT_TRUE(reply && reply->isSuccess()) << name;
    }
    EXPECT_THAT(events, ElementsAre(QStringLiteral("quitRequested"), QStringLiteral("sessionEnding"),
                                    QStringLiteral("powerResumed"), QStringLiteral("somethingNobodyKnows")));
    EXPECT_TRUE(secondStarts.empty());
}

TEST_F(HostCallTest, AListenerConnectedLaterMissesEarlierEvents)
{
    // The fixture's own listener is connected already, but late is not, so this event is over
    // before it could be seen.
    callApp("sessionLocked");
    std::vector<QString> late;
    QObject::connect(&shell, &WindowsShell::events, [&](const QString &name) { late.push_back(name); });
    callApp("sessionUnlocked");
    EXPECT_THAT(late, ElementsAre(QStringLiteral("sessionUnlocked")));
}

TEST(MessengerPumpTest, AnswerFromAWorkerThreadIsDeliveredOnTheEventLoopThread)
{
    channel::QueuedMessenger messenger;
    MessengerPump pump(messenger);
    channel::MethodChannel host(messenger.host(), "velmina/windows");
    channel::MethodChannel app(messenger.app(), "velmina/windows");
    // Lives outside the handler because the thread has to be joined at the end; destroying a
    // std::thread that is still joinable ends the program.
    std::thread worker;
    host.setMethodCallHandler([&](const MethodCall &, std::unique_ptr<MethodResult> result) {
        // The result is moved into the thread, so success() runs there and the reply is queued
        // from a thread other than the event loop's.
        worker = std::thread([result = std::move(result)]() mutable { result->success(1); });
    });
    // Doubles as the sign that the reply came: it stays null until the callback has run.
    QThread *replyThread = nullptr;
    app.invokeMethod("idleSeconds", {}, [&](std::optional<channel::MethodReply>) {
        replyThread = QThread::currentThread();
    });
    ASSERT_TRUE(testing::processEventsUntil([&] { return replyThread != nullptr; }));
    // The reply may arrive before the thread function has returned, so the join is still needed.
    worker.join();
    EXPECT_EQ(replyThread, QThread::currentThread());
}

TEST(MessengerPumpTest, WhatWasQueuedBeforeThePumpExistedIsDelivered)
{
    channel::QueuedMessenger messenger;
    channel::MethodChannel app(messenger.app(), "velmina/nobody");
    bool answered = false;
    app.invokeMethod("x", {}, [&](std::optional<channel::MethodReply> reply) {
        // Becomes true only for a "not implemented" reply, which is what a channel without a
        // handler gives.
        answered = reply && reply->isNotImplemented();
    });
    // Created after the request was queued, so the pump cannot rely on a later message to wake it
    // and has to deal with what is already waiting.
    MessengerPump pump(messenger);
    EXPECT_TRUE(testing::processEventsUntil([&] { return answered; }));
}

TEST_F(ShellTest, NotificationsAreAllowedUnlessTheVideoHostSaysNo)
{
    // A second channel on the same messenger, so its handler is separate from that of the desktop
    // channel.
    channel::MethodChannel video{messenger.host(), WindowsShell::kVideoChannel};
    // No host on the video channel: the host cannot tell.
    EXPECT_TRUE(runTask(shell.notificationsAllowed()));
    // Only a plain false forbids. A refusal, an error and a null result all mean that the host
    // could not tell, and that counts as allowed.
    const struct {
        std::function<void(MethodResult &)> answer;
        bool allowed;
    } cases[] = {
        {[](MethodResult &result) { result.success(false); }, false},
        {[](MethodResult &result) { result.success(true); }, true},
        {[](MethodResult &result) { result.notImplemented(); }, true},
        {[](MethodResult &result) { result.error("boom", "host failed"); }, true},
        {[](MethodResult &result) { result.success(); }, true},
    };
    for (const auto &c : cases) {
        std::vector<std::string> asked;
        // Each round replaces the handler of the round before, which referred to that round's own
        // asked and c.
        video.setMethodCallHandler([&](const MethodCall &call, std::unique_ptr<MethodResult> result) {
            asked.push_back(call.method);
            c.answer(*result);
        });
        EXPECT_EQ(runTask(shell.notificationsAllowed()), c.allowed);
        EXPECT_THAT(asked, ElementsAre("notificationsAllowed"));
    }
    // The question never goes to the desktop channel.
    EXPECT_TRUE(calls.empty());
}

} // namespace
} // namespace velmina
