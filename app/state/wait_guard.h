#pragma once

// What an operation of the shared state notes before a wait and asks after
// it, before it writes anything: a late answer never lands in another
// account, in a sign-in the user has moved on from, or in a page that has
// gone.

#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

namespace velmina {

class AppState;

class WaitGuard {
public:
    // Notes the state and its session: the generation (an account switch or
    // a sign-out moves it) and the signed-in user.
    explicit WaitGuard(const AppState &state);

    // Also the sign-in attempt under way: a newer attempt makes this one's
    // answer late.
    WaitGuard &withSignInAttempt();
    // Also the caller's own check (the page still shown, the request still
    // the latest), asked last and only while the rest holds.
    WaitGuard &whileWanted(std::function<bool()> stillWanted);

    // The user signed in when it was taken (empty when none was).
    const QString &userId() const { return m_userId; }
    qint64 generation() const { return m_generation; }

    // The state still exists: enough to touch it, not to apply an answer.
    bool alive() const { return !m_alive.expired(); }
    // Alive and not disposed, the same session, the same sign-in attempt
    // when one was noted, and still wanted.
    bool holds() const;

private:
    const AppState *m_state;
    std::weak_ptr<bool> m_alive;
    qint64 m_generation;
    QString m_userId;
    std::optional<qint64> m_signInAttempt;
    std::function<bool()> m_stillWanted;
};

} // namespace velmina
