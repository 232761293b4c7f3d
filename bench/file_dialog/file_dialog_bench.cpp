// Qt's file dialog made and shown, as the open and save pickers make it
// where the desktop offers no dialog of its own: with the icon theme Qt
// found (`/0`; on a desktop that names no theme, the applications-only
// "hicolor", whose folders Qt probes for every icon) and with its look-ups
// kept to the program's resources (`/1`, what the app does there). Run it
// on an X display (QT_QPA_PLATFORM=xcb): off screen Qt names no theme. The
// UI thread's own time (the CPU column) of the whole turn: within 50 ms.

#include "platform/icon_theme.h"

#include <QtCore/QCoreApplication>
#include <QtGui/QIcon>
#include <QtWidgets/QFileDialog>
#include <benchmark/benchmark.h>

using namespace velmina;

namespace {

void BM_OpenFileDialog(benchmark::State &state)
{
    static const QStringList found = QIcon::themeSearchPaths();
    QIcon::setThemeSearchPaths(found);
    if (state.range(0) != 0)
        skipApplicationsOnlyIconTheme();
    for (auto _ : state) {
        auto *dialog = new QFileDialog(nullptr, QStringLiteral("Open"));
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->show();
        QCoreApplication::processEvents();
        delete dialog;
    }
    state.SetLabel(QIcon::themeName().toStdString() + " in " + QIcon::themeSearchPaths().join(u',').toStdString());
}

} // namespace

BENCHMARK(BM_OpenFileDialog)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
