#pragma once

// The one shared state object of the app. Its operations are spread over
// app_state_*.cpp by area: core (construction, notification, guards,
// disposal), socket (the realtime connection's lifecycle and health), resume
// (lifecycle, push events, post-start) and the neighbours' operations that
// their own areas fill in later.

#include "models/user.h"
#include "state/velmina_socket.h"
#include "utils/clock.h"
#include "utils/json.h"
#include "utils/shared_task.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

class EndpointManager;
class HttpTransport;
class MessageWarmCache;
class Preferences;
class SecureStorageInterface;
class VelminaApi;
struct UnauthorizedRequest;

// What AppState is built over. Everything but the trace is the app's real
// wiring; tests hand in the test server's endpoints and a fake clock.
struct AppStateDeps {
    Clock &clock;
    HttpTransport &transport;
    EndpointManager &endpoints;
    SocketFactory socketFactory;
    Preferences *preferences = nullptr;
    // The vault that keys the warm cache; without it there is no warm cache.
    SecureStorageInterface *vault = nullptr;
    QString cacheDir;
    // Told each construction and disposal step by name (diagnostics).
    std::function<void(const QString &step)> trace;
};

// The phase of the one-to-one call; only "idle" matters to the session code.
enum class CallPhase { Idle, Dialling, Ringing, Connected, Reconnecting, Minimized };

class AppState : public QObject {
    Q_OBJECT
public:
    static constexpr Duration kNotifyWindow = std::chrono::milliseconds(80);
    static constexpr Duration kDefaultReconnectDelay = std::chrono::seconds(15);
    static constexpr Duration kSocketDownDelay = std::chrono::seconds(2);
    static constexpr Duration kHealthInterval = std::chrono::seconds(30);
    static constexpr Duration kChatsStaleAfter = std::chrono::seconds(120);
    static constexpr Duration kPostStartLimit = std::chrono::seconds(8);
    static constexpr int kMaxSavedAccounts = 5;

    explicit AppState(AppStateDeps deps, QObject *parent = nullptr);
    ~AppState() override;
    AppState(const AppState &) = delete;
    AppState &operator=(const AppState &) = delete;

    // ---- core (app_state_core.cpp)
    QCoro::Task<> initialize();
    // Notifies at once, replacing a pending coalesced notification.
    void notifyListeners();
    // One notification within 80 ms for any number of requests.
    void scheduleNotify();
    void bumpActivityVersion();
    void notifyChanged() { notifyListeners(); }
    void pushNotice(const QString &text);
    // The notices not yet shown, oldest first; the main shell takes them.
    QStringList &notices() { return m_notices; }

    QString currentUserId() const;
    const std::optional<QString> &sessionToken() const { return m_accessToken; }
    const std::optional<QString> &refreshToken() const { return m_refreshToken; }
    const UserPtr &currentUser() const { return m_currentUser; }
    VelminaSocket *socket() const { return m_socket.get(); }
    std::optional<Json> accountRestriction() const { return m_accountRestriction; }
    // None when an account can be used, else the text why not.
    std::optional<QString> currentAccountToken(const std::optional<QString> &token = std::nullopt,
                                               const std::optional<QString> &userId = std::nullopt) const;
    bool isSameSession(qint64 generation, qint64 signInAttempt, const std::function<bool()> &isCurrent) const;
    bool canAddAccount() const { return static_cast<int>(m_savedAccounts.size()) < kMaxSavedAccounts; }
    bool isNotBlocked(const QString &userId) const { return !isBlocked(userId); }
    void deviceIdentity();
    // The device name sent to the server: manufacturer and model, once each.
    static QString deviceName(const QString &manufacturer, const QString &model);
    void dispose();

    bool isDisposed() const { return m_disposed; }
    qint64 sessionGeneration() const { return m_sessionGeneration; }
    qint64 signInAttempt() const { return m_signInAttempt; }
    qint64 activityVersion() const { return m_activityVersion; }
    bool restoreCompleted() const { return m_restoreCompleted; }
    VelminaApi &api() { return *m_api; }
    Clock &clock() const { return m_deps.clock; }

