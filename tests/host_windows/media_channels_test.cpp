// The three media channels over scripted workers: what each method answers,
// on which thread, and what a shutdown leaves unanswered.

#include "channel/media_channels.h"
#include "channel/queued_messenger.h"
#include "media_service.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace velmina {
namespace {

using channel::EncodableMap;
using channel::EncodableValue;

// A reply in a form the checks read easily.
struct MethodReply {
    // A default-built reply reads as not implemented. Send stores one when a call comes back
    // without a reply, and Call returns one after a timeout.
    channel::MethodReply::Kind kind = channel::MethodReply::Kind::NotImplemented;
    // A null answer is a set optional holding a null value, so result.value().isNull() tells it
    // from an error, where value() would throw.
    std::optional<EncodableValue> result; // set for a success
    std::string code;
    std::string message;

    MethodReply() = default;
    // Copies the value and the error texts, so they stay readable after the callback's own reply
    // is gone.
    explicit MethodReply(const channel::MethodReply &reply) : kind(reply.kind())
    {
        if (reply.result())
            result = *reply.result();
        if (const channel::MethodError *error = reply.errorInfo()) {
            code = error->code;
            message = error->message;
        }
    }
    bool isSuccess() const { return kind == channel::MethodReply::Kind::Success; }
    bool isError() const { return kind == channel::MethodReply::Kind::Error; }
    bool isNotImplemented() const { return kind == channel::MethodReply::Kind::NotImplemented; }
    const std::string &errorCode() const { return code; }
    const std::string &errorMessage() const { return message; }
};

// A scripted transcode: records its request, reports the given progress,
// then waits until released (or cancelled).
struct ScriptedTranscoder {
    // Guards requests, release and finished. Run holds it from start to end and lets go only
    // inside wait_for, which is how two runs can be under way at once.
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<TranscodeRequest> requests;
    std::vector<double> progress = {};
    // True lets Run finish without waiting. A test that needs a run to stay open sets it to false
    // before sending the call.
    bool release = true;
    int finished = 0;

