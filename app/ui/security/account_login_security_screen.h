#pragma once

// "Защита входа": the account's login protection, as a hub of options and
// changes, or as the six-step set-up walk the start-up gate opens once per
// account. Both modes load "/account-security" themselves and reload it
// every 15 s while the page is top-most and idle; every change runs one at a
// time behind a management token (account_management_proof.h), which lives
// only for that change. The page belongs to the account it was opened for:
// after a switch it shows only that the account changed, and late answers
// are dropped. Tokens, codes, passwords and the authenticator's key are
// never logged and never kept: the recovery codes are shown once.

#include "ui/layout/navigator.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <QtCore/QPointer>
#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace velmina {

class AppState;
class VelminaSwitch;

// The label of a security event's type; none for a type without one.
// "Связанные способы входа", each change behind the account's management
// proof; the protection page and the security page open it alike.
QWidget *makeExternalAccountsPage(AppState &state);

std::optional<QString> securityEventLabel(const QString &type);
bool isSuspiciousSecurityEvent(const Json &event);
// The preparation hint for switching a strict option on, or none when the
// device is trusted and recovery codes remain.
std::optional<QString> loginSecurityPreparationHint(const Json &status);
// The preference that marks the account's set-up as seen on this device.
void markAccountSecuritySetupSeen(AppState &state, const QString &accountId);

// One option of the page: icon, title above subtitle, and a switch that
// drops below the texts on a narrow tile.
class AccountSecurityOptionTile : public QWidget {
    Q_OBJECT
public:
    AccountSecurityOptionTile(const QString &title, const QString &subtitle, bool value,
                              std::function<void(bool)> onChanged, QWidget *parent = nullptr);
    VelminaSwitch *switchView() const { return m_switch; }
    bool switchBelow() const { return m_below; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void place();
    std::function<void(bool)> m_onChanged;
    bool m_value;
    bool m_below = false;
    QWidget *m_texts = nullptr;
    QWidget *m_switchLine = nullptr;
    VelminaSwitch *m_switch = nullptr;
};

class AccountLoginSecurityScreen : public NavigatorPage {
    Q_OBJECT
public:
    static constexpr auto kReloadEvery = std::chrono::seconds(15);
    static constexpr auto kSetupSeenLimit = std::chrono::seconds(8);
    static constexpr int kWizardSteps = 6;

    AccountLoginSecurityScreen(AppState &state, bool wizard, QWidget *parent = nullptr);
    ~AccountLoginSecurityScreen() override;

    // ---- what tests read
    bool wizard() const { return m_wizard; }
    bool busy() const { return m_busy; }
    const std::optional<Json> &security() const { return m_security; }
    const std::optional<QString> &message() const { return m_message; }
    bool needsPreparation() const { return m_needsPreparation; }
    int wizardStep() const { return m_wizardStep; }
    int loads() const { return m_loads; }
    QWidget *body() const { return m_body; }

    // ---- the operations the rows and buttons run
    QCoro::Task<> load(bool clearError = false);
    QCoro::Task<> setOption(QString key, bool value);
    QCoro::Task<> totp();
    QCoro::Task<> codes();
    QCoro::Task<> password();
    QCoro::Task<> trust();
    QCoro::Task<> revokeDevice(Json device);
    QCoro::Task<> enableEmergency();
    QCoro::Task<> decideLogin(Json entry, bool approve);
    QCoro::Task<> nextWizard();
    QCoro::Task<> finishWizard();
    void backWizard();

protected:
    QCoro::Task<bool> willPop() override;

private:
    using Action = std::function<QCoro::Task<>()>;
    bool isCurrentActor() const;
    QCoro::Task<> run(Action action, bool proof = true);
    QCoro::Task<Json> post(QString path, Json body);
    QCoro::Task<bool> confirm(QString title, QString text);
    Json withToken(Json body) const;
    void scheduleRebuild();
    void rebuild();
    QWidget *buildHub();
    QWidget *buildWizard();
    QWidget *wizardStepContent();
    QWidget *feedback();
    QWidget *preparationAction();
    QWidget *preparationCard();
    QWidget *actionRow(const QString &name, const QString &title, const QString &subtitle, std::function<QCoro::Task<>()> tap);
    QWidget *optionTile(const QString &title, const QString &subtitle, const char *key);
    bool flag(const char *key) const;
    QString recoveryCount() const;
    QCoro::Task<> showCodes(QString joined);
    QCoro::Task<> showAuthenticatorSetup(Json start);

    AppState &m_state;
    const bool m_wizard;
    QString m_actor;
    std::optional<Json> m_security;
    std::optional<QString> m_message;
    std::optional<QString> m_managementToken;
    bool m_busy = false;
    bool m_needsPreparation = false;
    Timer m_refreshTimer;
    int m_wizardStep = 0;
    QString m_savedName;
    QString m_savedBio;
    QString m_setupName;
    QString m_setupBio;
    int m_loads = 0;
    bool m_rebuildScheduled = false;
    QVBoxLayout *m_column = nullptr;
    QPointer<QWidget> m_body;
};

} // namespace velmina
