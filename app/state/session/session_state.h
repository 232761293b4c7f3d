#pragma once

// The signed-in session as an area of the shared state: the realtime
// socket's lifecycle and health, resume and push events, the stored
// sessions and saved accounts, the restore at start, the signed-in start,
// repair, the sign-in flows, accounts, restriction and bans, and the 401s
// of the client. The identity it makes current (the user, the tokens, the
// generation, the socket) is the core's, which every area reads; this area
// is its one writer.

#include "api/result_map.h"
#include "api/velmina_socket.h"
#include "models/user.h"
#include "config/media_session_scope.h"
#include "state/session/sign_in_outcome.h"
#include "state/state_area.h"
#include "utils/clock.h"
#include "utils/json.h"
#include "utils/shared_task.h"

#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmina {

class SocketEventRoutes;
struct UnauthorizedRequest;

class SessionState final : public StateArea {
public:
    static constexpr Duration kDefaultReconnectDelay = std::chrono::seconds(15);
    static constexpr Duration kSocketDownDelay = std::chrono::seconds(2);
    static constexpr Duration kHealthInterval = std::chrono::seconds(30);
    static constexpr Duration kChatsStaleAfter = std::chrono::seconds(120);
    static constexpr Duration kPostStartLimit = std::chrono::seconds(8);
    // How long a session's start waits for the socket and the account data
    // before their own timers take over.
    static constexpr Duration kSocketStartLimit = std::chrono::seconds(8);
    static constexpr Duration kAccountDataLimit = std::chrono::seconds(12);
    static constexpr int kMaxSavedAccounts = 5;

    explicit SessionState(AppState &state);
    ~SessionState() override;

    // The restore at start, once; a failed one may run again (the gate's
    // retry).
    QCoro::Task<> initialize();
    bool restoreCompleted() const { return m_restoreCompleted; }
    std::optional<Json> accountRestriction() const { return m_accountRestriction; }
    // What the account sends (its outbox, its uploads) waits: it is
    // restricted, or this session's restriction is still being asked.
    bool sendsHeld() const;
    bool canAddAccount() const { return static_cast<int>(m_savedAccounts.size()) < kMaxSavedAccounts; }
    bool switchingAccount() const { return m_switchingAccount; }
    // The session's timers and subscriptions end (the state's disposal).
    void dispose();
    // Starts closing the current socket, if any (the state's disposal).
    void closeCurrentSocket();

    // ---- socket lifecycle (session_socket.cpp)
    void ensureSocketSoon();
    void scheduleSocketReconnect(Duration delay = kDefaultReconnectDelay);
    QCoro::Task<> ensureSocketConnected();
    QCoro::Task<> connectSocket();
    bool isSocketForCurrentSession(const VelminaSocket *socket) const;
    bool isSocketConnected() const;
    void markSocketOnline();
    // The network answered: no offline grace period pending, online again.
    void markNetworkReachable();
    QCoro::Task<bool> waitForSocketConnection(Duration limit);
    void startHealthTimer();
    void ensureContactsForSession();
    // Joins the chat's realtime room on that socket.
    void joinChatRoom(VelminaSocket &socket, const QString &chatId);
    bool socketConnectedFlag() const { return m_socketConnected; }
    bool online() const { return m_online; }
    std::optional<std::int64_t> socketReconnectDueMicros() const { return m_socketReconnectDue; }
    // The socket's callbacks; `socket` is the one that reported.
    void onSocketConnect();
    void onSocketDisconnect();
    void onSocketError(const VelminaSocket *socket, const Json &error);
    QCoro::Task<> onForceLogout(const VelminaSocket *socket);

