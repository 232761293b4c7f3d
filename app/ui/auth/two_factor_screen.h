#pragma once

// The second step of a password sign-in for an account with two-factor
// protection: the service took the password and mailed a six-digit code,
// and this page takes the code and completes the sign-in.

#include "ui/auth/auth_scaffold.h"

#include <QtCore/QPointer>

#include <qcoro/qcorotask.h>

class QToolButton;

namespace velmina {

class AuthTextField;
class SignInSession;

class TwoFactorScreen : public AuthScaffold {
    Q_OBJECT
public:
    TwoFactorScreen(SignInSession &session, QString userId, bool addingAccount, QWidget *parent = nullptr);

    const QString &userId() const { return m_userId; }
    bool addingAccount() const { return m_addingAccount; }
    bool busy() const { return m_busy; }
    AuthTextField *codeField() const { return m_code; }
    AuthPrimaryButton *signInButton() const { return m_signIn; }
    QToolButton *backButton() const { return m_back; }
    QToolButton *cancelButton() const { return m_cancel; }
    // Whether the field holds exactly six digits.
    bool codeComplete() const;

    QCoro::Task<> submit();

private:
    static QCoro::Task<> runSubmit(QPointer<TwoFactorScreen> self);
    // Keeps only the digits of what was typed or pasted, at most six.
    void keepDigits();
    void setBusy(bool busy);
    void sync();
    void notice(const QString &text);

    SignInSession &m_session;
    QString m_userId;
    bool m_addingAccount;
    bool m_busy = false;
    AuthTextField *m_code = nullptr;
    AuthPrimaryButton *m_signIn = nullptr;
    QToolButton *m_back = nullptr;
    QToolButton *m_cancel = nullptr;
};

} // namespace velmina
