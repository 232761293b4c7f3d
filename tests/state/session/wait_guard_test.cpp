// The one way the state waits: an answer that comes back after its session,
// its attempt or its caller moved on ends the operation before it writes.

#include "app_state_test_support.h"

#include "state/session/session_state.h"
#include "state/wait_guard.h"
#include "utils/async.h"
#include "utils/completion.h"
#include "utils/error_report.h"

#include <stdexcept>

using namespace velmina;
using namespace velmina::testing;

namespace {

// Checks what happens to an operation suspended in a wait when the world changes before its answer
// comes. Each test takes a guard, starts a detached coroutine on an answer it holds back, changes
// the account, the owner or the state, and only then releases the answer. The coroutine records
// whether it went on to write, was ended as stale or saw the answer's own failure. The order of
// guard, change and release is what gives the checks their meaning.
QString tokenOf(const char *userId)
{
    // The id goes in unescaped, so it must hold no quotes or backslashes.
    const QByteArray payload = QByteArray("{\"id\":\"") + userId + "\"}";
    // Shaped like a JWT, with dummy outer parts. For "u2" the payload is 11 bytes, giving 15
    // characters once the single padding sign is dropped.
    return QStringLiteral("h.")
        + QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals))
        + QStringLiteral(".s");
}

// What an operation did after its wait, and how it ended.
struct Outcome {
    bool wroteAfterWait = false;
    bool stale = false;
    bool failed = false;
    // Set last, so a test that has seen it can read the other flags as final.
    bool done = false;
};

// QCoro tasks start at once, so the wait is already in place when the caller gets the task. The
// completion is held by reference and must outlive it.
QCoro::Task<int> heldAnswer(Completion<int> &held)
{
    auto waiting = held.wait();
    co_return co_await std::move(waiting);
}

// Ignores the released value and throws after the wait, which lets a test choose the moment at
// which the failure arrives.
QCoro::Task<int> failingAnswer(Completion<int> &held)
{
    auto waiting = held.wait();
    co_await std::move(waiting);
    throw std::runtime_error("refused");
}

enum class Way { Guarded, Regardless };

// The guard is taken by value and lives in the coroutine's frame, while the outcome is a reference
// the test must keep alive until done is set.
QCoro::Task<> operation(WaitGuard noted, Way way, QCoro::Task<int> answer, Outcome &run)
{
    try {
        const int value = way == Way::Guarded
            ? co_await noted.waitFor(std::move(answer))
            : co_await noted.waitRegardless(WaitGoesOn::OwnCleanup, std::move(answer));
        (void)value;
        // Reached only when the wait returned a value, so it stands for the write a real operation
        // would make.
        run.wroteAfterWait = true;
    } catch (const StaleAnswer &) {
        run.stale = true;
    } catch (const std::runtime_error &) {
        run.failed = true;
    }
    run.done = true;
}

class WaitGuardTest : public AppStateTest {
protected:
    void SetUp() override { make(kNowhere); }

    // Runs the activation to its end, so an answer released afterwards meets the new account.
    void switchAccount(const char *userId)
    {
        runTask(state->session().activateAccount(User::make({.id = QString::fromLatin1(userId)}), tokenOf(userId),
                                                 std::nullopt));
    }
};

