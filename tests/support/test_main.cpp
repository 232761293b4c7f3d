// Shared main of the Qt test binaries: the offscreen platform is set before
// QApplication exists so that listing and running tests needs no display.
// On Windows the offscreen platform has no font database (the packaged fonts
// would not load), so the tests keep the windows platform there: their
// widgets are never shown, and under Wine it runs on the null display driver.

#include "support/test_server.h"
#include "support/ui_turn_watch.h"

#include <QtCore/QThreadPool>
#include <QtWidgets/QApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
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
std::atomic<const char *> exitStep{"starting the application"};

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

// Every test's longest UI-thread turn is measured from its start; one over
// the budget is said, naming the event and its receiver, and fails the
// suite when the watch holds it (by default on Linux, see
// `UiTurnWatch::restart`; but for the tests in `UiTurnWatch::notYetHeld`). A whole-app road measures from its
// sign-in, each of its roads on its own. The suite's longest turn is said
// at its end either way.
class TurnBudget final : public ::testing::EmptyTestEventListener {
public:
    explicit TurnBudget(velmina::testing::UiTurnWatch &watch) : m_watch(watch) {}
    bool failed() const { return m_failed; }

private:
    void OnTestStart(const ::testing::TestInfo &test) override
    {
        m_watch.restart();
        if (velmina::testing::UiTurnWatch::notYetHeld(QString::fromUtf8(test.test_suite_name()) + u'.'
                                                       + QString::fromUtf8(test.name())))
            m_watch.release();
    }
    void OnTestEnd(const ::testing::TestInfo &test) override
    {
        const velmina::testing::UiTurnWatch::Turn &turn = m_watch.longest();
        const std::string name = std::string(test.test_suite_name()) + '.' + test.name();
        if (turn.ms > m_suiteLongest.ms) {
            m_suiteLongest = turn;
            m_suiteLongestIn = name;
        }
        if (turn.ms <= velmina::testing::UiTurnWatch::kBudgetMs || test.result()->Skipped())
            return;
        const bool held = m_watch.overBudget();
        m_failed = m_failed || held;
        std::fprintf(stderr, "*** %s kept the UI thread %lld ms in one turn (%lld ms by the clock; over %lld ms%s): %s\n",
                     name.c_str(), static_cast<long long>(turn.ms), static_cast<long long>(turn.clockMs),
                     static_cast<long long>(velmina::testing::UiTurnWatch::kBudgetMs),
                     held ? "" : "; measured, not held", turn.what.toUtf8().constData());
    }
    void OnTestProgramEnd(const ::testing::UnitTest &) override
    {
        if (m_suiteLongest.ms > 0)
            std::fprintf(stderr, "the UI thread's longest turn: %lld ms (%lld ms by the clock) in %s (%s)\n",
                         static_cast<long long>(m_suiteLongest.ms), static_cast<long long>(m_suiteLongest.clockMs),
                         m_suiteLongestIn.c_str(), m_suiteLongest.what.toUtf8().constData());
    }

    velmina::testing::UiTurnWatch &m_watch;
    velmina::testing::UiTurnWatch::Turn m_suiteLongest;
    std::string m_suiteLongestIn;
    bool m_failed = false;
};

// A suite that crashes under the brief output names no test; the crash
// handler names the one that was running and where.
char runningTest[512] = "(none)";

class RunningTestNote final : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo &test) override
    {
        std::snprintf(runningTest, sizeof runningTest, "%s.%s", test.test_suite_name(), test.name());
    }
    void OnTestEnd(const ::testing::TestInfo &test) override
    {
        std::snprintf(runningTest, sizeof runningTest, "after %s.%s", test.test_suite_name(), test.name());
    }
};

} // namespace

