/*
 * Composes the window's root widget: it creates the services shared by the window, the navigator
 * with the sign-in gate as its first page, and the layers above the pages. Creation order carries
 * meaning, since a later child stacks above earlier ones and later parts take pointers to earlier
 * ones. Changes in the state, the preferences, the performance settings or the desktop come back
 * through small apply methods, which push fresh values into the theme and the text scale. The
 * destructor takes back the callbacks lent to longer-lived services and deletes dependent parts
 * before what they use.
 */
#include "startup/velmina_app.h"

#include "ui/gifts/gift_pages.h"
#include "ui/widgets/animated_emoji.h"
#include "ui/posts/posts_link_pages.h"
#include "ui/stickers/workshop/workshop_pack_preview.h"
#include "ui/broadcasts/live_session_mini_banner.h"
#include "ui/group_call/group_call_screen.h"
#include "ui/broadcasts/broadcast_screen.h"
#include "ui/layout/live_session_mini_banner_placement.h"

#include "state/downloads/downloads_state.h"
#include "storage/token_storage.h"
#include "ui/storage/download_card.h"
#include "ui/storage/yandex_disk_screen.h"
#include "ui/security/account_login_security_screen.h"

#include "config/app_version.h"
#include "config/performance_settings.h"
#include "config/media_urls.h"
#include "config/preferences.h"
#include "platform/app_lifecycle.h"
#include "ui/feature_demo/feature_demo_player.h"
#include "ui/feature_demo/feature_demo_scene.h"
#include "ui/auth/sign_in_window.h"
#include "platform/native_audio.h"
#include "platform/windows_shell.h"
#include "services/call_audio_ownership.h"
#include "services/webrtc_service.h"
#include "services/notification_service.h"
#include "services/security_service.h"
#include "services/media_session_service.h"
#include "services/sound_service.h"
#include "state/calls/calls_state.h"
#include "state/chats/chats_state.h"
#include "state/downloads/downloads_state.h"
#include "state/playback/voice_playback_controller.h"
#include "ui/calls/call_feedback_overlay.h"
#include "ui/calls/call_overlay.h"
#include "ui/playback/full_audio_player_sheet.h"
#include "l10n/app_lang.h"
#include "ui/chat/chat_page_factory.h"
#include "l10n/tr.h"
#include "services/home_surfaces.h"
#include "services/windows_desktop_service.h"
#include "state/app_state.h"
#include "state/settings/appearance_settings.h"
#include "theme/quick_reaction_settings.h"
#include "theme/theme_controller.h"
#include "theme/theme_preferences.h"
#include "ui/chat/chat_detail_screen.h"
#include "ui/chat_look/chat_look.h"
#include "ui/chats/search_moved_hint.h"
#include "ui/contacts/share_chat_picker_screen.h"
#include "ui/glass/glass_scope.h"
#include "api/http_transport.h"
#include "services/app_update_service.h"
#include "state/chat_actions/chat_actions.h"
#include "ui/chat_info/profile_screen.h"
#include "ui/layout/chat_open_requests.h"
#include "ui/layout/legal_document_pages.h"
#include "ui/settings/legal_document_screen.h"
#include "ui/settings/winter_settings_screen.h"
#include "ui/layout/menu_layout.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/winter/winter_clock.h"
#include "ui/winter/winter_snowfall.h"
#include "ui/winter/winter_theme_scope.h"
#include "theme/winter_app_palette.h"
#include "state/winter/winter_theme_preferences.h"
#include "state/calls/call_phase.h"
#include "ui/gate/app_lock_gate.h"
#include "ui/gate/app_update_panel.h"
#include "storage/local_chat_options.h"
#include "ui/shell/battery_saver_notice.h"
#include "ui/shell/main_shell.h"
#include "ui/shell/posts_shell_deps.h"
#include "ui/shell/session_repair_panel.h"
#include "ui/shell/settings_pages.h"
#include "ui/widgets/layout_utils.h"
#include "utils/async.h"

#include <QtGui/QGuiApplication>
#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

// Packs the three factors of the text size without multiplying them here. A system scale that is
// zero, negative or not a number counts as 1.0, so a failed reading cannot collapse the text.
// Scales of 1.5, 1.2 and 1.0 give 1.8, while 2.0, 1.5 and 1.0 would give 3.0 and are held at 2.4.
TextScaler rootTextScaler(double systemScale, double appFontScale, double zoom)
{
    // TextScaler::factor holds the product within 0.7..2.4.
    return TextScaler{.systemScale = systemScale > 0 ? systemScale : 1.0, .appFontScale = appFontScale, .zoom = zoom};
}

