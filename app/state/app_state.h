#pragma once

// The one shared state object of the app: its core (construction, the
// clock, the client, the socket, the session's generation and guards, the
// one coalesced notification, disposal; app_state_core.cpp) and the areas
// it owns and gives out. Each area is a class of its own over `StateArea`
// in state/<area>/: the session (state.session(), state/session/) makes
// the identity the core holds current.

#include "api/result_map.h"
#include "services/call_ice.h"
#include "services/group_call_room.h"
#include "services/peer_connection.h"
#include "models/user.h"
#include "state/changed_chats.h"
#include "config/media_urls.h"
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

class BroadcastMedia;
class BroadcastsState;
class ChannelBroadcastService;
class ChatDraftStore;
class ChatsState;
class CallMedia;
class CallsState;
class StoriesState;
class StickersState;
class GiftsState;
class ChatActions;
class AssistantState;
class MessageActions;
class ChatStates;
class ContactsState;
class MessagesState;
class MediaSendState;
class MediaImageCache;
class MediaServices;
class SendingState;
class SessionState;
class ActivityState;
class AccountSettings;
class AppearanceSettings;
class CloudDisk;
class ExternalSignIn;
class ChatFoldersState;
class ChatMessageView;
class ChatSearch;
class ChatWallpapers;
class PostsEvents;
class DraftsState;
class NotebookState;
class NotebookArchiveHost;
class DownloadsState;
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
class TrustedDeviceStore;
class IndexedMessageStore;
class MessageOutboxStore;
class MessageWarmCache;
class NativeOfflineBridge;
class PendingCallIceBuffer;
class PendingUploadStore;
class RecordFiles;
class PerformanceSettings;
class Preferences;
class PhoneDeviceSecret;
class PhoneIdentityApi;
class DuoStatusApi;
class RegistrationIdentityService;
class Preferences;
class SecureStorage;
class SecureStorageInterface;
class TokenStorage;
class TokenStorageContext;
class VelminaApi;
class WebRTCService;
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
    // The media of one-to-one calls; null: the state's own WebRTCService.
    CallMedia *callMedia = nullptr;
    // The fallback ICE servers and whether calls stay on the loopback.
    CallIceSettings callIce = {};
    // Where calls capture from; the platform's layer carries the media.
    CaptureSources callCapture = {};
    // Null: the platform's layer over `callCapture`.
    std::function<std::unique_ptr<PeerConnectionFactory>()> peerConnections = {};
    // The rooms of the group calls; none takes the build's own room client.
    GroupCallRoomFactory groupCallRooms = {};
    // The media of channel broadcasts; null: their peers over the
    // platform's layer (`peerConnections`, else over `callCapture`).
    std::function<std::unique_ptr<BroadcastMedia>()> broadcastMedia = {};
    // The platform side of the notebook's archive; null: the host's channel.
    NotebookArchiveHost *notebookArchive = nullptr;
    // A whole number below the bound, for the jitter of the reloads that
    // server events ask for; null: the process's system-seeded generator.
    std::function<int(int bound)> randomBelow = {};
    // Told each construction and disposal step by name (diagnostics).
    std::function<void(const QString &step)> trace = {};
};

class AppState : public QObject {
    Q_OBJECT
public:
    static constexpr Duration kNotifyWindow = std::chrono::milliseconds(80);

    explicit AppState(AppStateDeps deps, QObject *parent = nullptr);
    ~AppState() override;
    AppState(const AppState &) = delete;
    AppState &operator=(const AppState &) = delete;

    // ---- core (app_state_core.cpp)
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
    // None when an account can be used, else the text why not.
    std::optional<QString> currentAccountToken(const std::optional<QString> &token = std::nullopt,
                                               const std::optional<QString> &userId = std::nullopt) const;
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
    VelminaApi &api() { return *m_api; }
    // The trusted-device tokens the account-security requests carry.
    TrustedDeviceStore &trustedDevices() { return *m_trustedDevices; }
    Clock &clock() const { return m_deps.clock; }
    // Null while the preferences are not available.
    Preferences *preferences() const { return m_deps.preferences; }
    // The account's large records (chat-list cache, hidden and cleared
    // messages, pending reads); null while the preferences are not
    // available.
    RecordFiles *records() const { return m_records.get(); }
    const QHash<QString, QString> &contactAliases() const { return m_contactAliases; }

