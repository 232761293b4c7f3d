// Shared main of the Qt test binaries: the offscreen platform is set before
// QApplication exists so that listing and running tests needs no display.
// On Windows the offscreen platform has no font database (the packaged fonts
// would not load), so the tests keep the windows platform there: their
// widgets are never shown, and under Wine it runs on the null display driver.

#include "support/test_server.h"

#include <QtCore/QThreadPool>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

// A suite whose tests have all run but whose process does not end (seen
// under Wine on loaded cores) would hold CTest to its timeout and say
// nothing of where it stood. A watch started when the tests end fails it two
// minutes later instead, naming the step of the exit it was in and how many
// of the global pool's workers were busy when the tests ended (the
// application waits for them). A hang past main (DLL detach under Windows)
// ends the watch with the process: no line then says that much.
std::atomic<const char *> exitStep{"destroying the application"};

void watchTheExit(int busyWorkers)
{
    std::thread([busyWorkers] {
        std::this_thread::sleep_for(std::chrono::seconds(120));
        std::fprintf(stderr,
                     "\n*** the suite did not end 120 s after its tests: still %s (%d of the global pool's "
                     "workers were busy when the tests ended)\n",
                     exitStep.load(), busyWorkers);
        std::fflush(stderr);
#ifdef Q_OS_WIN
        TerminateProcess(GetCurrentProcess(), 3);
#else
        _exit(3);
#endif
    }).detach();
}

// A wait whose completion went away resumes on the next turn of the event
// loop and unwinds there. A test that ends right after letting such a wait
// go (a room closed while its close still waited, preferences dropped while
// a flush was awaited) would leave that turn to the next test, or to no one
// at exit, and its frames leaked. Each test's leftovers run when it ends,
// after its fixture is gone, so none reaches the next test.
class DrainAfterEachTest final : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo &) override
    {
        QCoreApplication::sendPostedEvents();
    }
};

} // namespace

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
#include <csignal>
#include <cstring>
#include <execinfo.h>

namespace {

// A suite that crashes under the brief output names no test; the crash
// handler names the one that was running and where, then lets the signal
// end the process as before.
char runningTest[512] = "(none)";

class RunningTestNote final : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &test) override
    {
        std::snprintf(runningTest, sizeof runningTest, "%s.%s", test.test_suite_name(), test.name());
    }
};

void onCrash(int signal)
{
    const char *lead = "\n*** crashed in ";
    [[maybe_unused]] ssize_t written = write(STDERR_FILENO, lead, std::strlen(lead));
    written = write(STDERR_FILENO, runningTest, std::strlen(runningTest));
    written = write(STDERR_FILENO, "\n", 1);
    void *frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

void nameTheTestOnCrash()
{
    ::testing::UnitTest::GetInstance()->listeners().Append(new RunningTestNote);
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        std::signal(signal, onCrash);
}

} // namespace
#endif

int main(int argc, char **argv)
{
#ifndef Q_OS_WIN
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    int result = 0;
    {
        QApplication application(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        ::testing::AddGlobalTestEnvironment(new velmina::testing::TestServerEnvironment);
        ::testing::UnitTest::GetInstance()->listeners().Append(new DrainAfterEachTest);
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
        nameTheTestOnCrash();
#endif
        result = RUN_ALL_TESTS();
        watchTheExit(QThreadPool::globalInstance()->activeThreadCount());
    }
    exitStep = "running the static destructors";
    return result;
}
