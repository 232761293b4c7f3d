// AppState's skeleton: construction in its fixed order, listener
// notification with its 80 ms coalescing, notices, identity, the guards of
// asynchronous work, the device identity and disposal.

#include "state/app_state.h"
#include "api/duo_status_api.h"
#include <QtCore/QDebug>
#include "storage/startup_snapshot_storage.h"
#include "state/session/session_state.h"
#include "state/wait_guard.h"

#include <utility>

#include "state/activity/activity_state.h"
#include "services/broadcast_peer_media.h"
#include "state/broadcasts/broadcasts_state.h"
#include "state/calls/calls_state.h"
#include "state/stickers/stickers_state.h"
#include "state/gifts/gifts_state.h"
#include "state/stories/stories_state.h"
#include "state/chat_actions/chat_actions.h"
#include "state/assistant/assistant_state.h"
#include "state/chat_states/chat_states.h"
#include "state/message_actions/message_actions.h"
#include "state/chats/chats_state.h"
#include "state/drafts/drafts_state.h"
#include "state/notebook/notebook_state.h"
#include "state/folders/chat_folders_state.h"
#include "state/message_view/chat_message_view.h"
#include "state/notifications/message_notifications.h"
#include "state/search/chat_search.h"
#include "state/settings/account_settings.h"
#include "state/settings/appearance_settings.h"
#include "state/settings/cloud_disk.h"
#include "state/settings/external_sign_in.h"
#include "state/posts/posts_events.h"
#include "state/wallpapers/chat_wallpapers.h"
#include "state/contacts/contacts_state.h"
#include "state/messages/messages_state.h"
#include "state/previews/message_previews.h"
#include "state/sending/sending_state.h"
#include "state/media/media_state.h"
#include "state/downloads/downloads_state.h"
#include "services/media_image_cache.h"
#include "services/media_services.h"
#include "services/livekit/livekit_room.h"

#include "channel/method_channel.h"
#include "utils/async.h"
#include "config/endpoint_manager.h"
#include "config/performance_settings.h"
#include "l10n/tr.h"
#include "storage/chat_draft_store.h"
#include "offline/chat_drafts.h"
#include "offline/undo_send_queue.h"
#include "storage/message_outbox_store.h"
#include "storage/native_offline_bridge.h"
#include "services/call_services.h"
#include "services/contact_book_sync.h"
#include "storage/message_warm_cache.h"
#include "storage/pending_upload_store.h"
#include "storage/trusted_device_store.h"
#include "models/access_token.h"
#include "storage/external_auth_pending_store.h"
#include "storage/indexed_message_store.h"
#include "storage/phone_device_secret.h"
#include "api/phone_identity_api.h"
#include "storage/registration_identity_service.h"
#include "storage/secure_storage.h"
#include "storage/token_storage.h"
#include "api/upload_support.h"
#include "api/velmina_api.h"
#include "storage/record_files.h"
#include "utils/async.h"

