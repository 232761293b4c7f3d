#pragma once

// How the tests start the deployed Velmina.exe: the way a shortcut, a link
// handler or the Run key would, from a working folder of their choosing and
// with nothing of the build on PATH. Wine's launcher puts the toolchain's
// bin on PATH (WINEPATH) so that the test programs find Qt; a program started
// with that PATH would find Qt there too and hide a library it cannot find
// beside itself.

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QStringList>

#include <windows.h>

namespace velmina::testing {

inline HWND velminaMainWindow() { return FindWindowW(L"VELMINA_MAIN_WINDOW", nullptr); }

// This process's environment without any folder that holds Qt's libraries.
inline QProcessEnvironment programEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("WINEPATH"));
    QStringList kept;
    for (const QString &folder : environment.value(QStringLiteral("PATH")).split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!QFileInfo::exists(QDir(folder).filePath(QStringLiteral("Qt6Core.dll"))))
            kept.append(folder);
    environment.insert(QStringLiteral("PATH"), kept.join(QLatin1Char(';')));
    return environment;
}

} // namespace velmina::testing
