#pragma once

// The one shared state object of the app. The core (construction,
// notification, guards, disposal) is app_state_core.cpp; the session's
// operations are spread over session/app_state_*.cpp: socket (the realtime
// connection's lifecycle and health), resume (lifecycle, push events,
// post-start), stored sessions, restore, the signed-in start, repair, sign-in,
// accounts, restriction and unauthorized answers. From the chats area on,
// each area is a class of its own over `StateArea` that the state owns and
// gives out; an area not built yet has a stand-in there (state.calls(),
// state.stories()) that the real area replaces.

#include "api/result_map.h"
#include "models/user.h"
#include "state/changed_chats.h"
#include "services/media_session_scope.h"
#include "state/session/sign_in_outcome.h"
#include "api/velmina_socket.h"
#include "utils/app_paths.h"
#include "utils/clock.h"
#include "utils/json.h"
#include "utils/shared_task.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

class CallIceConfigurationCache;
class ChannelBroadcastService;
class ChatDraftStore;
class ChatsState;
class CallsStandIn;
class StoriesStandIn;
class ChatActions;
class MessageActions;
class ChatStates;
class ContactsState;
class MessagesState;
class MediaSendState;
class SendingState;
class SocketEventRoutes;
class ActivityState;
class AccountSettings;
class AppearanceSettings;
class CloudDisk;
class ExternalSignIn;
class ChatFoldersState;
class ChatMessageView;
class ChatSearch;
class ChatWallpapers;
class DraftsState;
class MessageNotifications;
class MessagePreviews;
class ChatDrafts;
class UndoSendQueue;
class Connectivity;
class ContactBookSync;
class EndpointManager;
class ExternalAuthPendingStore;
class GroupCallService;
class HttpTransport;
class IndexedMessageStore;
class MessageOutboxStore;
class MessageWarmCache;
class NativeOfflineBridge;
class PendingCallIceBuffer;
class PendingUploadStore;
class PerformanceSettings;
class Preferences;
class PhoneDeviceSecret;
class PhoneIdentityApi;
class RegistrationIdentityService;
class Preferences;
class SecureStorage;
class SecureStorageInterface;
class TokenStorage;
class TokenStorageContext;
class VelminaApi;
class WebRTCService;
struct UnauthorizedRequest;
namespace channel {
class BinaryMessenger;
class MethodChannel;
} // namespace channel

// What AppState is built over. Everything but the trace is the app's real
// wiring; tests hand in the test server's endpoints and a fake clock.
struct AppStateDeps {
    Clock &clock;
    HttpTransport &transport;
    EndpointManager &endpoints;
    SocketFactory socketFactory;
    // The vault and what every TokenStorage of the process shares.
    SecureStorageInterface &vault;
    TokenStorageContext &tokens;
    // The data folder (outbox) and the cache folder (warm cache).
    AppPaths paths;
    // Null while the preferences are not available.
    Preferences *preferences = nullptr;
    // The operating system's network reports; null: always online.
    Connectivity *connectivity = nullptr;
    // Null: no device facts and the default chat refresh.
    PerformanceSettings *performance = nullptr;
    // The host channel; null where the app runs without a host (tests).
    channel::BinaryMessenger *messenger = nullptr;
    // Told each construction and disposal step by name (diagnostics).
    std::function<void(const QString &step)> trace = {};
};

class AppState : public QObject {
    Q_OBJECT
public:
    static constexpr Duration kNotifyWindow = std::chrono::milliseconds(80);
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

    explicit AppState(AppStateDeps deps, QObject *parent = nullptr);
    ~AppState() override;
    AppState(const AppState &) = delete;
    AppState &operator=(const AppState &) = delete;

    // ---- core (app_state_core.cpp)
    QCoro::Task<> initialize();
    // Notifies at once, replacing a pending coalesced notification; the
    // notification is about everything and what was pending.
    void notifyListeners();
    // The same about the given chats' messages only (and what was pending).
    void notifyListenersAbout(const ChangedChats &about);
    // One notification within 80 ms for any number of requests, about
    // everything.
    void scheduleNotify();
    // The same about the given chats' messages only; the one notification
    // is about everything any request of its window named.
    void scheduleNotifyAbout(const ChangedChats &about);
    // What the notification being delivered is about: read it in a
    // listener of changed(), and copy it to keep it past that listener.
    const ChangedChats &lastChange() const { return *m_lastChange; }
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
    bool canAddAccount() const { return static_cast<int>(m_savedAccounts.size()) < kMaxSavedAccounts; }
    void deviceIdentity();
    // The device name sent to the server: manufacturer and model, once each.
    static QString deviceName(const QString &manufacturer, const QString &model);
    void dispose();

