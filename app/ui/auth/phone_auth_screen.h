#pragma once

// Confirming a Russian mobile number with a six-digit SMS code: for signing
// in, registering or recovering access (the phone entry of the forms opens
// it), and for the account actions of the security settings ("authorize",
// "link", "change"), which get the server's finish answer back as the
// page's result. Two steps on one page: the number with its consents, then
// the code with the delivery state and the countdowns. The code's status is
// asked every 30 s while the window is resumed.
//
// Three guards keep late answers harmless: the attempt generation (raised by
// a change of number, a resend and disposal), the REST client's session
// number noted at the start (a sign-in, sign-out or switch elsewhere stops
// the page's work), and the busy and finishing flags (one action at a time).

#include "ui/layout/navigator.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QCheckBox;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace velmina {

class AuthMethodSelector;
class AuthPrimaryButton;
class AuthTextField;
class PhoneIdentityApi;
class SignInSession;

class PhoneAuthScreen : public NavigatorPage {
    Q_OBJECT
public:
    static constexpr auto kPollEvery = std::chrono::seconds(30);
    static inline const QString kStatusPath = QStringLiteral("/phone/confirmation/status");

    struct Options {
        Json capabilities = Json::object();
        bool addingAccount = false;
        bool registerMode = false;
        bool recover = false;
        bool showMethodSelector = false;
        std::optional<QString> purpose = std::nullopt;
        std::optional<QString> initialNumber = std::nullopt;
        std::optional<QString> managementToken = std::nullopt;
    };
    PhoneAuthScreen(SignInSession &session, Options options, QWidget *parent = nullptr);
    ~PhoneAuthScreen() override;

    // The number a person typed as the server wants it: digits, ten of them
    // with a "7" in front, a leading "8" as "7".
    static QString normalizedNumber(const QString &typed);
    // A Russian mobile number: 9 and nine digits, after an optional 7 or 8.
    static bool isMobileNumber(const QString &typed);

    // ---- what tests read
    const std::optional<Json> &attempt() const { return m_attempt; }
    std::optional<QString> errorText() const { return m_error; }
    bool busy() const { return m_busy; }
    bool finishing() const { return m_finishing; }
    bool registerMode() const { return m_registerMode; }
    bool recoverMode() const { return m_recoverMode; }
    bool resumed() const { return m_resumed; }
    bool pollArmed() const { return static_cast<bool>(m_pollTimer); }
    // A status request is out: its answer will merge and arm the next round.
    bool statusAsked() const { return m_statusRequests > 0; }
    bool returnToCodePossible() const;
    bool retryLocked() const;
    int codeSeconds() const;
    int retrySeconds() const;
    QString title() const;
    QString statusText() const;
    AuthTextField *numberField() const { return m_number; }
    AuthTextField *nameField() const { return m_name; }
    AuthTextField *codeField() const { return m_code; }
    AuthPrimaryButton *numberButton() const { return m_numberButton; }
    AuthPrimaryButton *codeButton() const { return m_codeButton; }
    QCheckBox *consentBox(const QString &documentId) const;
    QToolButton *changeNumberLink() const { return m_changeNumber; }
    QToolButton *resendLink() const { return m_resend; }
    QLabel *retryLine() const { return m_retryLine; }
    QLabel *codeCountdown() const { return m_countdown; }
    AuthMethodSelector *methodSelector() const { return m_selector; }
    QToolButton *loginLink() const { return m_loginLink; }
    QToolButton *registerLink() const { return m_registerLink; }
    QToolButton *recoverLink() const { return m_recoverLink; }

    // ---- the actions (the controls run them)
    QCoro::Task<> start();
    QCoro::Task<> verify();
    QCoro::Task<> continueSignIn();
    QCoro::Task<> resend();
    void changeNumber(bool remember = true);
    void setMode(bool registerMode, bool recover);

protected:
    void showEvent(QShowEvent *event) override;

private:
    enum class Action { start, verify, finish };
    static QCoro::Task<> run(QPointer<PhoneAuthScreen> self, Action action);
    static QCoro::Task<> startStep(QPointer<PhoneAuthScreen> self, int generation);
    static QCoro::Task<> verifyStep(QPointer<PhoneAuthScreen> self, int generation);
    static QCoro::Task<> finishStep(QPointer<PhoneAuthScreen> self, int generation);
    static QCoro::Task<> poll(QPointer<PhoneAuthScreen> self, int generation);
    static QCoro::Task<> resendFlow(QPointer<PhoneAuthScreen> self);

    bool isCurrent(int generation) const;
    bool accountAction() const { return m_options.purpose.has_value(); }
    QString purposeSent() const;
    QString basePath() const;
    QString statusPath() const;
    Json credentials() const;
    std::optional<Json> documentOf(const QString &id) const;
    void schedulePoll();
    void cancelPoll();
    void merge(const Json &answer);
    void setError(std::optional<QString> error);
    void followLifecycle();
    void onLifecycle(bool resumed);
    void openDocument(const QString &id);
    void tick();
    void build();
    void sync();

    SignInSession &m_session;
    Options m_options;
    std::unique_ptr<PhoneIdentityApi> m_phone;
    quint64 m_sessionBefore = 0;
    std::optional<Json> m_attempt;
    std::optional<Json> m_pendingChallenge;
    std::optional<Json> m_savedAttempt;
    std::optional<QString> m_savedNumber;
    std::optional<QString> m_savedPurpose;
    bool m_registerMode = false;
    bool m_recoverMode = false;
    bool m_busy = false;
    bool m_finishing = false;
    bool m_resumed = true;
    bool m_followingLifecycle = false;
    bool m_noticeOpen = false;
    Timer m_pollTimer;
    Timer m_tickTimer;
    std::optional<QString> m_requestedNumber;
    std::optional<qint64> m_retryAtMs;
    int m_generation = 0;
    int m_statusRequests = 0;
    std::optional<QString> m_error;

    QLabel *m_title = nullptr;
    AuthMethodSelector *m_selector = nullptr;
    QWidget *m_selectorGap = nullptr;
    QLabel *m_testMode = nullptr;
    QWidget *m_numberStep = nullptr;
    QWidget *m_codeStep = nullptr;
    QLabel *m_subtitle = nullptr;
    AuthTextField *m_number = nullptr;
    AuthTextField *m_name = nullptr;
    QLabel *m_explanation = nullptr;
    QCheckBox *m_phoneConsent = nullptr;
    QCheckBox *m_smsConsent = nullptr;
    QCheckBox *m_termsConsent = nullptr;
    QWidget *m_termsTile = nullptr;
    AuthPrimaryButton *m_numberButton = nullptr;
    QLabel *m_retryLine = nullptr;
    QWidget *m_modeLinks = nullptr;
    QToolButton *m_loginLink = nullptr;
    QToolButton *m_registerLink = nullptr;
    QToolButton *m_recoverLink = nullptr;
    QLabel *m_shownNumber = nullptr;
    QLabel *m_status = nullptr;
    AuthTextField *m_code = nullptr;
    QLabel *m_countdown = nullptr;
    AuthPrimaryButton *m_codeButton = nullptr;
    QToolButton *m_changeNumber = nullptr;
    QToolButton *m_resend = nullptr;
    QList<QWidget *> m_notices;
    QLabel *m_errorLine = nullptr;
};

} // namespace velmina
