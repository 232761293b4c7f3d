/*
 * Works on the real files, registry and processes of the current user, so cleaning up is part of
 * most helpers. TempFolder and Started do it in their destructors, while forgetInstallation has to
 * be called and clears what lies outside a test's folder. For programs that run alongside the
 * test, waitFor polls a condition, often built from windowOfProcess or Started::running. Helpers
 * report failure through their result, such as false, an empty string, null or -1, and leave the
 * assertion to the test.
 */
#pragma once

// What the setup tests share: folders of their own in the temporary folder,
// files, payloads, the user's registration cleaned away, and programs
// started and waited for.

#include "cab_writer.h"
#include "install_routine.h"
#include "setup_system.h"
#include "setup_text.h"

#include <gtest/gtest.h>
#include <knownfolders.h>
#include <windows.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace velmina::setup::testing {

// Widens char by char without a code page, so it suits ASCII text such as library names.
inline std::wstring widen(const std::string &text) { return std::wstring(text.begin(), text.end()); }

// A folder of the test's own, removed with everything in it afterwards.
class TempFolder {
public:
    // The process id keeps test programs running side by side apart, and the counter does so for
    // folders within one program: process 1234 gets ...-1234-1, then ...-1234-2. The folder is
    // removed first because process ids are reused and an old one may have been left.
    TempFolder()
    {
        static int counter = 0;
        path_ = joinPath(temporaryFolder(), L"velmina-setup-test-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                                std::to_wstring(++counter));
        removeTree(path_);
        createFolderTree(path_);
    }
    ~TempFolder() { removeTree(path_); }
    const std::wstring &path() const { return path_; }
    // Only builds the path; nothing is created.
    std::wstring operator/(std::wstring_view name) const { return joinPath(path_, name); }

private:
    std::wstring path_;
};

// Creates missing parent folders and replaces an existing file.
inline bool writeFile(const std::wstring &path, const std::string &content)
{
    createFolderTree(parentFolder(path));
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // A write that succeeds but stores fewer bytes than asked also counts as failed.
    const bool ok = WriteFile(file, content.data(), DWORD(content.size()), &written, nullptr) && written == content.size();
    CloseHandle(file);
    return ok;
}

// Returns an empty string for a missing file as well as for an empty one; use fileExists where the
// difference matters.
inline std::string readFile(const std::wstring &path)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    std::string content(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    ReadFile(file, content.data(), DWORD(content.size()), &read, nullptr);
    CloseHandle(file);
    // Cuts the string to what was really read, so a failed read gives an empty string and not a
    // row of zeros.
    content.resize(read);
    return content;
}

// Every path below the folder, relative, sorted.
inline std::vector<std::wstring> filesBelow(const std::wstring &folder, const std::wstring &prefix = {})
{
    // Stays empty for a folder that does not exist.
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(joinPath(folder, L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    do {
        const std::wstring name = found.cFileName;
        // Following these two entries would make the recursion endless.
        if (name == L"." || name == L"..")
            continue;
        const std::wstring relative = prefix.empty() ? name : prefix + L"\\" + name;
        // Folders are listed too, before their contents: data, then data\notes.txt.
        names.push_back(relative);
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            const auto inner = filesBelow(joinPath(folder, name), relative);
            names.insert(names.end(), inner.begin(), inner.end());
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

// A payload from a hand-made cabinet; the string must outlive the payload.
inline Payload payloadOf(const std::string &cabinet, std::uint64_t total)
{
    return Payload{cabinet.data(), cabinet.size(), total};
}

// The seams of a test: waits counted, not slept; moves real unless replaced;
// free space unknown unless set.
struct CountingSystem {
    int waits = 0;
    int moveCalls = 0;
    SetupSystem calls;
    CountingSystem()
    {
        calls = systemCalls();
        // The hooks hold this object's address, so it has to stay where it was made; a copy's
        // hooks would go on counting in the original.
        calls.wait = [this](unsigned) { ++waits; };
        // Taken out before the hook is replaced, or the new one would end up calling itself.
        auto realMove = calls.move;
        calls.move = [this, realMove](const std::wstring &from, const std::wstring &to) {
            ++moveCalls;
            return realMove(from, to);
        };
        calls.freeBytes = [](const std::wstring &) { return std::optional<std::uint64_t>(); };
    }
};

// Looked up at each call, so it follows a Desktop folder that was redirected for the run.
inline std::wstring desktopShortcut() { return joinPath(knownFolderPath(FOLDERID_Desktop), kShortcutFile); }
inline std::wstring startMenuShortcut() { return joinPath(knownFolderPath(FOLDERID_Programs), kShortcutFile); }

// The user's registration, shortcuts and the app's own registry entries gone.
inline void forgetInstallation()
{
    // Results are ignored, since a missing entry is the usual case. Keys of the app's own go as
    // whole trees; from the two shared with other programs only its value goes. Installed files
    // are not touched.
    RegDeleteTreeW(HKEY_CURRENT_USER, kUninstallKey);
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kRunKey, kProductName);
    RegDeleteKeyValueW(HKEY_CURRENT_USER, kStartupApprovedKey, kProductName);
    RegDeleteTreeW(HKEY_CURRENT_USER, kProtocolKey);
    RegDeleteTreeW(HKEY_CURRENT_USER, kAppUserModelIdKey);
    DeleteFileW(desktopShortcut().c_str());
    DeleteFileW(startMenuShortcut().c_str());
}

// Polls until the condition holds or the time is up.
inline bool waitFor(const std::function<bool()> &condition, int milliseconds = 10000)
{
    // A steady clock is not affected when the system time is changed. The condition is tested
    // before the time, so it runs at least once even with a limit of 0.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        MSG message;
        // Keeps any windows of the test's own thread answering while it waits.
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A started program; terminated if the test leaves it running.
class Started {
public:
    explicit Started(const std::wstring &program, const std::wstring &arguments = {})
    {
        // Only the program's path is quoted here; arguments are added as they are, so callers
        // quote those with spaces themselves.
        std::wstring commandLine = L"\"" + program + L"\"";
        if (!arguments.empty())
            commandLine += L" " + arguments;
        STARTUPINFOW startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info{};
        // CreateProcessW may write into the command line, so it needs a buffer that can be
        // changed.
        if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                           &info)) {
            process_ = info.hProcess;
            id_ = info.dwProcessId;
            CloseHandle(info.hThread);
        } else {
            // Has to be read right after the failed call, before another one replaces it.
            startError_ = GetLastError();
        }
    }
    ~Started()
    {
        if (process_) {
            // Waiting after the termination gives Windows time to release the program's files, so
            // that a TempFolder destroyed later can be removed.
            if (running())
                TerminateProcess(process_, 9);
            WaitForSingleObject(process_, 5000);
            CloseHandle(process_);
        }
    }
    bool started() const { return process_ != nullptr; }
    // Why the start failed (GetLastError), when it did.
    DWORD startError() const { return startError_; }
    DWORD id() const { return id_; }
    HANDLE handle() const { return process_; }
    // A timeout of 0 only asks for the state and returns at once.
    bool running() const { return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }
    // The exit code, or -1 when it did not end in time.
    int finish(int milliseconds = 30000) const
    {
        // A program that could not be started gives -1 too. One that is still running is left
        // alone, so finish can be called again.
        if (!process_ || WaitForSingleObject(process_, DWORD(milliseconds)) != WAIT_OBJECT_0)
            return -1;
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        return int(code);
    }

private:
    HANDLE process_ = nullptr;
    DWORD id_ = 0;
    DWORD startError_ = 0;
};

// A top-level window of the process with the class, or null.
inline HWND windowOfProcess(DWORD id, const wchar_t *className)
{
    // Carries the question in and the answer out through the callback's single parameter.
    struct Search {
        DWORD id;
        const wchar_t *className;
        HWND found;
    } search{id, className, nullptr};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto *s = reinterpret_cast<Search *>(parameter);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            wchar_t name[64] = {};
            GetClassNameW(window, name, 64);
            if (owner == s->id && std::wstring_view(name) == s->className) {
                s->found = window;
                // Ends the enumeration at the first match. EnumWindows then returns FALSE as well,
                // so the result is taken from search and not from the call.
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

} // namespace velmina::setup::testing
