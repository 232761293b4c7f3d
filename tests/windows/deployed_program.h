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
#include <QtTest/QTest>

#include <windows.h>

namespace velmina::testing {

#ifdef VELMINA_DEPLOY_DIR
// The deployed program.
inline const QString kDeployedProgram = QStringLiteral(VELMINA_DEPLOY_DIR "/Velmina.exe");
#endif
// The value an autostart leaves in the Run key.
inline const wchar_t *const kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

inline HWND velminaMainWindow() { return FindWindowW(L"VELMINA_MAIN_WINDOW", nullptr); }

// A program the prefix's boot started from the autostart value an earlier
// run left behind (hidden, as an autostart is) would take a test's start
// over: the value goes and so does that program.
inline void endAutostartedProgram()
{
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, L"Velmina");
    DWORD id = 0;
    if (!velminaMainWindow() || !GetWindowThreadProcessId(velminaMainWindow(), &id))
        return;
    if (const HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id)) {
        TerminateProcess(process, 1);
        WaitForSingleObject(process, 10000);
        CloseHandle(process);
    }
    (void)QTest::qWaitFor([] { return velminaMainWindow() == nullptr; }, 10000);
}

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
