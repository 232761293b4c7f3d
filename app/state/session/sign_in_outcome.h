#pragma once

// How a sign-in road ends, as the screens branch on it: signed in, or the
// next step it asks for (the login challenge, a two-factor code, the e-mail
// code), or an error whose text is only shown; the password reset's own
// ending beside it.

#include <QtCore/QString>

namespace velmina {

struct SignInOutcome {
    enum class Kind {
        SignedIn,      // done: a session is active (or an address confirmed without one)
        SecurityCheck, // the login challenge; `detail` is its id
        TwoFactor,     // a two-factor code; `detail` is the user id
        VerifyEmail,   // the e-mail code; `detail` is the address
        Error,         // `detail` is the text to show
    };

    Kind kind = Kind::SignedIn;
    QString detail;

    static SignInOutcome signedIn() { return {}; }
    static SignInOutcome securityCheck(QString challengeId) { return {Kind::SecurityCheck, std::move(challengeId)}; }
    static SignInOutcome twoFactor(QString userId) { return {Kind::TwoFactor, std::move(userId)}; }
    static SignInOutcome verifyEmail(QString email) { return {Kind::VerifyEmail, std::move(email)}; }
    static SignInOutcome error(QString text) { return {Kind::Error, std::move(text)}; }

    bool isSignedIn() const { return kind == Kind::SignedIn; }

    friend bool operator==(const SignInOutcome &, const SignInOutcome &) = default;
};

// How a password reset ends, as the reset page branches on it: done (this
// device is signed out), the login challenge the server asks for next, or
// an error whose text is only shown.
struct PasswordResetOutcome {
    enum class Kind {
        Done,          // the password is changed and this device signed out
        SecurityCheck, // the login challenge; `detail` is its id
        Error,         // `detail` is the text to show
    };

    Kind kind = Kind::Done;
    QString detail;

    static PasswordResetOutcome done() { return {}; }
    static PasswordResetOutcome securityCheck(QString challengeId) { return {Kind::SecurityCheck, std::move(challengeId)}; }
    static PasswordResetOutcome error(QString text) { return {Kind::Error, std::move(text)}; }

    friend bool operator==(const PasswordResetOutcome &, const PasswordResetOutcome &) = default;
};

} // namespace velmina