// The order of the blocks matters. The lifecycle is settled before the objects that receive
// m_lifecycle, the player and the security service exist before the gate whose page factories pass
// them on, and the gate exists before rebuild(), which dereferences it. Many dependencies are
// pointers that may be null, and a null one leaves out the parts built on it. Objects made with a
// bare new have no member here: this window is their parent and keeps them.
VelminaApp::VelminaApp(Deps deps, QWidget *parent)
    : QWidget(parent)
    , m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("VelminaApp"));
    // The title follows the interface's language, as the window's texts do.
    const auto title = [this] { setWindowTitle(l10n::tr(QStringLiteral("Velmina для Windows"))); };
    // Called once by hand, because codeChanged reports only later switches of the language.
    title();
    connect(&AppLang::instance(), &AppLang::codeChanged, this, title);
    m_media = new MediaSettings(this);
    // Starts on the classic palette. applyPalette() at the end of the constructor replaces it with
    // the stored choice, and without preferences the classic one stays.
    m_theme = new ThemeController(this, AppColorPalette::classic(), m_deps.fallbackFamilies);
    // The wallpapers, chat themes and accents of this window's chats.
    new ChatLook(this);
    // The glass of every screen; its light runs on the clock.
    auto *glass = new VelminaGlassScope(this, &m_deps.clock, m_deps.performance);
    // All three are needed: the look to bind, the settings that decide the performance mode, and
    // the preferences holding the user's choice. The callback reads the preference again at each
    // call instead of keeping its value, so calling applyGlass after a change is enough to pick up
    // the new choice.
    if (m_deps.glassLook && m_deps.performance && m_deps.preferences) {
        std::function<void()> applyGlass =
            bindGlassScope(*glass, *m_deps.glassLook, [performance = m_deps.performance, preferences = m_deps.preferences] {
                return performance->liquidGlassPerformanceMode(loadLiquidGlassPreference(*preferences), true);
            });
        // A liquid-glass choice shows on every screen as soon as it is made.
        connect(m_deps.preferences, &Preferences::changed, glass, [applyGlass](const QString &key) {
            // The signal comes for every changed preference, so the key is compared first. The
            // connection belongs to the glass scope and ends when that object does.
            if (key == QLatin1String(kLiquidGlassChoiceKey))
                applyGlass();
        });
    }
    // Menus open where the user last pressed the mouse in this window.
    new MousePressRecorder(this, m_deps.clock);
    new DesktopScrollBehavior(this);
    new VelminaSystemChrome(this);
    m_overlays = new OverlayHost(this, m_deps.clock);
    // Where the live sessions' mini banners sit: the chat list and the chat
    // page tell it their headers.
    new LiveSessionMiniBannerPlacement(this);
    // How any screen of this window opens a chat in the main shell.
    m_requests = new ChatOpenRequests(this);
    // The public documents' pages for the sign-in pages and the menu.
    new LegalDocumentPages(this, [this](LegalDocumentKind kind) -> QWidget * {
        // Filled when a page is asked for, not when the window is built. The load callback below
        // holds its own copy of this local, because it is called after this factory has returned.
        LegalDocumentLoader::Site site{.clock = m_deps.clock,
                                       .address = m_deps.siteDocument,
                                       .ssl = sslConfigurationFromEnvironment()};
        LegalDocumentScreen::Deps deps{
            .load = [site](QString path, std::function<QCoro::Task<QString>()> copy) {
                return LegalDocumentLoader::loadWithFallback(site, std::move(path), std::move(copy));
            },
            .launcher = m_deps.launcher};
        deps.about.launcher = m_deps.launcher;
        deps.about.version = appVersion();
        deps.about.build = appBuildId();
        // The update check and the support chat are offered only when their service exists.
        // Otherwise these callbacks stay as the Deps struct leaves them.
        if (AppUpdateService *updates = m_deps.updates)
            deps.about.checkUpdate = [updates] { return updates->check(); };
        if (AppState *state = m_deps.state) {
            deps.about.openSupportChat = [state] { return state->chatActions().openSupportChat(); };
            // A guarded pointer, since the callback may be called once the window's request object
            // is gone. It then finds null and finishes without opening a chat.
            const QPointer<ChatOpenRequests> requests(m_requests);
            deps.about.openChat = [requests](const QString &chatId) -> QCoro::Task<> {
                if (requests)
                    requests->open({.chatId = chatId, .title = l10n::tr(QStringLiteral("Поддержка"))});
                co_return;
            };
        }
        return new LegalDocumentScreen(kind, std::move(deps));
    });
    if (m_deps.preferences)
        m_chatOptions = new LocalChatOptions(*m_deps.preferences, this);
    // The double tap's reaction, shared by the chats and the appearance page.
    new QuickReactionSettings(m_deps.preferences, this);
    // Every search hint of the window hears when one of them was seen.
    new SearchMovedHintNotifier(m_deps.preferences, m_deps.clock, this);
    // The home-screen surfaces' answers for every card of the window.
    auto *homeSurfaces = new HomeSurfaces(m_deps.preferences, this);

    // An injected lifecycle wins; otherwise the window makes its own. The own one is also kept in
    // m_ownLifecycle because event() has to attach the native window to it, and it leaves an
    // injected one alone.
    m_lifecycle = m_deps.lifecycle;
    if (!m_lifecycle) {
        m_ownLifecycle = new QtAppLifecycle(this);
        m_lifecycle = m_ownLifecycle;
    }
    // The gift pages' way to the state, the lifecycle and the browser.
    if (m_deps.state)
        new GiftPages(*m_deps.state, m_lifecycle, m_deps.launcher, this);
    // The animated emoji of every screen: their files and frames, and the
    // one timer that moves those playing, at the rate the performance
    // settings allow.
    auto *emojiLibrary = new AnimatedEmojiLibrary(AnimatedEmojiLibrary::kDefaultBudget, QStringLiteral(":/velmina/"), this);
    // The rate comes from a function, so the ticker can ask for it again rather than keep the
    // first answer. Without performance settings it is 45. The connection below tells the ticker
    // when the settings have changed and the rate may differ.
    auto *emojiTicker = new AnimatedEmojiTicker(
        m_deps.clock,
        [performance = m_deps.performance] { return performance ? animatedEmojiFrameRate(*performance) : 45; }, this);
    if (m_deps.performance)
        connect(m_deps.performance, &PerformanceSettings::changed, emojiTicker, &AnimatedEmojiTicker::rateChanged);
    attachAnimatedEmojiServices(this, {emojiLibrary, emojiTicker});
    // The settings' demo sheets play on this window's clock, and rest while
    // it is minimised.
    new FeatureDemoPlayers(this, [this](FeatureDemo demo) -> QWidget * {
        return new FeatureDemoPlayer(featureDemoScene(demo),
                                     {.clock = m_deps.clock,
                                      .lifecycle = m_lifecycle,
                                      .state = m_deps.state});
    });
    // The browser, the app links and the lifecycle of this window's sign-in pages.
    new SignInWindow(SignInWindow::Deps{.launcher = m_deps.launcher, .desktop = m_deps.desktop, .lifecycle = m_lifecycle},
                     this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Only the navigator goes into the layout, where it fills the window without margins. The
    // layers made later are children of the window beside it, so they do not take space from the
    // pages.
    m_navigator = new Navigator(this);
    layout->addWidget(m_navigator);
    // Which pages lie over the shell, translucent ones too: the chat list is
    // in front only while none does.
    new LiveSessionMiniBannerRouteObserver(this, *m_navigator);

    // The app-wide voice and audio player beside the state, and the call
    // audio and ring tones it shares the sound with.
    if (m_deps.state) {
        AppState &state = *m_deps.state;
        // An injected audio backend is used as it is. Otherwise the window creates one and
        // m_ownAudio owns it, while the local pointer hides the difference from the player below,
        // which receives a reference in both cases.
        NativeAudio *audio = m_deps.audio;
        if (!audio) {
            m_ownAudio = createSystemNativeAudio();
            audio = m_ownAudio.get();
        }
        m_callAudio = std::make_unique<CallAudioOwnership>();
        m_mediaSession = std::make_unique<MediaSessionService>(m_deps.messenger);
        SoundService::Host host;
        // Without a shell both ring tone callbacks stay unset and only the beep is supplied.
        // Playing hands the shell's task back to the sound service, while stopping starts the task
        // detached and returns at once, as its caller has nothing to await.
        if (WindowsShell *shell = m_deps.shell) {
            host.playRingtone = [shell](QString file) { return shell->playRingtone(std::move(file)); };
            host.stopRingtone = [shell] { spawnDetached(shell->stopRingtone()); };
        }
        host.beep = [] { QApplication::beep(); };
        m_sounds = std::make_unique<SoundService>(m_deps.clock, std::move(host));
        // The call's ring tones follow its phase.
        // The call takes the sound from the players while its media are open.
        state.webRtc().setCallAudio(m_callAudio.get());
        installDownloadCards(state);
        // Both callbacks hold a raw pointer to the sound service, which this window owns and the
        // state does not. That is why the destructor hands the state empty callbacks before the
        // service is released. Playing is detached, so the calls state does not wait for the ring
        // tone.
        state.calls().setRingtones([sounds = m_sounds.get()](bool incoming) { spawnDetached(sounds->playRingtone(incoming)); },
                                   [sounds = m_sounds.get()] { sounds->stopRingtone(); });
        // Copied to a local so that the voice callback below captures the options themselves and
        // not the window. It is null when there are no preferences.
        LocalChatOptions *options = m_chatOptions;
        m_voicePlayback = new VoicePlaybackController(
            VoicePlaybackController::Deps{
                .clock = m_deps.clock,
                .audio = *audio,
                .tempDir = state.paths().tempDir(),
                .calls = *m_callAudio,
                .mediaSession = *m_mediaSession,
                .preferences = m_deps.preferences,
                .resolveMediaUrl = [&state](const QString &url) { return resolveMediaUrl(state.mediaUrlContext(), url); },
                .downloadToPlaybackFile = [&state](QString url, QString name) -> QCoro::Task<QString> {
                    return state.downloads().service().downloadToPlaybackFile(std::move(url), std::move(name));
                },
                .normalizeVoice = [&state, options] {
                    // The flag belongs to the signed-in account and is looked up at every call, so
                    // a change of account is followed. An empty user id means nobody is signed in:
                    // the scope is then nullopt rather than an empty string. Without stored
                    // options the built-in default answers.
                    const QString me = state.currentUserId();
                    const std::optional<QString> scope = me.isEmpty() ? std::nullopt : std::optional<QString>(me);
                    return options ? options->readFlag(scope, ChatOption::normalizeVoice)
                                   : chatOptionDefault(ChatOption::normalizeVoice);
                },
                .openFullPlayer = {}},
            this);
        // Set after construction, because the callback passes the player itself to the sheet. Both
        // members are read at the moment of the call, so a request that comes after the destructor
        // has cleared the navigator opens nothing.
        m_voicePlayback->setOpenFullPlayer([this] {
            if (m_voicePlayback && m_navigator)
                spawnDetached(showFullAudioPlayerSheet(m_navigator, *m_voicePlayback));
        });
    }

    // The app lock's service, one for the window.
    m_security = m_deps.security;
    // An injected service wins. One is made here only when there is a state, since it needs the
    // state's vault. With neither, m_security stays null and the window runs without a lock.
    if (!m_security && m_deps.state) {
        m_localAuth = createSystemLocalAuthentication();
        // The callbacks below capture these plain pointers, not the window. Either may be null,
        // and each callback then completes without doing anything, so the lock works without a
        // shell or notifications.
        WindowsShell *shell = m_deps.shell;
        NotificationService *notifications = m_deps.notifications;
        m_security = new SecurityService(
            SecurityService::Deps{
                .vault = m_deps.state->vault(),
                .clock = m_deps.clock,
                .localAuth = *m_localAuth,
                .window = {.protectScreen = [shell](bool on) -> QCoro::Task<> {
                               if (!shell)
                                   co_return;
                               // Named before it is awaited (see utils/worker.h).
                               QCoro::Task<> switching = on ? enableScreenProtection(*shell) : disableScreenProtection(*shell);
                               co_await std::move(switching);
                           },
                           .hidePreview = [shell](bool hidden) -> QCoro::Task<> {
                               if (!shell)
                                   co_return;
                               QCoro::Task<> hiding = setTaskbarPreviewHidden(*shell, hidden);
                               co_await std::move(hiding);
                           },
                           .notificationPrivacy = [notifications](bool on) -> QCoro::Task<> {
                               if (notifications)
                                   notifications->setNotificationPrivacyEnabled(on);
                               co_return;
                           }}},
            this);
    }
    // Without a lock service the interface may be used at once.
    if (!m_security)
        m_appLockReady.set(true);
    // Every settings page of this window by its kind, for the pages that
    // name one without holding what it needs (the own profile, links).
    if (m_deps.state)
        new SettingsPages(this, [this](SettingsPage page) {
            // The members are read when a page is built. This copes with a page asked for long
            // after the constructor, and passes null on for security or options when this window
            // has none.
            return buildSettingsPage({.state = *m_deps.state, .security = m_security, .options = m_chatOptions}, page);
        });

    // The page builders are empty functions when there is no state, because what they build
    // dereferences it; the gate can tell from that which pages it may offer. Both branches of each
    // choice are spelled out as std::function, since a bare lambda and an empty function give the
    // conditional operator no common type. The navigator is passed as a function, so the gate
    // reads the member when it needs it and sees null once the destructor has cleared it.
    m_gate = new AuthGate(AuthGate::Deps{.session = m_deps.session,
                                         .signIn = m_deps.signIn,
                                         .clock = m_deps.clock,
                                         .appLockReady = m_appLockReady,
                                         .rootNavigator = [this] { return m_navigator; },
                                         .preferences = m_deps.preferences,
                                         .notifications = m_deps.notifications,
                                         .desktop = m_deps.desktop,
                                         .setUnreadCount = m_deps.desktop ? std::function<void(int)>([desktop = m_deps.desktop](int count) {
                                             desktop->setUnreadCount(count);
                                         })
                                                                          : std::function<void(int)>(),
                                         .shell = m_deps.shell,
                                         .windowResumed = m_deps.windowResumed,
                                         .versionText = m_deps.versionText,
                                         .apiOrigin = m_deps.apiOrigin,
                                         .buildMainShell = m_deps.state ? std::function<QWidget *()>([this] {
                                             // By the time the gate asks for the shell, the
                                             // options, the player, the security service and the
                                             // lifecycle have their final values, as they were set
                                             // before the gate was made. Moving one of those
                                             // blocks below the gate's first rebuild would let the
                                             // shell receive a null pointer.
                                             return new MainShell({.state = *m_deps.state,
                                                                   .clock = m_deps.clock,
                                                                   .requests = *m_requests,
                                                                   .commands = m_deps.commands,
                                                                   .options = m_chatOptions,
                                                                   .voicePlayback = m_voicePlayback,
                                                                   .security = m_security,
                                                                   .lifecycle = m_lifecycle,
                                                                   .recording = m_deps.recording,
                                                                   .shell = m_deps.shell,
                                                                   .messenger = m_deps.messenger,
                                                                   .desktop = m_deps.desktop,
                                                                   .chatPages = &chatPages(),
                                                                   .winterGame = m_deps.winterGame});
                                         })
                                                                        : std::function<QWidget *()>(),
                                         .buildChatPage = m_deps.state ? std::function<QWidget *(const QString &, const QString &)>(
                                             [this](const QString &chatId, const QString &title) -> QWidget * {
                                                 // The close callback travels with the page, so it
                                                 // holds a guarded pointer: closing after the
                                                 // navigator has been deleted does nothing.
                                                 QPointer<Navigator> navigator(m_navigator);
                                                 return chatPages().build({.chatId = chatId, .title = title}, true,
                                                                          [navigator] {
                                                                              if (navigator)
                                                                                  navigator->pop();
                                                                          });
                                             })
                                                                       : std::function<QWidget *(const QString &, const QString &)>(),
                                         .buildProfilePage = m_deps.state ? std::function<QWidget *(const QString &)>(
                                             [this](const QString &ref) -> QWidget * {
                                                 return new ProfileScreen({.state = *m_deps.state, .posts = appPostsDeps(*m_deps.state, m_lifecycle, &chatPages())}, ref);
                                             })
                                                                          : std::function<QWidget *(const QString &)>(),
                                         .buildPostsPage = m_deps.state ? std::function<QWidget *(const QString &)>(
                                             [this](const QString &ref) -> QWidget * {
                                                 return buildPostsLinkPage(*m_deps.state, m_navigator, ref, appPostsDeps(*m_deps.state, m_lifecycle, &chatPages()));
                                             })
                                                                        : std::function<QWidget *(const QString &)>(),
                                         .buildStickerPackPage = m_deps.state ? std::function<QWidget *(const QString &)>(
                                             [this](const QString &code) -> QWidget * {
                                                 return new WorkshopSharedPackScreen(*m_deps.state, code, nullptr);
                                             })
                                                                              : std::function<QWidget *(const QString &)>(),
                                         .buildGroupCallPage = m_deps.state ? std::function<QWidget *(const QString &, const QString &)>(
                                             [this](const QString &chatId, const QString &callId) -> QWidget * {
                                                 return new GroupCallScreen(
                                                     {.state = *m_deps.state, .makeRenderer = groupCallRoomRenderers(*m_deps.state)},
                                                     chatId, callId);
                                             })
                                                                            : std::function<QWidget *(const QString &, const QString &)>(),
                                         .buildBroadcastPage = m_deps.state ? std::function<QWidget *(const QString &, const QString &)>(
                                             [this](const QString &chatId, const QString &broadcastId) -> QWidget * {
                                                 return new ChannelBroadcastScreen({.state = *m_deps.state}, chatId,
                                                                                   broadcastId);
                                             })
                                                                            : std::function<QWidget *(const QString &, const QString &)>(),
                                         .buildSharePicker = m_deps.state ? std::function<QWidget *(const AndroidSharePayload &)>(
                                             [this](const AndroidSharePayload &payload) -> QWidget * {
                                                 // The picker opens the chosen chat through the same
                                                 // factory as the rest of the window, and passes its
                                                 // own close callback along. Unlike the chat page
                                                 // built for the gate, this one is therefore not
                                                 // closed by popping the navigator here.
                                                 return new ShareChatPickerScreen(
                                                     {.state = *m_deps.state,
                                                      .chatPage = [this](const ChatSelection &selection,
                                                                         std::function<void()> close) -> QWidget * {
                                                          return chatPages().build(selection, true, std::move(close));
                                                      }},
                                                     payload);
                                             })
                                                                          : std::function<QWidget *(const AndroidSharePayload &)>(),
                                         .buildAccountSecuritySetup = m_deps.state ? std::function<QWidget *()>([this]() -> QWidget * {
                                             return new AccountLoginSecurityScreen(*m_deps.state, true);
                                         })
                                                                                   : std::function<QWidget *()>(),
                                         .buildCloudDiskPage = m_deps.state ? std::function<QWidget *()>([this]() -> QWidget * {
                                             return new YandexDiskScreen({.state = *m_deps.state});
                                         })
                                                                            : std::function<QWidget *()>(),
                                         .voicePlayback = m_voicePlayback,
                                         .chatOptions = m_chatOptions});
    // The lambda has no captures on purpose: captures live in the lambda object, a temporary that
    // is gone after this statement, while parameters are copied into the coroutine's frame and
    // survive its awaits. The push runs detached because a constructor cannot await it.
    spawnDetached([](Navigator *navigator, AuthGate *gate) -> QCoro::Task<> {
        auto pushing = navigator->push(gate, QStringLiteral("/"));
        co_await std::move(pushing);
    }(m_navigator, m_gate));

    // The layers above every page, bottom first: the mini banners of a live
    // broadcast and of a group call, then the call.
    if (m_deps.state) {
        AppState &state = *m_deps.state;
        // What both banners share is filled in once and copied; each copy then gets the one
        // callback that opens its kind of session. The title callback returns nullopt for a chat
        // the state does not know, which keeps an unknown chat apart from one with an empty title.
        const LiveSessionMiniBannerOverlay::Deps common{
            .broadcasts = state.channelBroadcasts(),
            .calls = state.groupCalls(),
            .clock = m_deps.clock,
            .openChatId = [&state] { return state.openChatId(); },
            .chatTitle = [&state](const QString &chatId) -> std::optional<QString> {
                const ChatPtr chat = state.chats().chatById(chatId);
                return chat ? std::optional<QString>(state.chats().chatTitle(chat.get())) : std::nullopt;
            }};
        LiveSessionMiniBannerOverlay::Deps broadcast = common;
        broadcast.openBroadcast = [this, &state](const ChannelBroadcast &shown) {
            if (m_navigator)
                spawnDetached(openBroadcastFromMiniBanner(m_navigator, state, shown.chatId, shown.id));
        };
        LiveSessionMiniBannerOverlay::Deps call = common;
        call.openGroupCall = [this, &state](const QString &chatId, const QString &callId) {
            if (m_navigator)
                spawnDetached(openGroupCallScreen(m_navigator, state, chatId, callId));
        };
        // The elements of a braced list are evaluated from left to right, so the group call's
        // banner is created second and stacks above the broadcast's. Both are rebuilt when another
        // chat is opened, because their callbacks read the open chat from the state.
        for (auto *overlay :
             {new LiveSessionMiniBannerOverlay(LiveSessionMiniBanner::Kind::broadcast, std::move(broadcast), this),
              new LiveSessionMiniBannerOverlay(LiveSessionMiniBanner::Kind::groupCall, std::move(call), this)})
            connect(&state, &AppState::openChatNotifier, overlay, &LiveSessionMiniBannerOverlay::rebuild);
    }
    if (m_deps.state)
        m_callOverlay = new CallOverlay({.state = *m_deps.state,
                                         .clock = m_deps.clock,
                                         .performance = m_deps.performance,
                                         .messenger = m_deps.messenger},
                                        this);
    // The rating of a finished call, above the call's own layer.
    if (m_deps.state)
        new CallFeedbackOverlay(*m_deps.state, this);
    // The overlay takes both by reference, so it is made only when neither is null. Without a
    // launcher there is no update layer, even if updates can be checked.
    if (m_deps.updates && m_deps.launcher)
        m_updateOverlay = new AppUpdateOverlay(*m_deps.updates, *m_deps.launcher, this);
    if (m_deps.performance)
        new BatterySaverNoticeOverlay(*m_deps.performance, this);
    if (m_deps.state)
        new SessionRepairOverlay(*m_deps.state, this);
    installWinter();
    // The app lock goes above every layer and stays there as layers come;
    // its readiness lets the gate run what waits for a usable app.
    if (m_security)
        m_lockGate = new AppLockGate({.security = *m_security,
                                      .clock = m_deps.clock,
                                      .lifecycle = *m_lifecycle,
                                      .shell = m_deps.shell,
                                      .onReadyChanged = [this](bool ready) { m_appLockReady.set(ready); }},
                                     this);

    // The signal does not say what changed, so both the appearance and the text scale are applied
    // again. That stays cheap for the scale: applyTextScale() compares before it sets.
    if (m_deps.state)
        connect(m_deps.state, &AppState::changed, this, [this] {
            applyAppearance();
            applyTextScale();
        });
    if (m_deps.performance)
        connect(m_deps.performance, &PerformanceSettings::changed, this, &VelminaApp::applyAppearance);
    if (m_deps.desktop) {
        connect(m_deps.desktop, &WindowsDesktopService::zoomChanged, this, &VelminaApp::applyTextScale);
        // What is open is asked before a quit the person asked for, as the
        // way back asks it: a draft is kept, an unsaved edit asks, and a
        // "no" keeps the app running.
        m_deps.desktop->setQuitGuard([self = QPointer<VelminaApp>(this)]() -> QCoro::Task<bool> {
            // The desktop service keeps this guard and may outlive the window. With the window
            // gone there is nothing left to ask, so the quit is allowed.
            if (!self)
                co_return true;
            auto asking = Navigator::mayAllGo(self);
            co_return co_await std::move(asking);
        });
    }
    if (m_deps.preferences)
        connect(m_deps.preferences, &Preferences::changed, this, [this](const QString &key) {
            if (key == QLatin1String(kAppPaletteKey))
                applyPalette();
        });
    // A desktop setting changed while the window was away is seen when the
    // window comes back, whether or not the desktop announced it.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this, homeSurfaces](Qt::ApplicationState now) {
        // Only the return to the active state matters; losing focus or being hidden is ignored.
        if (now != Qt::ApplicationActive)
            return;
        followSystem();
        homeSurfaces->appResumed();
    });
    // The connections above report later changes only, so the current values are pushed in once by
    // hand. followSystem() also applies the text scale, which is why there is no separate call for
    // it. The gate is rebuilt last, when the palette, the theme and the scale are already in
    // place.
    applyPalette();
    applyAppearance();
    followSystem();
    rebuild();
}

