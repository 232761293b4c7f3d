#pragma once

// The media service's window-thread hand-off: jobs run on detached threads
// of their own and send their completions back through a locked task queue
// and one posted window message per task, because channel answers and calls
// to the app are made on the window thread only. Three channels register
// here: video frames and notification state, video compression (with its
// progress calls to the app) and video trimming.

#include "channel/binary_messenger.h"
#include "channel/method_channel.h"
#include "media_rules.h"

#include <windows.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace velmina {

// The work behind the channels, each run on a job thread; tests script them.
struct MediaWorkers {
    using Progress = std::function<void(double percent)>;
    // One frame of a video; false when there is none. Ends early once
    // `cancel` is set.
    std::function<bool(const FrameRequest &request, const std::atomic<bool> &cancel, FrameResult &result)> grabFrame;
    // A video into an MP4 of the media cache; false leaves no file.
    std::function<bool(const TranscodeRequest &request, const std::atomic<bool> &cancel, const Progress &progress,
                       TranscodeResult &result)>
        transcode;
    std::function<bool()> toastsAllowed;
    std::function<void()> clearToastHistory;
    // On the window thread.
    std::function<void()> clearMediaCache;

    static MediaWorkers System();
};

// WM_APP + 0x5A.
inline constexpr UINT kMediaTaskMessage = WM_APP + 0x5A;

class VelminaMedia {
public:
    using Task = std::function<void()>;
    // Runs a job on a new detached thread; false when no thread could be
    // started.
    using ThreadStarter = std::function<bool(Task job)>;

    // What jobs and queued tasks share with the service; it outlives the
    // service while a job still holds it.
    struct Shared {
        std::mutex mutex;
        HWND window = nullptr;      // guarded by mutex
        std::deque<Task> tasks;     // guarded by mutex
        std::atomic<bool> stopping{false};
        std::atomic<int> running{0};

        // Any thread. Dropped unrun once the service is stopping.
        void PostToUiThread(Task task);
    };

    explicit VelminaMedia(HWND window, ThreadStarter startThread = DetachedThread,
                          MediaWorkers workers = MediaWorkers::System());
    ~VelminaMedia();
    VelminaMedia(const VelminaMedia &) = delete;
    VelminaMedia &operator=(const VelminaMedia &) = delete;

    // "velmina/video", then the compression and the trimming channel.
    void RegisterChannels(channel::BinaryMessenger &messenger);

    // The window's hook: true when the message was the service's own.
    bool HandleTaskMessage(UINT message);

    // Runs job on a thread of its own. When no thread can be started the
    // running count is lowered again and refused runs at once, on this
    // thread, so the call the job was to answer is answered now.
    void StartJob(Task job, Task refused);

    const std::shared_ptr<Shared> &shared() const { return shared_; }

    static bool DetachedThread(Task job);

    // At most this many checks of the running count, this far apart, when the
    // service shuts down (2 s in all).
    static constexpr int kShutdownChecks = 100;
    static constexpr DWORD kShutdownCheckMs = 20;

private:
    using Result = std::shared_ptr<channel::MethodResult>;
    void HandleVideoCall(const channel::MethodCall &call, Result result);
    void HandleCompressionCall(const channel::MethodCall &call, Result result);
    void HandleTrimmerCall(const channel::MethodCall &call, Result result);
    void GrabFrameJob(FrameRequest request, Result result);
    void MediaInfoJob(std::string path, Result result);
    void CompressJob(TranscodeRequest request, Result result);
    void TrimJob(TranscodeRequest request, Result result);

    std::shared_ptr<Shared> shared_;
    ThreadStarter startThread_;
    MediaWorkers workers_;
    // The flag of the latest compression only: cancelCompression reaches no
    // earlier one.
    std::shared_ptr<std::atomic<bool>> compressionCancel_;
    std::wstring trimSource_;
    std::shared_ptr<channel::MethodChannel> videoChannel_;
    std::shared_ptr<channel::MethodChannel> compressionChannel_;
    std::shared_ptr<channel::MethodChannel> trimmerChannel_;
};

} // namespace velmina
