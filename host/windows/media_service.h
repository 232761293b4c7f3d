#pragma once

// The media service's window-thread hand-off: jobs run on detached threads
// of their own and send their completions back through a locked task queue
// and one posted window message per task, because channel answers and calls
// to the app are made on the window thread only. The media channels
// themselves register here as they are added.

#include <windows.h>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace velmina {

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

    explicit VelminaMedia(HWND window, ThreadStarter startThread = DetachedThread);
    ~VelminaMedia();
    VelminaMedia(const VelminaMedia &) = delete;
    VelminaMedia &operator=(const VelminaMedia &) = delete;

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
    std::shared_ptr<Shared> shared_;
    ThreadStarter startThread_;
};

} // namespace velmina