    bool isDisposed() const { return m_disposed; }
    // Expires with the state; an area's completions check it after a wait.
    std::weak_ptr<bool> aliveToken() const { return m_alive; }
    qint64 sessionGeneration() const { return m_sessionGeneration; }
    qint64 signInAttempt() const { return m_signInAttempt; }
    qint64 activityVersion() const { return m_activityVersion; }
    bool restoreCompleted() const { return m_restoreCompleted; }
    VelminaApi &api() { return *m_api; }
    Clock &clock() const { return m_deps.clock; }
    // Null while the preferences are not available.
    Preferences *preferences() const { return m_deps.preferences; }
    const QHash<QString, QString> &contactAliases() const { return m_contactAliases; }

    // ---- the areas, each a class of its own (state/<area>/)
    ChatsState &chats() { return *m_chatsArea; }
    const ChatsState &chats() const { return *m_chatsArea; }
    ContactsState &contacts() { return *m_contactsArea; }
    const ContactsState &contacts() const { return *m_contactsArea; }
    ChatStates &chatStates() { return *m_chatStatesArea; }
    const ChatStates &chatStates() const { return *m_chatStatesArea; }
    MessagesState &messages() { return *m_messagesArea; }
    const MessagesState &messages() const { return *m_messagesArea; }
    SendingState &sending() { return *m_sendingArea; }
    MediaSendState &media() { return *m_mediaArea; }
    ActivityState &activity() { return *m_activityArea; }
    const ActivityState &activity() const { return *m_activityArea; }
    const MessagePreviews &previews() const { return *m_previewsArea; }
    DraftsState &drafts() { return *m_draftsArea; }
    const DraftsState &drafts() const { return *m_draftsArea; }
    ChatFoldersState &folders() { return *m_foldersArea; }
    const ChatSearch &search() const { return *m_searchArea; }
    MessageNotifications &notifications() { return *m_notificationsArea; }
    ChatMessageView &messageView() { return *m_messageViewArea; }
    ChatWallpapers &wallpapers() { return *m_wallpapersArea; }
    ChatActions &chatActions() { return *m_chatActionsArea; }
    MessageActions &messageActions() { return *m_messageActionsArea; }
    AppearanceSettings &appearance() { return *m_appearanceArea; }
    const AppearanceSettings &appearance() const { return *m_appearanceArea; }
    AccountSettings &accountSettings() { return *m_accountSettingsArea; }
    const AccountSettings &accountSettings() const { return *m_accountSettingsArea; }
    ExternalSignIn &externalSignIn() { return *m_externalSignInArea; }
    CloudDisk &cloudDisk() { return *m_cloudDiskArea; }
    const CloudDisk &cloudDisk() const { return *m_cloudDiskArea; }
    // Areas not built yet: each stand-in does the least its callers need
    // until the real area takes its place here.
    CallsStandIn &calls() { return *m_callsArea; }
    const CallsStandIn &calls() const { return *m_callsArea; }
    StoriesStandIn &stories() { return *m_storiesArea; }

    // ---- the signed-in user as the settings areas change it
    // The server's user over the signed-in one: the same account's fields the
    // value leaves out keep theirs and its settings merge into the held ones;
    // another account's user (or no signed-in one) is taken as it is.
    UserPtr mergeCurrentUser(const Json &value) const;
    // Only for the signed-in account: a user of another id changes nothing.
    void replaceCurrentUser(UserPtr user);
    // The vault's default-group copy of an appearance key; a failure or a
    // wait over 3 s only leaves a debug line.
    QCoro::Task<> writeLegacyValue(QString key, QString value);

    // ---- what the areas share through the core
    const AppPaths &paths() const { return m_deps.paths; }
    PerformanceSettings *performanceSettings() const { return m_deps.performance; }
    // The operating system's network reports; null: always online.
    Connectivity *connectivity() const { return m_deps.connectivity; }
    bool switchingAccount() const { return m_switchingAccount; }
    // The open chat (trimmed, never empty); the messages area sets it and
    // openChatNotifier tells every change.
    const std::optional<QString> &openChatId() const { return m_openChatId; }
    void setOpenChatId(std::optional<QString> chatId);
    // The chat is the open one and the window is shown.
    bool isChatOpen(const QString &chatId) const;
    // A prepared text for the open chat's composer (an inline keyboard
    // button's); the chat screen inserts it at the cursor. Nothing once the
    // state is disposed.
    void requestComposerInsert(const QString &text);
    // The AI composer: the action, the text and the chat go to the service,
    // which answers "success", "error" and the payload.
    QCoro::Task<ResultMap> runAiComposer(QString action, QString chatId, QString text);
    // Texts waiting in their undo window before they are sent; null while
    // the preferences are not available. Created on first use.
    UndoSendQueue *undoSendQueue();
    // The last send or load error the chat screen shows.
    const std::optional<QString> &sendError() const { return m_sendError; }
    void setSendError(std::optional<QString> text) { m_sendError = std::move(text); }
    void clearSendError()
    {
        m_sendError.reset();
        notifyListeners();
    }