    bool Run(const TranscodeRequest &request, const std::atomic<bool> &cancel, const MediaWorkers::Progress &report,
             TranscodeResult &result)
    {
        std::unique_lock lock(mutex);
        requests.push_back(request);
        // Counted under the lock, so the first request makes out1.mp4 and the second out2.mp4,
        // even when the runs overlap.
        const int index = static_cast<int>(requests.size());
        changed.notify_all();
        // Reported with the lock held, so the values of two overlapping runs cannot mix.
        for (const double value : progress) {
            if (report)
                report(value);
        }
        // Setting the cancel flag does not signal the condition variable, so the wait wakes every
        // 40 ms to look at it. The loop also absorbs spurious wakeups.
        while (!release && !cancel.load())
            changed.wait_for(lock, std::chrono::milliseconds(40));
        ++finished;
        // Checked after the wait and even when release is true: a cancelled run returns false and
        // leaves result untouched, as does a request with an empty path.
        if (cancel.load() || request.path.empty())
            return false;
        result.path = L"C:\\Users\\Аня\\Temp\\Velmina\\video\\out" + std::to_wstring(index) + L".mp4";
        result.width = 1280;
        result.height = 720;
        result.durationMs = 5000;
        result.fileSize = 1234;
        return true;
    }
};

// Runs the service with fake workers on real detached threads. The three channel members are the
// app's ends of the messenger and RegisterChannels connects the service to the host end. A call
// goes out through Send, and nothing comes back until the test thread, acting as the window
// thread, pumps messages and deliveries in RunUntil.
class MediaChannels : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A message-only window is never shown but still has a queue, which the service needs to
        // bring finished work back to this thread.
        window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        MediaWorkers workers;
        workers.grabFrame = [this](const FrameRequest &request, const std::atomic<bool> &cancel, FrameResult &result) {
            {
                // The lock ends with this block because the waiting branch below takes the same
                // mutex again, and std::mutex must not be locked twice by one thread.
                std::lock_guard lock(grabMutex);
                grabs.push_back(request);
                grabStarted = true;
            }
            grabChanged.notify_all();
            if (grabWaits) {
                std::unique_lock lock(grabMutex);
                // Only a cancel ends this loop, so a test that sets grabWaits has to stop the
                // service. The flag is polled every 20 ms, since nothing notifies grabChanged on a
                // cancel.
                while (!cancel.load())
                    grabChanged.wait_for(lock, std::chrono::milliseconds(20));
                grabEnded = true;
                return false;
            }
            // This one name plays the part of a file that is not a video. Other sources get the
            // same fixed picture below, whose numbers the tests compare.
            if (request.source == "text.txt")
                return false;
            result.bytes = {1, 2, 3};
            result.width = 1080;
            result.height = 1920;
            result.durationMs = 4200;
            return true;
        };
        workers.transcode = [this](const TranscodeRequest &request, const std::atomic<bool> &cancel,
                                   const MediaWorkers::Progress &progress, TranscodeResult &result) {
            return transcoder.Run(request, cancel, progress, result);
        };
        workers.toastsAllowed = [] { return false; };
        workers.clearToastHistory = [this] { toastsCleared = true; };
        workers.clearMediaCache = [this] { ++cacheClears; };
        // Built here rather than as a plain member because it needs the window and the finished
        // set of workers. The lambdas keep a pointer to the fixture, so the service must end
        // before the fixture does.
        media.emplace(window, VelminaMedia::DetachedThread, std::move(workers));
        media->RegisterChannels(messenger.host());
        // Here the app is the side being called: progress arrives as method calls from the host.
        // The thread id is kept with each call so a test can prove where it was delivered.
        compression.setMethodCallHandler([this](const channel::MethodCall &call, std::unique_ptr<channel::MethodResult> result) {
            progressCalls.push_back(call);
            progressThreads.push_back(GetCurrentThreadId());
            result->success();
        });
    }

    void TearDown() override
    {
        // The service goes before the window whose handle it was given. After a test that already
        // reset it, this does nothing.
        media.reset();
        DestroyWindow(window);
    }

    // The window thread's loop: the service's messages and the messenger's
    // deliveries, until `done` or 20 s.
    template <typename Done>
    bool RunUntil(Done done)
    {
        const DWORD start = GetTickCount();
        while (!done()) {
            // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to
            // 0x00000100 it gives 0x200, or 512 ms.
            if (GetTickCount() - start > 20000)
                return false;
            MSG message;
            while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                // The service takes its own task messages first and everything else goes to the
                // window procedure. The check for media keeps the loop usable after a test has
                // shut the service down.
                if (!media || !media->HandleTaskMessage(message.message))
                    DispatchMessageW(&message);
            }
            // Comes after the message loop because the tasks run there may have queued replies.
            // Those are then delivered in the same pass.
            messenger.runPending();
            // The 10 ms limit matters for conditions a worker sets without posting a message, such
            // as grabStarted. With an endless wait the loop could sleep past them.
            if (!done())
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        }
        return true;
    }

    // Sends without waiting. The outer optional is empty until the callback runs, so tests can
    // tell a pending call from one answered with null. The callback shares ownership, so a late
    // reply still has a place to write.
    std::shared_ptr<std::optional<MethodReply>> Send(channel::MethodChannel &to, const std::string &method,
                                                     EncodableValue arguments = {})
    {
        auto answer = std::make_shared<std::optional<MethodReply>>();
        to.invokeMethod(method, std::move(arguments), [answer](std::optional<channel::MethodReply> reply) {
            *answer = reply ? MethodReply(*reply) : MethodReply{};
        });
        return answer;
    }

    // Sends and pumps until the answer is in. A timeout marks the test as failed but still returns
    // a default reply, so the caller's next checks run on a valid object.
    MethodReply Call(channel::MethodChannel &to, const std::string &method, EncodableValue arguments = {})
    {
        const auto answer = Send(to, method, std::move(arguments));
        EXPECT_TRUE(RunUntil([&] { return answer->has_value(); })) << method;
        return answer->value_or(MethodReply{});
    }

    // Gives an empty string for an error or a value of another type, so a comparison fails instead
    // of following a null pointer.
    static std::string Text(const MethodReply &reply)
    {
        const std::string *text = reply.result ? reply.result->getIf<std::string>() : nullptr;
        return text ? *text : std::string();
    }

    HWND window = nullptr;
    // Has to stand before the channels: members are initialised in declaration order, and each
    // channel is built from app().
    channel::QueuedMessenger messenger;
    channel::MethodChannel video{messenger.app(), channel::kVideoChannel};
    channel::MethodChannel compression{messenger.app(), channel::kVideoCompressChannel};
    channel::MethodChannel trimmer{messenger.app(), channel::kVideoTrimChannel};
    ScriptedTranscoder transcoder;
    // Guards grabs, grabStarted and grabEnded, which the worker thread writes. grabWaits is read
    // without it, so it must be set before the call is sent.
    std::mutex grabMutex;
    std::condition_variable grabChanged;
    std::vector<FrameRequest> grabs;
    bool grabWaits = false;
    bool grabStarted = false;
    bool grabEnded = false;
    bool toastsCleared = false;
    int cacheClears = 0;
    std::vector<channel::MethodCall> progressCalls;
    std::vector<DWORD> progressThreads;
    // An optional, so that SetUp can build the service late and a test can destroy it early to
    // play a shutdown.
    std::optional<VelminaMedia> media;
};

