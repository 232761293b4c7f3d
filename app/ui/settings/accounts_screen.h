#pragma once

// "Аккаунты": the accounts signed in on this device, the switch between
// them without signing out, adding a further one through the sign-in page
// and the way to "Управление аккаунтами", where a saved sign-in is forgotten
// or every account is signed out. The accounts themselves are the shared
// state's; these pages show them and call its operations, and every step
// after a wait checks that the page is still shown and, where it matters,
// that the current account is still the one it started with.

#include "ui/layout/navigator.h"
#include "utils/json.h"

#include <QtCore/QPointer>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QScrollArea;

namespace velmina {

class AppState;
class AppStateSignInSession;
class NetworkPictureSource;

// An entry's id ("_id", else "id"), as text and trimmed.
QString savedAccountId(const Json &entry);

class AccountsScreen : public NavigatorPage {
    Q_OBJECT
public:
    explicit AccountsScreen(AppState &state, QWidget *parent = nullptr);
    ~AccountsScreen() override;

    bool switching() const { return m_switching; }
    bool loading() const { return m_loading; }
    std::optional<QString> errorText() const { return m_error; }
    // The switch overlay while a switch runs, else null.
    QWidget *switchOverlay() const { return m_overlay; }

    void load();
    void switchTo(const Json &entry);
    void addAccount();
    QCoro::Task<bool> willPop() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    static QCoro::Task<> runLoad(QPointer<AccountsScreen> self);
    static QCoro::Task<> askThenSwitch(QPointer<AccountsScreen> self, Json entry);
    static QCoro::Task<> runSwitch(QPointer<AccountsScreen> self, QString id);
    void scheduleRebuild();
    void rebuild();
    void placeOverlay();

    AppState &m_state;
    std::unique_ptr<AppStateSignInSession> m_signIn;
    NetworkPictureSource *m_pictures = nullptr;
    bool m_switching = false;
    bool m_loading = false;
    std::optional<QString> m_error;
    std::optional<Json> m_target;
    bool m_rebuildQueued = false;
    QString m_shownSignature;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_overlay = nullptr;
};

class AccountManagementScreen : public NavigatorPage {
    Q_OBJECT
public:
    explicit AccountManagementScreen(AppState &state, QWidget *parent = nullptr);

    bool busy() const { return m_busy; }
    bool removing() const { return m_removing; }
    // One account's sign-in, or every one when `entry` is none.
    void remove(std::optional<Json> entry);
    QCoro::Task<bool> willPop() override { co_return !m_busy; }

private:
    static QCoro::Task<> runRemove(QPointer<AccountManagementScreen> self, std::optional<Json> entry);
    void scheduleRebuild();
    void rebuild();

    AppState &m_state;
    bool m_busy = false;
    bool m_removing = false;
    bool m_rebuildQueued = false;
    QString m_shownSignature;
    QScrollArea *m_scroll = nullptr;
};

} // namespace velmina