    // ---- socket lifecycle (app_state_socket.cpp)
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

    // ---- resume, push events and post-start (app_state_resume.cpp)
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
    bool appVisible() const { return m_appVisible; }
    int pendingPushedSyncs() const { return static_cast<int>(m_pushedMessageSyncTimers.size()); }

    // ---- stored sessions and saved accounts (app_state_session.cpp)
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

    // ---- session restore at start (app_state_restore.cpp)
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

    // ---- the signed-in session and the current user (app_state_signed_in.cpp)
    void startSignedInSession(qint64 generation);
    QCoro::Task<bool> awaitWithinLimit(qint64 generation, QCoro::Task<> task, Duration limit);
    QCoro::Task<> loadAccountData();
    QCoro::Task<> loadAccountDataStep();
    QCoro::Task<> finishInitialChatSync(qint64 generation);
    QCoro::Task<> refreshCurrentUser();
    QCoro::Task<bool> fetchCurrentUser();
    QCoro::Task<std::optional<QString>> sendEmailVerification();
    QCoro::Task<> refreshSecuritySummary();
    QCoro::Task<> reloadUserAfterVerification();
    bool initialChatSync() const { return m_initialChatSync; }
    const Json &emailVerification() const { return m_emailVerification; }

    // ---- session repair (app_state_repair.cpp)
    QCoro::Task<> startSessionRepair(bool background = false);
    void repairSessionInBackground();
    void dismissSessionRepair();
    void resetSessionHealth();
    bool sessionRepairVisible() const { return m_sessionRepairVisible; }
    bool sessionRepairFailed() const { return m_sessionRepairFailed; }
    bool sessionRepairDismissed() const { return m_sessionRepairDismissed; }
    const QString &sessionRepairStage() const { return m_sessionRepairStage; }

    // ---- the owned services
    SecureStorage &secureStorage() { return *m_secureStorage; }
    ExternalAuthPendingStore &externalAuthPending();
    ChatDraftStore &chatDraftStore();
    ChatDrafts &chatDrafts();
    IndexedMessageStore &messageStore() { return *m_messageStore; }
    MessageOutboxStore &outboxStore() { return *m_outboxStore; }
    PendingUploadStore &pendingUploads() { return *m_pendingUploads; }
    MessageWarmCache &warmCache() { return *m_warmCache; }
    NativeOfflineBridge &offlineBridge() { return *m_offlineBridge; }
    ContactBookSync &contactBook() { return *m_contactBook; }
    WebRTCService &webRtc() { return *m_webRtc; }
    ChannelBroadcastService &channelBroadcasts() { return *m_channelBroadcasts; }
    GroupCallService &groupCalls() { return *m_groupCalls; }
    RegistrationIdentityService &registrationIdentity() { return *m_registrationIdentity; }
    // The vault's view for this state's values (a new one for every use).
    TokenStorage tokenStorage() const;
    // Phone lookups over this state's client; a new one for every use.
    std::unique_ptr<PhoneIdentityApi> makePhoneIdentityApi();

    // ---- sign-in flows (app_state_sign_in.cpp). Each ends in a
    // `SignInOutcome`: signed in, the step it asks for next, or an error
    // text to show. `isCurrent` answers whether the screen still wants the
    // result.
    using IsCurrent = std::function<bool()>;
    QCoro::Task<SignInOutcome> login(QString email, QString password, bool addingAccount, IsCurrent isCurrent);
    QCoro::Task<SignInOutcome> registerAccount(QString username, QString email, QString password, bool addingAccount,
                                               IsCurrent isCurrent);
    QCoro::Task<SignInOutcome> loginWithTwoFactor(QString userId, QString code, bool addingAccount,
                                                  IsCurrent isCurrent);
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

