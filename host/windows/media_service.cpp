/*
 * Answers the calls of the three media channels and keeps slow work off the window's thread. A
 * handler packs the request, the worker and the call's result into a job; StartJob runs it on a
 * thread of its own, and the job queues its answer in Shared and posts a window message. The
 * window's procedure must pass that message to HandleTaskMessage, which gives the answers on the
 * window's thread. Jobs hold Shared but never the service, so a job that finishes late finds the
 * stopping flag and its answer is dropped.
 */
#include "media_service.h"

#include "channel/arguments.h"
#include "channel/media_channels.h"


namespace velmina {

namespace {

constexpr char kNotAVideoCode[] = "video";
constexpr char kNotAVideoMessage[] = "The file is not a video.";
constexpr char kTrimCode[] = "trim";
constexpr char kTrimMessage[] = "Windows cannot cut this video.";

// The bytes are moved out of the frame, so a frame can be answered only once.
channel::EncodableValue FrameAnswer(FrameResult &frame)
{
    return channel::EncodableValue(channel::EncodableMap{
        {"bytes", std::move(frame.bytes)},
        {"width", frame.width},
        {"height", frame.height},
        {"durationMs", frame.durationMs},
    });
}

} // namespace

void VelminaMedia::Shared::PostToUiThread(Task task)
{
    // The destructor sets the flag and empties the queue under this same mutex, so a task is
    // either queued in time to be dropped there or turned away here.
    std::unique_lock lock(mutex);
    if (stopping.load() || !window) {
        // Released first, because clearing the task runs the destructors of its captures, and
        // those should not run under the mutex.
        lock.unlock();
        // What the task captured (a call's result among it) goes unanswered.
        task = nullptr;
        return;
    }
    tasks.push_back(std::move(task));
    // Posted while the lock is held, so the window cannot be withdrawn between the check and the
    // post. HandleTaskMessage takes the whole queue at once, so a later message may find it empty.
    PostMessageW(window, kMediaTaskMessage, 0, 0);
}

VelminaMedia::VelminaMedia(HWND window, ThreadStarter startThread, MediaWorkers workers)
    : shared_(std::make_shared<Shared>())
    , startThread_(std::move(startThread))
    , workers_(std::move(workers))
{
    shared_->window = window;
}

void VelminaMedia::RegisterChannels(channel::BinaryMessenger &messenger)
{
    videoChannel_ = std::make_shared<channel::MethodChannel>(messenger, channel::kVideoChannel);
    compressionChannel_ = std::make_shared<channel::MethodChannel>(messenger, channel::kVideoCompressChannel);
    trimmerChannel_ = std::make_shared<channel::MethodChannel>(messenger, channel::kVideoTrimChannel);
    videoChannel_->setMethodCallHandler([this](const channel::MethodCall &call, std::unique_ptr<channel::MethodResult> result) {
        // The unique pointer becomes a Result that can be copied, since both the job and its
        // refusal have to hold it. Only one of the two may answer.
        HandleVideoCall(call, Result(std::move(result)));
    });
    compressionChannel_->setMethodCallHandler(
        [this](const channel::MethodCall &call, std::unique_ptr<channel::MethodResult> result) {
            HandleCompressionCall(call, Result(std::move(result)));
        });
    trimmerChannel_->setMethodCallHandler([this](const channel::MethodCall &call, std::unique_ptr<channel::MethodResult> result) {
        HandleTrimmerCall(call, Result(std::move(result)));
    });
}

void VelminaMedia::HandleVideoCall(const channel::MethodCall &call, Result result)
{
    const std::string &method = call.method;
    if (method == "notificationsAllowed") {
        // Copied into locals so that the job captures these and not this: it may still be running
        // when the service is gone.
        auto shared = shared_;
        auto allowed = workers_.toastsAllowed;
        StartJob(
            [shared, allowed, result] {
                // Without a worker to ask, the answer is true, the same as when no thread can be
                // started.
                const bool answer = allowed ? allowed() : true;
                shared->PostToUiThread([result, answer] { result->success(answer); });
            },
            [result] { result->success(true); });
    } else if (method == "clearToasts") {
        // Answered before the work begins, so the caller does not wait for it and does not learn
        // whether it succeeded. That is why the refusal is left empty.
        result->success();
        if (workers_.clearToastHistory)
            StartJob(workers_.clearToastHistory, {});
    } else if (method == "frame") {
        FrameRequest request = FrameRequestFrom(call.arguments);
        if (request.source.empty()) {
            result->success();
            return;
        }
        GrabFrameJob(std::move(request), std::move(result));
    } else {
        result->notImplemented();
    }
}

void VelminaMedia::HandleCompressionCall(const channel::MethodCall &call, Result result)
{
    const std::string &method = call.method;
    if (method == "cancelCompression") {
        // Only raises the flag. The compression gives its own answer later, once its worker has
        // returned.
        if (compressionCancel_)
            compressionCancel_->store(true);
        result->success();
    } else if (method == "deleteAllCache") {
        // Runs on the calling thread without a job, so the answer follows only after the worker
        // has returned.
        if (workers_.clearMediaCache)
            workers_.clearMediaCache();
        result->success(true);
    } else if (method == "setLogLevel") {
        result->success();
    } else if (method == "getMediaInfo") {
        MediaInfoJob(channel::readString(call.arguments, "path"), std::move(result));
    } else if (method == "compressVideo") {
        CompressJob(CompressionRequest(call.arguments), std::move(result));
    } else {
        result->notImplemented();
    }
}

void VelminaMedia::HandleTrimmerCall(const channel::MethodCall &call, Result result)
{
    const std::string &method = call.method;
    if (method == "loadVideo") {
        // Kept until the next loadVideo, so one source can be cut several times;
        // clearTrimVideoCache does not reset it. An empty path counts as nothing loaded, and
        // trimVideo then answers with an error.
        trimSource_ = WideText(channel::readString(call.arguments, "path"));
        result->success();
    } else if (method == "clearTrimVideoCache") {
        if (workers_.clearMediaCache)
            workers_.clearMediaCache();
        result->success();
    } else if (method == "trimVideo") {
        if (trimSource_.empty()) {
            // Nothing was loaded: there is nothing to cut.
            result->error(kTrimCode, kTrimMessage);
            return;
        }
        TrimJob(TrimRequest(call.arguments, trimSource_), std::move(result));
    } else {
        result->notImplemented();
    }
}

void VelminaMedia::GrabFrameJob(FrameRequest request, Result result)
{
    auto shared = shared_;
    auto grab = workers_.grabFrame;
    StartJob(
        [shared, grab, request = std::move(request), result] {
            // Held by pointer because FrameAnswer changes the frame, which a by-value capture in a
            // non-mutable lambda would not allow; it also keeps the picture from being copied with
            // the closure.
            auto frame = std::make_shared<FrameResult>();
            // The worker gets the stopping flag by reference and can break off at shutdown. A
            // failed grab is answered with an empty success, not an error.
            const bool ok = grab && grab(request, shared->stopping, *frame);
            shared->PostToUiThread([result, frame, ok] {
                if (ok)
                    result->success(FrameAnswer(*frame));
                else
                    result->success();
            });
        },
        [result] { result->success(); });
}

void VelminaMedia::MediaInfoJob(std::string path, Result result)
{
    auto shared = shared_;
    auto grab = workers_.grabFrame;
    StartJob(
        [shared, grab, path = std::move(path), result] {
            FrameResult frame;
            // The same grabber as for frames, but a failure is an error here: a file that yields
            // no frame is reported as no video.
            const bool ok = grab && grab(MediaInfoRequest(path), shared->stopping, frame);
            std::string json = ok ? MediaInfoJson(path, frame) : std::string();
            shared->PostToUiThread([result, ok, json = std::move(json)] {
                if (ok)
                    result->success(json);
                else
                    result->error(kNotAVideoCode, kNotAVideoMessage);
            });
        },
        [result] { result->error(kNotAVideoCode, kNotAVideoMessage); });
}

void VelminaMedia::CompressJob(TranscodeRequest request, Result result)
{
    // A fresh flag for each job, so a cancel meant for an earlier compression does not stop this
    // one. The job holds its own reference, and the member is replaced by the next compression.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    compressionCancel_ = cancel;
    auto shared = shared_;
    auto transcode = workers_.transcode;
    // Weak: a job that outlives the service must not keep the channel (and
    // so the engine's messenger) in use on its own thread.
    std::weak_ptr<channel::MethodChannel> channel = compressionChannel_;
    StartJob(
        [shared, transcode, channel, cancel, request = std::move(request), result] {
            const MediaWorkers::Progress progress = [shared, channel](double percent) {
                shared->PostToUiThread([channel, percent] {
                    // Locked only here, on the window's thread, so a worker never holds the
                    // channel. Updates that arrive after the channel is gone are dropped.
                    if (const auto open = channel.lock())
                        open->invokeMethod("updateProgress", percent);
                });
            };
            TranscodeResult output;
            // The worker watches this job's own flag and not the stopping one, so the destructor
            // has to raise both. A worker that returns false, after a cancel or a failure, leads
            // to an empty success.
            const bool ok = transcode && transcode(request, *cancel, progress, output);
            std::string json = ok ? CompressionJson(output) : std::string();
            shared->PostToUiThread([result, ok, json = std::move(json)] {
                if (ok)
                    result->success(json);
                else
                    result->success();
            });
        },
        [result] { result->success(); });
}

void VelminaMedia::TrimJob(TranscodeRequest request, Result result)
{
    auto shared = shared_;
    auto transcode = workers_.transcode;
    StartJob(
        [shared, transcode, request = std::move(request), result] {
            TranscodeResult output;
            // The empty function means no progress is reported. The flag is the shared stopping
            // one, so cancelCompression does not reach a trim.
            const bool ok = transcode && transcode(request, shared->stopping, {}, output);
            std::string path = ok ? NarrowText(output.path) : std::string();
            shared->PostToUiThread([result, ok, path = std::move(path)] {
                if (ok)
                    result->success(path);
                else
                    result->error(kTrimCode, kTrimMessage);
            });
        },
        [result] { result->error(kTrimCode, kTrimMessage); });
}

VelminaMedia::~VelminaMedia()
{
    // The queued tasks are swapped out and destroyed after the lock is released, as their
    // captures' destructors should not run under it.
    std::deque<Task> dropped;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping.exchange(true);
        shared_->window = nullptr;
        dropped.swap(shared_->tasks);
    }
    dropped.clear();
    if (compressionCancel_)
        compressionCancel_->store(true);
    // The wait is bounded, at most kShutdownChecks pauses of kShutdownCheckMs, so a stuck worker
    // cannot hold up the exit for ever. A job that outlasts it keeps Shared alive through its own
    // pointer. The flags must be raised before this, or the jobs would have no reason to end
    // early.
    for (int check = 0; check < kShutdownChecks && shared_->running.load() > 0; ++check)
        Sleep(kShutdownCheckMs);
}