    // ---- socket lifecycle (app_state_socket.cpp)
    void ensureSocketSoon();
    void scheduleSocketReconnect(Duration delay = kDefaultReconnectDelay);
    QCoro::Task<> ensureSocketConnected();
    QCoro::Task<> connectSocket();
    bool isSocketForCurrentSession(const VelminaSocket *socket) const;
    bool isSocketConnected() const;
    void markSocketOnline();
    QCoro::Task<bool> waitForSocketConnection(Duration limit);
    void startHealthTimer();
    void ensureContactsForSession();
    bool socketConnectedFlag() const { return m_socketConnected; }
    bool online() const { return m_online; }
    std::optional<std::int64_t> socketReconnectDueMicros() const { return m_socketReconnectDue; }
    // The socket's callbacks; `socket` is the one that reported.
    void onSocketConnect();
    void onSocketDisconnect();
    void onSocketError(const VelminaSocket *socket, const Json &error);
    QCoro::Task<> onForceLogout(const VelminaSocket *socket);

    // ---- resume, push events and post-start (app_state_resume.cpp)
    QCoro::Task<> onAppLeftForeground();
    QCoro::Task<> onAppResumed(bool brief = false);
    QCoro::Task<> onLifecycleResume();
    void subscribeServiceStreams();
    void handleForegroundPushEvent(const Json &event);
    void schedulePushedMessageSync(const QString &chatId, const QString &messageId);
    bool hasMessage(const QString &chatId, const QString &messageId) const;
    QCoro::Task<> postStart();
    QCoro::Task<> postStartWithTimeout(QCoro::Task<> task, Duration timeout = kPostStartLimit);
    bool appVisible() const { return m_appVisible; }
    int pendingPushedSyncs() const { return static_cast<int>(m_pushedMessageSyncTimers.size()); }

    // ---- the neighbours' operations (app_state_neighbours.cpp); each does
    // the least its own area needs from it until that area fills it in.
    QCoro::Task<> restoreAtStart();
    QCoro::Task<> activateAccount(UserPtr user, QString accessToken, std::optional<QString> refreshToken);
    QCoro::Task<> handleTokensRefreshed(QString accessToken, QString refreshToken);
    QCoro::Task<> forceSignOut(std::optional<QString> reason = std::nullopt);
    QCoro::Task<> clearSessionLocally(std::optional<QString> notice);
    QCoro::Task<> onSessionEnded(const VelminaSocket *socket);
    void resetSessionHealth();
    QCoro::Task<> refreshChats();
    QCoro::Task<> refreshCurrentUser();
    void repairSessionInBackground();
    bool isBlocked(const QString &userId) const;
    // True from 60 s before the token's "exp"; a token without one never expires.
    bool isTokenExpired(const QString &token) const;
    bool isCallActive() const { return false; }
    bool isChatOpen(const QString &chatId) const;
    void flushPendingReadCursors() {}
    void markReadIfOpen(const QString &) {}
    void joinChatRoom(VelminaSocket &socket, const QString &chatId);
    QCoro::Task<> refreshOpenChat() { co_return; }
    QCoro::Task<> flushOutbox() { co_return; }
    void resetChatSyncBackoff();
    void resumePendingUploadsNow() {}
    QCoro::Task<> syncSingleMessage(QString chatId, QString messageId, qint64 generation);
    void configureCallServices() {}
    QCoro::Task<bool> endLiveSession() { co_return true; }
    void requestPendingOffer();
    QCoro::Task<> finishCall(QString statusText, std::optional<QString> callSessionId);
    void notifyMessageRead(const QString &chatId, const QString &readerId, const std::optional<QString> &readThrough);
    QCoro::Task<> broadcastForChat(QString chatId);
    QCoro::Task<> refreshContacts(bool force);

Q_SIGNALS:
    // The listeners' notification: every screen that reads the state redraws.
    void changed();
    // Realtime event maps for screens (entity bans and the like).
    void realtimeEvent(const Json &event);

private:
    friend class AppStateTestAccess;

    void trace(const char *step) const;
    // Awaits a single-flight run and forgets it when the slot still holds it;
    // the run's error passes on.
    QCoro::Task<> awaitFlight(std::optional<SharedTask<bool>> AppState::*slot, SharedTask<bool> run);
    bool isSignedIn() const { return m_accessToken.has_value() && m_currentUser != nullptr; }
    void onEndpointChanged();
    void onPerformanceSettingsChanged();
    void onPhoneContactBookChanged(const QHash<QString, QString> &matches);

