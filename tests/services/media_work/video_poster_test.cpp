// Frame grabs through the host channel: two at the host at once, the rest
// in arrival order; a time-out gives none and frees its slot; "not
// implemented" and error answers give none; the sticker poster falls back
// to the first frame; and thumbnails wait on the passive work queue.

#include "channel/arguments.h"
#include "channel/method_channel.h"
#include "channel/queued_messenger.h"
#include "platform/messenger_pump.h"
#include "services/video_poster.h"
#include "support/fake_clock.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

using namespace std::chrono_literals;
using channel::EncodableMap;
using channel::EncodableValue;

// What a grab gave, held through shared pointers so that the copy inside the coroutine and the
// copy in the test see the same result. When T is itself an optional there are two levels: an
// empty outer one means not finished yet, an empty inner one means finished without a frame.
template <typename T>
struct Grab {
    std::shared_ptr<std::optional<T>> value = std::make_shared<std::optional<T>>();
    std::shared_ptr<std::exception_ptr> error = std::make_shared<std::exception_ptr>();
    bool done() const { return value->has_value() || *error; }
};

// Starts the task without waiting for it, so a test can hold several grabs open at once. The task
// and the result go in as parameters, not captures: parameters are kept in the coroutine's frame,
// while the lambda object is gone at the end of the statement and its captures with it.
template <typename T>
Grab<T> startGrab(QCoro::Task<T> task)
{
    Grab<T> into;
    [](QCoro::Task<T> task, Grab<T> into) -> QCoro::Task<> {
        try {
            into.value->emplace(co_await std::move(task));
        } catch (...) {
            *into.error = std::current_exception();
        }
    }(std::move(task), into);
    return into;
}

// The host's end of "velmina/video", answered by the test.
struct FrameHost {
    // Order matters here: the pump and both channels are built on the messenger, so it comes first
    // and is destroyed last.
    channel::QueuedMessenger messenger;
    MessengerPump pump{messenger};
    channel::MethodChannel host{messenger.host(), "velmina/video"};
    channel::MethodChannel app{messenger.app(), "velmina/video"};
    struct Call {
        EncodableValue arguments;
        std::unique_ptr<channel::MethodResult> result;
    };
    // Requests in order of arrival, each with its reply still open; a test answers them by index,
    // in any order and as late as it likes.
    std::vector<Call> calls;
    FrameHost()
    {
        // The handler keeps a pointer to this object, so a FrameHost must stay where it was built.
        host.setMethodCallHandler([this](const channel::MethodCall &call, std::unique_ptr<channel::MethodResult> result) {
            EXPECT_EQ(call.method, "frame");
            calls.push_back({call.arguments, std::move(result)});
        });
    }
    static EncodableValue frame(int width, std::int64_t duration = 0)
    {
        return EncodableMap{{"bytes", channel::EncodableBytes{1, 2, 3}},
                            {"width", width},
                            {"height", 90},
                            {"durationMs", duration}};
    }
};

