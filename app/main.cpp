#include "app_entry.h"

#include "channel/binary_messenger.h"
#include "config/app_version.h"
#include "config/endpoint_manager.h"
#include "config/performance_settings.h"
#include "state/winter/winter_backup.h"
#include "state/winter/winter_game.h"
#include "state/winter/winter_theme_preferences.h"
#include "config/preferences.h"
#include "platform/icon_theme.h"
#include "platform/connectivity.h"
#include "platform/desktop_window.h"
#include "platform/notification_center.h"
#include "platform/system_appearance.h"
#include "platform/data_protection.h"
#include "platform/call_media_environment.h"
#include "platform/windows_shell.h"
#include "platform/video_player.h"
#include "api/http_transport.h"
#include "startup/startup.h"
#include "state/app_state.h"
#include <QtCore/QDir>
#include <QtCore/QPointer>
#include "state/media/media_state.h"
#include "state/notifications/message_notifications.h"
#include "state/sending/sending_state.h"
#include "state/calls/calls_state.h"
#include "storage/token_storage.h"
#include "storage/windows_vault.h"
#include "ui/gate/gate_session.h"
#include "ui/auth/sign_in_session.h"
#include "platform/media_recording.h"
#include "startup/velmina_app.h"
#include "services/app_update_service.h"
#include "services/open_link.h"
#include "theme/glass_look_settings.h"
#include "theme/carried_fonts.h"
#include "services/desktop_commands.h"
#include "services/notification_service.h"
#include "services/windows_desktop_service.h"
#include "ui/layout/chat_open_requests.h"
#include "ui/layout/navigator.h"
#include "ui/shell/desktop_shortcuts.h"
#include "ui/shell/qt_desktop.h"
#include "ui/widgets/secondary_click.h"
#include "utils/async.h"
#include "utils/error_report.h"
#include "utils/windows_log.h"

#include "channel/media_channels.h"
#include "channel/method_channel.h"
#include "utils/file_write_queue.h"

#include <QtCore/QFileInfo>
#include <QtGui/QGuiApplication>
#include <QtGui/QPixmapCache>
#include <QtGui/QScreen>
#include <cstdlib>

#include <QtWidgets/QApplication>
#include <QtWidgets/QVBoxLayout>
#include <QtWidgets/QWidget>

using namespace velmina;

