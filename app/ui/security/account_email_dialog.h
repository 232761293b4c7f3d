#pragma once

// "Изменение email": the signed-in user asks for the account's address to be
// changed. The form takes the new address and the current password (an
// account without an address proves itself with a management token
// instead); the server mails a link to the new address and answers a short
// code, which the second step shows with its countdown, since the web page
// behind the link asks for it. The dialog belongs to the account signed in
// when it opened: after a change of account it only says so, and answers
// still on their way are dropped.

#include "utils/clock.h"
#include "utils/json.h"

#include <QtCore/QPointer>
#include <QtCore/QVariant>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;

namespace velmina {

class AppState;
class AuthTextField;
class UrlLauncher;
class VelminaDialogAction;
class VelminaFilledButton;
class VelminaSpinner;

// Seconds the code stays valid: "expiresIn" read as a whole number from its
// text (300 when it does not read so: missing, a fraction, a word), held to
// 0..3600.
int emailCodeSeconds(const Json &answer);
// A code of exactly eight characters as two groups of four; any other as is.
QString groupedEmailCode(const QString &code);
// Whether the address is one the form sends: at most 254 characters, a
// local part, "@", a domain with a dot, and no blanks.
bool isSendableEmail(const QString &trimmed);

class AccountEmailDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxEmailLength = 254;

    struct Deps {
        AppState &state;
        // The proof an account without an address gives: a management token,
        // or none when the person cancelled.
        std::function<QCoro::Task<std::optional<QString>>(QWidget *context, AppState &state)> requireToken;
        // Puts the code on the clipboard; false when the clipboard did not
        // take it. The system clipboard when unset.
        std::function<bool(const QString &)> copyText{};
        // The system's handlers for links; the window's, else the desktop's,
        // when unset.
        UrlLauncher *launcher = nullptr;
    };
    explicit AccountEmailDialog(Deps deps, QWidget *parent = nullptr);
    ~AccountEmailDialog() override;

    int step() const { return m_step; }
    bool busy() const { return m_busy; }
    int secondsLeft() const { return m_secondsLeft; }
    const QString &code() const { return m_code; }
    const std::optional<QString> &error() const { return m_error; }
    bool firstEmail() const { return m_firstEmail; }
    bool sameAccount() const;
    QSize sizeHint() const override;

    // The actions, as the buttons run them.
    void submit();
    void finish();
    void restart();
    void copyCode();
    void openMailApp();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The content's width in the widest dialog, less the body's margins.
    static constexpr int kFirstWidth = 396;
    static QCoro::Task<> send(QPointer<AccountEmailDialog> self, QString email, QString password);
    void startCountdown(int seconds);
    void sync();
    void notify(const QString &text);
    void placeAgain();

    Deps m_deps;
    QString m_accountId;
    bool m_firstEmail = false;
    bool m_busy = false;
    int m_step = 0;
    int m_secondsLeft = 0;
    std::optional<QString> m_error;
    QString m_code;
    Timer m_timer;

    AuthTextField *m_email = nullptr;
    QLabel *m_firstNote = nullptr;
    AuthTextField *m_password = nullptr;
    QLabel *m_errorLine = nullptr;
    QWidget *m_form = nullptr;
    QWidget *m_codeStep = nullptr;
    QLabel *m_codeIntro = nullptr;
    QLabel *m_codeBox = nullptr;
    QLabel *m_timeLeft = nullptr;
    VelminaFilledButton *m_copy = nullptr;
    VelminaDialogAction *m_newLetter = nullptr;
    VelminaDialogAction *m_openMail = nullptr;
    VelminaDialogAction *m_done = nullptr;
    QLabel *m_changed = nullptr;
    VelminaDialogAction *m_close = nullptr;
    VelminaFilledButton *m_next = nullptr;
    VelminaSpinner *m_spinner = nullptr;
};

// Shows the dialog over the context's window. Completes with {"success": true}
// when the person finished while the code was valid, else with nothing.
QCoro::Task<std::optional<QVariantMap>> showAccountEmailDialog(QWidget *context, AccountEmailDialog::Deps deps);

} // namespace velmina