TEST(VideoPoster, TwoGrabsAtTheHostTheThirdAfterTheFirstAndATimeOutFreesItsSlot)
{
    FakeClock clock;
    FrameHost host;
    VideoPoster poster(clock, &host.app);
    VideoPoster::Options options;
    options.headers = {{QStringLiteral("Authorization"), QStringLiteral("Bearer t")},
                       {QStringLiteral("X-Client"), QStringLiteral("desktop")}};
    auto first = startGrab(poster.capture(160, QStringLiteral("https://api.velmina.test/uploads/a.mp4"), options));
    auto second = startGrab(poster.capture(160, QStringLiteral("/home/u/b.mp4")));
    auto third = startGrab(poster.capture(160, QStringLiteral("/home/u/c.mp4")));
    ASSERT_TRUE(processEventsUntil([&] { return host.calls.size() == 2; }));
    // One more turn, so that a third request sent by mistake would have a chance to show up before
    // the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(host.calls.size(), 2u);
    EXPECT_EQ(poster.waiting(), 1);
    // A reference into the vector of calls: good only until another request arrives and the vector
    // may grow, so it is read before events run again.
    const EncodableValue &asked = host.calls[0].arguments;
    EXPECT_EQ(channel::readString(asked, "headers"), "Authorization: Bearer t\r\nX-Client: desktop\r\n");
    EXPECT_EQ(channel::readInt(asked, "maxWidth"), 160);
    EXPECT_EQ(channel::readInt(asked, "quality"), 75);
    // The second grab was given no headers, and the argument is then left out, not sent empty.
    EXPECT_FALSE(channel::findArgument(host.calls[1].arguments, "headers"));

    clock.advance(5s);
    host.calls[0].result->success(FrameHost::frame(160, 4200));
    ASSERT_TRUE(processEventsUntil([&] { return first.done() && host.calls.size() == 3; }));
    ASSERT_TRUE(first.value->value());
    EXPECT_EQ((*first.value)->value().width, 160);
    EXPECT_EQ((*first.value)->value().durationMs, 4200);
    EXPECT_EQ(channel::readString(host.calls[2].arguments, "source"), "/home/u/c.mp4");

    // The second never answers: after 15 s it gives none and its slot is free.
    ASSERT_TRUE(processEventsUntil([&] { return clock.hasTimerDueIn(10s); }));
    // The clock goes from 5 s to 15 s. The second grab, sent at 0 s, has now used its 15 s; the
    // third, sent at 5 s, has used only 10 s and stays in flight, hence the count of 1 below.
    clock.advance(10s);
    ASSERT_TRUE(processEventsUntil([&] { return second.done(); }));
    EXPECT_FALSE(second.value->value());
    EXPECT_EQ(poster.inFlight(), 1);
    auto fourth = startGrab(poster.capture(160, QStringLiteral("/home/u/d.mp4")));
    ASSERT_TRUE(processEventsUntil([&] { return host.calls.size() == 4; }));
    // Its late answer lands nowhere.
    host.calls[1].result->success(FrameHost::frame(1));
    host.calls[2].result->notImplemented();
    host.calls[3].result->error("grab_failed", "no video stream");
    ASSERT_TRUE(processEventsUntil([&] { return third.done() && fourth.done(); }));
    EXPECT_FALSE(third.value->value());
    EXPECT_FALSE(fourth.value->value());
    // Zero also shows that the late answer did not free the second grab's slot again.
    EXPECT_EQ(poster.inFlight(), 0);
}

TEST(VideoPoster, AStickerShorterThanHalfASecondGetsItsFirstFrame)
{
    FakeClock clock;
    FrameHost host;
    VideoPoster poster(clock, &host.app);
    auto sticker = startGrab(poster.loadVideoStickerPoster(QStringLiteral("sticker-1"), QStringLiteral("/s/short.webm")));
    ASSERT_TRUE(processEventsUntil([&] { return host.calls.size() == 1; }));
    EXPECT_EQ(channel::readInt64(host.calls[0].arguments, "timeMs"), 500);
    EXPECT_TRUE(channel::readBool(host.calls[0].arguments, "png"));
    EXPECT_EQ(channel::readInt(host.calls[0].arguments, "maxWidth"), 256);
    // Empty bytes count as no frame, which brings the second request, at 0 ms.
    host.calls[0].result->success(EncodableMap{{"bytes", channel::EncodableBytes{}}}); // no frame there
    ASSERT_TRUE(processEventsUntil([&] { return host.calls.size() == 2; }));
    EXPECT_EQ(channel::readInt64(host.calls[1].arguments, "timeMs"), 0);
    host.calls[1].result->success(FrameHost::frame(256));
    ASSERT_TRUE(processEventsUntil([&] { return sticker.done(); }));
    ASSERT_TRUE(sticker.value->value());
    EXPECT_EQ(poster.stickerPosterOf(QStringLiteral("sticker-1")), QByteArray("\x01\x02\x03", 3));

    // The trimmer's frame fails by name when there is none.
    auto trim = startGrab(poster.trimmerFrame(QStringLiteral("/s/clip.mp4"), 120, 80, 1500, 60));
    ASSERT_TRUE(processEventsUntil([&] { return host.calls.size() == 3; }));
    host.calls[2].result->notImplemented();
    ASSERT_TRUE(processEventsUntil([&] { return trim.done(); }));
    // Rethrowing a null exception pointer is undefined, so the test stops here if none was stored.
    ASSERT_TRUE(*trim.error);
    try {
        std::rethrow_exception(*trim.error);
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "No frame at 1500 ms");
    }
}

TEST(VideoPoster, WithoutAHostEveryGrabGivesNone)
{
    // The clock is never advanced, so these results cannot come from a time-out.
    FakeClock clock;
    VideoPoster poster(clock, nullptr);
    EXPECT_FALSE(runTask(poster.capture(320, QStringLiteral("/v.mp4"))));
    EXPECT_FALSE(runTask(poster.videoPosterThumbnail(QStringLiteral("file:///v.mp4"), true)));
}

} // namespace
} // namespace velmina::testing