    // ---- resume, push events and post-start (session_resume.cpp)
    QCoro::Task<> onAppLeftForeground();
    QCoro::Task<> onAppResumed(bool brief = false);
    QCoro::Task<> onLifecycleResume();
    void subscribeServiceStreams();
    void handleForegroundPushEvent(const Json &event);
    void schedulePushedMessageSync(const QString &chatId, const QString &messageId);
    bool hasMessage(const QString &chatId, const QString &messageId) const;
    // The message (and its chat) arrived: its pending targeted syncs go.
    void cancelMessageSyncTimers(const QString &chatId, const QString &messageId);
    QCoro::Task<> postStart();
    QCoro::Task<> postStartWithTimeout(QCoro::Task<> task, Duration timeout = kPostStartLimit);
    int pendingPushedSyncs() const { return static_cast<int>(m_pushedMessageSyncTimers.size()); }

    // ---- stored sessions and saved accounts (session_stored.cpp)
    enum class SavedAccountsLoadStatus { Loaded, Missing, Unavailable };
    struct SavedAccountSession {
        UserPtr user;
        QString token;
        std::optional<QString> refreshToken;
    };
    QCoro::Task<SavedAccountsLoadStatus> loadSavedAccounts();
    QCoro::Task<> persistSavedAccounts(bool force = false);
    bool canSaveAccount(const QString &userId) const;
    std::optional<SavedAccountSession> savedAccountForToken(const std::optional<QString> &token) const;
    void adoptSavedAccountForToken();
    QCoro::Task<> persistActiveTokens();
    QCoro::Task<> queueClearExplicitLogout(qint64 generation);
    QCoro::Task<> handleTokensRefreshed(QString accessToken, QString refreshToken);
    QCoro::Task<> clearSessionLocally(std::optional<QString> notice);
    QCoro::Task<> writeLegacyToken(QString token);
    QCoro::Task<> writeLegacyUser(QString userJson);
    QCoro::Task<> clearLegacySessionKeys();
    QString activeTokenRecordJson(const QString &refreshToken) const;
    static bool isTokenForUser(const QString &token, const QString &userId);
    // True from 60 s before the token's "exp"; a token without one never expires.
    bool isTokenExpired(const QString &token) const;
    // A one-time value of the secure store (the notification's pending keys):
    // read, then deleted; none when absent or empty.
    QCoro::Task<std::optional<QString>> takePendingSecret(QString key);
    // The signed-in user into its two stored copies and its saved account.
    QCoro::Task<> cacheCurrentUser();
    const std::vector<std::pair<QString, SavedAccountSession>> &savedAccounts() const { return m_savedAccounts; }
    bool savedAccountsLoaded() const { return m_savedAccountsLoaded; }
    qint64 savedAccountsRevision() const { return m_savedAccountsRevision; }
    const MediaSessionScope &mediaSessionScope() const { return m_mediaScope; }

    // ---- session restore at start (session_restore.cpp)
    QCoro::Task<> restoreAtStart();
    QCoro::Task<> restoreSession();
    static std::optional<QString> readRefreshToken(const std::optional<QString> &stored);
    QCoro::Task<std::optional<QString>> secureRead(QString key);
    QCoro::Task<std::optional<bool>> readLegacyDarkMode();
    QCoro::Task<std::optional<QString>> readLegacyThemeKey();
    QString readSelectedAppIcon() const;
    void saveSelectedAppIcon(const QString &id);
    void restoreSelectedAppIcon();
    void watchConnectivity();
    void resetChatSyncBackoff();
    // The notes chat first in the list, with the newest note the restore read.
    void insertLocalNotesChat();
    QCoro::Task<std::vector<Json>> loadLocalNotes();
    // The per-account records of the chats area and its neighbours.
    QCoro::Task<> restoreChatCaches();
    bool sessionReady() const { return m_sessionReady; }
    bool restoreFailed() const { return m_restoreFailed; }
    const std::optional<QString> &lastError() const { return m_lastError; }
    const QString &selectedAppIcon() const { return m_selectedAppIcon; }
    // The icon the server confirmed; stored and shown.
    void adoptSelectedAppIcon(const QString &id);

