#pragma once

// The extra verification the server asks for before it lets a sign-in or an
// account change through, and the way back into an account: the methods the
// server offers, a code, an approval awaited on another device or at an
// outside provider, and after a recovery the new password. The page closes
// with the server's final answer.

#include "ui/layout/navigator.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <QtCore/QPointer>
#include <chrono>
#include <map>
#include <optional>

#include <qcoro/qcorotask.h>

class QAbstractButton;
class QLabel;
class QToolButton;

namespace velmina {

class AuthPrimaryButton;
class AuthTextField;
class SignInSession;
class ThinProgressBar;

class AccountLoginChallengeScreen : public NavigatorPage {
    Q_OBJECT
public:
    static inline const QString kRouteName = QStringLiteral("AccountLoginChallengeScreen");
    static constexpr std::chrono::seconds kPollInterval{8};
    static constexpr int kMinPassword = 10;

    struct Params {
        Json challenge = Json::object();
        // The address or account id whose trusted-device token goes along.
        std::optional<QString> email = std::nullopt;
        // A challenge of an action of the signed-in account.
        bool management = false;
        bool addingAccount = false;
    };
    AccountLoginChallengeScreen(SignInSession &session, Params params, QWidget *parent = nullptr);
    ~AccountLoginChallengeScreen() override;

    const Params &params() const { return m_params; }
    bool busy() const { return m_busy; }
    bool waiting() const { return m_waiting; }
    bool polling() const { return m_polling; }
    bool pollTimerRunning() const { return m_pollTimer && m_pollTimer->isActive(); }
    std::optional<QString> errorText() const { return m_error; }
    std::optional<QString> selectedMethod() const { return m_selected; }
    std::optional<QString> message() const { return m_message; }
    bool recoveryStep() const { return m_recovery.has_value(); }
    // A final answer that came while something covered the page.
    bool holdsAnswer() const { return m_heldAnswer.has_value(); }
    QString titleText() const;

    QAbstractButton *methodRow(const QString &id) const;
    AuthTextField *codeField() const;
    AuthPrimaryButton *confirmButton() const { return m_confirm; }
    QAbstractButton *checkButton() const;
    AuthPrimaryButton *continueRecoveryButton() const { return m_continueRecovery; }
    AuthTextField *newPasswordField() const { return m_newPassword; }
    AuthTextField *repeatPasswordField() const { return m_repeatPassword; }
    AuthPrimaryButton *savePasswordButton() const { return m_savePassword; }
    QAbstractButton *laterButton() const;
    QLabel *errorLabel() const { return m_errorLine; }

    // The page's actions, as its rows and buttons run them.
    QCoro::Task<> select(QString method);
    QCoro::Task<> confirm();
    QCoro::Task<> status();
    QCoro::Task<> setPassword();

protected:
    void showEvent(QShowEvent *event) override;

private:
    static QCoro::Task<> runSelect(QPointer<AccountLoginChallengeScreen> self, QString method);
    static QCoro::Task<> runConfirm(QPointer<AccountLoginChallengeScreen> self);
    static QCoro::Task<> runStatus(QPointer<AccountLoginChallengeScreen> self);
    static QCoro::Task<> runSetPassword(QPointer<AccountLoginChallengeScreen> self);
    // One request of the challenge: the base path and the action.
    QCoro::Task<Json> post(QString action, Json fields);
    QString basePath() const;
    bool topMost() const;
    void startPolling();
    void stopPolling();
    void complete(const Json &answer);
    void deliverHeldAnswer();
    void close(const Json &result);
    bool beginGuarded();
    void endGuarded();
    void failGuarded(std::exception_ptr error);
    void sync();

    SignInSession &m_session;
    Params m_params;
    std::optional<QString> m_selected;
    std::optional<QString> m_message;
    std::optional<QString> m_error;
    bool m_busy = false;
    bool m_waiting = false;
    bool m_polling = false;
    bool m_closed = false;
    bool m_startChecked = false;
    std::optional<Json> m_recovery;
    std::optional<Json> m_heldAnswer;
    Timer m_pollTimer;

    QLabel *m_title = nullptr;
    ThinProgressBar *m_progress = nullptr;
    QLabel *m_intro = nullptr;
    AuthPrimaryButton *m_continueRecovery = nullptr;
    QWidget *m_choosing = nullptr;
    std::map<QString, QAbstractButton *> m_rows;
    QLabel *m_messageLine = nullptr;
    QWidget *m_waitingBlock = nullptr;
    QLabel *m_matching = nullptr;
    QToolButton *m_check = nullptr;
    QWidget *m_codeBlock = nullptr;
    AuthTextField *m_code = nullptr;
    AuthTextField *m_secretCode = nullptr;
    AuthPrimaryButton *m_confirm = nullptr;
    QLabel *m_recoveryNote = nullptr;
    QWidget *m_passwordBlock = nullptr;
    AuthTextField *m_newPassword = nullptr;
    AuthTextField *m_repeatPassword = nullptr;
    AuthPrimaryButton *m_savePassword = nullptr;
    QToolButton *m_later = nullptr;
    QLabel *m_errorLine = nullptr;
};

// Pushes the challenge page on the navigator that holds `from` and waits
// for the page's result: the final answer, or none when the user left it.
QCoro::Task<std::optional<Json>> openLoginChallenge(QWidget *from, SignInSession &session,
                                                    AccountLoginChallengeScreen::Params params);

} // namespace velmina