namespace {

// The state is passed as a pointer and must outlive the read. The key is taken by value and the
// storage object is a local, so both live in the coroutine's frame until the awaited read has
// finished.
QCoro::Task<std::optional<QString>> readVaultValue(AppState *state, QString key)
{
    TokenStorage tokens = state->tokenStorage();
    auto reading = tokens.readValue(key);
    co_return co_await std::move(reading);
}

// Keeps the key and the storage object in its own frame until the deletion is done, in the same
// way as the read above.
QCoro::Task<> deleteVaultValue(AppState *state, QString key)
{
    TokenStorage tokens = state->tokenStorage();
    auto deleting = tokens.deleteValue(key);
    co_await std::move(deleting);
}

} // namespace

// Lends the download manager a callback that creates a card for a save. The answer tells the
// manager whether a card was made: false when the window is gone, true otherwise. The counter is
// held by a shared pointer because the callback outlives this method, and copies of the callback
// must go on counting together.
void VelminaApp::installDownloadCards(AppState &state)
{
    // Saves that are not shown inline get a card over every page; the ids
    // count up (time-based ones collide) so a card never answers another's
    // notification.
    auto next = std::make_shared<int>(0);
    // Guards against a call after the window is gone. The state needs no such guard, since it owns
    // the manager that makes the call.
    QPointer<VelminaApp> self(this);
    AppState *owner = &state;
    state.downloads().manager().setCardHost(
        [self, owner, next](QString name, QString url, std::optional<DownloadOrigin> origin, bool trusted) {
            // The window must be checked first, as the lines below use its notifications and make
            // it the card's parent.
            if (!self)
                return false;
            *next = *next % 99'999 + 1;
            // The ids run from 1 to 99999 and then start over: 0 gives 1, 99998 gives 99999, and
            // 99999 leaves a remainder of 0 and gives 1 again. Zero is therefore not handed out.
            // The flag callbacks read and delete values in the state's vault.
            DownloadCard::Deps deps{
                .state = *owner,
                .notifications = self->m_deps.notifications,
                .readFlag = [owner](QString key) { return readVaultValue(owner, std::move(key)); },
                .deleteFlag = [owner](QString key) { return deleteVaultValue(owner, std::move(key)); }};
            // The card is a child of the window, which is what keeps it alive; the pointer is not
            // stored here.
            new DownloadCard(std::move(deps), *next, std::move(name), std::move(url), std::move(origin), trusted, self);
            return true;
        });
}

