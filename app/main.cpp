#include "app_entry.h"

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
    QStringList arguments;
    for (int i = 1; context && i < context->argc; ++i)
        arguments.append(QString::fromUtf8(context->argv[i]));
    auto *window = context ? static_cast<QWidget *>(context->window) : nullptr;

    AppProcess &p = process();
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
    p.startup->prepareProcess();
    spawnDetached(p.startup->run());
    return 0;
}