TEST_F(MediaChannels, AFrameAnswersItsFourEntriesAndAnEmptySourceAnswersNullAtOnce)
{
    const MethodReply frame = Call(video, "frame", EncodableMap{{"source", "clip.mp4"}, {"timeMs", -5}, {"maxWidth", 320}});
    ASSERT_TRUE(frame.isSuccess());
    ASSERT_TRUE(frame.result && frame.result->is<EncodableMap>());
    const auto &map = *frame.result->getIf<EncodableMap>();
    EXPECT_EQ(map.size(), 4u);
    EXPECT_EQ(map.at("bytes"), EncodableValue(channel::EncodableBytes{1, 2, 3}));
    EXPECT_EQ(map.at("width"), EncodableValue(1080));
    EXPECT_EQ(map.at("height"), EncodableValue(1920));
    // The duration is compared as a 64-bit value, unlike the two sides.
    EXPECT_EQ(map.at("durationMs"), EncodableValue(std::int64_t{4200}));
    ASSERT_EQ(grabs.size(), 1u);
    EXPECT_EQ(grabs[0].maxWidth, 320);

    const MethodReply empty = Call(video, "frame", EncodableMap{{"source", ""}});
    EXPECT_TRUE(empty.isSuccess());
    EXPECT_TRUE(empty.result.value().isNull());
    EXPECT_EQ(grabs.size(), 1u); // no job started
    // A source that cannot be read is a success with null here, while getMediaInfo answers an
    // error for the same file.
    EXPECT_TRUE(Call(video, "frame", EncodableMap{{"source", "text.txt"}}).result.value().isNull());
    EXPECT_TRUE(Call(video, "other").isNotImplemented());
}

TEST_F(MediaChannels, NotificationStateComesFromTheToastState)
{
    EXPECT_EQ(Call(video, "notificationsAllowed").result.value(), EncodableValue(false));
    EXPECT_TRUE(Call(video, "clearToasts").result.value().isNull());
    // The flag is waited for on its own, so the test does not rely on the clearing being done by
    // the time the null answer arrives.
    EXPECT_TRUE(RunUntil([&] { return toastsCleared; }));
}

TEST_F(MediaChannels, MediaInfoAnswersItsJsonOrTheVideoError)
{
    const MethodReply info = Call(compression, "getMediaInfo", EncodableMap{{"path", "C:\\Видео\\a.mp4"}});
    // Backslashes are doubled once by JSON and once more by the C++ literal, while the Cyrillic
    // letters go through unescaped.
    EXPECT_EQ(Text(info), "{\"path\":\"C:\\\\Видео\\\\a.mp4\",\"width\":1080,\"height\":1920,\"orientation\":0,\"duration\":4200}");
    ASSERT_EQ(grabs.size(), 1u);
    // Media information comes from the same worker as frames, with a picture of at most 16 pixels
    // in width. The JSON still reports the worker's 1080 × 1920, not the small picture's size.
    EXPECT_EQ(grabs[0].maxWidth, 16);
    const MethodReply text = Call(compression, "getMediaInfo", EncodableMap{{"path", "text.txt"}});
    ASSERT_TRUE(text.isError());
    EXPECT_EQ(text.errorCode(), "video");
    EXPECT_EQ(text.errorMessage(), "The file is not a video.");
}

