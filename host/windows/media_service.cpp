#include "media_service.h"

#include <system_error>
#include <thread>

namespace velmina {

void VelminaMedia::Shared::PostToUiThread(Task task)
{
    std::unique_lock lock(mutex);
    if (stopping.load() || !window) {
        lock.unlock();
        // What the task captured (a call's result among it) goes unanswered.
        task = nullptr;
        return;
    }
    tasks.push_back(std::move(task));
    PostMessageW(window, kMediaTaskMessage, 0, 0);
}

VelminaMedia::VelminaMedia(HWND window, ThreadStarter startThread)
    : shared_(std::make_shared<Shared>())
    , startThread_(std::move(startThread))
{
    shared_->window = window;
}

VelminaMedia::~VelminaMedia()
{
    std::deque<Task> dropped;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping.exchange(true);
        shared_->window = nullptr;
        dropped.swap(shared_->tasks);
    }
    dropped.clear();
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
    const bool started = startThread_([shared, job = std::move(job)]() mutable {
        job();
        job = nullptr;
        shared->running.fetch_sub(1);
    });
    if (!started) {
        shared_->running.fetch_sub(1);
        if (refused)
            refused();
    }
}

bool VelminaMedia::DetachedThread(Task job)
{
    try {
        std::thread(std::move(job)).detach();
        return true;
    } catch (const std::system_error &) {
        return false;
    }
}

} // namespace velmina
