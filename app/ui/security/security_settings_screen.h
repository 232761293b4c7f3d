#pragma once

// "Безопасность": the app lock of this device (PIN, biometric unlock,
// auto-lock time), blocking screen capture and hiding the window's preview,
// the e-mail code at sign-in, the e-mail address and the password, the
// sessions on other devices, and the ways to the login protection and the
// privacy settings. Device values come from the security service, account
// values from the state; every result lands only while the page is shown
// for the account it was opened for, and only the newest load applies.

#include "ui/layout/navigator.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <functional>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace velmina {

class AppState;
class SecurityService;

// One entry of the sessions card.
struct SessionEntry {
    QString id;
    QString device;
    QString location;
    std::optional<QString> lastActive;
    bool isCurrent = false;
};
std::vector<SessionEntry> sessionEntriesFrom(const std::vector<Json> &sessions);
// The word for "device" agreeing with the count.
QString devicesWord(qint64 count);
// "Только что", "{0} мин назад", "{0} ч назад", "{0} д назад"; "" when the
// time cannot be read.
QString lastActiveText(const QString &iso, std::int64_t nowMillis);
// Whether the user's settings have the e-mail code at sign-in on.
bool twoFactorEnabledOf(const AppState &state);

class SecuritySettingsScreen : public NavigatorPage {
    Q_OBJECT
public:
    SecuritySettingsScreen(AppState &state, SecurityService &security, QWidget *parent = nullptr);
    ~SecuritySettingsScreen() override;

    // Until the rows show what was read: the rebuild runs a turn later.
    bool loading() const { return m_loading || m_rebuildScheduled; }
    bool loadFailed() const { return m_loadFailed; }
    bool hasPin() const { return m_hasPin; }
    bool twoFactorEnabled() const { return m_twoFactorEnabled; }
    // The two-factor switch takes a change now.
    bool twoFactorInteractive() const { return m_profileLoaded && !m_twoFactorBusy; }
    const std::vector<SessionEntry> &sessions() const { return m_sessions; }
    bool sessionsExpanded() const { return m_sessionsExpanded; }
    // The page as built now (its rows by object name).
    QWidget *body() const { return m_body; }

    QCoro::Task<> loadSecuritySettings();

private:
    void scheduleRebuild();
    void rebuild();
    bool accountChanged() const;
    void showMessage(const QString &text);
    QWidget *buildAppLockCard();
    QWidget *buildSessionsCard();
    QCoro::Task<> toggleSecureScreen(bool on);
    QCoro::Task<> toggleIncognitoRecents(bool on);
    QCoro::Task<> setupPin();
    QCoro::Task<> removePin();
    QCoro::Task<> toggleBiometrics(bool on);
    QCoro::Task<> changeTimeout(int minutes);
    QCoro::Task<> toggleTwoFactor(bool on);
    QCoro::Task<> changePassword();
    QCoro::Task<> changeEmail();
    QCoro::Task<> revokeSession(QString id);
    QCoro::Task<> terminateAllSessions();

    AppState &m_state;
    SecurityService &m_security;
    QString m_accountId;
    int m_loadGeneration = 0;
    bool m_loading = true;
    bool m_loadFailed = false;
    bool m_localLoaded = false;
    bool m_profileLoaded = false;
    bool m_sessionsLoaded = false;
    bool m_hasPin = false;
    bool m_biometricsEnabled = false;
    int m_lockTimeoutMinutes = 5;
    bool m_secureScreen = false;
    bool m_incognitoRecents = false;
    bool m_twoFactorEnabled = false;
    bool m_twoFactorBusy = false;
    bool m_sessionsExpanded = false;
    std::vector<SessionEntry> m_sessions;
    bool m_rebuildScheduled = false;
    QVBoxLayout *m_column = nullptr;
    QWidget *m_body = nullptr;
};

} // namespace velmina