    // ---- the areas, each a class of its own (state/<area>/)
    SessionState &session() { return *m_sessionArea; }
    const SessionState &session() const { return *m_sessionArea; }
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
    DownloadsState &downloads() { return *m_downloadsArea; }
    ActivityState &activity() { return *m_activityArea; }
    const ActivityState &activity() const { return *m_activityArea; }
    const MessagePreviews &previews() const { return *m_previewsArea; }
    DraftsState &drafts() { return *m_draftsArea; }
    const DraftsState &drafts() const { return *m_draftsArea; }
    NotebookState &notebook() { return *m_notebookArea; }
    ChatFoldersState &folders() { return *m_foldersArea; }
    const ChatSearch &search() const { return *m_searchArea; }
    MessageNotifications &notifications() { return *m_notificationsArea; }
    ChatMessageView &messageView() { return *m_messageViewArea; }
    ChatWallpapers &wallpapers() { return *m_wallpapersArea; }
    PostsEvents &posts() { return *m_postsArea; }
    ChatActions &chatActions() { return *m_chatActionsArea; }
    MessageActions &messageActions() { return *m_messageActionsArea; }
    AssistantState &assistant() { return *m_assistantArea; }
    AppearanceSettings &appearance() { return *m_appearanceArea; }
    const AppearanceSettings &appearance() const { return *m_appearanceArea; }
    AccountSettings &accountSettings() { return *m_accountSettingsArea; }
    const AccountSettings &accountSettings() const { return *m_accountSettingsArea; }
    ExternalSignIn &externalSignIn() { return *m_externalSignInArea; }
    CloudDisk &cloudDisk() { return *m_cloudDiskArea; }
    const CloudDisk &cloudDisk() const { return *m_cloudDiskArea; }
    CallsState &calls() { return *m_callsArea; }
    const CallsState &calls() const { return *m_callsArea; }
    BroadcastsState &broadcasts() { return *m_broadcastsArea; }
    const BroadcastsState &broadcasts() const { return *m_broadcastsArea; }
    StoriesState &stories() { return *m_storiesArea; }
    const StoriesState &stories() const { return *m_storiesArea; }
    StickersState &stickers() { return *m_stickersArea; }
    const StickersState &stickers() const { return *m_stickersArea; }
    GiftsState &gifts() { return *m_giftsArea; }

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
    // The host channel's messenger; null without a host (tests).
    channel::BinaryMessenger *messenger() const { return m_deps.messenger; }
    PerformanceSettings *performanceSettings() const { return m_deps.performance; }
    // The operating system's network reports; null: always online.
    Connectivity *connectivity() const { return m_deps.connectivity; }
    // The open chat (trimmed, never empty); the messages area sets it and
    // openChatNotifier tells every change.
    const std::optional<QString> &openChatId() const { return m_openChatId; }
    void setOpenChatId(std::optional<QString> chatId);
    // The chat is the open one and the window is shown (the session's
    // resume tells which).
    bool isChatOpen(const QString &chatId) const;
    bool appVisible() const { return m_appVisible; }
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

    // What the media URL rules read: the active and the built-in origin and
    // the media session.
    MediaUrlContext mediaUrlContext() const;
    // The one cache of the pictures of messages and avatars, in
    // `AppPaths::pictureCacheDir`.
    MediaImageCache &mediaImages();
    // The passive work queue, decoder leases, memory caches and frame grabs.
    MediaServices &mediaServices() { return *m_mediaServices; }

    // ---- the owned services
    SecureStorage &secureStorage() { return *m_secureStorage; }
    // The vault itself (the app lock's values live in its primary front).
    SecureStorageInterface &vault() const { return m_deps.vault; }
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
    const ChannelBroadcastService &channelBroadcasts() const { return *m_channelBroadcasts; }
    GroupCallService &groupCalls() { return *m_groupCalls; }
    RegistrationIdentityService &registrationIdentity() { return *m_registrationIdentity; }
    // The vault's view for this state's values (a new one for every use).
    TokenStorage tokenStorage() const;
    // Phone lookups over this state's client; a new one for every use.
    std::unique_ptr<PhoneIdentityApi> makePhoneIdentityApi();
    // The shared statuses of two people over this state's client, made at first use.
    DuoStatusApi &duoStatus();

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
    // The one writer of the session's identity below (user, tokens,
    // generation, sign-in attempt, socket, the window's visibility).
    friend class SessionState;

    void trace(const char *step) const;
    void onEndpointChanged();
    void onPerformanceSettingsChanged();
    void onPhoneContactBookChanged(const QHash<QString, QString> &matches);

