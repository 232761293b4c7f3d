#pragma once

// The one way an operation of the shared state (or a page's long-running
// operation) waits. The operation notes a guard before it waits and awaits
// through it; on resuming, the guard ends the operation unless the answer
// still belongs where it would land: the same state, session and signed-in
// user, the same sign-in attempt when one was noted, and still wanted by the
// caller. A late answer so never lands in another account, in a sign-in the
// user has moved on from, or in a page that has gone, and no author has to
// remember to ask.
//
//     const WaitGuard noted = guard();
//     const HttpResult answer = co_await noted.waitFor(api().get(path));
//     apply(answer); // runs only while `noted` holds
//
// An operation that no longer holds ends with `StaleAnswer` (a
// `WaitCancelled`, which `spawnDetached` ends quietly): nothing after the
// wait runs, and an awaiting caller gets a typed stale outcome it can tell
// from a failure. A `catch (...)` that writes state after a wait therefore
// lets a `StaleAnswer` through first.
//
// The few waits that must go on whatever changed say so and why with
// `waitRegardless` (`WaitGoesOn`); they still end when the state itself has
// gone. scripts/check-awaits fails on a `co_await` in app/state that takes
// neither way.

#include "utils/clock.h"

#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

class AppState;

// The outcome of an operation whose wait came back to a state that had moved
// on: a switch or sign-out, a newer sign-in attempt, a newer request, a page
// that went. Nothing was written after the wait.
class StaleAnswer : public WaitCancelled {
public:
    const char *what() const noexcept override { return "the answer came after its state had moved on"; }
};

// Why a wait goes on whatever changed. Each value is a promise the code
// after the wait keeps; pick none that it does not.
enum class WaitGoesOn {
    // It finishes or undoes what the operation itself started (a sign-out's
    // deletes, a hang-up, a lock or a temporary file given back) and writes
    // nothing a newer session reads as its own.
    OwnCleanup,
    // It works for the account it was started for and writes only that
    // account's own records, keyed by it (an outbox flush, a per-account
    // file): another account's state is not touched.
    OwnAccount,
    // It only hands the answer to its caller, which awaits it through its
    // own guard: the check happens there, once.
    CallerChecks,
};

class WaitGuard {
public:
    // Notes the state and its session: the generation (an account switch or
    // a sign-out moves it) and the signed-in user.
    explicit WaitGuard(const AppState &state);
    // A guard of an object of its own outside the session (a player, a
    // download service): holds while the owner's token lives and the
    // caller still wants the answer.
    explicit WaitGuard(std::weak_ptr<bool> ownerAlive);

    // Also the sign-in attempt under way: a newer attempt makes this one's
    // answer late.
    WaitGuard &withSignInAttempt();
    // Also the caller's own check (the page still shown, the request still
    // the latest), asked last and only while the rest holds.
    WaitGuard &whileWanted(std::function<bool()> stillWanted);

    // The user signed in when it was taken (empty when none was).
    const QString &userId() const { return m_userId; }
    qint64 generation() const { return m_generation; }

    // Alive and not disposed, the same session, the same sign-in attempt
    // when one was noted, and still wanted. For code that runs without
    // waiting (a callback, a timer's handler); a wait asks it itself.
    bool holds() const;

    // Awaits `task`; goes on with its value only while the guard holds, and
    // otherwise ends the operation with `StaleAnswer`. A failure of the task
    // is rethrown as it is, unless the guard no longer holds: then the
    // operation is stale, whatever the task said. The guard must outlive the
    // wait (a named local or parameter, never a temporary).
    template <typename T>
    QCoro::Task<T> waitFor(QCoro::Task<T> task) const
    {
        std::exception_ptr failure;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                ensureHolds();
                co_return;
            } else {
                T value = co_await std::move(task);
                ensureHolds();
                co_return value;
            }
        } catch (const StaleAnswer &) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        ensureHolds();
        std::rethrow_exception(failure);
    }

    // Awaits `task` for a reason that must go on whatever changed; ends with
    // `StaleAnswer` only when the state itself has gone.
    template <typename T>
    QCoro::Task<T> waitRegardless(WaitGoesOn why, QCoro::Task<T> task) const
    {
        (void)why;
        std::exception_ptr failure;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                ensureAlive();
                co_return;
            } else {
                T value = co_await std::move(task);
                ensureAlive();
                co_return value;
            }
        } catch (const StaleAnswer &) {
            throw;
        } catch (...) {
            failure = std::current_exception();
        }
        ensureAlive();
        std::rethrow_exception(failure);
    }

private:
    // The state (or owner) still exists: enough to touch it, never to apply
    // an answer; only a wait that must go on asks no more than this.
    bool alive() const
    {
        const auto token = m_alive.lock();
        return token && *token;
    }
    void ensureHolds() const;
    void ensureAlive() const;

    const AppState *m_state = nullptr;
    std::weak_ptr<bool> m_alive;
    qint64 m_generation = 0;
    QString m_userId;
    std::optional<qint64> m_signInAttempt;
    std::function<bool()> m_stillWanted;
};

} // namespace velmina
