#pragma once

// The page "Устройства": the devices signed in to the account, the current
// one first, each with a readable name, the client, the address, the
// sign-in time and the place. From it the user signs out one other device
// or all of them, and gives a device a name only this installation keeps.

#include "ui/layout/navigator.h"
#include "utils/json.h"

#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

class QAbstractButton;
class QScrollArea;

namespace velmina {

class AppState;
class ListPullToRefresh;
class Preferences;
class SignInSession;

class SessionsScreen : public NavigatorPage {
    Q_OBJECT
public:
    static constexpr int kMaxDeviceName = 48;

    explicit SessionsScreen(AppState &state, QWidget *parent = nullptr);
    ~SessionsScreen() override;

    // The preferences key of a device's local name: both ids percent-encoded.
    static QString deviceNameKey(const QString &accountId, const QString &sessionId);

    // Until the rows show what was read: a rebuild runs a turn later.
    bool loading() const { return m_loading || m_rebuildQueued; }
    std::optional<QString> errorText() const { return m_error; }
    bool revokingAll() const { return m_revokingAll; }
    const QSet<QString> &pendingIds() const { return m_pendingIds; }
    bool requestRunning() const { return m_requestRunning; }
    QAbstractButton *refreshButton() const { return m_refresh; }

    QCoro::Task<> load();
    // A session id, or none for every other device.
    QCoro::Task<> revoke(std::optional<QString> sessionId);
    QCoro::Task<> rename(QString accountId, QString sessionId, QString defaultName);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    static QCoro::Task<> runLoad(QPointer<SessionsScreen> self);
    static QCoro::Task<> runRevoke(QPointer<SessionsScreen> self, std::optional<QString> sessionId);
    static QCoro::Task<> runRename(QPointer<SessionsScreen> self, QString accountId, QString sessionId,
                                   QString defaultName);
    QString currentAccountId() const;
    std::optional<QString> localName(const QString &accountId, const QString &sessionId) const;
    bool signOutPending() const { return m_revokingAll || !m_pendingIds.isEmpty(); }
    void notice(const QString &text);
    void scheduleRebuild();
    void rebuild();

    AppState &m_state;
    std::unique_ptr<SignInSession> m_signIn;
    Preferences *m_prefs = nullptr;
    bool m_loading = false;
    std::optional<QString> m_error;
    bool m_revokingAll = false;
    QSet<QString> m_pendingIds;
    bool m_requestRunning = false;
    bool m_firstShown = false;
    bool m_rebuildQueued = false;
    // What the rows were built from, of the state's: an app-wide change that
    // leaves both as they are leaves the rows (and the one under the
    // pointer) in place.
    std::vector<Json> m_shownSessions;
    QString m_shownAccount;
    QScrollArea *m_scroll = nullptr;
    QAbstractButton *m_refresh = nullptr;
    // A pan past the list's top, or a drag on the title bar, reloads.
    std::unique_ptr<ListPullToRefresh> m_pull;
};

} // namespace velmina
