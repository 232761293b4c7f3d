#pragma once

// Sign-in with e-mail and password: the signed-out home page, and the page
// that adds a further account beside the signed-in ones.

#include "ui/auth/auth_scaffold.h"
#include "utils/json.h"

#include <QtCore/QPointer>
#include <optional>

#include <qcoro/qcorotask.h>

class QCheckBox;
class QVBoxLayout;

namespace velmina {

class AuthTextField;
class ExternalAuthButtons;
class PhoneAuthEntry;
class Preferences;
class SignInSession;

class LoginScreen : public AuthScaffold {
    Q_OBJECT
public:
    static inline const QString kRememberKey = QStringLiteral("remember_me");
    static inline const QString kSavedEmailKey = QStringLiteral("saved_email");

    explicit LoginScreen(SignInSession &session, bool addingAccount = false, QWidget *parent = nullptr);

    bool addingAccount() const { return m_addingAccount; }
    bool loading() const { return m_loading; }
    std::optional<QString> errorText() const { return m_error; }
    AuthTextField *emailField() const { return m_email; }
    AuthTextField *passwordField() const { return m_password; }
    AuthPrimaryButton *loginButton() const { return m_button; }
    QCheckBox *rememberBox() const { return m_remember; }
    PhoneAuthEntry *phoneEntry() const { return m_phoneEntry; }
    ExternalAuthButtons *externalButtons() const { return m_external; }

    // The sign-in action of the button and of the password's submit key.
    QCoro::Task<> login();

private:
    static QCoro::Task<> run(QPointer<LoginScreen> self);
    static QCoro::Task<> restoreRememberedEmail(QPointer<LoginScreen> self);
    // The choice as it was when the person signed in: the page itself may be
    // gone by the time the sign-in ends (the signed-in shell replaces it).
    static void storeRememberedEmail(Preferences *preferences, bool remember, const QString &email);
    void setLoading(bool loading);
    void setError(std::optional<QString> error);
    void push(QWidget *page, const QString &name);
    void popWithTrue();

    SignInSession &m_session;
    bool m_addingAccount;
    bool m_loading = false;
    std::optional<QString> m_error;
    QVBoxLayout *m_form = nullptr;
    PhoneAuthEntry *m_phoneEntry = nullptr;
    ExternalAuthButtons *m_external = nullptr;
    QWidget *m_banner = nullptr;
    AuthTextField *m_email = nullptr;
    AuthTextField *m_password = nullptr;
    QCheckBox *m_remember = nullptr;
    AuthPrimaryButton *m_button = nullptr;
};

// Pushes the page on the navigator that holds `from` and waits for its result.
QCoro::Task<std::optional<QVariant>> pushAndWait(QWidget *from, QWidget *page, QString name);

// How a login challenge ended: left by the user or outlived by the session
// (nothing to report), signed in, refused with `error`, or, for an account
// action, answered with the server's final `answer` ("managementToken").
struct LoginChallengeResult {
    enum Outcome { Dropped, SignedIn, Failed, Answered } outcome = Dropped;
    QString error;
    std::optional<Json> answer;
};

// Shows the challenge the last sign-in attempt raised (or the one given)
// over `from` and signs in with the session it yields. With `management`
// the challenge guards an action of the signed-in account: nothing is
// signed in, the final answer comes back as `Answered`.
QCoro::Task<LoginChallengeResult> runLoginChallenge(QWidget *from, SignInSession &session, QString email,
                                                    bool adding, std::optional<Json> challenge = std::nullopt,
                                                    bool management = false);

} // namespace velmina
