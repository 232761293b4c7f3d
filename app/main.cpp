#include "app_entry.h"

#include "channel/binary_messenger.h"
#include "config/endpoint_manager.h"
#include "config/performance_settings.h"
#include "config/preferences.h"
#include "platform/connectivity.h"
#include "platform/data_protection.h"
#include "platform/windows_shell.h"
#include "api/http_transport.h"
#include "startup/startup.h"
#include "state/app_state.h"
#include "storage/token_storage.h"
#include "storage/windows_vault.h"
#include "startup/velmina_app.h"
#include "theme/glass_look_settings.h"
#include "utils/async.h"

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
    // The glass look, read once the first frame is on screen.
    std::unique_ptr<GlassLookSettings> glassLook;
    channel::BinaryMessenger *messenger = nullptr;
};

AppProcess &process()
{
    static AppProcess *p = new AppProcess; // lives to the end of the process
    return *p;
}

void placeInWindow(QWidget *window, QWidget *root)
{
    if (!window || !root)
        return;
    delete window->layout();
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(root);
    window->show();
}

QCoro::Task<> loadGlassLook(AppProcess &p)
{
    p.glassLook = std::make_unique<GlassLookSettings>(p.startup->preferences());
    p.glassLook->load();
    co_return;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int velmina_app_main(const VelminaHostContext *context)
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
    p.messenger = static_cast<channel::BinaryMessenger *>(context->messenger);
    p.shell = std::make_unique<WindowsShell>(*p.messenger);
    const AppPaths paths = AppPaths::standard();
    StartupHooks hooks;
    hooks.installVault = [&p, paths] {
        p.dataProtection = createDataProtection(paths);
        p.vault = std::make_unique<WindowsVault>(paths.dataDir(), *p.dataProtection, p.clock);
        p.tokens = std::make_unique<TokenStorageContext>(*p.vault, &p.startup->preferences(), p.clock);
    };
    hooks.createAppState = [&p, paths] {
        Preferences &preferences = p.startup->preferences();
        p.transport = std::make_unique<HttpTransport>(p.clock);
        p.endpoints = std::make_unique<EndpointManager>(EndpointManager::configuredDefaultOrigin(), *p.transport,
                                                        &preferences);
        p.endpoints->load();
        p.tokens->setApiOriginSource([endpoints = p.endpoints.get()] { return endpoints->currentApiOrigin(); });
        p.connectivity = std::make_unique<SystemConnectivity>();
        p.performance = std::make_unique<PerformanceSettings>();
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
                                                       .trace = {}});
    };
    hooks.createInterface = [](AppState &state) -> QWidget * { return new VelminaApp(state); };
    hooks.loadGlassLook = [&p] { return loadGlassLook(p); };
    p.startup = std::make_unique<Startup>(paths, p.clock, arguments, std::move(hooks));
    QObject::connect(p.startup.get(), &Startup::rootWidgetReady, [window](QWidget *root) {
        placeInWindow(window, root);
    });
    QObject::connect(p.startup.get(), &Startup::rebuildRequested, [] {
        if (auto *app = qobject_cast<VelminaApp *>(process().startup->rootWidget()))
            app->rebuild();
    });
    // The installer's quit message and SIGTERM arrive as "quitRequested". The
    // desktop service will save the window state first; until it exists the
    // request must still end the process, never be swallowed.
    QObject::connect(p.shell.get(), &WindowsShell::events, [](const QString &name) {
        if (name == QLatin1String("quitRequested"))
            QCoreApplication::quit();
    });
    p.startup->prepareProcess();
    spawnDetached(p.startup->run());
    return 0;
}