namespace {

struct AppProcess {
    SystemClock clock;
    // The one end of the host channel; the areas that talk to the host are
    // handed this one.
    std::unique_ptr<WindowsShell> shell;
    // The fonts the program carries: read at the start, the application's
    // before the interface is made.
    std::unique_ptr<CarriedFonts> fonts;
    std::unique_ptr<Startup> startup;
    // The store of secrets, made by the start-up before anything reads one,
    // and what every TokenStorage shares; handed to whoever keeps secrets.
    std::unique_ptr<DataProtection> dataProtection;
    std::unique_ptr<WindowsVault> vault;
    std::unique_ptr<TokenStorageContext> tokens;
    // The REST transport and the endpoints that the shared state and its
    // socket reach the service through.
    std::unique_ptr<HttpTransport> transport;
    std::unique_ptr<EndpointManager> endpoints;
    // The network reports and the device facts the shared state listens to.
    std::unique_ptr<SystemConnectivity> connectivity;
    std::unique_ptr<PerformanceSettings> performance;
    // The winter look's options and season; the root view reads them.
    std::unique_ptr<WinterThemePreferences> winter;
    // The winter games, with a client of their own for the date check (the
    // app's trust, none of the API client's headers), and the backup hooks
    // of the winter screens.
    std::unique_ptr<HttpTransport> winterDates;
    std::unique_ptr<WinterGame> winterGame;
    std::unique_ptr<WinterBackup> winterBackup;
    QPointer<VelminaApp> app;
    // The glass look, read once the first frame is on screen.
    std::unique_ptr<GlassLookSettings> glassLook;
    // The desktop: the window, tray and taskbar, the keys, the right click
    // and the notifications.
    std::unique_ptr<SecondaryClickBridge> secondaryClick;
    std::unique_ptr<QtDesktopWindow> desktopWindow;
    std::unique_ptr<QtTrayIcon> tray;
    std::unique_ptr<AutostartEntry> autostart;
    std::unique_ptr<DisplayList> displays;
    std::unique_ptr<channel::MethodChannel> videoChannel;
    std::unique_ptr<WindowsDesktopService> desktop;
    DesktopCommands commands;
    std::unique_ptr<NotificationCenter> notificationCenter;
    std::unique_ptr<NotificationService> notifications;
    // The shared state once the interface is made: the notification service
    // asks it for the account activated last.
    QPointer<AppState> state;
    // What the start-up gate reads of the shared state, the update check and
    // the system's link handler.
    std::unique_ptr<AppStateGateSession> gateSession;
    std::unique_ptr<AppStateSignInSession> signInSession;
    std::unique_ptr<AppUpdateService> updates;
    DesktopUrlLauncher launcher;
    channel::BinaryMessenger *messenger = nullptr;
    // The microphone and the camera (generated ones under the tests' switch).
    std::unique_ptr<RecordingDevices> recording;
};

AppProcess &process()
{
    static AppProcess *p = new AppProcess; // lives to the end of the process
    return *p;
}

QCoro::Task<> initWinterLook(AppProcess &p)
{
    if (p.winter)
        p.winter->init(p.app ? p.app->lifecycle() : nullptr, {});
    co_return;
}

QCoro::Task<> initializeDesktop(AppProcess &p, QWidget *window, void *frame, QStringList args)
{
    p.desktopWindow = std::make_unique<QtDesktopWindow>(window, frame);
    if (QtTrayIcon::available())
        p.tray = std::make_unique<QtTrayIcon>();
    p.autostart = createSystemAutostart();
    p.displays = createSystemDisplayList();
    p.videoChannel = std::make_unique<channel::MethodChannel>(*p.messenger, channel::kVideoChannel);
    const QString program = QCoreApplication::applicationFilePath();
    p.desktop = std::make_unique<WindowsDesktopService>(WindowsDesktopService::Deps{
        .clock = p.clock,
        .shell = *p.shell,
        .window = *p.desktopWindow,
        .tray = p.tray.get(),
        .autostart = p.autostart.get(),
        .displays = p.displays.get(),
        .preferences = &p.startup->preferences(),
        .portable = WindowsDesktopService::detectPortable(qEnvironmentVariable("VELMINA_PORTABLE"),
                                                          QFileInfo(program).absolutePath()),
        .programPath = program,
        // The host's answer (or its lack of the method) does not matter.
        .clearNotifications = [] { process().videoChannel->invokeMethod("clearToasts"); },
        .clearImageCache = [] { QPixmapCache::clear(); },
        .exitProcess = [] { std::_Exit(0); },
    });
    auto init = p.desktop->initialize(args);
    co_await std::move(init);
}

QCoro::Task<> loadPerformance(AppProcess &p)
{
    if (p.performance) {
        auto load = p.performance->load();
        co_await std::move(load);
    }
}

QCoro::Task<std::optional<QString>> readAccessToken(TokenStorageContext &context)
{
    TokenStorage tokens(context);
    auto read = tokens.readToken();
    co_return co_await std::move(read);
}

QCoro::Task<> writeSecret(TokenStorageContext &context, QString key, QString value)
{
    TokenStorage tokens(context);
    auto write = tokens.writeValue(key, value);
    co_await std::move(write);
}

QCoro::Task<> initializeNotifications(Clock &clock, NotificationService &service)
{
    auto init = service.initialize();
    auto bounded = waitAtMost(clock, std::chrono::seconds(8), std::move(init));
    co_await std::move(bounded);
}

// Only puts the root view in: whether the window shows is the desktop
// service's choice (a start with the system stays in the tray), or the
// host's fall-back when that service never came up.
void placeInWindow(QWidget *window, QWidget *root)
{
    if (!window || !root)
        return;
    delete window->layout();
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(root);
}

// What the host's application object caught leaving a handler: reported as
// every escaped error is, and the program goes on.
void guardEscapedError(const void *exception)
{
    reportUncaught(*static_cast<const std::exception_ptr *>(exception));
}

// A reply the notification service takes itself (the gate not up yet, or
// signed out) goes the same road as the gate's.
QCoro::Task<> sendFallbackReply(AppState &state, QString accountId, QString chatId, QString text,
                                std::optional<QString> replyTo)
{
    QCoro::Task<std::optional<QString>> sending = state.sending().sendNotificationReply(
        std::move(accountId), std::move(chatId), std::move(text), std::move(replyTo));
    if (const std::optional<QString> error = co_await std::move(sending))
        WindowsLog::write(QStringLiteral("Notifications: the reply was not sent: %1").arg(*error));
}

QCoro::Task<> loadGlassLook(AppProcess &p)
{
    if (p.glassLook)
        p.glassLook->load();
    co_return;
}

} // namespace