// Works in two stages: first the longer-lived services are cut off from this window, then its
// parts are deleted in the order of their dependence. Members are released after this body and the
// remaining children after them, so whatever needs a member during its own end has to be deleted
// here by hand.
VelminaApp::~VelminaApp()
{
    // The pages close after this body and tell the state so (a chat page
    // clears the open chat); the root view's half-destroyed theme must not
    // hear of it.
    if (m_deps.state) {
        // Removes just the connections whose receiver is this window. Those made to other objects,
        // such as the snowfall or the banners, end with their receivers.
        disconnect(m_deps.state, nullptr, this, nullptr);
        // The state holds a plain pointer to m_callAudio, which is released when this body has
        // finished, so the pointer is taken back first.
        m_deps.state->webRtc().setCallAudio(nullptr);
        m_deps.state->downloads().manager().setCardHost({});
        // The state outlives this window, and its end stops any ring: the
        // window's sound service goes with the window.
        m_deps.state->calls().setRingtones({}, {});
    }
    if (m_deps.performance)
        disconnect(m_deps.performance, nullptr, this, nullptr);
    if (m_deps.desktop) {
        disconnect(m_deps.desktop, nullptr, this, nullptr);
        // An empty guard replaces the one that asks this window's pages, so a later quit no longer
        // depends on them.
        m_deps.desktop->setQuitGuard({});
    }
    if (m_deps.preferences)
        disconnect(m_deps.preferences, nullptr, this, nullptr);
    // The pages go first, while what they share with this window (its open
    // requests, overlays and chat options, made before them and so deleted
    // before them among its children) still exists: the chats workspace
    // hands its request handler back as it goes.
    // The lock's cover goes before the service it asks.
    delete m_lockGate;
    m_lockGate = nullptr;
    delete m_navigator; // the gate with it
    // Cleared at once because callbacks that are still alive test it: the player's request for the
    // full sheet, for one, does nothing when the navigator is null. The gate was a page of the
    // navigator and went with it, so its pointer is cleared too.
    m_navigator = nullptr;
    m_gate = nullptr;
    // The player goes before the call audio and the session it is
    // registered with.
    delete m_voicePlayback;
    m_voicePlayback = nullptr;
}