    AppStateDeps m_deps;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);

    // ---- the core's own: the services, the client and the session's
    // identity that every area reads (the session area writes it)
    QHash<QString, QString> m_contactAliases;
    std::unique_ptr<NativeOfflineBridge> m_offlineBridge;
    // The device's refresh recovery key and phone secret, kept for the run.
    std::unique_ptr<RegistrationIdentityService> m_registrationIdentity;
    std::unique_ptr<PhoneDeviceSecret> m_phoneDeviceSecret;
    std::unique_ptr<TrustedDeviceStore> m_trustedDevices; // read by m_api, so declared before it
    std::unique_ptr<VelminaApi> m_api;
    std::unique_ptr<DuoStatusApi> m_duoStatus; // over m_api, so declared after it
    std::unique_ptr<ContactBookSync> m_contactBook;
    std::shared_ptr<VelminaSocket> m_socket;
    bool m_appVisible = true;
    bool m_disposed = false;
    std::unique_ptr<SecureStorage> m_secureStorage;
    std::unique_ptr<ExternalAuthPendingStore> m_externalAuthPending; // first use
    UserPtr m_currentUser;
    std::optional<QString> m_accessToken;
    std::optional<QString> m_refreshToken;
    qint64 m_sessionGeneration = 0;
    // The generation the current socket's guard accepts (see createSocket).
    std::shared_ptr<qint64> m_socketGeneration;
    qint64 m_signInAttempt = 0;
    qint64 m_activityVersion = 0;
    Timer m_notifyTimer;
    ChangedChats m_pendingChange;
    // What listeners read between deliveries.
    const ChangedChats m_everythingChanged = ChangedChats::all();
    // The change being delivered, its notifier's own while it runs.
    const ChangedChats *m_lastChange = &m_everythingChanged;
    QStringList m_notices;
    std::unique_ptr<MediaImageCache> m_mediaImages; // first use
    std::unique_ptr<MediaServices> m_mediaServices;

    // ---- fields of the chats and messages area read here
    std::unique_ptr<MessageWarmCache> m_warmCache;
    std::unique_ptr<IndexedMessageStore> m_messageStore;
    std::optional<QString> m_openChatId;
    std::optional<QString> m_sendError;

    // ---- fields of the sending area read here
    std::unique_ptr<ChatDraftStore> m_chatDraftStore; // first use
    std::unique_ptr<ChatDrafts> m_chatDrafts;         // first use
    std::unique_ptr<UndoSendQueue> m_undoSendQueue;   // first use
    std::unique_ptr<PendingUploadStore> m_pendingUploads;
    std::unique_ptr<RecordFiles> m_records;
    std::unique_ptr<MessageOutboxStore> m_outboxStore;

    // ---- fields of the calls and broadcasts area read here
    std::unique_ptr<WebRTCService> m_webRtc;
    std::unique_ptr<ChannelBroadcastService> m_channelBroadcasts;
    std::unique_ptr<GroupCallService> m_groupCalls;
    std::unique_ptr<CallIceConfigurationCache> m_iceConfigCache;
    std::unique_ptr<PendingCallIceBuffer> m_pendingIce;
    std::unique_ptr<channel::MethodChannel> m_liveSessionChannel;

    // ---- the areas; declared last, so they go first and still see the
    // services above while they go
    std::unique_ptr<SessionState> m_sessionArea;
    std::unique_ptr<ChatsState> m_chatsArea;
    std::unique_ptr<ContactsState> m_contactsArea;
    std::unique_ptr<ChatStates> m_chatStatesArea;
    std::unique_ptr<MessagesState> m_messagesArea;
    std::unique_ptr<SendingState> m_sendingArea;
    std::unique_ptr<MediaSendState> m_mediaArea;
    std::unique_ptr<DownloadsState> m_downloadsArea;
    std::unique_ptr<MessagePreviews> m_previewsArea;
    std::unique_ptr<ActivityState> m_activityArea;
    std::unique_ptr<DraftsState> m_draftsArea;
    std::unique_ptr<NotebookState> m_notebookArea;
    std::unique_ptr<ChatFoldersState> m_foldersArea;
    std::unique_ptr<ChatSearch> m_searchArea;
    std::unique_ptr<MessageNotifications> m_notificationsArea;
    std::unique_ptr<ChatMessageView> m_messageViewArea;
    std::unique_ptr<ChatWallpapers> m_wallpapersArea;
    std::unique_ptr<PostsEvents> m_postsArea;
    std::unique_ptr<ChatActions> m_chatActionsArea;
    std::unique_ptr<MessageActions> m_messageActionsArea;
    std::unique_ptr<AssistantState> m_assistantArea;
    std::unique_ptr<AppearanceSettings> m_appearanceArea;
    std::unique_ptr<AccountSettings> m_accountSettingsArea;
    std::unique_ptr<ExternalSignIn> m_externalSignInArea;
    std::unique_ptr<CloudDisk> m_cloudDiskArea;
    std::unique_ptr<CallsState> m_callsArea;
    std::unique_ptr<BroadcastsState> m_broadcastsArea;
    std::unique_ptr<StoriesState> m_storiesArea;
    std::unique_ptr<StickersState> m_stickersArea;
    std::unique_ptr<GiftsState> m_giftsArea;
};

} // namespace velmina
