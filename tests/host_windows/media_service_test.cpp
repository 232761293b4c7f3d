/*
 * Checks how the media service passes work between job threads and the window thread. Posted tasks
 * wait in a shared list, which the window thread empties when a task message reaches
 * HandleTaskMessage, so the tests must take messages off the queue themselves. The shared state
 * can outlive the service and also counts running jobs. Passing in another thread starter lets a
 * test refuse a job or hold it back.
 */
#include "media_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "fake_engine.h"

namespace velmina {
namespace {

struct MessageWindow {
    HWND handle = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ~MessageWindow() { DestroyWindow(handle); }
};

TEST(MediaService, TasksQueuedBeforeTheWindowWakesRunInOrderOnTheFirstMessage)
{
    MessageWindow window;
    VelminaMedia media(window.handle);
    std::vector<int> order;
    std::thread worker([shared = media.shared(), &order] {
        for (int i = 1; i <= 3; ++i)
            shared->PostToUiThread([&order, i] { order.push_back(i); });
    });
    worker.join();

    int consumed = 0;
    MSG message;
    // The worker has been joined, so all three messages are already waiting and the first one must
    // run every task.
    while (PeekMessageW(&message, window.handle, 0, 0, PM_REMOVE)) {
        EXPECT_TRUE(media.HandleTaskMessage(message.message));
        ++consumed;
        if (consumed == 1) {
            EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
        }
    }
    // One message per task; the later ones find the list empty.
    EXPECT_EQ(consumed, 3);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_FALSE(media.HandleTaskMessage(WM_APP + 0x59));
}

TEST(MediaService, AJobWhoseThreadCannotStartIsAnsweredAtOnce)
{
    MessageWindow window;
    VelminaMedia media(window.handle, [](VelminaMedia::Task) { return false; });
    bool ran = false;
    bool refused = false;
    media.StartJob([&ran] { ran = true; }, [&refused] { refused = true; });
    EXPECT_FALSE(ran);
    EXPECT_TRUE(refused);
    // The count is back, so the shutdown waits for nothing.
    EXPECT_EQ(media.shared()->running.load(), 0);
}

TEST(MediaService, AJobCountsAsRunningUntilItEnds)
{
    MessageWindow window;
    std::vector<VelminaMedia::Task> started;
    VelminaMedia media(window.handle, [&started](VelminaMedia::Task job) {
        started.push_back(std::move(job));
        return true;
    });
    media.StartJob([] {}, {});
    EXPECT_EQ(media.shared()->running.load(), 1);
    // Runs the held job by hand on this thread, and the count drops as it returns.
    started.front()();
    EXPECT_EQ(media.shared()->running.load(), 0);
}

TEST(MediaService, ACompletionAfterShutdownIsDroppedUnrun)
{
    MessageWindow window;
    std::shared_ptr<VelminaMedia::Shared> shared;
    {
        VelminaMedia media(window.handle);
        shared = media.shared();
        // Left in the list when the service ends: running it at any point would fail the test.
        shared->PostToUiThread([] { FAIL() << "queued before the shutdown, run after it"; });
    }
    auto captured = std::make_shared<int>(1);
    bool ran = false;
    shared->PostToUiThread([captured, &ran] { ran = true; });
    // Only the test's own pointer is left, so the refused task was destroyed at once rather than
    // kept in the list.
    EXPECT_EQ(captured.use_count(), 1); // released with the task
    testing::PumpMessages();
    EXPECT_FALSE(ran);
    EXPECT_TRUE(shared->tasks.empty());
}

} // namespace
} // namespace velmina
