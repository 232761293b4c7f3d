#pragma once

// "Уведомления": the signed-in account's switches on this device (all
// notifications, sound, message preview), the quiet-hours row and the
// home-screen surfaces card. A switch moves at once and is written with the
// other three; a failed write puts it back. A reload (the retry button)
// drops whatever an earlier load or save would still change.

#include "state/notifications/notification_choices.h"
#include "ui/layout/navigator.h"

class QScrollArea;

namespace velmina {

class AppState;

class NotificationSettingsScreen : public NavigatorPage {
    Q_OBJECT
public:
    explicit NotificationSettingsScreen(AppState &state, QWidget *parent = nullptr);

    const AccountNotificationPreferences &shown() const { return m_prefs; }
    bool loading() const { return m_loading; }
    bool loadFailed() const { return m_loadFailed; }
    bool saving() const { return m_saving; }

    void load();
    void change(const AccountNotificationPreferences &next);

    // Tests: the next save fails as a refused write would.

private:
    void rebuild();

    AppState &m_state;
    AccountNotificationPreferences m_prefs;
    bool m_loading = true;
    bool m_saving = false;
    bool m_loadFailed = false;
    int m_loadGeneration = 0;
    std::optional<QString> m_accountId;
    QScrollArea *m_scroll = nullptr;
};

} // namespace velmina
