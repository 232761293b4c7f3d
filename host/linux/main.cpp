// The Linux host: owns the process and the main window, loads the app
// library at run time and hands it the window and the arguments.

#include "app_entry.h"

#include <QtCore/QDir>
#include <QtCore/QLibrary>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>
#include <cstdio>
#include <cstdlib>

namespace {

bool hasDisplay()
{
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty())
        return true;
    return !qgetenv("DISPLAY").isEmpty() || !qgetenv("WAYLAND_DISPLAY").isEmpty();
}

} // namespace

int main(int argc, char **argv)
{
    if (!hasDisplay()) {
        std::fprintf(stderr, "Velmina needs a graphical display: set DISPLAY (or run it under xvfb-run).\n");
        return 2;
    }
    QApplication application(argc, argv);

    const QString libraryPath = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("libapp.so"));
    QLibrary library(libraryPath);
    auto entry = reinterpret_cast<VelminaAppMain>(library.resolve(VELMINA_APP_ENTRY_SYMBOL));
    if (!entry) {
        std::fprintf(stderr, "Velmina: cannot load the app library %s: %s\n", qPrintable(libraryPath),
                     qPrintable(library.errorString()));
        return 1;
    }

    QWidget window;
    window.setWindowTitle(QStringLiteral("Durizaro для Windows"));
    window.resize(1280, 800);

    VelminaHostContext context{argc, argv, nullptr, &window};
    if (entry(&context) != 0)
        return 1;
    return application.exec();
}