TEST_F(MediaChannels, CompressionAsksForTheQualitysSizeAndTimeRange)
{
    // Quality 3 asks for a target of 0, which keeps the size. The width and height in the answer
    // are those the worker reported.
    const MethodReply kept = Call(compression, "compressVideo", EncodableMap{{"path", "a.mp4"}, {"quality", 3}});
    EXPECT_EQ(Text(kept), "{\"path\":\"C:\\\\Users\\\\Аня\\\\Temp\\\\Velmina\\\\video\\\\out1.mp4\",\"width\":1280,"
                          "\"height\":720,\"orientation\":0,\"filesize\":1234,\"duration\":5000,\"isCancel\":false}");
    Call(compression, "compressVideo", EncodableMap{{"path", "a.mp4"}, {"quality", 8}});
    // The range arrives in seconds and leaves in milliseconds: start 2 gives 2000, and the end is
    // (2 + 5) × 1000 = 7000. Quality -1 falls back to 720.
    Call(compression, "compressVideo",
         EncodableMap{{"path", "a.mp4"}, {"quality", -1}, {"startTime", 2}, {"duration", 5}, {"deleteOrigin", true}});
    // Read without the lock, because each call above was answered, and its answer follows the
    // return of Run.
    ASSERT_EQ(transcoder.requests.size(), 3u);
    EXPECT_EQ(transcoder.requests[0].targetShortSide, 0);
    EXPECT_EQ(transcoder.requests[0].path, L"a.mp4");
    EXPECT_EQ(transcoder.requests[1].targetShortSide, 720);
    EXPECT_EQ(transcoder.requests[2].targetShortSide, 720);
    EXPECT_EQ(transcoder.requests[2].startMs, 2000);
    EXPECT_EQ(transcoder.requests[2].endMs, 7000);
    EXPECT_TRUE(Call(compression, "setLogLevel", EncodableMap{{"level", 3}}).result.value().isNull());
    // No compression is running at this point, and the cancel still answers null rather than an
    // error.
    EXPECT_TRUE(Call(compression, "cancelCompression").result.value().isNull());
    EXPECT_EQ(Call(compression, "deleteAllCache").result.value(), EncodableValue(true));
    EXPECT_EQ(cacheClears, 1);
}

TEST_F(MediaChannels, ACancelReachesOnlyTheLatestCompression)
{
    // Set before either call, so both runs stay inside Run together and the cancel has two
    // candidates.
    transcoder.release = false;
    const auto first = Send(compression, "compressVideo", EncodableMap{{"path", "first.mp4"}});
    // The first request must be recorded before the second call goes out. Otherwise the two
    // threads could arrive in either order.
    ASSERT_TRUE(RunUntil([&] {
        std::lock_guard lock(transcoder.mutex);
        return transcoder.requests.size() == 1;
    }));
    const auto second = Send(compression, "compressVideo", EncodableMap{{"path", "second.mp4"}});
    ASSERT_TRUE(RunUntil([&] {
        std::lock_guard lock(transcoder.mutex);
        return transcoder.requests.size() == 2;
    }));
    Call(compression, "cancelCompression");
    ASSERT_TRUE(RunUntil([&] { return second->has_value(); }));
    // A cancelled compression answers null, not an error and not a JSON text with isCancel set to
    // true.
    EXPECT_TRUE((*second)->result && (*second)->result->isNull());
    EXPECT_FALSE(first->has_value());
    {
        // Changed under the lock, so the first run cannot miss it between testing release and
        // going to sleep.
        std::lock_guard lock(transcoder.mutex);
        transcoder.release = true;
    }
    transcoder.changed.notify_all();
    ASSERT_TRUE(RunUntil([&] { return first->has_value(); }));
    EXPECT_NE(Text(**first).find("\"isCancel\":false"), std::string::npos);
}

TEST_F(MediaChannels, ProgressReachesTheAppInOrderOnTheWindowThread)
{
    transcoder.progress = {0.0, 12.5, 50.0, 100.0};
    const MethodReply done = Call(compression, "compressVideo", EncodableMap{{"path", "a.mp4"}});
    EXPECT_FALSE(Text(done).empty());
    // Counted separately from the answer, so the test does not assume that the last progress call
    // was delivered before the reply.
    ASSERT_TRUE(RunUntil([&] { return progressCalls.size() == 4; }));
    std::vector<double> values;
    for (const channel::MethodCall &call : progressCalls) {
        EXPECT_EQ(call.method, "updateProgress");
        // The -1.0 stands for an argument that is not a double, which then shows up in the
        // comparison below.
        values.push_back(call.arguments.getIf<double>() ? *call.arguments.getIf<double>() : -1.0);
    }
    EXPECT_EQ(values, (std::vector<double>{0.0, 12.5, 50.0, 100.0}));
    // The worker reports from its own thread. This thread made the window and pumps it, so equal
    // ids prove that each value was handed over first.
    for (const DWORD thread : progressThreads) {
        EXPECT_EQ(thread, GetCurrentThreadId());
    }
}

