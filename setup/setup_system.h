#pragma once

// What the setup programs ask of the system: files, folders, the registry,
// known folders, and the few calls that the library's tests replace (waits,
// folder moves, free space), because Wine cannot be made to fail them.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmina::setup {

struct SetupSystem {
    std::function<void(unsigned milliseconds)> wait;
    // A plain move that never replaces an existing target; sets the last error.
    std::function<bool(const std::wstring &from, const std::wstring &to)> move;
    // Bytes free to the current user on the volume of the folder; none when unknown.
    std::function<std::optional<std::uint64_t>(const std::wstring &folder)> freeBytes;
};
// The real calls.
SetupSystem systemCalls();

// A failed status query counts as "does not exist" everywhere.
bool pathExists(const std::wstring &path);
bool folderExists(const std::wstring &path);
bool fileExists(const std::wstring &path);
bool folderIsEmpty(const std::wstring &folder);
// Creates the folder with its missing ancestors; true when it exists as a folder.
bool createFolderTree(const std::wstring &folder);
// Removes the folder with everything in it, errors ignored. A link or
// junction inside is removed itself, never followed.
void removeTree(const std::wstring &folder);

std::wstring joinPath(std::wstring_view folder, std::wstring_view name);
// The path without its last component (and the separator before it).
std::wstring parentFolder(const std::wstring &path);
// The text after the last separator; empty when the path ends in one.
std::wstring lastComponent(const std::wstring &path);
bool sameTextIgnoringCase(std::wstring_view a, std::wstring_view b);

// The calling thread's last error as the system words it, without the
// trailing line break; empty when the system has no text.
std::wstring systemErrorText();
std::wstring knownFolderPath(const GUID &folder);
std::wstring temporaryFolder();

// HKEY_CURRENT_USER only. A value that is not a string, or longer than
// maxBytes with its terminating zero, counts as absent.
std::optional<std::wstring> readRegistryString(const wchar_t *key, const wchar_t *value, DWORD maxBytes = 2046);
std::optional<DWORD> readRegistryNumber(const wchar_t *key, const wchar_t *value);

// The arguments after the program name, split by the system's rules.
std::vector<std::wstring> commandLineArguments();

// Functions of the system libraries that are not always loaded from the
// system folder by the loader: each comes from System32 only, so that a DLL
// of the same name beside the program (a Downloads folder) is never loaded.
FARPROC systemFunction(const wchar_t *library, const char *name);
template <typename Function>
Function *systemFunctionAs(const wchar_t *library, const char *name)
{
    return reinterpret_cast<Function *>(reinterpret_cast<void *>(systemFunction(library, name)));
}
// The first thing each setup program does: only System32 and the program's
// own explicit loads are searched for libraries from then on.
void restrictLibrarySearch();

} // namespace velmina::setup
