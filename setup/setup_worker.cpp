#include "setup_worker.h"

#include "setup_text.h"

#include <objbase.h>
#include <tlhelp32.h>

#include <algorithm>
#include <system_error>
#include <thread>

namespace velmina::setup {

void ProgressSink::post(int percent) const
{
    if (window)
        PostMessageW(window, kProgressMessage, static_cast<WPARAM>(percent), 0);
}

bool startDetachedThread(std::function<void()> body)
{
    try {
        std::thread(std::move(body)).detach();
        return true;
    } catch (const std::system_error &) {
        return false;
    }
}

bool runRoutineHere(const SetupRoutine &routine, const ProgressSink &progress, std::wstring &errorText)
{
    try {
        return routine(progress, errorText);
    } catch (...) {
        errorText = kTextNoAccess;
        return false;
    }
}

void runWorkerBody(HWND window, const SetupRoutine &routine)
{
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    auto *errorText = new std::wstring();
    const bool ok = runRoutineHere(routine, ProgressSink{window}, *errorText);
    if (SUCCEEDED(com))
        CoUninitialize();
    if (!PostMessageW(window, kFinishedMessage, ok ? 1 : 0, reinterpret_cast<LPARAM>(errorText)))
        delete errorText;
}

std::vector<DWORD> findAppProcesses(const std::wstring &folder)
{
    std::vector<DWORD> ids;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return ids;
    const std::wstring program = joinPath(folder, kProgramFile);
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry)) {
        if (!sameTextIgnoringCase(entry.szExeFile, kProgramFile))
            continue;
        std::wstring path;
        if (const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ProcessID)) {
            std::vector<wchar_t> buffer(32768);
            DWORD size = static_cast<DWORD>(buffer.size());
            if (QueryFullProcessImageNameW(process, 0, buffer.data(), &size))
                path.assign(buffer.data(), size);
            CloseHandle(process);
        }
        if (!path.empty() && sameTextIgnoringCase(path, program))
            ids.push_back(entry.th32ProcessID);
    }
    CloseHandle(snapshot);
    return ids;
}

namespace {

struct QuitRequest {
    const std::vector<DWORD> *ids;
    UINT message;
};

BOOL CALLBACK askWindowToQuit(HWND window, LPARAM parameter)
{
    const auto *request = reinterpret_cast<const QuitRequest *>(parameter);
    wchar_t className[64] = {};
    if (!GetClassNameW(window, className, 64) || std::wstring_view(className) != kWindowClass)
        return TRUE;
    DWORD id = 0;
    GetWindowThreadProcessId(window, &id);
    if (std::find(request->ids->begin(), request->ids->end(), id) != request->ids->end())
        PostMessageW(window, request->message, 0, 0);
    return TRUE;
}

} // namespace

void closeRunningApp(const std::wstring &folder, const SetupSystem &system)
{
    const std::vector<DWORD> ids = findAppProcesses(folder);
    if (ids.empty())
        return;
    QuitRequest request{&ids, RegisterWindowMessageW(kQuitMessageName)};
    EnumWindows(askWindowToQuit, reinterpret_cast<LPARAM>(&request));
    for (int check = 0; check < 100; ++check) {
        system.wait(100);
        if (findAppProcesses(folder).empty())
            return;
    }
    for (const DWORD id : findAppProcesses(folder)) {
        const HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
        if (!process)
            continue;
        TerminateProcess(process, 0);
        WaitForSingleObject(process, 3000);
        CloseHandle(process);
    }
}

} // namespace velmina::setup