bool VelminaMedia::HandleTaskMessage(UINT message)
{
    if (message != kMediaTaskMessage)
        return false;
    std::deque<Task> batch;
    {
        std::lock_guard lock(shared_->mutex);
        // Swapped out so that the tasks run without the lock; one that led to another
        // PostToUiThread would otherwise lock the mutex twice. Anything queued meanwhile has its
        // own message.
        batch.swap(shared_->tasks);
    }
    for (Task &task : batch)
        task();
    return true;
}

void VelminaMedia::StartJob(Task job, Task refused)
{
    // Raised before the thread exists, so the destructor never misses it.
    shared_->running.fetch_add(1);
    std::shared_ptr<Shared> shared = shared_;
    // A starter must return false only if the job will never run. Otherwise the count would drop
    // twice and the call could be answered twice.
    const bool started = startThread_([shared, job = std::move(job)]() mutable {
        job();
        // The captures are destroyed before the count falls, so the destructor's wait covers their
        // release too.
        job = nullptr;
        shared->running.fetch_sub(1);
    });
    if (!started) {
        shared_->running.fetch_sub(1);
        // Runs at once on the calling thread, so it may answer directly without the queue.
        if (refused)
            refused();
    }
}

namespace {

DWORD WINAPI RunDetachedJob(void *parameter)
{
    // Takes over the job from DetachedThread, so it is deleted when the thread function returns.
    std::unique_ptr<VelminaMedia::Task> job(static_cast<VelminaMedia::Task *>(parameter));
    (*job)();
    return 0;
}

} // namespace

bool VelminaMedia::DetachedThread(Task job)
{
    // The system's thread, its handle closed at once. A std::thread that is
    // detached after its job already ended can be refused by the threads
    // library (ESRCH): the job had run, yet the start counted as failed and
    // the still-joinable thread object ended the process.
    auto owned = std::make_unique<Task>(std::move(job));
    // The pointer stays owned here until the thread exists, so a failed start frees the job. After
    // a successful start the new thread may already have deleted it; release only gives up the
    // pointer and does not touch the job.
    HANDLE thread = CreateThread(nullptr, 0, RunDetachedJob, owned.get(), 0, nullptr);
    if (!thread)
        return false;
    owned.release();
    CloseHandle(thread);
    return true;
}

} // namespace velmina