// Reacts to a few events and then passes every one on to QWidget, so the normal handling is not
// replaced. Changes of the system's theme, palette or font read the system's settings again. A
// show event attaches the native window to the lifecycle, but only to the one this window made
// itself. The handle is taken from window(), the top-level widget, because this widget may sit
// inside a host.
bool VelminaApp::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::ThemeChange:
    case QEvent::ApplicationPaletteChange:
    case QEvent::ApplicationFontChange:
        followSystem();
        break;
    case QEvent::Show:
        // The native window exists from the first show on.
        if (m_ownLifecycle)
            m_ownLifecycle->watchWindow(window()->windowHandle());
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

// Copies the look from the settings into the theme. A font name that is empty or only spaces
// becomes nullopt, meaning no chosen font, so a name of two spaces counts as none. The forced dark
// theme is a separate flag beside the theme key: when battery saving ends, the user's own choice
// is still there and shows again.
void VelminaApp::applyAppearance()
{
    if (m_deps.state) {
        const QString font = m_deps.state->appearance().appFontFamily().trimmed();
        m_theme->setFontKey(font.isEmpty() ? std::nullopt : std::optional(font));
        // "dark" through the night hours when the night theme is on.
        m_theme->setThemeKey(m_deps.state->appearance().effectiveThemeMode());
    }
    // Battery saving forces the dark theme whatever the user chose.
    m_theme->setForceDark(m_deps.performance && m_deps.performance->batterySaverActive());
}