    // ---- the signed-in session and the current user (session_signed_in.cpp)
    void startSignedInSession(qint64 generation);
    QCoro::Task<bool> awaitWithinLimit(WaitGuard noted, QCoro::Task<> task, Duration limit);
    QCoro::Task<> loadAccountData();
    QCoro::Task<> loadAccountDataStep();
    QCoro::Task<> finishInitialChatSync();
    QCoro::Task<> refreshCurrentUser();
    QCoro::Task<bool> fetchCurrentUser();
    QCoro::Task<std::optional<QString>> sendEmailVerification();
    QCoro::Task<> refreshSecuritySummary();
    QCoro::Task<> reloadUserAfterVerification();
    bool initialChatSync() const { return m_initialChatSync; }
    const Json &emailVerification() const { return m_emailVerification; }

    // ---- session repair (session_repair.cpp)
    QCoro::Task<> startSessionRepair(bool background = false);
    void repairSessionInBackground();
    void dismissSessionRepair();
    void resetSessionHealth();
    bool sessionRepairVisible() const { return m_sessionRepairVisible; }
    bool sessionRepairFailed() const { return m_sessionRepairFailed; }
    bool sessionRepairDismissed() const { return m_sessionRepairDismissed; }
    const QString &sessionRepairStage() const { return m_sessionRepairStage; }

    // ---- sign-in flows (session_sign_in.cpp). Each ends in a
    // `SignInOutcome`: signed in, the step it asks for next, or an error
    // text to show; an answer that came too late ends it with `StaleAnswer`.
    // `isCurrent` answers whether the screen still wants the result.
    using IsCurrent = std::function<bool()>;
    QCoro::Task<SignInOutcome> login(QString email, QString password, bool addingAccount, IsCurrent isCurrent);
    QCoro::Task<SignInOutcome> registerAccount(
        QString username, QString email, QString password, bool addingAccount, IsCurrent isCurrent);
    QCoro::Task<SignInOutcome> loginWithTwoFactor(
        QString userId, QString code, bool addingAccount, IsCurrent isCurrent);
    QCoro::Task<SignInOutcome> verifyEmailCode(QString email, QString code, bool addingAccount, IsCurrent isCurrent);
    // Done (this device is signed out), the login challenge the server asks
    // for next, or an error (`PasswordResetOutcome`).
    QCoro::Task<PasswordResetOutcome> resetPassword(QString resetToken, QString newPassword);
    // Maps: "error" (absent when done) and "tokenId", "challenge",
    // "signature", "expiresIn" / "status", "ttl".
    QCoro::Task<Json> generateQrLogin();
    QCoro::Task<Json> checkQrLoginStatus(QString tokenId);
    QCoro::Task<Json> claimQrLogin(QString tokenId, QString challenge, QString signature);
    const std::optional<Json> &loginChallenge() const { return m_loginChallenge; }
    // Login support without a session: the client's calls, answered unchanged.
    QCoro::Task<ResultMap> createSupportTicket(QString accountHint, QString clientId, QString contactEmail,
                                               QString message, qint64 startedAtMs, QString topic);
    QCoro::Task<Json> getSupportTicket(QString ticketId, QString accessToken);
    QCoro::Task<Json> postSupportTicketMessage(QString ticketId, QString accessToken, QString text);

    // ---- accounts: add, switch, remove, sign-out (session_accounts.cpp)
    // Makes the account current and stores it; fails with a StateError
    // whose message is the text to show, and ends stale when another
    // activation or a sign-out overtakes it. The signed-in session is started
    // by the sign-in and switch operations (`activateAndStart`).
    QCoro::Task<> activateAccount(
        UserPtr user, QString accessToken, std::optional<QString> refreshToken, bool awaitPersistence = true);
    QCoro::Task<> activateAndStart(
        UserPtr user, QString accessToken, std::optional<QString> refreshToken, bool awaitPersistence = true);
    QCoro::Task<std::optional<QString>> addAccountFromSignIn(
        Json result, IsCurrent isCurrent, bool addingAccount = false);
    QCoro::Task<std::optional<QString>> switchAccount(QString userId);
    QCoro::Task<> updateSavedAccount();
    QCoro::Task<> removeSavedAccount(QString userId);
    QCoro::Task<> forgetAllAccounts();
    std::vector<Json> savedAccountsForDisplay() const;
    QCoro::Task<> logout();