#ifdef Q_OS_WIN
namespace {

// Under Wine an unhandled fault starts the debugger, which holds the process
// (and CTest) to the timeout and says nothing: the fault is told instead,
// with its module and offset and the test it came in, and ends the process.
LONG WINAPI onUnhandledFault(EXCEPTION_POINTERS *fault)
{
    const auto *at = static_cast<const char *>(fault->ExceptionRecord->ExceptionAddress);
    HMODULE module = nullptr;
    char name[MAX_PATH] = "?";
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, at,
                           &module))
        GetModuleFileNameA(module, name, MAX_PATH);
    std::fprintf(stderr, "\n*** fault %#lx at %s+%#llx in %s (%s)\n",
                 static_cast<unsigned long>(fault->ExceptionRecord->ExceptionCode), name,
                 static_cast<unsigned long long>(at - reinterpret_cast<const char *>(module)), runningTest,
                 exitStep.load());
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}

// A library that ends the process through exit() (the CRT's, a runtime
// error's) would end it with no word under the brief output: what was
// running then is told. The suite itself never calls it: it ends below with
// TerminateProcess.
void onExit()
{
    std::fprintf(stderr, "\n*** the process is ending through exit() in %s (%s)\n", runningTest, exitStep.load());
    std::fflush(stderr);
}

void nameTheTestOnCrash()
{
    SetUnhandledExceptionFilter(onUnhandledFault);
    std::atexit(onExit);
}

} // namespace
#endif

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
#include <csignal>
#include <cstring>
#include <execinfo.h>
#include <pthread.h>

namespace {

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
    for (const int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        std::signal(signal, onCrash);
}

} // namespace
#endif

namespace {

// CTest ends a suite that outlives its timeout (VELMINA_SUITE_TIMEOUT_S, set
// beside it) without a word under the brief output: a hung wait names no
// test. Twenty seconds before, the suite says which test was running; on
// Linux it then aborts the main thread, whose crash handler prints where
// that thread stood.
void sayAHangBeforeTheTimeout()
{
    const int timeout = qEnvironmentVariableIntValue("VELMINA_SUITE_TIMEOUT_S");
    if (timeout <= 60)
        return;
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
    const pthread_t mainThread = pthread_self();
#endif
    std::thread([=] {
        std::this_thread::sleep_for(std::chrono::seconds(timeout - 20));
        std::fprintf(stderr, "\n*** the suite is %d s from its timeout, in %s (%s)\n", 20, runningTest,
                     exitStep.load());
        std::fflush(stderr);
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
        pthread_kill(mainThread, SIGABRT);
#endif
    }).detach();
}

} // namespace

int main(int argc, char **argv)
{
#ifndef Q_OS_WIN
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
#ifdef Q_OS_WIN
    // wine-run names a file for the program to make once it runs, so that a
    // run that ends in failure with no word tells a program that never
    // reached this point (Wine's start, the libraries' load) from one that
    // did.
    if (const QByteArray reached = qgetenv("VELMINA_WINE_RUN_REACHED"); !reached.isEmpty())
        if (std::FILE *file = std::fopen(reached.constData(), "w"))
            std::fclose(file);
#endif
    // Before the application, whose start can fail too.
#if defined(Q_OS_WIN) || (defined(__linux__) && !defined(__SANITIZE_ADDRESS__))
    nameTheTestOnCrash();
#endif
    ::testing::UnitTest::GetInstance()->listeners().Append(new RunningTestNote);
    sayAHangBeforeTheTimeout();
    int result = 0;
    {
        velmina::testing::WatchedApplication application(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        ::testing::AddGlobalTestEnvironment(new velmina::testing::TestServerEnvironment);
        ::testing::UnitTest::GetInstance()->listeners().Append(new DrainAfterEachTest);
        auto *budget = new TurnBudget(application.watch());
        ::testing::UnitTest::GetInstance()->listeners().Append(budget);
        exitStep = "running the tests";
        result = RUN_ALL_TESTS();
        exitStep = "destroying the application";
        if (result == 0 && budget->failed())
            result = 1;
        watchTheExit(QThreadPool::globalInstance()->activeThreadCount());
    }
#ifdef Q_OS_WIN
    // Under Wine the process's exit now and then hangs in the DLLs' detach
    // once every test has run (past main, where the watch above has ended
    // with the other threads), holding the suite to its timeout: the process
    // ends here, its result told, without that detach.
    std::fflush(stdout);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(result));
#endif
    exitStep = "running the static destructors";
    return result;
}