// Works out the palette from the stored choice and the winter settings together, so it is called
// when either changes. The winter pointer may be null and is passed on as it is. Without
// preferences the theme keeps the palette it already has.
void VelminaApp::applyPalette()
{
    if (m_deps.preferences)
        m_theme->setAppPalette(paletteInUse(m_deps.winter, loadAppPalette(*m_deps.preferences)));
}

// Sets up the winter look, or nothing at all without winter preferences. The constructor calls it
// after the lifecycle is known and after the other layers are made, and before the lock's cover:
// the snow then lies over the pages while the cover can lie over the snow.
void VelminaApp::installWinter()
{
    if (!m_deps.winter)
        return;
    // The frame interval is asked for through a function, so a changed performance setting can
    // take effect without a new scheduler. Without those settings a frame lasts 16 ms, about 62 a
    // second. The scheduler is made first because the winter clock below takes a reference to it.
    m_winterFrames = std::make_unique<EventLoopFrameScheduler>(m_deps.clock, [performance = m_deps.performance] {
        return performance ? performance->frameInterval() : Duration(std::chrono::milliseconds(16));
    });
    m_winterClock = new WinterClock({.clock = m_deps.clock,
                                     .frames = *m_winterFrames,
                                     .performance = m_deps.performance,
                                     .lifecycle = m_lifecycle,
                                     .onHidden = &dropWinterFlakeAtlas},
                                    this);
    // A copy of the pointer, so the callback does not depend on the window. The account id is read
    // at each call and is empty when there is no state or nobody is signed in.
    AppState *signedIn = m_deps.state;
    new WinterThemeScope(this, {.preferences = *m_deps.winter,
                                .clock = *m_winterClock,
                                .performance = m_deps.performance,
                                .lifecycle = m_lifecycle,
                                .game = m_deps.winterGame,
                                .backup = m_deps.winterBackup,
                                .accountId = [signedIn] { return signedIn ? signedIn->currentUserId() : QString(); },
                                .buildSettings = [] { return new WinterSettingsScreen; }});
    // The winter palette comes and goes with the look and its colours.
    connect(m_deps.winter, &WinterThemePreferences::changed, this, &VelminaApp::applyPalette);
    AppState *state = m_deps.state;
    WinterSnowfall::Deps snow;
    // Without a state both questions stay unset. With one, they are answered from the state at the
    // moment of asking, so the snowfall sees a call or a sign-in that began after it was made.
    if (state) {
        snow.inCall = [state] { return state->calls().callPhase() != CallPhase::idle; };
        snow.signedIn = [state] { return state->currentUser() != nullptr; };
    }
    // Over every page and layer made so far; the lock's cover goes above.
    m_snowfall = new WinterSnowfall(this, false, std::move(snow));
    // A call or a change of account shows up as a change of the state, so the snowfall checks its
    // conditions again each time.
    if (state)
        connect(state, &AppState::changed, m_snowfall, &WinterSnowfall::refresh);
}