namespace {

// "VELMINA_ICE_SERVERS" (a JSON list; the run command and the whole-app
// tests give "[]") replaces the public STUN servers calls fall back to.
CallIceSettings callIceSettings()
{
    CallIceSettings settings;
    if (qEnvironmentVariableIsSet("VELMINA_ICE_SERVERS")) {
        const auto given = parseJson(qgetenv("VELMINA_ICE_SERVERS"));
        settings.defaultIceServers = given && given->is_array() ? *given : Json::array();
    }
    settings.loopbackOnly = qEnvironmentVariableIsSet("VELMINA_GENERATED_MEDIA");
    return settings;
}

// With generated media (the whole-app tests) calls capture test sources,
// play what they receive on a sink that keeps the device's pace and plays
// nowhere, and stay on the loopback address: test machines have no devices
// and no network.
CaptureSources callCaptureSources()
{
    CaptureSources sources;
    if (qEnvironmentVariableIsSet("VELMINA_GENERATED_MEDIA"))
        sources = CaptureSources{QStringLiteral("audiotestsrc wave=sine"), QStringLiteral("videotestsrc"), true,
                                 QStringLiteral("videotestsrc pattern=ball"), QStringLiteral("fakesink sync=true")};
    return sources;
}

// "VELMINA_SITE_ORIGIN" (an https origin; the whole-app tests give the
// test server's) stands for the service's site when the public documents
// are read: tests never reach the real site.
std::function<QUrl(const QString &)> siteDocumentAddress()
{
    const QString origin = qEnvironmentVariable("VELMINA_SITE_ORIGIN").trimmed();
    const QUrl parsed(origin, QUrl::StrictMode);
    if (origin.isEmpty() || !parsed.isValid() || parsed.scheme() != QLatin1String("https") || !parsed.path().isEmpty())
        return {};
    return [origin](const QString &path) { return QUrl(origin + path, QUrl::StrictMode); };
}

} // namespace

