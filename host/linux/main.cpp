// The Linux host: owns the process and the main window, keeps one instance
// per user, loads the app library at run time and hands it the window, the
// arguments and its end of the channels.

#include "app_entry.h"
#include "channel/queued_messenger.h"
#include "desktop_integration.h"
#include "host_startup.h"
#include "host_window.h"
#include "platform/guarded_application.h"
#include "platform/messenger_pump.h"
#include "single_instance.h"
#include "termination_signal.h"
#include "video_frames.h"
#include "api/http_transport.h"
#include "config/endpoint_manager.h"
#include "utils/app_paths.h"
#include "utils/clock.h"

#include <QtCore/QLibrary>
#include <cstdio>

#include <qcoro/qcorotask.h>

using namespace velmina;

namespace {

bool hasDisplay()
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

int main(int argc, char **argv)
{
    if (!hasDisplay()) {
        std::fprintf(stderr, "Velmina needs a graphical display: set DISPLAY (or run it under xvfb-run).\n");
        return 2;
    }
    GuardedApplication application(argc, argv);
    SystemClock clock;
    const std::vector<std::string> arguments = hostArguments(argc, argv);

    SingleInstance instance(clock, instanceSocketPath());
    if (!QCoro::waitFor(instance.ensure(arguments)))
        return 0;

    QLibrary library(appLibraryPath());
    QString error;
    const VelminaAppMain entry = loadAppEntry(library, &error);
    if (!entry) {
        std::fprintf(stderr, "Velmina: cannot load the app library %s: %s\n", qPrintable(library.fileName()),
                     qPrintable(error));
        return 1;
    }

    int code = 1;
    {
        channel::QueuedMessenger messenger;
        MessengerPump pump(messenger);
        HostWindow window(clock, hasAutostartSwitch(arguments));
        DesktopIntegration desktop(messenger.host(), window, DesktopEnvironment::standard());
        instance.setReceiver([&desktop](std::vector<std::string> received) {
            desktop.notifySecondInstance(std::move(received));
        });
        VideoFrameService frames(messenger.host(), standardVideoFramePolicy(AppPaths::standard()));
        TerminationSignal termination;
        QObject::connect(&termination, &TerminationSignal::received, &desktop, &DesktopIntegration::requestQuit);

        const VelminaHostContext context{argc, argv, &messenger.app(), &window,
                                         &GuardedApplication::installErrorGuard};
        if (entry(&context) == 0)
            code = application.exec();
        instance.setReceiver({});
    }
    // The window's pages went with it and told whoever still waited for one
    // that it was dismissed; those waits resume on the next turn of the event
    // loop, taken here so that none is left suspended (and its frame held)
    // when the process ends.
    QCoreApplication::sendPostedEvents();
    return code;
}
