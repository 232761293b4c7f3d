/*
 * Declares an AuthScaffold widget that keeps its busy flag and resend countdown beside the code
 * field and buttons. The public submit() and resend() coroutines have private static counterparts,
 * and outside code reads the state through accessors.
 */
#pragma once

// The step where the user types the six-digit code the service mailed
// after a sign-in or registration that needs the address confirmed.

#include "ui/auth/auth_scaffold.h"
#include "utils/clock.h"

#include <QtCore/QPointer>

#include <qcoro/qcorotask.h>

class QLabel;
class QToolButton;

namespace velmina {

class AuthTextField;
class SignInSession;

class VerifyEmailScreen : public AuthScaffold {
    Q_OBJECT
public:
    static constexpr int kResendWait = 60;

    VerifyEmailScreen(SignInSession &session, QString email, bool addingAccount, QWidget *parent = nullptr);
    ~VerifyEmailScreen() override;

    const QString &email() const { return m_email; }
    bool busy() const { return m_busy; }
    int resendSeconds() const { return m_resendSeconds; }
    AuthTextField *codeField() const { return m_code; }
    AuthPrimaryButton *confirmButton() const { return m_confirm; }
    QToolButton *resendButton() const { return m_resend; }

    QCoro::Task<> submit();
    QCoro::Task<> resend();

private:
    // Static, with a QPointer in place of this: the pointer reads null once the screen is
    // destroyed, which can happen while a coroutine is suspended.
    static QCoro::Task<> runSubmit(QPointer<VerifyEmailScreen> self);
    static QCoro::Task<> runResend(QPointer<VerifyEmailScreen> self);
    void startCountdown();
    void setBusy(bool busy);
    void sync();
    void notice(const QString &text);

    // Held by reference, so the session must outlive the screen.
    SignInSession &m_session;
    QString m_email;
    bool m_addingAccount;
    bool m_busy = false;
    // Starts at the full wait of 60, so a new screen does not begin at zero.
    int m_resendSeconds = kResendWait;
    bool m_resending = false;
    Timer m_countdown;
    AuthTextField *m_code = nullptr;
    AuthPrimaryButton *m_confirm = nullptr;
    QToolButton *m_resend = nullptr;
    QToolButton *m_cancel = nullptr;
    QToolButton *m_back = nullptr;
};

} // namespace velmina