// The rows share one state, so the one that disposes of it comes last, and the switches use
// different ids to make each a real change.
TEST_F(WaitGuardTest, AnAnswerAfterTheStateMovedOnEndsTheOperationBeforeItWrites)
{
    bool wanted = true;
    struct Case {
        const char *name;
        // A function, not a ready guard, so each guard is taken when its row runs, after the
        // account switches of earlier rows.
        std::function<WaitGuard()> take;
        std::function<void()> moveOn; // null: nothing changes
        Way way;
        bool writes;
    } cases[] = {
        {"nothing changed", [&] { return WaitGuard(*state); }, nullptr, Way::Guarded, true},
        {"another account", [&] { return WaitGuard(*state); }, [&] { switchAccount("u2"); }, Way::Guarded, false},
        {"the caller no longer wants it",
         [&] { return std::move(WaitGuard(*state).whileWanted([&] { return wanted; })); }, [&] { wanted = false; },
         Way::Guarded, false},
        {"a cleanup goes on in another account", [&] { return WaitGuard(*state); }, [&] { switchAccount("u3"); },
         Way::Regardless, true},
        {"disposed", [&] { return WaitGuard(*state); }, [&] { state->dispose(); }, Way::Guarded, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The row about the caller's wish leaves this false, so it is set again for each row.
        wanted = true;
        Completion<int> held;
        Outcome run;
        spawnDetached(operation(c.take(), c.way, heldAnswer(held), run));
        // The operation is already suspended here, so the change falls between taking the guard
        // and the answer.
        if (c.moveOn)
            c.moveOn();
        held.complete(7);
        ASSERT_TRUE(processEventsUntil([&] { return run.done; }));
        EXPECT_EQ(run.wroteAfterWait, c.writes);
        EXPECT_EQ(run.stale, !c.writes);
        EXPECT_FALSE(run.failed);
    }
}

// The same exception is thrown both times; only the switch before the release decides whether the
// operation sees it or a stale answer.
TEST_F(WaitGuardTest, AFailureIsTheCallersWhileTheGuardHoldsAndStaleOnceItDoesNot)
{
    {
        Completion<int> held;
        Outcome run;
        spawnDetached(operation(WaitGuard(*state), Way::Guarded, failingAnswer(held), run));
        held.complete(1);
        ASSERT_TRUE(processEventsUntil([&] { return run.done; }));
        EXPECT_TRUE(run.failed);
        EXPECT_FALSE(run.stale);
    }
    {
        // A refusal that arrives after the switch says nothing about the new
        // account: it must not reach an error text there.
        Completion<int> held;
        Outcome run;
        spawnDetached(operation(WaitGuard(*state), Way::Guarded, failingAnswer(held), run));
        switchAccount("u4");
        held.complete(1);
        ASSERT_TRUE(processEventsUntil([&] { return run.done; }));
        EXPECT_TRUE(run.stale);
        EXPECT_FALSE(run.failed);
    }
}

TEST_F(WaitGuardTest, AWaitThatGoesOnRegardlessStillEndsWhenTheStateHasGone)
{
    Completion<int> held;
    Outcome run;
    spawnDetached(operation(WaitGuard(*state), Way::Regardless, heldAnswer(held), run));
    // Destroys the state, not just its session. A regardless wait outlives an account switch but
    // not this, so it ends as stale.
    state.reset();
    held.complete(3);
    ASSERT_TRUE(processEventsUntil([&] { return run.done; }));
    EXPECT_TRUE(run.stale);
    EXPECT_FALSE(run.wroteAfterWait);
}

// A guard can watch a shared flag instead of the state: it needs the flag to be true, not merely
// still allocated.
TEST_F(WaitGuardTest, AnOwnersGuardHoldsWhileItsOwnerLives)
{
    auto owner = std::make_shared<bool>(true);
    Completion<int> first, second;
    Outcome kept, dropped;
    spawnDetached(operation(WaitGuard(std::weak_ptr<bool>(owner)), Way::Guarded, heldAnswer(first), kept));
    first.complete(1);
    ASSERT_TRUE(processEventsUntil([&] { return kept.done; }));
    EXPECT_TRUE(kept.wroteAfterWait);

    spawnDetached(operation(WaitGuard(std::weak_ptr<bool>(owner)), Way::Guarded, heldAnswer(second), dropped));
    *owner = false; // disposed, not yet freed
    // The owner's pointer is still held here, so only the flag's false value can make this answer
    // stale.
    second.complete(2);
    ASSERT_TRUE(processEventsUntil([&] { return dropped.done; }));
    EXPECT_TRUE(dropped.stale);
}

TEST_F(WaitGuardTest, AStaleOperationEndsQuietlyWhenNobodyAwaitsIt)
{
    // spawnDetached reports escaping errors; a stale answer is not one.
    int reported = 0;
    setUncaughtErrorHandler([&](const ErrorInfo &) { ++reported; });
    Completion<int> held;
    bool after = false;
    bool ended = false;
    // Guard and answer are parameters, not captures: a coroutine copies its parameters into its
    // frame, while captures would die with the temporary lambda.
    spawnDetached([](WaitGuard noted, QCoro::Task<int> answer, bool &after, bool &ended) -> QCoro::Task<> {
        // The stale answer is not caught in this coroutine, so a destructor marks the end even
        // when the exception unwinds past the last line.
        struct Ends {
            bool &ended;
            ~Ends() { ended = true; }
        } ends{ended};
        co_await noted.waitFor(std::move(answer));
        after = true;
    }(WaitGuard(*state), heldAnswer(held), after, ended));
    switchAccount("u5");
    held.complete(1);
    ASSERT_TRUE(processEventsUntil([&] { return ended; }));
    // The handler refers to a local counter, so it is removed before the test returns.
    setUncaughtErrorHandler(nullptr);
    EXPECT_FALSE(after);
    EXPECT_EQ(reported, 0);
}

} // namespace