// Creates the factory on the first call and returns the same one afterwards. The state must not be
// null, as it is dereferenced; the callers here are page builders that exist only with a state.
// The first call also fixes the player, the security service, the options and the lifecycle for
// later pages, so it must not come before the constructor has set them. The posts entry is a
// function because it refers to the factory itself: called later, it finds m_chatPages set.
ChatPageFactory &VelminaApp::chatPages()
{
    if (!m_chatPages)
        m_chatPages = new ChatPageFactory({.state = *m_deps.state,
                                           .options = m_chatOptions,
                                           .commands = m_deps.commands,
                                           .playback = m_voicePlayback,
                                           .recording = m_deps.recording,
                                           .shell = m_deps.shell,
                                           .lifecycle = m_lifecycle,
                                           .messenger = m_deps.messenger,
                                           .protection = securityViewerProtection(m_security),
                                           .stickerPicker = true,
                                           .posts = [this] { return appPostsDeps(*m_deps.state, m_lifecycle, &chatPages()); }},
                                          this);
    return *m_chatPages;
}

// Reads what the system reports now and passes it on. Without a function to ask, the system counts
// as light. The text scale is applied here too, because the system's share of it may have changed
// at the same time.
void VelminaApp::followSystem()
{
    m_theme->setSystemDark(m_deps.systemDark && m_deps.systemDark());
    applyTextScale();
}