    // ---- accounts: add, switch, remove, sign-out (app_state_accounts.cpp)
    // Makes the account current and stores it; fails with a StateError
    // whose message is the text to show. The signed-in session is started
    // by the sign-in and switch operations (`activateAndStart`).
    QCoro::Task<> activateAccount(UserPtr user, QString accessToken, std::optional<QString> refreshToken,
                                  bool awaitPersistence = true);
    QCoro::Task<> activateAndStart(UserPtr user, QString accessToken, std::optional<QString> refreshToken,
                                   bool awaitPersistence = true);
    QCoro::Task<std::optional<QString>> addAccountFromSignIn(Json result, IsCurrent isCurrent,
                                                             bool addingAccount = false);
    QCoro::Task<std::optional<QString>> switchAccount(QString userId);
    QCoro::Task<> updateSavedAccount();
    QCoro::Task<> removeSavedAccount(QString userId);
    QCoro::Task<> forgetAllAccounts();
    std::vector<Json> savedAccountsForDisplay() const;
    QCoro::Task<> logout();

    // ---- restriction, bans and forced sign-out (app_state_restriction.cpp)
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

    // ---- a 401 from the REST client (app_state_unauthorized.cpp): one that
    // ends the session held now signs out as the socket's does; one that only
    // threatens it starts a background repair.
    void handleUnauthorized(const UnauthorizedRequest &request);
    static bool isSessionRevoked(const std::optional<QString> &heldToken, const UnauthorizedRequest &request);

Q_SIGNALS:
    // The listeners' notification: every screen that reads the state redraws.
    void changed();
    // Realtime event maps for screens (entity bans and the like).
    void realtimeEvent(const Json &event);
    // The open chat changed (none: no chat is open).
    void openChatNotifier(const std::optional<QString> &chatId);
    // A text for the open chat's composer.
    void composerInsertions(const QString &text);
    // Every thread event of the socket, in arrival order, after the root
    // message's change was announced through changed().
    void threadEvent(const Json &event);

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

    // The application events of the socket, bound on every new socket, and
    // the one table that takes each to its area (session/app_state_socket_routes.cpp).
    SocketEventRoutes &socketRoutes();
    void onSocketEvent(const QString &event, const Json &payload);

    // stored sessions internals
    QCoro::Task<bool> runTokenWrite(std::optional<SharedTask<bool>> previous, qint64 generation);
    QCoro::Task<bool> runSessionWrite(std::optional<SharedTask<bool>> previous, qint64 generation);
    QCoro::Task<> deleteStoredSession();
    void putSavedAccount(const QString &userId, SavedAccountSession account);
    void eraseSavedAccount(const QString &userId);
    void setMediaScope();

    // restore internals
    QCoro::Task<> restoreAttempt();
    QCoro::Task<> runRestoreAtStart();
    QCoro::Task<bool> clearAfterExplicitSignOut();
    QCoro::Task<> restoreLocalAppearance();
    QCoro::Task<> acceptPendingCall();
    void onConnectivity(const QStringList &kinds);
    QCoro::Task<> afterAccountData(qint64 generation);

    // signed-in session internals
    QCoro::Task<> runSignedInSession(qint64 generation);
    QCoro::Task<bool> applySignedInUser();

    // sign-in internals
    std::optional<QString> limitText(const QString &userId, bool addingAccount) const;

    // restriction internals
    void noteServerTime(const Json &payload);

    // repair internals
    QCoro::Task<> repairSession(qint64 generation, bool showPanel);
    bool ownsSession(qint64 generation) const { return !m_disposed && m_sessionGeneration == generation; }

