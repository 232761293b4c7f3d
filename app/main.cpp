#include "app_entry.h"

#include "channel/binary_messenger.h"
#include "platform/windows_shell.h"
#include "startup/startup.h"
#include "state/app_state.h"
#include "ui/velmina_app.h"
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
    p.shell = std::make_unique<WindowsShell>(*static_cast<channel::BinaryMessenger *>(context->messenger));
    StartupHooks hooks;
    hooks.createAppState = [&p] { return std::make_unique<AppState>(p.clock); };
    hooks.createInterface = [](AppState &state) -> QWidget * { return new VelminaApp(state); };
    p.startup = std::make_unique<Startup>(AppPaths::standard(), p.clock, arguments, std::move(hooks));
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
