// Starts the deployed Velmina.exe on a real display (Wine's X11 driver under
// Xvfb), waits for its main window to be shown and painted, and saves the
// window as a PNG. Exit 0 only when the window came up with the app inside.
//   windows_snapshot VELMINA_EXE OUT_PNG

#include "deployed_program.h"
#include "window_pictures.h"

#include <QtCore/QProcess>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtGui/QScreen>
#include <QtTest/QTest>

#include <windows.h>

#include <cstdio>

namespace {

using velmina::testing::colourCount;
using velmina::testing::settledPicture;

HWND mainWindow() { return velmina::testing::velminaMainWindow(); }

// The whole window, frame and title included; or its client area only, where
// the app draws.
QImage grab(HWND window, bool clientOnly = false)
{
    RECT area{};
    GetWindowRect(window, &area);
    if (clientOnly) {
        GetClientRect(window, &area);
        MapWindowPoints(window, nullptr, reinterpret_cast<POINT *>(&area), 2);
    }
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, area.left, area.top, area.right - area.left, area.bottom - area.top)
        .toImage();
}

} // namespace

int main(int argc, char **argv)
{
    QGuiApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: windows_snapshot VELMINA_EXE OUT_PNG\n");
        return 2;
    }
    QProcess velmina;
    velmina.setProgram(QString::fromLocal8Bit(argv[1]));
    velmina.setProcessEnvironment(velmina::testing::programEnvironment());
    velmina.setProcessChannelMode(QProcess::ForwardedChannels);
    velmina.start();
    if (!velmina.waitForStarted(30000)) {
        std::fprintf(stderr, "Velmina.exe did not start\n");
        return 1;
    }
    const bool shown = QTest::qWaitFor([] { return mainWindow() && IsWindowVisible(mainWindow()); }, 90000);
    QImage image;
    // A client area the app has not drawn in yet has a handful of colours
    // (black, then the view's plain background); anti-aliased text brings many.
    const bool painted = shown && QTest::qWaitFor(
                                      [&] {
                                          return colourCount(grab(mainWindow(), true)) > 64;
                                      },
                                      60000);
    // The first painted frames can still be the splash or a card on its way
    // in: the picture waits until two grabs half a second apart agree, but
    // for a caret's worth of pixels, and is taken anyway after 30 s.
    if (painted)
        (void)settledPicture([] { return grab(mainWindow(), true); }, 500, 200, 30000);
    if (shown)
        image = grab(mainWindow());
    // What the frame holds, for a picture that shows less than expected.
    if (shown) {
        EnumChildWindows(
            mainWindow(),
            [](HWND child, LPARAM) -> BOOL {
                wchar_t name[128] = {};
                GetClassNameW(child, name, 128);
                RECT area{};
                GetWindowRect(child, &area);
                std::printf("child %ls visible %d at %ld,%ld %ldx%ld\n", name, IsWindowVisible(child), area.left,
                            area.top, area.right - area.left, area.bottom - area.top);
                return TRUE;
            },
            0);
    }
    const bool saved = !image.isNull() && image.save(QString::fromLocal8Bit(argv[2]));
    velmina.kill();
    velmina.waitForFinished(10000);
    std::printf("window shown: %d, painted: %d, saved: %d\n", shown, painted, saved);
    return shown && painted && saved ? 0 : 1;
}