TEST_F(MediaChannels, TrimCutsTheLoadedVideoFromNoEarlierThanZero)
{
    // With no video loaded the call is refused before the transcoder is reached, which is why only
    // two requests are counted below.
    const MethodReply unloaded = Call(trimmer, "trimVideo");
    ASSERT_TRUE(unloaded.isError());
    EXPECT_EQ(unloaded.errorCode(), "trim");
    EXPECT_EQ(unloaded.errorMessage(), "Windows cannot cut this video.");

    // The path is given here alone: trimVideo carries just the times, and the first request below
    // still has this path.
    EXPECT_TRUE(Call(trimmer, "loadVideo", EncodableMap{{"path", "C:\\Видео\\a.mp4"}}).result.value().isNull());
    const MethodReply cut = Call(trimmer, "trimVideo", EncodableMap{{"startTimeMs", -500}, {"endTimeMs", 3000}});
    EXPECT_EQ(Text(cut), "C:\\Users\\Аня\\Temp\\Velmina\\video\\out1.mp4");
    Call(trimmer, "trimVideo", EncodableMap{{"startTimeMs", 4000}, {"endTimeMs", 4000}});
    ASSERT_EQ(transcoder.requests.size(), 2u);
    EXPECT_EQ(transcoder.requests[0].path, L"C:\\Видео\\a.mp4");
    EXPECT_EQ(transcoder.requests[0].startMs, 0);
    EXPECT_EQ(transcoder.requests[0].endMs, 3000);
    EXPECT_EQ(transcoder.requests[0].targetShortSide, 0);
    EXPECT_EQ(transcoder.requests[0].frameRate, 0);
    // Not above the start: the transcoder runs to the end.
    EXPECT_LE(transcoder.requests[1].endMs, transcoder.requests[1].startMs);
    EXPECT_TRUE(Call(trimmer, "clearTrimVideoCache").result.value().isNull());
    EXPECT_EQ(cacheClears, 1);
    EXPECT_TRUE(Call(trimmer, "other").isNotImplemented());
}

TEST_F(MediaChannels, AShutdownDuringAGrabAnswersNoFrame)
{
    grabWaits = true;
    const auto answer = Send(video, "frame", EncodableMap{{"source", "clip.mp4"}});
    // Without this wait the shutdown could come before the worker had entered its loop, and
    // grabEnded would say nothing about the wait for it.
    ASSERT_TRUE(RunUntil([&] {
        std::lock_guard lock(grabMutex);
        return grabStarted;
    }));
    media.reset(); // waits for the grab, which sees the service stopping
    {
        std::lock_guard lock(grabMutex);
        EXPECT_TRUE(grabEnded);
    }
    // The result is ignored on purpose: no answer at all is also accepted, in which case this runs
    // for its full 20 s.
    RunUntil([&] { return answer->has_value(); });
    // Nothing with a value: at most the channel's own word that the call was
    // never answered.
    if (answer->has_value()) {
        EXPECT_TRUE((*answer)->isError());
        EXPECT_EQ((*answer)->errorCode(), channel::kUnansweredCode);
    }
}

