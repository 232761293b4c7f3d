/*
 * Declares the registration form, a widget built on AuthScaffold that takes a name, an e-mail
 * address and a password with its confirmation. registerAccount() is the public entry for an
 * attempt, while the accessors report the loading flag, the attempted flag, the error and the
 * child widgets kept in the private members.
 */
#pragma once

// A new account with a name, an e-mail address and a password.

#include "ui/auth/auth_scaffold.h"

#include <QtCore/QPointer>
#include <optional>

#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace velmina {

class AuthTextField;
class ExternalAuthButtons;
class PhoneAuthEntry;
class SignInSession;

class RegisterScreen : public AuthScaffold {
    Q_OBJECT
public:
    static constexpr int kNameInputMax = 30;
    static constexpr int kEmailInputMax = 254;
    static constexpr int kPasswordInputMax = 128;

    explicit RegisterScreen(SignInSession &session, bool addingAccount = false, QWidget *parent = nullptr);

    bool loading() const { return m_loading; }
    bool attempted() const { return m_attempted; }
    std::optional<QString> errorText() const { return m_error; }
    AuthTextField *nameField() const { return m_name; }
    AuthTextField *emailField() const { return m_email; }
    AuthTextField *passwordField() const { return m_password; }
    AuthTextField *confirmationField() const { return m_confirmation; }
    AuthPrimaryButton *createButton() const { return m_button; }
    PhoneAuthEntry *phoneEntry() const { return m_phoneEntry; }
    ExternalAuthButtons *externalButtons() const { return m_external; }

    QCoro::Task<> registerAccount();

private:
    // Static with a QPointer in place of this: a coroutine can outlive the widget it works for,
    // and the pointer turns null once that widget is destroyed.
    static QCoro::Task<> run(QPointer<RegisterScreen> self);
    void setLoading(bool loading);
    void setError(std::optional<QString> error);
    bool validateAll();

    // Held by reference, so the session has to outlive the screen.
    SignInSession &m_session;
    bool m_addingAccount;
    bool m_loading = false;
    bool m_attempted = false;
    std::optional<QString> m_error;
    // The child pointers start as null, and their accessors return null until they are assigned.
    QWidget *m_banner = nullptr;
    PhoneAuthEntry *m_phoneEntry = nullptr;
    ExternalAuthButtons *m_external = nullptr;
    AuthTextField *m_name = nullptr;
    AuthTextField *m_email = nullptr;
    AuthTextField *m_password = nullptr;
    AuthTextField *m_confirmation = nullptr;
    AuthPrimaryButton *m_button = nullptr;
};

} // namespace velmina