    // socket internals
    QCoro::Task<> createSocket();
    QCoro::Task<> runSocketReconnect();
    void bindSocketEvents();
    VelminaSocketCallbacks socketCallbacks(std::shared_ptr<const VelminaSocket *> self);
    void armSocketDown(bool wasConnected);
    void healthTick();
    std::shared_ptr<VelminaSocket> detachSocket();
    // Starts closing a socket that is no longer the current one; it is freed
    // once closed.
    static void closeSocket(std::shared_ptr<VelminaSocket> socket);
    QCoro::Task<> refreshTokenOrRepair();

    // The socket events other areas handle, bound on every new socket.
    void onSocketEvent(const QString &event, const Json &payload);

    AppStateDeps m_deps;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    // ---- fields of the session, accounts and settings area
    QHash<QString, QString> m_contactAliases;
    // Filled in by the offline store area: the native offline bridge.
    std::unique_ptr<VelminaApi> m_api;
    std::shared_ptr<VelminaSocket> m_socket;
    std::optional<Json> m_accountRestriction;
    std::optional<SharedTask<bool>> m_socketConnectFuture;
    std::optional<SharedTask<bool>> m_socketReconnectRun;
    std::optional<SharedTask<bool>> m_forceSignOutFuture;
    std::optional<std::int64_t> m_socketCreatedAt;
    Timer m_socketReconnectTimer;
    std::optional<std::int64_t> m_socketReconnectDue;
    Timer m_socketDownTimer;
    Timer m_offlineTimer;
    Timer m_healthTimer;
    bool m_appVisible = true;
    std::optional<std::int64_t> m_chatsLoadedAt;
    std::optional<std::int64_t> m_profileLoadedAt;
    std::optional<std::int64_t> m_lastBackgroundRepairAt;
    bool m_sessionRepairVisible = false;
    bool m_sessionRepairDismissed = false;
    QString m_sessionRepairStage;
    bool m_sessionRepairFailed = false;
    std::map<QString, Timer> m_pushedMessageSyncTimers;
    bool m_disposed = false;
    // Filled in by the secure storage area: the key-value front, the
    // pending external sign-in and the chat drafts over it.
    UserPtr m_currentUser;
    std::optional<QString> m_accessToken;
    std::optional<QString> m_refreshToken;
    bool m_switchingAccount = false;
    qint64 m_sessionGeneration = 0;
    qint64 m_signInAttempt = 0;
    std::map<QString, Json> m_savedAccounts;
    std::vector<UserPtr> m_contacts;
    std::optional<qint64> m_contactsLoadedGeneration;
    Json m_appearanceSettings = Json::object();
    qint64 m_activityVersion = 0;
    std::optional<QString> m_lastError;
    bool m_restoreCompleted = false;
    bool m_sessionReady = false;
    bool m_restoreFailed = false;
    int m_restoreAttempts = 0;
    std::optional<SharedTask<bool>> m_initializeFuture;
    bool m_socketConnected = false;
    bool m_online = true;
    std::vector<UserPtr> m_blockedUsers;
    Timer m_notifyTimer;
    QStringList m_notices;
    Timer m_contactsRetryTimer;
    int m_contactsRetryAttempt = 0;
    Timer m_restrictionTimer;

    // ---- fields of the chats and messages area read here
    std::unique_ptr<MessageWarmCache> m_warmCache;
    std::optional<SharedTask<bool>> m_chatsRefreshFuture;
    int m_chatSyncRetryAttempt = 0;
    std::vector<Json> m_chats;
    // Filled in by the message store area: the indexed message store.
    std::optional<QString> m_openChatId;
    Timer m_activeChatRefreshTimer;

    // ---- fields of the sending area read here
    // Filled in by the message store area: the outbox store.
    Timer m_uploadResumeTimer;

    // ---- fields of the calls and broadcasts area read here
    CallPhase m_callPhase = CallPhase::Idle;
    bool m_groupCallConnected = false;   // Filled in by the group calls area.
    bool m_broadcastJoined = false;      // Filled in by the channel broadcasts area.
    Timer m_officialStoryTimer;
    Timer m_pendingOfferTimer;
};

} // namespace velmina
