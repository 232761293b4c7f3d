#pragma once

// Getting back into an account whose password is forgotten: the recovery
// request (by the account's e-mail, or the other ways the server offers),
// and the page that sets a new password from the mailed code or link.

#include "ui/auth/auth_scaffold.h"

#include <QtCore/QPointer>
#include <optional>

#include <qcoro/qcorotask.h>

class QToolButton;

namespace velmina {

class AuthTextField;
class SignInSession;

class ForgotPasswordScreen : public AuthScaffold {
    Q_OBJECT
public:
    static constexpr int kMaxEmailLength = 254;

    explicit ForgotPasswordScreen(SignInSession &session, QWidget *parent = nullptr);

    bool busy() const { return m_busy; }
    AuthTextField *emailField() const { return m_email; }
    AuthPrimaryButton *sendButton() const { return m_send; }
    QToolButton *alternativesButton() const { return m_alternatives; }
    QToolButton *haveCodeButton() const { return m_haveCode; }
    // Where the phone recovery entry goes, between the title and the lead.
    QWidget *phoneEntrySlot() const { return m_phoneSlot; }
    class PhoneAuthEntry *phoneEntry() const { return m_phoneEntry; }

    // Whether an address may be sent: at most 254 characters of the
    // pattern "^[^\s@]+@[^\s@]+\.[^\s@]+$" (after trimming).
    static bool acceptsAddress(const QString &address);

    QCoro::Task<> sendCode(bool alternatives = false);

private:
    static QCoro::Task<> runSendCode(QPointer<ForgotPasswordScreen> self, bool alternatives);
    void setBusy(bool busy);
    void notice(const QString &text);

    SignInSession &m_session;
    bool m_busy = false;
    QWidget *m_phoneSlot = nullptr;
    class PhoneAuthEntry *m_phoneEntry = nullptr;
    AuthTextField *m_email = nullptr;
    AuthPrimaryButton *m_send = nullptr;
    QToolButton *m_alternatives = nullptr;
    QToolButton *m_back = nullptr;
    QToolButton *m_haveCode = nullptr;
};

class ResetPasswordScreen : public AuthScaffold {
    Q_OBJECT
public:
    static constexpr int kMinPassword = 6;
    static constexpr int kMaxPassword = 72;

    ResetPasswordScreen(SignInSession &session, std::optional<QString> initialToken, bool emailSent,
                        QWidget *parent = nullptr);

    bool busy() const { return m_busy; }
    bool emailSent() const { return m_emailSent; }
    AuthTextField *codeField() const { return m_code; }
    AuthTextField *passwordField() const { return m_password; }
    AuthTextField *repeatField() const { return m_repeat; }
    AuthPrimaryButton *saveButton() const { return m_save; }

    // The checks before anything is sent, in their order; the text of the
    // first that fails.
    static std::optional<QString> refusal(const QString &code, const QString &password, const QString &repeat);

    QCoro::Task<> submit();

private:
    static QCoro::Task<> runSubmit(QPointer<ResetPasswordScreen> self);
    void setBusy(bool busy);
    void notice(const QString &text);

    SignInSession &m_session;
    bool m_emailSent;
    bool m_busy = false;
    AuthTextField *m_code = nullptr;
    AuthTextField *m_password = nullptr;
    AuthTextField *m_repeat = nullptr;
    QToolButton *m_passwordToggle = nullptr;
    QToolButton *m_repeatToggle = nullptr;
    AuthPrimaryButton *m_save = nullptr;
    QToolButton *m_back = nullptr;
};

} // namespace velmina
