/*
 * Checks the one-shot Completion and the time-limited AnswerWaits through small coroutines that
 * write down what they saw. A waiter ends with a value or with CompletionAbandoned, and a
 * destructor that marks its frame as freed shows that it did not leak. Completions resume their
 * waiters either inside the completing call or on the next turn of the event loop, so tests look
 * at the results before and after drainEvents. Callbacks handed out by either class may outlive it
 * and then have no effect.
 */
#include "support/fake_clock.h"
#include "support/test_support.h"
#include "utils/answer_waits.h"
#include "utils/async.h"
#include "utils/completion.h"
#include "utils/error_report.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>

using namespace velmina;

namespace {

// What one waiter saw.
struct Seen {
    // Stays empty until an answer arrives, so a waiter still suspended can be told from one that
    // got a value.
    std::optional<int> value;
    bool abandoned = false;
    bool frameFreed = false;
};

// Frees with its frame.
struct FrameMark {
    // The mark goes to the test's Seen, which outlives the coroutine. Being set by a destructor,
    // it also covers frames that are unwound by an exception.
    Seen &seen;
    ~FrameMark() { seen.frameFreed = true; }
};

QCoro::Task<> await(const Completion<int> &completion, Seen &seen)
{
    FrameMark mark{seen};
    // After this line the coroutine no longer uses the completion, only the wait it took from it.
    // That is why the completion may be destroyed while the coroutine is suspended.
    auto waiting = completion.wait();
    try {
        seen.value = co_await std::move(waiting);
    } catch (const CompletionAbandoned &) {
        seen.abandoned = true;
    }
}

void drainEvents()
{
    // Waiters resumed on the next turn do not run until events are delivered, so a test has to
    // call this before it looks at them.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace

// Runs its tests once for each resume policy, so that the promises both share are written down
// once.
class CompletionResumes : public ::testing::TestWithParam<CompletionResume> {};

TEST_P(CompletionResumes, AWaitBeforeOrAfterTheCompletionGetsTheValueAndASecondCompletionChangesNothing)
{
    Completion<int> completion(GetParam());
    Seen early;
    spawnDetached(await(completion, early));
    EXPECT_FALSE(early.value);

    EXPECT_TRUE(completion.complete(7));
    EXPECT_TRUE(completion.isCompleted());
    // Inline wakes inside complete; next turn only from the event loop, so
    // the producer is never re-entered by what it woke.
    EXPECT_EQ(early.value.has_value(), GetParam() == CompletionResume::Inline);
    drainEvents();
    EXPECT_EQ(early.value, 7);

    EXPECT_FALSE(completion.complete(8));
    // The callback form is refused like the direct call. The late waiter below still gets 7, so
    // neither 8 nor 9 replaced the first value.
    completion.completer()(9);
    Seen late;
    spawnDetached(await(completion, late));
    EXPECT_EQ(late.value, 7); // at once, whatever the resume policy
    EXPECT_TRUE(early.frameFreed && late.frameFreed);
}

TEST_P(CompletionResumes, EveryWaiterGetsItsCopyEvenWhenTheFirstDropsTheCompletion)
{
    // On the heap, so that one of the waiters can destroy it in the middle of the wake-up.
    auto completion = std::make_unique<Completion<int>>(GetParam());
    std::array<Seen, 3> seen;
    spawnDetached(await(*completion, seen[0]));
    // The first waiter to run drops the completion, as an owner that
    // resets its pending operation on the answer does.
    spawnDetached([](std::unique_ptr<Completion<int>> &owner) -> QCoro::Task<> {
        auto waiting = owner->wait();
        co_await std::move(waiting);
        owner.reset();
    }(completion));
    spawnDetached(await(*completion, seen[1]));
    spawnDetached(await(*completion, seen[2]));

    // With the inline policy the completion is destroyed while this call is still on the stack.
    // The waiters not yet resumed must therefore be reached, and given the value, without touching
    // the object again; seen[1] and seen[2] began waiting after the coroutine that drops it.
    completion->complete(3);
    drainEvents();
    EXPECT_FALSE(completion);
    for (const Seen &s : seen)
        EXPECT_EQ(s.value, 3);
}

INSTANTIATE_TEST_SUITE_P(Policies, CompletionResumes,
                         ::testing::Values(CompletionResume::Inline, CompletionResume::NextTurn));

TEST(Completion, DroppedUncompletedItsWaitersUnwindOnTheNextTurnWithoutTouchingIt)
{
    QStringList reported;
    setUncaughtErrorHandler([&](const ErrorInfo &error) { reported << error.message; });
    Seen caught;
    Seen detached; // its error goes through spawnDetached, which takes it silently
    std::function<void(int)> late;
    {
        Completion<int> completion;
        spawnDetached(await(completion, caught));
        spawnDetached([](const Completion<int> &completion, Seen &seen) -> QCoro::Task<> {
            FrameMark mark{seen};
            auto waiting = completion.wait();
            seen.value = co_await std::move(waiting);
        }(completion, detached));
        // Taken inside the block and called after it, like a network callback that arrives when
        // its owner has gone.
        late = completion.completer();
    }
    // Not inside the destructor: whatever held the completion has finished
    // going away first.
    EXPECT_FALSE(caught.abandoned || caught.frameFreed || detached.frameFreed);
    late(5); // a callback outliving the completion completes nothing
    drainEvents();
    setUncaughtErrorHandler({});
    EXPECT_TRUE(caught.abandoned);
    EXPECT_FALSE(caught.value);
    EXPECT_FALSE(detached.value);
    EXPECT_TRUE(caught.frameFreed && detached.frameFreed);
    EXPECT_TRUE(reported.isEmpty()) << reported.join(u'\n').toStdString();
}

TEST(Completion, AMoveOnlyValueMovesToItsOneWaiter)
{
    // Built with the default policy. The value is checked below without draining events, so the
    // default has to resume inside the completing call.
    Completion<std::unique_ptr<int>> completion;
    std::unique_ptr<int> got;
    auto first = [](const Completion<std::unique_ptr<int>> &completion,
                    std::unique_ptr<int> &got) -> QCoro::Task<> {
        auto waiting = completion.wait();
        got = co_await std::move(waiting);
    }(completion, got);
    bool refused = false;
    // A value that cannot be copied can go to one waiter, so a second wait is refused with a
    // logic_error. This happens before any value exists and leaves the first wait intact.
    auto second = [](const Completion<std::unique_ptr<int>> &completion, bool &refused) -> QCoro::Task<> {
        try {
            auto waiting = completion.wait();
            co_await std::move(waiting);
        } catch (const std::logic_error &) {
            refused = true;
        }
    }(completion, refused);
    EXPECT_TRUE(refused);

    auto complete = completion.completer();
    complete(std::make_unique<int>(42));
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, 42);
    EXPECT_FALSE(completion.complete(std::make_unique<int>(1)));
}

namespace {

// The task is taken by value, so the wait lives in this frame for as long as it is suspended.
QCoro::Task<> awaitAnswer(QCoro::Task<int> wait, Seen &seen)
{
    FrameMark mark{seen};
    try {
        seen.value = co_await std::move(wait);
    } catch (const CompletionAbandoned &) {
        seen.abandoned = true;
    }
}

} // namespace

TEST(AnswerWaits, AWaitEndsWithItsFirstAnswerOrItsFallBackAtTheLimitAndRefusesWhatComesLater)
{
    velmina::testing::FakeClock clock;
    AnswerWaits<int> waits(clock);
    // Each open returns a wait and the function that answers it; -1 is the value the wait ends
    // with if nobody answers within 15 seconds.
    auto answered = waits.open(std::chrono::seconds(15), -1);
    auto silent = waits.open(std::chrono::seconds(15), -1);
    Seen first;
    Seen second;
    spawnDetached(awaitAnswer(std::move(answered.wait), first));
    spawnDetached(awaitAnswer(std::move(silent.wait), second));
    EXPECT_EQ(waits.openCount(), 2u);

    EXPECT_TRUE(answered.answer(7));
    EXPECT_EQ(first.value, 7);
    EXPECT_FALSE(answered.answer(8));
    EXPECT_EQ(clock.pendingTimers(), 1) << "an answered wait takes its time limit with it";

    // Reaching the limit resumes the silent wait with its fallback as an ordinary value, not an
    // exception, and closes it: the 9 that follows is refused.
    clock.advance(std::chrono::seconds(15));
    EXPECT_EQ(second.value, -1);
    EXPECT_FALSE(silent.answer(9));
    EXPECT_EQ(second.value, -1);
    EXPECT_EQ(waits.openCount(), 0u);
    EXPECT_TRUE(first.frameFreed && second.frameFreed);
}

TEST(AnswerWaits, GoingWithItsOwnerItEndsTheOpenWaitsOnTheNextTurnAndRefusesTheirAnswers)
{
    velmina::testing::FakeClock clock;
    Seen seen;
    std::function<bool(int)> late;
    {
        AnswerWaits<int> waits(clock);
        auto opened = waits.open(std::chrono::seconds(15), -1);
        // Copied out so that it outlives both the opened pair and the waits, and can be called
        // once they are gone.
        late = opened.answer;
        spawnDetached(awaitAnswer(std::move(opened.wait), seen));
    }
    // The time limit goes with its owner, so no timer is left to fire into a destroyed object.
    EXPECT_EQ(clock.pendingTimers(), 0);
    EXPECT_FALSE(seen.abandoned || seen.frameFreed) << "nothing resumes inside the owner's destructor";
    // Refused already here, before the abandoned waiter has had its turn.
    EXPECT_FALSE(late(5));
    drainEvents();
    EXPECT_TRUE(seen.abandoned);
    EXPECT_FALSE(seen.value);
    EXPECT_TRUE(seen.frameFreed);
}