extern "C" VELMINA_APP_EXPORT int velmina_app_main(const VelminaHostContext *context)
{
    // Without the host's messenger the app could not reach its window or
    // hear a second start: a host bug, refused rather than limped through.
    if (!context || !context->messenger)
        return 1;
    QStringList arguments;
    for (int i = 1; i < context->argc; ++i)
        arguments.append(QString::fromUtf8(context->argv[i]));
    auto *window = static_cast<QWidget *>(context->window);

    AppProcess &p = process();
    // The process's objects are never destroyed, so nothing flushes the
    // preferences and record files on its way out: the quit and the
    // application's end write what is still queued and wait for the disk.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { FileWriteQueue::shared().flush(); });
    // The writer's thread ends there too, while the process still runs
    // normally: left to the process's end, Windows kills it before the
    // libraries detach, and the exit could hang.
    qAddPostRoutine([] { FileWriteQueue::shared().stop(); });
    p.messenger = static_cast<channel::BinaryMessenger *>(context->messenger);
    p.shell = std::make_unique<WindowsShell>(*p.messenger);
    const AppPaths paths = AppPaths::standard();
    // The fonts the program carries name the text's families and their
    // fallbacks, so that no character's face depends on the fonts the
    // system offers (Wine's are the Linux machine's). Their 4.5 MB are read
    // here; they are installed before any text.
    p.fonts = std::make_unique<CarriedFonts>(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("data/fonts")));
    prepareCallMediaEnvironment(QCoreApplication::applicationDirPath(), paths.cacheDir());
    skipApplicationsOnlyIconTheme();
    StartupHooks hooks;
    hooks.installSecondaryClickBridge = [&p] {
        p.secondaryClick = std::make_unique<SecondaryClickBridge>(p.clock);
        p.secondaryClick->install();
    };
    hooks.initializeDesktopService = [&p, window, frame = context->frame](const QStringList &args) {
        return initializeDesktop(p, window, frame, args);
    };
    hooks.loadPerformanceSettings = [&p] { return loadPerformance(p); };
    hooks.prepareVideoPlayback = [] { return prepareVideoPlayback(); };
    hooks.installVault = [&p, paths] {
        p.dataProtection = createDataProtection(paths);
        p.vault = std::make_unique<WindowsVault>(paths.dataDir(), *p.dataProtection, p.clock);
        p.tokens = std::make_unique<TokenStorageContext>(*p.vault, &p.startup->preferences(), p.clock);
    };
    hooks.createAppState = [&p, paths] {
        // Before the interface and the failure view, the first texts.
        p.fonts->install();
        Preferences &preferences = p.startup->preferences();
        p.transport = std::make_unique<HttpTransport>(p.clock);
        p.endpoints = std::make_unique<EndpointManager>(EndpointManager::configuredDefaultOrigin(), *p.transport,
                                                        &preferences);
        p.endpoints->load();
        p.tokens->setApiOriginSource([endpoints = p.endpoints.get()] { return endpoints->currentApiOrigin(); });
        p.connectivity = std::make_unique<SystemConnectivity>();
        p.performance = std::make_unique<PerformanceSettings>(PerformanceSettings::Deps{
            .preferences = &preferences,
            .shell = p.shell.get(),
            .connectivity = p.connectivity.get(),
            .package = {appVersion(), appBuildNumber()},
            .displayRefreshRate = [] {
                const QScreen *screen = QGuiApplication::primaryScreen();
                return screen ? screen->refreshRate() : 60.0;
            },
            .applyImageCache = {},
        });
        p.winter = std::make_unique<WinterThemePreferences>(
            WinterThemePreferences::Deps{.preferences = preferences, .clock = p.clock});
        p.winterDates = std::make_unique<HttpTransport>(p.clock);
        p.winterGame = std::make_unique<WinterGame>(WinterGame::Deps{
            .preferences = preferences,
            .clock = p.clock,
            .dateTransport = p.winterDates.get(),
            .origin = [&p] { return p.endpoints->currentApiOrigin(); },
        });
        p.winterBackup = std::make_unique<WinterBackup>(preferences);
        p.notificationCenter = createSystemNotificationCenter();
        p.notifications = std::make_unique<NotificationService>(NotificationService::Deps{
            .center = *p.notificationCenter,
            .preferences = &preferences,
            .readAccessToken = [&p] { return readAccessToken(*p.tokens); },
            .writeSecret = [&p](QString key, QString value) { return writeSecret(*p.tokens, key, value); },
            .apiOrigin = [&p] { return p.endpoints->currentApiOrigin(); },
            .send = [&p](HttpRequest request) { return p.transport->send(std::move(request)); },
            .showWindow = [&p] {
                if (p.desktop)
                    spawnDetached(p.desktop->showWindow());
            },
            .activeAccountId = [&p] {
                return p.state ? p.state->notifications().choices().activeAccountId().value_or(QString()) : QString();
            },
        });
        return std::make_unique<AppState>(AppStateDeps{.clock = p.clock,
                                                       .transport = *p.transport,
                                                       .endpoints = *p.endpoints,
                                                       .socketFactory = makeSocketFactory(*p.transport),
                                                       .vault = *p.vault,
                                                       .tokens = *p.tokens,
                                                       .paths = paths,
                                                       .preferences = &preferences,
                                                       .connectivity = p.connectivity.get(),
                                                       .performance = p.performance.get(),
                                                       .messenger = p.messenger,
                                                       .callIce = callIceSettings(),
                                                       .callCapture = callCaptureSources(),
                                                       .trace = {}});
    };
    hooks.createInterface = [&p](AppState &state) -> QWidget * {
        p.state = &state;
        // The notifications are prepared after the first frame, at most 8 s.
        spawnDetached(initializeNotifications(p.clock, *p.notifications));
        // A call ended or declined from a notification reaches the call.
        QObject::connect(p.notifications.get(), &NotificationService::callActionEvents, &state,
                         [&state](const QString &actionId) { state.calls().onNotificationCallAction(actionId); });
        // The call reaches the system's privacy check, the window and the
        // call notifications.
        state.calls().setDesktop(CallDesktop{
            .isAllowed = [&p](WindowsDevice device) { return isAllowed(*p.shell, device); },
            .openPrivacySettings = [](WindowsDevice device) { openPrivacySettings(device); },
            .isFullScreenBusy = [&p] { return p.shell->isFullScreenBusy(); },
            .showWindow = [&p] {
                if (p.desktop)
                    spawnDetached(p.desktop->showWindow());
            },
            .showIncomingCall = [&p](QString body, QString payload, QString title) {
                return p.notifications->showIncomingCall(std::move(body), std::move(payload), std::move(title));
            },
            .showOngoingCall = [&p](QString body, QString payload, std::optional<qint64> startedAt, QString title) {
                return p.notifications->showOngoingCall(std::move(body), std::move(payload), startedAt, std::move(title));
            },
            .clearCallNotification = [&p] { return p.notifications->clearCallNotification(); },
        });
        // Message notifications reach the desktop through the notification
        // and desktop services; there is no download cache yet, so they
        // carry no sender picture.
        state.notifications().setDesktop(NotificationDesktop{
            .flashIfBackground = [&p] {
                if (p.desktop)
                    p.desktop->flashIfBackground();
            },
            .isFullScreenBusy = [&p] { return p.shell->isFullScreenBusy(); },
            .showMessage = [&p](QString body, int id, bool sound, QString title, MessageNotificationOptions options) {
                return p.notifications->showMessage(std::move(body), id, sound, std::move(title), std::move(options));
            },
            .cachedFile = {},
            .withdrawAccount = [&p](QString accountId) { return p.notifications->withdrawAccount(accountId); },
        });
        // The taskbar shows activity while uploads run.
        state.media().setTaskbarProgressHook([&p](TaskbarProgress progress) {
            if (p.shell)
                spawnDetached(p.shell->setTaskbarProgress(progress));
        });
        p.notifications->setReplySender(
            [&state](QString accountId, QString chatId, QString text, std::optional<QString> replyTo) {
                return sendFallbackReply(state, std::move(accountId), std::move(chatId), std::move(text),
                                         std::move(replyTo));
            });
        p.gateSession = std::make_unique<AppStateGateSession>(state);
        p.signInSession = std::make_unique<AppStateSignInSession>(state);
        const PackageInfo package{appVersion(), appBuildNumber()};
        p.updates = std::make_unique<AppUpdateService>(AppUpdateService::Deps{
            .clock = p.clock,
            .send = [&p](HttpRequest request) { return p.transport->send(std::move(request)); },
            .apiOrigin = [&p] { return p.endpoints->currentApiOrigin(); },
            .preferences = &p.startup->preferences(),
            .package = package,
        });
        p.glassLook = std::make_unique<GlassLookSettings>(p.startup->preferences());
        // "VELMINA_GENERATED_MEDIA" (set by the whole-app tests only) puts
        // sources that make their own sound and picture in place of the
        // machine's microphone and camera, which test machines lack.
        p.recording = qEnvironmentVariableIsSet("VELMINA_GENERATED_MEDIA")
                          ? createGeneratedRecordingDevices(p.clock)
                          : createSystemRecordingDevices();
        auto *app = new VelminaApp(VelminaApp::Deps{
            .session = *p.gateSession,
            .signIn = *p.signInSession,
            .clock = p.clock,
            .state = &state,
            .performance = p.performance.get(),
            .desktop = p.desktop.get(),
            .notifications = p.notifications.get(),
            .shell = p.shell.get(),
            .preferences = &p.startup->preferences(),
            .updates = p.updates.get(),
            .launcher = &p.launcher,
            .apiOrigin = [&p] { return p.endpoints->currentApiOrigin(); },
            .versionText = package.version + QLatin1Char('-') + package.buildNumber + QStringLiteral("-windows"),
            .systemTextScale = &velmina::systemTextScale,
            .systemDark = &systemPrefersDark,
            .windowResumed = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; },
            .glassLook = p.glassLook.get(),
            .commands = &p.commands,
            .messenger = p.messenger,
            .recording = p.recording.get(),
            .siteDocument = siteDocumentAddress(),
            .winter = p.winter.get(),
            .winterGame = p.winterGame.get(),
            .winterBackup = p.winterBackup.get(),
            .fallbackFamilies = p.fonts->fallbacks(),
        });
        p.app = app;
        QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, app, [app](Qt::ApplicationState now) {
            app->gate()->onWindowLifecycle(now == Qt::ApplicationActive);
        });
        auto *root = new DesktopShortcuts(
            DesktopShortcuts::Deps{
                .desktop = p.desktop.get(),
                .commands = p.commands,
                .rootNavigator = [app] { return app->navigator(); },
                .enabled = [app] { return app->shortcutsEnabled(); },
                .revealChatList =
                    [app] {
                        if (ChatOpenRequests *requests = app->chatOpenRequests())
                            requests->requestChatList();
                    },
            },
            app);
        return root;
    };
    hooks.loadGlassLook = [&p] { return loadGlassLook(p); };
    // After the first frame; no winter notification is ever scheduled, so
    // the change callback is empty.
    hooks.initWinterPreferences = [&p] { return initWinterLook(p); };
    p.startup = std::make_unique<Startup>(paths, p.clock, arguments, std::move(hooks));
    QObject::connect(p.startup.get(), &Startup::rootWidgetReady, [window](QWidget *root) {
        placeInWindow(window, root);
    });
    QObject::connect(p.startup.get(), &Startup::rebuildRequested, [] {
        QWidget *root = process().startup->rootWidget();
        auto *app = qobject_cast<VelminaApp *>(root);
        if (!app && root)
            app = root->findChild<VelminaApp *>();
        if (app)
            app->rebuild();
    });
    // The installer's quit message and SIGTERM arrive as "quitRequested". The
    // desktop service will save the window state first; until it exists the
    // request must still end the process, never be swallowed.
    QObject::connect(p.shell.get(), &WindowsShell::events, [](const QString &name) {
        if (name == QLatin1String("quitRequested") && !process().desktop)
            QCoreApplication::quit();
    });
    p.startup->prepareProcess();
    if (context->setErrorGuard)
        context->setErrorGuard(&guardEscapedError);
    spawnDetached(p.startup->run());
    return 0;
}