// Gathers the scale from the system, the user's font setting and the desktop's zoom, each 1.0 when
// its source is absent. With 1.25, 1.1 and 1.0 the factor is 1.375. An equal scaler is not set
// again, so the many state changes that leave the text size alone do not trigger work in the
// widgets that follow it.
void VelminaApp::applyTextScale()
{
    const double system = m_deps.systemTextScale ? m_deps.systemTextScale() : 1.0;
    const double font = m_deps.state ? m_deps.state->appearance().appFontScale() : 1.0;
    const double zoom = m_deps.desktop ? m_deps.desktop->zoom() : 1.0;
    const TextScaler scaler = rootTextScaler(system, font, zoom);
    if (!(scaler == m_media->textScaler()))
        m_media->setTextScaler(scaler);
}

// Sets the locale first, so the content the gate rebuilds finds the new one; child widgets inherit
// it for dates and numbers. Only the code "en" gives English, and any other code, an unknown one
// included, falls back to Russian. The gate must exist when this is called.
void VelminaApp::rebuild()
{
    setLocale(AppLang::code() == QLatin1String("en") ? QLocale(QLocale::English, QLocale::UnitedStates)
                                                     : QLocale(QLocale::Russian, QLocale::Russia));
    m_gate->rebuild();
}

// Both conditions are read afresh at each call: the lock must have let the user in and the session
// must be signed in. Without a lock service the first is true from the constructor on, so signing
// in alone decides.
bool VelminaApp::shortcutsEnabled() const
{
    return m_appLockReady.value() && m_deps.session.tuple().authenticated;
}

} // namespace velmina