namespace velmina {

// Order matters here: later members take references, raw pointers or callbacks to earlier ones.
// The areas receive *this while it is only partly built, so an area's constructor can use no
// member created below it. m_api in particular is still null until every area exists.
AppState::AppState(AppStateDeps deps, QObject *parent)
    : QObject(parent)
    , m_deps(std::move(deps))
{
    // The objects the field defaults create, in declaration order.
    trace("contact aliases");
    m_offlineBridge = std::make_unique<NativeOfflineBridge>(m_deps.preferences);
    trace("offline bridge");
    {
        CaptureSources capture = m_deps.callCapture;
        // Either setting is enough to force loopback: a false capture flag with
        // callIce.loopbackOnly true gives true. The broadcast and group call branches below repeat
        // the same rule, so a change here belongs in all three.
        capture.loopbackOnly = capture.loopbackOnly || m_deps.callIce.loopbackOnly;
        m_webRtc = std::make_unique<WebRTCService>(m_deps.clock, m_deps.callIce.defaultIceServers,
            m_deps.peerConnections ? m_deps.peerConnections() : makeSystemPeerConnectionFactory(capture));
    }
    {
        // A supplied factory replaces the whole broadcast media layer. Without one, the media is
        // built over m_deps.peerConnections if that is set, and over the system factory otherwise.
        std::unique_ptr<BroadcastMedia> media;
        if (m_deps.broadcastMedia) {
            media = m_deps.broadcastMedia();
        } else {
            // The broadcast's own connections over the same layer and
            // devices as calls.
            CaptureSources capture = m_deps.callCapture;
            capture.loopbackOnly = capture.loopbackOnly || m_deps.callIce.loopbackOnly;
            media = std::make_unique<BroadcastPeerMedia>(
                m_deps.peerConnections ? std::shared_ptr<PeerConnectionFactory>(m_deps.peerConnections())
                                       : std::shared_ptr<PeerConnectionFactory>(makeSystemPeerConnectionFactory(capture)),
                BroadcastPeerMediaSettings{.fallbackIceServers = m_deps.callIce.defaultIceServers});
        }
        m_channelBroadcasts = std::make_unique<ChannelBroadcastService>(m_deps.clock, std::move(media));
    }
    {
        GroupCallRoomFactory rooms = m_deps.groupCallRooms;
        // The default factory runs later, once per room, so it captures what it needs up front.
        // The TLS configuration, capture flags, ICE servers and peer connection factory are the
        // values held at construction. The clock is held by reference and the call service by raw
        // pointer, so both must still exist whenever a room is made.
        if (!rooms) {
            CaptureSources capture = m_deps.callCapture;
            capture.loopbackOnly = capture.loopbackOnly || m_deps.callIce.loopbackOnly;
            // Each room carries its own media: the platform's layer over the
            // same devices as one-to-one calls.
            // The room's microphone and speaker are the ones chosen for
            // calls when it is made.
            rooms = [&clock = m_deps.clock, ssl = m_deps.transport.sslConfiguration(), capture,
                     servers = m_deps.callIce.defaultIceServers, layer = m_deps.peerConnections, calls = m_webRtc.get()] {
                std::shared_ptr<PeerConnectionFactory> media =
                    layer ? std::shared_ptr<PeerConnectionFactory>(layer())
                          : std::shared_ptr<PeerConnectionFactory>(makeSystemPeerConnectionFactory(capture));
                media->setAudioDevices(calls->preferredInputDevice, calls->preferredOutputDevice);
                // Anything but a JSON array, null included, becomes an empty list, so the room
                // always receives an iceServers array.
                return makeLiveKitRoom(clock, LiveKitRoomOptions{
                    .ssl = ssl,
                    .media = std::move(media),
                    .peerConfiguration = Json{{"iceServers", servers.is_array() ? servers : Json::array()}},
                });
            };
        }
        m_groupCalls = std::make_unique<GroupCallService>(m_deps.clock, std::move(rooms));
    }
    trace("call services");
    m_warmCache = std::make_unique<MessageWarmCache>(m_deps.vault, m_deps.paths.cacheDir(), m_deps.clock);
    trace("warm cache");
    m_secureStorage = std::make_unique<SecureStorage>(m_deps.vault, m_deps.preferences);
    trace("secure storage");
    m_messageStore = std::make_unique<IndexedMessageStore>();
    trace("message store");
    m_pendingUploads = std::make_unique<PendingUploadStore>(m_deps.preferences, QStringLiteral("pending_upload_jobs_v1"));
    trace("pending uploads");
    // Without preferences m_records stays null, so users of it must allow for that. An empty data
    // directory is passed on as an empty path: appending to it would give "/records", a folder at
    // the root of the drive.
    if (m_deps.preferences)
        m_records = std::make_unique<RecordFiles>(
            m_deps.paths.dataDir().isEmpty() ? QString() : m_deps.paths.dataDir() + QStringLiteral("/records"),
            m_deps.preferences);
    // These two are created ahead of the areas because CallsState is handed both by dereferencing
    // them further down.
    m_iceConfigCache = std::make_unique<CallIceConfigurationCache>(m_deps.clock);
    m_pendingIce = std::make_unique<PendingCallIceBuffer>(m_deps.clock);
    trace("ice cache and buffer");
    m_outboxStore = std::make_unique<MessageOutboxStore>(m_deps.paths);
    trace("outbox store");
    m_sessionArea = std::make_unique<SessionState>(*this);
    m_chatsArea = std::make_unique<ChatsState>(*this);
    m_contactsArea = std::make_unique<ContactsState>(*this);
    m_chatStatesArea = std::make_unique<ChatStates>(*this);
    m_messagesArea = std::make_unique<MessagesState>(*this);
    m_sendingArea = std::make_unique<SendingState>(*this);
    m_mediaArea = std::make_unique<MediaSendState>(*this);
    m_downloadsArea = std::make_unique<DownloadsState>(*this);
    m_previewsArea = std::make_unique<MessagePreviews>(*this);
    m_activityArea = std::make_unique<ActivityState>(*this);
    m_draftsArea = std::make_unique<DraftsState>(*this);
    m_notebookArea = std::make_unique<NotebookState>(*this, m_deps.notebookArchive);
    m_foldersArea = std::make_unique<ChatFoldersState>(*this);
    m_searchArea = std::make_unique<ChatSearch>(*this);
    m_notificationsArea = std::make_unique<MessageNotifications>(*this);
    m_messageViewArea = std::make_unique<ChatMessageView>(*this);
    m_wallpapersArea = std::make_unique<ChatWallpapers>(*this);
    m_postsArea = std::make_unique<PostsEvents>(*this);
    m_chatActionsArea = std::make_unique<ChatActions>(*this);
    m_messageActionsArea = std::make_unique<MessageActions>(*this);
    m_assistantArea = std::make_unique<AssistantState>(*this);
    m_appearanceArea = std::make_unique<AppearanceSettings>(*this);
    m_accountSettingsArea = std::make_unique<AccountSettings>(*this);
    m_externalSignInArea = std::make_unique<ExternalSignIn>(*this);
    m_cloudDiskArea = std::make_unique<CloudDisk>(*this);
    // The calls area works on the supplied media object if there is one, otherwise on m_webRtc.
    // The WebRTC service is created in both cases, because the room factory and the change
    // listener below use it too.
    m_callsArea = std::make_unique<CallsState>(*this,
        m_deps.callMedia ? *m_deps.callMedia : static_cast<CallMedia &>(*m_webRtc), *m_pendingIce, *m_iceConfigCache,
        m_deps.callIce.defaultIceServers);
    m_broadcastsArea = std::make_unique<BroadcastsState>(*this);
    m_mediaServices = std::make_unique<MediaServices>(m_deps.clock, m_deps.messenger, m_deps.performance);
    m_storiesArea = std::make_unique<StoriesState>(*this, m_deps.randomBelow);
    m_stickersArea = std::make_unique<StickersState>(*this);
    m_giftsArea = std::make_unique<GiftsState>(*this);

    // The API client reports account events through these callbacks and the session area acts on
    // them. They look up m_sessionArea only when called, and it already exists by the time the
    // client does.
    VelminaApi::Callbacks callbacks;
    callbacks.onUnauthorized = [this](const UnauthorizedRequest &request) { m_sessionArea->handleUnauthorized(request); };
    callbacks.onAccountRestricted = [this](const Json &body) { m_sessionArea->applyAccountRestriction(body); };
    callbacks.onEntityBanned = [this](const Json &body) { m_sessionArea->applyEntityBan(body); };
    // The session area's result goes back to the API client, so this callback takes part in the
    // refresh and is more than a notification.
    callbacks.onTokensRefreshed = [this](QString access, QString refresh) {
        return m_sessionArea->handleTokensRefreshed(std::move(access), std::move(refresh));
    };
    // The identity service and the trusted device store come before m_api because the client takes
    // the provider of the first and a raw pointer to the second. The store therefore has to stay
    // alive for as long as the client may use it.
    m_registrationIdentity = std::make_unique<RegistrationIdentityService>(m_deps.tokens);
    m_phoneDeviceSecret = std::make_unique<PhoneDeviceSecret>(m_deps.vault);
    // The store sees the vault only as a read and a write function. Both capture its address, so
    // the vault must outlive the store.
    m_trustedDevices = std::make_unique<TrustedDeviceStore>(
        [vault = &m_deps.vault](QString key) { return vault->read(std::move(key)); },
        [vault = &m_deps.vault](QString key, QString value) { return vault->write(std::move(key), std::move(value)); });
    m_api = std::make_unique<VelminaApi>(std::move(callbacks), m_deps.endpoints, m_deps.transport, m_trustedDevices.get());
    m_api->setRecoveryKeyProvider(m_registrationIdentity->provider());
    if (m_deps.preferences)
        m_api->setUploadResumeStore(std::make_shared<UploadResumeStore>(*m_deps.preferences, m_deps.clock));
    trace("api");
    // This needs m_api, which it dereferences, and it precedes initialize() so that the device
    // headers are set before start-up work can send requests.
    deviceIdentity();
    trace("device identity");
    // The contact book reaches the account only through these callbacks. Each reads the state at
    // the moment of the call, so after an account switch the second one returns the new user's id,
    // and nullopt when nobody is signed in.
    m_contactBook = std::make_unique<ContactBookSync>(
        m_deps.clock, [this] { return makePhoneIdentityApi(); },
        [this]() -> std::optional<QString> { return m_currentUser ? std::optional(m_currentUser->id) : std::nullopt; },
        [this](QString key) { return tokenStorage().readValue(std::move(key)); },
        [this](QString key, std::optional<QString> value) -> QCoro::Task<> {
            // The book's records are keyed by their account, and the book
            // asks its own account generation once the write is done.
            const WaitGuard noted(*this);
            // A named local, so that it lives in the coroutine's frame for the whole wait. Key and
            // value are taken by value for the same reason. An absent value deletes the record,
            // while an empty string is still written.
            TokenStorage storage = tokenStorage();
            if (value)
                co_await noted.waitRegardless(WaitGoesOn::OwnAccount, storage.writeValue(std::move(key), std::move(*value)));
            else
                co_await noted.waitRegardless(WaitGoesOn::OwnAccount, storage.deleteValue(std::move(key)));
        });
    // The signal carries no data. The handler is given the current matches, and it ignores a
    // signal that leaves them unchanged.
    connect(m_contactBook.get(), &ContactBookSync::changed, this,
            [this] { onPhoneContactBookChanged(m_contactBook->matchesById()); });
    trace("contact book");
    connect(&m_deps.endpoints, &EndpointManager::activeOriginChanged, this, &AppState::onEndpointChanged);
    trace("endpoint listener");
    // Changes in the three call services go out at once through notifyListeners(), without waiting
    // for the coalescing window. Each also delivers whatever was pending.
    connect(m_webRtc.get(), &WebRTCService::changed, this, &AppState::notifyListeners);
    connect(m_channelBroadcasts.get(), &ChannelBroadcastService::changed, this, &AppState::notifyListeners);
    connect(m_groupCalls.get(), &GroupCallService::changed, this, &AppState::notifyListeners);
    trace("call service listeners");
    if (m_deps.messenger) {
        m_liveSessionChannel = std::make_unique<channel::MethodChannel>(*m_deps.messenger, "velmina/live_session");
        m_liveSessionChannel->setMethodCallHandler(
            [this](const channel::MethodCall &call, std::unique_ptr<channel::MethodResult> result) {
                Json arguments = Json::object();
                // Arguments that are not a map leave an empty object, so the handler below always
                // receives a JSON object.
                if (const auto *map = call.arguments.getIf<channel::EncodableMap>()) {
                    // Only strings, booleans and the two integer widths are carried over; entries
                    // of other types are dropped. For example {"id": "a", "on": true, "level":
                    // 0.5} arrives as {"id": "a", "on": true}.
                    for (const auto &[key, value] : *map) {
                        if (const auto *text = value.getIf<std::string>())
                            arguments[key] = *text;
                        else if (const auto *flag = value.getIf<bool>())
                            arguments[key] = *flag;
                        else if (const auto *small = value.getIf<std::int32_t>())
                            arguments[key] = *small;
                        else if (const auto *large = value.getIf<std::int64_t>())
                            arguments[key] = *large;
                    }
                }
                // The lambda captures nothing on purpose. Its closure is gone at the end of this
                // statement while the coroutine may still be suspended, so everything it needs
                // after a wait comes in as a parameter and is kept in its frame.
                spawnDetached([](WaitGuard noted, CallsState &calls, std::string method, Json args,
                                 std::unique_ptr<channel::MethodResult> reply) -> QCoro::Task<> {
                    auto handling = calls.handleLiveSessionNativeCall(QString::fromStdString(method), std::move(args));
                    // The native side waits for its reply whatever changed;
                    // the call's handling asks its own guards.
                    const std::optional<bool> answer
                        = co_await noted.waitRegardless(WaitGoesOn::CallerChecks, std::move(handling));
                    // There are three possible replies: true, false, or a success without a value
                    // when the handling has no answer. Each path answers the native side exactly
                    // once.
                    if (answer)
                        reply->success(channel::EncodableValue(*answer));
                    else
                        reply->success();
                }(WaitGuard(*this), calls(), call.method, std::move(arguments), std::move(result)));
            });
    }
    trace("live session channel");
    if (m_deps.performance)
        connect(m_deps.performance, &PerformanceSettings::changed, this, &AppState::onPerformanceSettingsChanged);
    trace("performance listener");
    // The streams are subscribed before initialize() starts, so nothing that start-up causes on
    // them can go by unheard.
    m_sessionArea->subscribeServiceStreams();
    trace("service streams");
    // Nothing awaits this, so the constructor can return while initialization is still under way.
    // Code that has just built an AppState can't assume a restored session.
    spawnDetached(m_sessionArea->initialize());
    trace("initialize");
}

// Disposal runs first, while every member it touches still exists, and does nothing if dispose()
// was called earlier. The flag is set to false before it is released, so work still sharing it
// reads that this object is gone.
AppState::~AppState()
{
    dispose();
    *m_alive = false;
    m_alive.reset();
}

// Step names are read as Latin-1, so keep them to plain ASCII. Without a trace callback the call
// costs only the test.
void AppState::trace(const char *step) const
{
    if (m_deps.trace)
        m_deps.trace(QString::fromLatin1(step));
}

// Use this when the affected chats aren't known: listeners are told that any chat may have
// changed. Where they are known, notifyListenersAbout() lets listeners do less.
void AppState::notifyListeners()
{
    notifyListenersAbout(ChangedChats::all());
}

// Delivers synchronously and absorbs a scheduled notification, so a burst waiting on the timer and
// this change reach listeners as one signal. The timer goes before the signal is sent, so a
// listener that schedules again during delivery starts a new window.
void AppState::notifyListenersAbout(const ChangedChats &about)
{
    m_notifyTimer.reset();
    // Restored after: a listener may notify again while this one is
    // delivered, and the later listeners of this one still read what it is
    // about.
    const ChangedChats *outer = m_lastChange;
    // One notification goes out for every message a burst stores, nearly
    // always with nothing pending: then listeners read the notifier's own
    // change, neither merged nor copied.
    if (m_pendingChange.isEmpty()) {
        // m_lastChange points at the caller's object, which may be a temporary, so it is valid
        // only while the signal is being delivered. A listener that needs the change later has to
        // copy it.
        m_lastChange = &about;
        Q_EMIT changed();
        m_lastChange = outer;
        return;
    }
    m_pendingChange.add(about);
    // The pending set is emptied before the signal goes out. What listeners schedule during
    // delivery then collects in a fresh set for the next notification and isn't lost.
    const ChangedChats merged = std::exchange(m_pendingChange, {});
    m_lastChange = &merged;
    Q_EMIT changed();
    m_lastChange = outer;
}

void AppState::scheduleNotify()
{
    scheduleNotifyAbout(ChangedChats::all());
}

// The window runs from the first change and is not extended by later ones. Changes at 0, 30 and 70
// ms go out together at 80 ms, so a steady stream can't hold notifications back forever.
void AppState::scheduleNotifyAbout(const ChangedChats &about)
{
    m_pendingChange.add(about);
    if (m_notifyTimer)
        return;
    // Only tells the listeners to look again, whoever is signed in by then.
    m_notifyTimer = m_deps.clock.singleShot(kNotifyWindow, [this] {
        // The spent timer is cleared even after disposal. The empty change passed on adds nothing
        // itself: notifyListenersAbout() merges it with what has gathered in m_pendingChange.
        m_notifyTimer.reset();
        if (!m_disposed)
            notifyListenersAbout({});
    });
}

void AppState::bumpActivityVersion()
{
    ++m_activityVersion;
    scheduleNotify();
}

// The text is stored before listeners are told, so they find it in m_notices when the signal
// arrives.
void AppState::pushNotice(const QString &text)
{
    m_notices.append(text);
    notifyListeners();
}

// This is a snapshot of both origins and the session scope. Ask for it anew after an endpoint or
// account change, since an earlier copy doesn't follow.
MediaUrlContext AppState::mediaUrlContext() const
{
    return MediaUrlContext{m_deps.endpoints.currentApiOrigin(), m_deps.endpoints.defaultOrigin(), session().mediaSessionScope()};
}

MediaImageCache &AppState::mediaImages()
{
    if (!m_mediaImages)
        m_mediaImages = std::make_unique<MediaImageCache>(m_deps.transport, m_deps.paths.pictureCacheDir());
    return *m_mediaImages;
}

QString AppState::currentUserId() const
{
    return m_currentUser ? m_currentUser->id : QString();
}

// Returns an error text for the user, and nullopt when the token fits the account; it never
// returns the token itself. Omitted arguments fall back to the current session. With user "7"
// signed in, passing a token and "42" checks that token against "42", while passing only a token
// checks it against "7". With nobody signed in and no user given, even a supplied token yields the
// first message.
std::optional<QString> AppState::currentAccountToken(const std::optional<QString> &token,
                                                     const std::optional<QString> &userId) const
{
    const QString user = userId ? *userId : currentUserId();
    const std::optional<QString> held = token ? token : m_accessToken;
    if (user.isEmpty() || !held)
        return l10n::tr("Не авторизовано");
    if (!SessionState::isTokenForUser(*held, user))
        return l10n::tr("Сессия выбранного аккаунта повреждена. Войдите в аккаунт повторно.");
    return std::nullopt;
}

// Blank parts are skipped and an exact repeat is used once: " Acme " and "X1" give "Acme X1",
// "Acme" and "Acme" give "Acme", and two blanks give "Windows PC". The comparison is of whole
// strings and case-sensitive, so "Acme" and "Acme X1" give "Acme Acme X1".
QString AppState::deviceName(const QString &manufacturer, const QString &model)
{
    QStringList parts;
    for (const QString &part : {manufacturer.trimmed(), model.trimmed()})
        if (!part.isEmpty() && !parts.contains(part))
            parts.append(part);
    return parts.isEmpty() ? QStringLiteral("Windows PC") : parts.join(QLatin1Char(' '));
}

// Device information may be absent, in which case the generic name is sent. The performance
// settings handler calls this again, so information that turns up later replaces it in the
// headers.
void AppState::deviceIdentity()
{
    QString manufacturer, model;
    if (m_deps.performance && m_deps.performance->deviceInfo()) {
        manufacturer = m_deps.performance->deviceInfo()->manufacturer;
        model = m_deps.performance->deviceInfo()->model;
    }
    m_api->setDeviceHeaders(QStringLiteral("VELMINA WINDOWS"), deviceName(manufacturer, model));
}

// A refresh is rescheduled only if one is already running, so a settings change never starts one
// by itself. The "local_notes" chat is left out.
void AppState::onPerformanceSettingsChanged()
{
    deviceIdentity();
    // A new mode takes effect for the open chat's room refresh at once.
    if (m_openChatId && *m_openChatId != u"local_notes" && m_messagesArea->activeChatRefreshRunning())
        m_messagesArea->scheduleActiveChatRefresh(*m_openChatId);
}

// Without an access token there is no session to connect for, so an endpoint change while signed
// out starts nothing.
void AppState::onEndpointChanged()
{
    if (!m_disposed && m_accessToken)
        spawnDetached(m_sessionArea->ensureSocketConnected());
}

// The comparison keeps repeated signals from renaming contacts and redrawing for nothing.
// Listeners are notified without waiting for applyContactNames(), which runs detached and may
// finish later.
void AppState::onPhoneContactBookChanged(const QHash<QString, QString> &matches)
{
    if (matches == m_contactAliases)
        return;
    m_contactAliases = matches;
    if (m_disposed)
        return;
    spawnDetached(m_contactsArea->applyContactNames());
    notifyListeners();
}

TokenStorage AppState::tokenStorage() const
{
    return TokenStorage(m_deps.tokens);
}

// Each call builds a new object over the API client and device secret owned here, so the result
// must not be used after this AppState is gone.
std::unique_ptr<PhoneIdentityApi> AppState::makePhoneIdentityApi()
{
    return std::make_unique<PhoneIdentityApi>(*m_api, *m_phoneDeviceSecret);
}

DuoStatusApi &AppState::duoStatus()
{
    if (!m_duoStatus)
        m_duoStatus = std::make_unique<DuoStatusApi>(*m_api);
    return *m_duoStatus;
}

ExternalAuthPendingStore &AppState::externalAuthPending()
{
    if (!m_externalAuthPending)
        m_externalAuthPending = std::make_unique<ExternalAuthPendingStore>(*m_secureStorage);
    return *m_externalAuthPending;
}

ChatDraftStore &AppState::chatDraftStore()
{
    if (!m_chatDraftStore)
        m_chatDraftStore = std::make_unique<ChatDraftStore>(*m_secureStorage);
    return *m_chatDraftStore;
}

// Created on first use, which also creates the draft store beneath it. dispose() looks at the
// member directly, so closing doesn't bring drafts into being.
ChatDrafts &AppState::chatDrafts()
{
    if (!m_chatDrafts)
        m_chatDrafts = std::make_unique<ChatDrafts>(chatDraftStore(), m_deps.clock);
    return *m_chatDrafts;
}

// Returns null when there are no preferences to keep the queue in, so callers must check the
// result, unlike the reference accessors above.
UndoSendQueue *AppState::undoSendQueue()
{
    if (!m_undoSendQueue && m_deps.preferences)
        m_undoSendQueue = std::make_unique<UndoSendQueue>(m_deps.clock, *m_deps.preferences);
    return m_undoSendQueue.get();
}

// Setting the same chat again is silent. The new id is stored before the signal, so a listener
// that calls isChatOpen() gets the new answer.
void AppState::setOpenChatId(std::optional<QString> chatId)
{
    if (chatId == m_openChatId)
        return;
    m_openChatId = std::move(chatId);
    Q_EMIT openChatNotifier(m_openChatId);
}

// A chat counts as open only while the app is visible: with chat "5" selected and the window
// hidden this is false. No selection never matches, and an empty id is refused outright.
bool AppState::isChatOpen(const QString &chatId) const
{
    return m_appVisible && !chatId.isEmpty() && m_openChatId == chatId;
}

void AppState::requestComposerInsert(const QString &text)
{
    if (!m_disposed)
        Q_EMIT composerInsertions(text);
}

QCoro::Task<ResultMap> AppState::runAiComposer(QString action, QString chatId, QString text)
{
    return m_api->runAiComposer(std::move(action), std::move(chatId), std::move(text));
}

// The order is deliberate: end the waits and requests first, then mark the object disposed, detach
// its listeners, and stop the areas before the services they work with. Put a new step before
// whatever it depends on is closed.
void AppState::dispose()
{
    if (m_disposed)
        return;
    // Media sends learn first that the app is closing: the cancels below
    // then end them without taking their items away.
    m_mediaArea->dispose();
    // What waits on the clock ends now, while everything it may touch on its
    // way out still exists; later waits end at once.
    m_deps.clock.cancelWaits();
    m_api->cancelAll();
    m_deps.transport.cancelAll();
    // A notification still waiting in the window is dropped, not delivered.
    m_notifyTimer.reset();
    m_contactsArea->dispose();
    trace("notify timer");
    // From here on the endpoint, contact book and timer handlers start no new work, even if one is
    // still reached.
    m_disposed = true;
    trace("disposed");
    // Detached before its own dispose(), so a change it reports while closing no longer arrives
    // here.
    m_contactBook->disconnect(this);
    disconnect(&m_deps.endpoints, &EndpointManager::activeOriginChanged, this, &AppState::onEndpointChanged);
    m_contactBook->dispose();
    trace("contact book and endpoint listeners");
    m_sessionArea->dispose();
    trace("health and push timers");
    if (m_deps.performance)
        disconnect(m_deps.performance, nullptr, this, nullptr);
    trace("performance listener");
    trace("service streams and connectivity");
    m_chatsArea->dispose();
    m_messagesArea->dispose();
    m_activityArea->dispose();
    m_draftsArea->dispose();
    m_messageActionsArea->dispose();
    m_appearanceArea->dispose();
    trace("socket and session timers");
    if (m_chatDrafts) {
        m_chatDrafts->dispose();
        trace("drafts flushed");
    }
    m_callsArea->dispose();
    m_storiesArea->dispose();
    trace("call timers");
    // Noted beforehand because closing may clear m_socket; it decides only whether the step is
    // traced. The close itself goes through the session area, already disposed above, so
    // closeCurrentSocket() has to work in that state.
    const bool hadSocket = m_socket != nullptr;
    m_sessionArea->closeCurrentSocket();
    if (hadSocket)
        trace("socket disconnect");
    m_webRtc->dispose();
    m_channelBroadcasts->dispose();
    m_groupCalls->dispose();
    m_warmCache->dispose();
    trace("services");
    m_liveSessionChannel.reset();
}

// ---- the signed-in user as the settings areas change it

UserPtr AppState::mergeCurrentUser(const Json &value) const
{
    // Only an object for the signed-in user is merged. A value for another id is returned as
    // parsed, and one that can't be parsed gives null, which replaceCurrentUser() ignores. Nothing
    // is stored here; the caller decides whether to keep the result.
    UserPtr user = User::fromAny(value);
    if (!user || !m_currentUser || user->id != m_currentUser->id || !value.is_object())
        return user;
    // A partial reply keeps the fields it doesn't mention: {"id": "7", "name": "B"} over {"id":
    // "7", "name": "A", "bio": "x"} gives name "B" and keeps the bio.
    Json merged = m_currentUser->toJson();
    for (const auto &[key, entry] : value.items())
        merged[key] = entry;
    // The loop above has replaced the whole settings map with the incoming one. This puts back a
    // merge with the current settings, so a reply carrying one setting doesn't wipe the others.
    if (const Json *settings = readObject(value, {"settings"}))
        merged["settings"] = mergeSettingsMaps(m_currentUser->settings.value_or(Json::object()), *settings);
    return User::fromJson(merged);
}

// The id check drops a reply that arrives after an account switch: a user "7" can't overwrite a
// signed-in "9". Listeners aren't notified, so a caller that changes something visible must do
// that itself.
void AppState::replaceCurrentUser(UserPtr user)
{
    if (!user || !m_currentUser || user->id != m_currentUser->id)
        return;
    m_currentUser = std::move(user);
}

// A best-effort write: a failure or a timeout is logged and the task still completes normally, so
// callers can't learn from it whether the value was stored.
QCoro::Task<> AppState::writeLegacyValue(QString key, QString value)
{
    const WaitGuard noted(*this);
    StartupSnapshotStorage store = StartupSnapshotStorage::legacy(m_deps.vault);
    // The wait is limited so that slow storage holds the caller for three seconds at most. Key and
    // value are copied in, not moved, because the key is needed again for the log line.
    QCoro::Task<WaitResult> limited = waitAtMost(m_deps.clock, std::chrono::seconds(3), store.write(key, value));
    // The copy is the device's, not an account's; what follows only logs,
    // and the caller awaits it through its own guard.
    const WaitResult written = co_await noted.waitRegardless(WaitGoesOn::CallerChecks, std::move(limited));
    if (written.completed())
        co_return;
    QString why = QStringLiteral("timed out");
    // An unfinished write without an exception means the limit ran out. Otherwise the stored
    // exception is rethrown here just to read its text, and the last handler keeps types outside
    // std::exception from escaping the coroutine.
    if (written.error) {
        try {
            std::rethrow_exception(written.error);
        } catch (const std::exception &error) {
            why = QString::fromUtf8(error.what());
        } catch (...) {
            why = QStringLiteral("unknown error");
        }
    }
    qDebug().noquote() << QStringLiteral("SecureStorage appearance backup unavailable for \"%1\": %2").arg(key, why);
}

} // namespace velmina
