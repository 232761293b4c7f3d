#include "utils/thread_pace.h"

#include <thread>

namespace velmina {

void ThreadPace::breathe()
{
    const auto now = std::chrono::steady_clock::now();
    if (now - m_since < kStretch)
        return;
#ifdef _WIN32
    // A sleep there lasts a timer period (1-16 ms); a yield hands the core
    // to a thread that waits for it.
    std::this_thread::yield();
#else
    // A yield is not enough: the scheduler may pick the yielding thread
    // again (the loop, having run more, is not yet owed the core), while a
    // thread asleep for a moment leaves the core to the others for certain.
    std::this_thread::sleep_for(std::chrono::microseconds(50));
#endif
    m_since = std::chrono::steady_clock::now();
}

} // namespace velmina