    // ---- restriction, bans and forced sign-out (session_restriction.cpp)
    QCoro::Task<> forceSignOut(std::optional<QString> reason = std::nullopt);
    QCoro::Task<> onSessionEnded(const VelminaSocket *socket);
    void applyAccountRestriction(const Json &payload);
    void clearAccountRestriction();
    // Never negative; zero without a restriction.
    Duration restrictionRemaining() const;
    // Microseconds since the epoch on the server's clock.
    std::int64_t serverNowMicros() const;
    void onRestrictionTick();
    QCoro::Task<> loadSecurityStatus();
    // The outbox and the uploads go, unless the sends are still held.
    void releaseHeldSends();
    void applyEntityBan(const Json &payload);
    void onEntityStatus(const Json &payload);
    QString entityBanRecord(const Json &payload) const;
    void onAccountRestored(const VelminaSocket *socket, const Json &payload);
    void onBehaviorWarning();
    void onSupportAccessChanged(const Json &payload);
    void onDuoStatusChanged();
    void onContactBookChanged();
    bool accountWarningVisible() const { return m_accountWarningVisible; }
    const Json &accountCenter() const { return m_accountCenter; }
    void setAccountCenter(Json center) { m_accountCenter = std::move(center); }
    void setAccountWarningVisible(bool visible) { m_accountWarningVisible = visible; }
    qint64 duoStatusVersion() const { return m_duoStatusVersion; }
    bool restrictionTimerRunning() const { return static_cast<bool>(m_restrictionTimer); }

    // ---- a 401 from the REST client (session_unauthorized.cpp): one that
    // ends the session held now signs out as the socket's does; one that only
    // threatens it starts a background repair.
    void handleUnauthorized(const UnauthorizedRequest &request);
    // Signs this device out with the notice that names a refusal for good.
    void endRefusedSession(const QString &code);
    static bool isSessionRevoked(const std::optional<QString> &heldToken, const UnauthorizedRequest &request);

private:
    friend class AppStateTestAccess;

    // Awaits a single-flight run and forgets it when the slot still holds it;
    // the run's error passes on.
    QCoro::Task<> awaitFlight(std::optional<SharedTask<bool>> SessionState::*slot, SharedTask<bool> run);
    // The guard of the restore's waits: the restore itself makes the stored
    // user current, so it holds while the session it restores goes on (no
    // sign-in, switch or sign-out moved the generation), whoever is current.
    WaitGuard restoreGuard() const;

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

    // The application events of the socket, bound on every new socket, and
    // the one table that takes each to its area (session_socket_routes.cpp).
    SocketEventRoutes &socketRoutes();
    void onSocketEvent(const QString &event, const Json &payload);

    // stored sessions internals
    QCoro::Task<bool> runTokenWrite(std::optional<SharedTask<bool>> previous, qint64 generation);
    QCoro::Task<bool> runSessionWrite(std::optional<SharedTask<bool>> previous, qint64 generation);
    QCoro::Task<> deleteStoredSession();
    void putSavedAccount(const QString &userId, SavedAccountSession account);
    // Replaces the entry of that account when it is saved; adds none.
    void refreshSavedAccount(const QString &userId, SavedAccountSession account);
    void eraseSavedAccount(const QString &userId);
    // Drops the saved entry of another account than the current one while
    // it still holds that token (a session the server voided).
    QCoro::Task<> forgetSavedSession(QString userId, QString token);
    void setMediaScope();

    // restore internals
    QCoro::Task<> restoreAttempt();
    QCoro::Task<> runRestoreAtStart();
    QCoro::Task<bool> clearAfterExplicitSignOut();
    QCoro::Task<> restoreLocalAppearance();
    QCoro::Task<> acceptPendingCall();
    void onConnectivity(const QStringList &kinds);
    QCoro::Task<> afterAccountData();