    AppStateDeps m_deps;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    // ---- fields of the session, accounts and settings area. Later areas
    // (sign-in, restrictions, appearance, contacts, settings) add theirs.
    QHash<QString, QString> m_contactAliases;
    std::unique_ptr<NativeOfflineBridge> m_offlineBridge;
    // The device's refresh recovery key and phone secret, kept for the run.
    std::unique_ptr<RegistrationIdentityService> m_registrationIdentity;
    std::unique_ptr<PhoneDeviceSecret> m_phoneDeviceSecret;
    std::unique_ptr<VelminaApi> m_api;
    std::unique_ptr<ContactBookSync> m_contactBook;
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
    std::optional<SharedTask<bool>> m_sessionRepairFuture;
    std::optional<SharedTask<bool>> m_currentUserFetchFuture;
    Timer m_healthTimer;
    bool m_appVisible = true;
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
    bool m_disposed = false;
    std::unique_ptr<SecureStorage> m_secureStorage;
    std::unique_ptr<ExternalAuthPendingStore> m_externalAuthPending; // first use
    UserPtr m_currentUser;
    std::optional<QString> m_accessToken;
    std::optional<QString> m_refreshToken;
    bool m_switchingAccount = false;
    qint64 m_sessionGeneration = 0;
    // The generation the current socket's guard accepts (see createSocket).
    std::shared_ptr<qint64> m_socketGeneration;
    qint64 m_signInAttempt = 0;
    // In record order; the current session is among them once it is known.
    std::vector<std::pair<QString, SavedAccountSession>> m_savedAccounts;
    bool m_savedAccountsLoaded = false;
    qint64 m_savedAccountsRevision = 0;
    Json m_emailVerification = Json::object();
    qint64 m_activityVersion = 0;
    std::optional<QString> m_lastError;
    bool m_restoreCompleted = false;
    bool m_sessionReady = false;
    bool m_restoreFailed = false;
    int m_restoreAttempts = 0;
    Timer m_restoreRetryTimer;
    std::optional<SharedTask<bool>> m_initializeFuture;
    bool m_socketConnected = false;
    bool m_online = true;
    Timer m_notifyTimer;
    ChangedChats m_pendingChange;
    // What listeners read between deliveries.
    const ChangedChats m_everythingChanged = ChangedChats::all();
    // The change being delivered, its notifier's own while it runs.
    const ChangedChats *m_lastChange = &m_everythingChanged;
    bool m_initialChatSync = false;
    std::optional<QMetaObject::Connection> m_connectivitySubscription;
    std::optional<QStringList> m_lastConnectivity;
    QStringList m_notices;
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

    // ---- fields of the chats and messages area read here
    std::unique_ptr<MessageWarmCache> m_warmCache;
    std::unique_ptr<IndexedMessageStore> m_messageStore;
    std::optional<QString> m_openChatId;
    std::optional<QString> m_sendError;

    // ---- fields of the sending area read here
    std::unique_ptr<ChatDraftStore> m_chatDraftStore; // first use
    std::unique_ptr<ChatDrafts> m_chatDrafts;         // first use
    std::unique_ptr<UndoSendQueue> m_undoSendQueue;   // first use
    std::optional<Json> m_localNotesLastMessage;
    Timer m_uploadResumeTimer;
    std::unique_ptr<PendingUploadStore> m_pendingUploads;
    std::unique_ptr<MessageOutboxStore> m_outboxStore;

    // ---- fields of the calls and broadcasts area read here
    std::unique_ptr<WebRTCService> m_webRtc;
    std::unique_ptr<ChannelBroadcastService> m_channelBroadcasts;
    std::unique_ptr<GroupCallService> m_groupCalls;
    std::unique_ptr<CallIceConfigurationCache> m_iceConfigCache;
    std::unique_ptr<PendingCallIceBuffer> m_pendingIce;
    std::unique_ptr<channel::MethodChannel> m_liveSessionChannel;
    bool m_liveSessionEndRequested = false;
    Timer m_officialStoryTimer;
    Timer m_pendingOfferTimer;

    std::unique_ptr<SocketEventRoutes> m_socketRoutes; // first use

    // ---- the areas; declared last, so they go first and still see the
    // services above while they go
    std::unique_ptr<ChatsState> m_chatsArea;
    std::unique_ptr<ContactsState> m_contactsArea;
    std::unique_ptr<ChatStates> m_chatStatesArea;
    std::unique_ptr<MessagesState> m_messagesArea;
    std::unique_ptr<SendingState> m_sendingArea;
    std::unique_ptr<MediaSendState> m_mediaArea;
    std::unique_ptr<MessagePreviews> m_previewsArea;
    std::unique_ptr<ActivityState> m_activityArea;
    std::unique_ptr<DraftsState> m_draftsArea;
    std::unique_ptr<ChatFoldersState> m_foldersArea;
    std::unique_ptr<ChatSearch> m_searchArea;
    std::unique_ptr<MessageNotifications> m_notificationsArea;
    std::unique_ptr<ChatMessageView> m_messageViewArea;
    std::unique_ptr<ChatWallpapers> m_wallpapersArea;
    std::unique_ptr<ChatActions> m_chatActionsArea;
    std::unique_ptr<MessageActions> m_messageActionsArea;
    std::unique_ptr<AppearanceSettings> m_appearanceArea;
    std::unique_ptr<AccountSettings> m_accountSettingsArea;
    std::unique_ptr<ExternalSignIn> m_externalSignInArea;
    std::unique_ptr<CloudDisk> m_cloudDiskArea;
    std::unique_ptr<CallsStandIn> m_callsArea;
    std::unique_ptr<StoriesStandIn> m_storiesArea;
};

} // namespace velmina