#ifdef VELMINA_MEDIA_FIXTURES
// The service with the system's own workers, over the FFmpeg-made clip:
// frames and media information decode; compression and trimming need an
// H.264 encoder, which Wine does not have.
TEST(MediaChannelsOnTheSystem, AClipAnswersItsFrameAndItsInformation)
{
    HWND window = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    wchar_t base[MAX_PATH + 1] = {};
    // Read before TMP is changed, since GetTempPathW looks at that variable first.
    GetTempPathW(MAX_PATH + 1, base);
    wchar_t saved[MAX_PATH + 1] = {};
    const DWORD savedLength = GetEnvironmentVariableW(L"TMP", saved, MAX_PATH + 1);
    // The process id gives each run its own folder, so the file count further down sees only what
    // this run left.
    const std::wstring own = std::wstring(base) + L"velmina-media-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(own.c_str(), nullptr);
    // Set before the service exists, so that its output lands under this folder, where the test
    // looks for it.
    SetEnvironmentVariableW(L"TMP", own.c_str());
    channel::QueuedMessenger messenger;
    channel::MethodChannel video{messenger.app(), channel::kVideoChannel};
    channel::MethodChannel compression{messenger.app(), channel::kVideoCompressChannel};
    channel::MethodChannel trimmer{messenger.app(), channel::kVideoTrimChannel};
    const std::string clip = std::string(VELMINA_MEDIA_FIXTURES) + "/landscape.mp4";
    {
        // Uses the default thread starter and workers. The block ends the service before TMP is
        // restored and the folder is removed.
        VelminaMedia media(window);
        media.RegisterChannels(messenger.host());
        // Does the work of Send, Call and RunUntil in one place, as this test has no fixture.
        const auto call = [&](channel::MethodChannel &to, const std::string &method, EncodableValue arguments) {
            std::optional<MethodReply> answer;
            to.invokeMethod(method, std::move(arguments), [&answer](std::optional<channel::MethodReply> reply) {
                answer = reply ? MethodReply(*reply) : MethodReply{};
            });
            const DWORD start = GetTickCount();
            while (!answer && GetTickCount() - start < 20000) {
                MSG message;
                while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                    if (!media.HandleTaskMessage(message.message))
                        DispatchMessageW(&message);
                }
                messenger.runPending();
                if (!answer)
                    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
            }
            EXPECT_TRUE(answer.has_value()) << method;
            return answer.value_or(MethodReply{});
        };

        const MethodReply frame = call(video, "frame", EncodableMap{{"source", clip}, {"maxWidth", 320}});
        ASSERT_TRUE(frame.result && frame.result->is<EncodableMap>());
        const auto &map = *frame.result->getIf<EncodableMap>();
        // These are the clip's own sides, not those of the returned picture, which was limited to
        // a width of 320.
        EXPECT_EQ(map.at("width"), EncodableValue(1920));
        EXPECT_EQ(map.at("height"), EncodableValue(1080));
        const auto *bytes = map.at("bytes").getIf<channel::EncodableBytes>();
        ASSERT_TRUE(bytes && bytes->size() > 2);
        EXPECT_EQ((*bytes)[0], 0xFF); // a JPEG
        EXPECT_EQ((*bytes)[1], 0xD8);

        const MethodReply info = call(compression, "getMediaInfo", EncodableMap{{"path", clip}});
        const std::string *json = info.result ? info.result->getIf<std::string>() : nullptr;
        ASSERT_TRUE(json);
        EXPECT_EQ(json->rfind("{\"path\":", 0), 0u);
        // The text stops before the number, so the test does not depend on the clip's exact
        // duration.
        EXPECT_NE(json->find(",\"width\":1920,\"height\":1080,\"orientation\":0,\"duration\":"), std::string::npos) << *json;

        const MethodReply compressed = call(compression, "compressVideo", EncodableMap{{"path", clip}});
        call(trimmer, "loadVideo", EncodableMap{{"path", clip}});
        // With no end time the cut runs to the end of the clip.
        const MethodReply cut = call(trimmer, "trimVideo", EncodableMap{{"startTimeMs", 200}});
        // Either both made a file (an encoder exists) or neither left one.
        if (compressed.result && compressed.result->isNull()) {
            EXPECT_TRUE(cut.isError());
            std::error_code ignored;
            int files = 0;
            // The error-code form does not throw when the folder was never made. It yields the end
            // iterator, and the count stays 0.
            for (std::filesystem::directory_iterator it(own + L"\\Velmina\\video", ignored), end; !ignored && it != end;
                 it.increment(ignored))
                ++files;
            EXPECT_EQ(files, 0);
        }
        EXPECT_EQ(call(compression, "deleteAllCache", EncodableValue()).result.value(), EncodableValue(true));
    }
    // A length of 0 means the variable was not set before, and passing null removes it again.
    SetEnvironmentVariableW(L"TMP", savedLength ? saved : nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(own, ignored);
    DestroyWindow(window);
}
#endif

} // namespace
} // namespace velmina