    // signed-in session internals
    QCoro::Task<> runSignedInSession(qint64 generation);
    QCoro::Task<bool> applySignedInUser();

    // accounts internals: the activation itself; the generation it made,
    // still the current one at its end. One overtaken by another activation
    // or a sign-out ends stale.
    QCoro::Task<qint64> activate(
        UserPtr user, QString accessToken, std::optional<QString> refreshToken, bool awaitPersistence);
    // The current account's entry is gone: the first remaining one becomes
    // current, or the device signs out when none is left.
    QCoro::Task<> leaveCurrentAccount();

    // sign-in internals
    std::optional<QString> limitText(const QString &userId, bool addingAccount) const;

    // restriction internals
    void noteServerTime(const Json &payload);

    // repair internals
    QCoro::Task<> repairSession(bool showPanel);
    bool ownsSession(qint64 generation) const;

    bool isSignedIn() const;

    // ---- fields
    std::optional<Json> m_accountRestriction;
    std::optional<SharedTask<bool>> m_socketConnectFuture;
    std::optional<SharedTask<bool>> m_socketReconnectRun;
    std::optional<SharedTask<bool>> m_forceSignOutFuture;
    std::optional<std::int64_t> m_socketCreatedAt;
    Timer m_socketReconnectTimer;
    std::optional<std::int64_t> m_socketReconnectDue;
    Timer m_socketDownTimer;
    Timer m_offlineTimer;
    std::optional<SharedTask<bool>> m_sessionRepairFuture;
    std::optional<SharedTask<bool>> m_currentUserFetchFuture;
    Timer m_healthTimer;
    // Tails of the two write queues; none: nothing queued.
    std::optional<SharedTask<bool>> m_tokenWriteQueue;
    std::optional<SharedTask<bool>> m_sessionWriteQueue;
    std::optional<std::int64_t> m_profileLoadedAt;
    std::optional<std::int64_t> m_lastBackgroundRepairAt;
    bool m_sessionRepairVisible = false;
    bool m_sessionRepairDismissed = false;
    QString m_sessionRepairStage;
    bool m_sessionRepairFailed = false;
    std::map<QString, Timer> m_pushedMessageSyncTimers;
    bool m_switchingAccount = false;
    // In record order; the current session is among them once it is known.
    std::vector<std::pair<QString, SavedAccountSession>> m_savedAccounts;
    bool m_savedAccountsLoaded = false;
    qint64 m_savedAccountsRevision = 0;
    Json m_emailVerification = Json::object();
    std::optional<QString> m_lastError;
    bool m_restoreCompleted = false;
    bool m_sessionReady = false;
    bool m_restoreFailed = false;
    int m_restoreAttempts = 0;
    Timer m_restoreRetryTimer;
    std::optional<SharedTask<bool>> m_initializeFuture;
    bool m_socketConnected = false;
    bool m_online = true;
    bool m_initialChatSync = false;
    std::optional<QMetaObject::Connection> m_connectivitySubscription;
    std::optional<QStringList> m_lastConnectivity;
    QString m_selectedAppIcon = QStringLiteral("free3");
    Timer m_restrictionTimer;
    std::optional<Json> m_loginChallenge;
    std::optional<QString> m_qrClaimCookie;
    std::int64_t m_serverClockOffsetMicros = 0;
    bool m_accountWarningVisible = false;
    std::optional<qint64> m_securityStatusLoadGeneration;
    Json m_accountCenter = Json::object();
    QSet<QString> m_bannedEntityIds;
    qint64 m_duoStatusVersion = 0;
    MediaSessionScope m_mediaScope;
    // The newest local note the restore read, for the notes chat.
    std::optional<Json> m_localNotesLastMessage;
    Timer m_pendingOfferTimer;
    std::unique_ptr<SocketEventRoutes> m_socketRoutes; // first use
};

} // namespace velmina
