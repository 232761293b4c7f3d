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
// After windows.h, which it needs.
#include <tlhelp32.h>

#include <cstdio>
#include <string>
#include <vector>

namespace velmina::testing {

#ifdef VELMINA_DEPLOY_DIR
// The deployed program.
inline const QString kDeployedProgram = QStringLiteral(VELMINA_DEPLOY_DIR "/Velmina.exe");
#endif
// The value an autostart leaves in the Run key.
inline const wchar_t *const kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

inline HWND velminaMainWindow() { return FindWindowW(L"VELMINA_MAIN_WINDOW", nullptr); }

// Every Velmina.exe of the prefix, by process id.
inline std::vector<DWORD> processesNamed(const wchar_t *exeName)
{
    std::vector<DWORD> found;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return found;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (_wcsicmp(entry.szExeFile, exeName) == 0)
            found.push_back(entry.th32ProcessID);
    CloseHandle(snapshot);
    return found;
}

inline std::vector<DWORD> velminaProcesses()
{
    return processesNamed(L"Velmina.exe");
}

// Whether some process holds the single-instance mutex.
inline bool instanceMutexHeld()
{
    const HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, L"Local\\VelminaMessengerInstance");
    if (mutex)
        CloseHandle(mutex);
    return mutex != nullptr;
}

// What a start that ended at once, or never showed its window, met in the
// prefix: the instance it would have handed over to.
inline std::string prefixReport()
{
    std::string report = "Velmina.exe processes:";
    for (const DWORD id : velminaProcesses()) {
        // Appended in two steps: GCC 12 misreads the inlined " " + text as
        // an overlapping copy.
        report += ' ';
        report += std::to_string(id);
    }
    report += instanceMutexHeld() ? "; the instance mutex is held" : "; no instance mutex";
    report += FindWindowExW(HWND_MESSAGE, nullptr, L"VELMINA_HAND_OVER", nullptr) ? "; a hand-over window exists"
                                                                                    : "; no hand-over window";
    return report;
}

// A program the prefix's boot started from the autostart value an earlier
// run left behind (hidden, as an autostart is), or one an earlier test could
// not end in time, would take a test's start over: the value goes and so
// does every Velmina.exe, whether or not it has a window yet, and the test
// waits for the instance mutex to be free. Each one ended is said, so that a
// program that outlives its test shows in the log.
inline void endAutostartedProgram()
{
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, L"Velmina");
    for (const DWORD id : velminaProcesses()) {
        std::fprintf(stderr, "ending a Velmina.exe left running in the prefix (process %lu)\n", id);
        if (const HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id)) {
            TerminateProcess(process, 1);
            WaitForSingleObject(process, 10000);
            CloseHandle(process);
        }
    }
    (void)QTest::qWaitFor([] { return velminaMainWindow() == nullptr && !instanceMutexHeld(); }, 10000);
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
