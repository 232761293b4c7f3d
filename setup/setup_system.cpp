/*
 * Wraps the Win32 calls for files, folders, the registry, the command line and library loading,
 * and turns their failures into plain results such as false, an empty string or nullopt. The
 * functions share no state of their own, and the folder routines build on the path helpers:
 * createFolderTree climbs with parentFolder, while folderIsEmpty and removeTree list through
 * joinPath. systemErrorText depends on the thread's last error, so it has to be called straight
 * after the call that failed, before another API call can change that value.
 */
#include "setup_system.h"

#include <shellapi.h>
#include <shlobj.h>

namespace velmina::setup {

namespace {

bool isSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

DWORD attributesOf(const std::wstring &path) { return GetFileAttributesW(path.c_str()); }

} // namespace

SetupSystem systemCalls()
{
    SetupSystem calls;
    calls.wait = [](unsigned milliseconds) { Sleep(milliseconds); };
    calls.move = [](const std::wstring &from, const std::wstring &to) {
        // Flags of 0 also leave out MOVEFILE_COPY_ALLOWED, so a move to another volume fails
        // instead of turning into a copy and a delete.
        return MoveFileExW(from.c_str(), to.c_str(), 0) != 0;
    };
    calls.freeBytes = [](const std::wstring &folder) -> std::optional<std::uint64_t> {
        ULARGE_INTEGER available{};
        if (!GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr))
            return std::nullopt;
        return available.QuadPart;
    };
    return calls;
}

bool pathExists(const std::wstring &path) { return attributesOf(path) != INVALID_FILE_ATTRIBUTES; }

bool folderExists(const std::wstring &path)
{
    const DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool fileExists(const std::wstring &path)
{
    const DWORD attributes = attributesOf(path);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool folderIsEmpty(const std::wstring &folder)
{
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW(joinPath(folder, L"*").c_str(), &found);
    // A search that cannot start counts as empty, so a folder that does not exist yet gives true
    // here.
    if (search == INVALID_HANDLE_VALUE)
        return true;
    bool empty = true;
    do {
        const std::wstring_view name = found.cFileName;
        if (name != L"." && name != L"..") {
            empty = false;
            break;
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return empty;
}

bool createFolderTree(const std::wstring &folder)
{
    if (folder.empty())
        return false;
    if (folderExists(folder))
        return true;
    // Ancestors are made from the top down. For "C:\Games\App" with only "C:\" present, the inner
    // call creates "C:\Games" and then this one creates "App". A root such as "C:\" has an empty
    // parent, which ends the recursion.
    const std::wstring parent = parentFolder(folder);
    if (!parent.empty() && parent != folder && !folderExists(parent) && !createFolderTree(parent))
        return false;
    if (CreateDirectoryW(folder.c_str(), nullptr))
        return true;
    // Something else may have created the name since the first check. The error code is the same
    // when that something is a file, so the attributes decide.
    return GetLastError() == ERROR_ALREADY_EXISTS && folderExists(folder);
}

// Works depth first, because RemoveDirectoryW accepts only an empty folder. One entry that cannot
// be deleted therefore keeps all its ancestors in place, while its siblings still go.
void removeTree(const std::wstring &folder)
{
    const DWORD attributes = attributesOf(folder);
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return;
    // The path may also name a single file. Its attributes are reset first because DeleteFileW
    // refuses a read-only file.
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(folder.c_str());
        return;
    }
    // When the given folder is itself a link or junction, its contents are not listed, and only
    // the link goes in the last step.
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        WIN32_FIND_DATAW found;
        const HANDLE search = FindFirstFileW(joinPath(folder, L"*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring_view name = found.cFileName;
                if (name == L"." || name == L"..")
                    continue;
                const std::wstring child = joinPath(folder, name);
                if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                    !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                    removeTree(child);
                } else if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    // RemoveDirectoryW on a directory link deletes the link and leaves its target
                    // untouched.
                    RemoveDirectoryW(child.c_str());
                } else {
                    if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY)
                        SetFileAttributesW(child.c_str(), FILE_ATTRIBUTE_NORMAL);
                    DeleteFileW(child.c_str());
                }
            } while (FindNextFileW(search, &found));
            // The search keeps a handle on the folder, so it must be closed before the folder can
            // be removed.
            FindClose(search);
        }
    }
    RemoveDirectoryW(folder.c_str());
}

std::wstring joinPath(std::wstring_view folder, std::wstring_view name)
{
    // An empty folder yields the name alone, without a leading separator, and a folder like "D:\"
    // gets no second one.
    std::wstring path(folder);
    if (!path.empty() && !isSeparator(path.back()))
        path += L'\\';
    path += name;
    return path;
}

std::wstring parentFolder(const std::wstring &path)
{
    // Works backwards by index: trailing separators, then the last component, then the separators
    // before it. "C:\Games\App\" gives "C:\Games", "D:\Games" gives "D:\", and both "D:\" and a
    // bare name give an empty string.
    std::size_t end = path.size();
    while (end > 0 && isSeparator(path[end - 1]))
        --end;
    while (end > 0 && !isSeparator(path[end - 1]))
        --end;
    if (end == 0)
        return {};
    // "D:\" keeps its separator: without it the path names the drive's current folder.
    if (end == 3 && path[1] == L':')
        return path.substr(0, 3);
    while (end > 1 && isSeparator(path[end - 1]))
        --end;
    return path.substr(0, end);
}

std::wstring lastComponent(const std::wstring &path)
{
    std::size_t start = path.size();
    while (start > 0 && !isSeparator(path[start - 1]))
        --start;
    return path.substr(start);
}

bool sameTextIgnoringCase(std::wstring_view a, std::wstring_view b)
{
    // The lengths are passed because a view need not end in a zero. The ordinal comparison does
    // not depend on the user's language.
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()), TRUE) ==
           CSTR_EQUAL;
}

std::wstring systemErrorText()
{
    const DWORD code = GetLastError();
    wchar_t *buffer = nullptr;
    // Inserts are ignored because some system messages contain placeholders such as %1, and no
    // arguments are supplied for them.
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<wchar_t *>(&buffer), 0, nullptr);
    std::wstring text = length && buffer ? std::wstring(buffer, length) : std::wstring();
    LocalFree(buffer);
    while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n'))
        text.pop_back();
    return text;
}

std::wstring knownFolderPath(const GUID &folder)
{
    PWSTR path = nullptr;
    std::wstring result;
    if (SUCCEEDED(SHGetKnownFolderPath(folder, 0, nullptr, &path)) && path)
        result = path;
    // The buffer has to be freed even when the call fails; a null pointer is accepted.
    CoTaskMemFree(path);
    return result;
}

std::wstring temporaryFolder()
{
    wchar_t buffer[MAX_PATH + 1] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
    // A result above MAX_PATH is the size that would have been needed, not the length of a text in
    // the buffer.
    if (length == 0 || length > MAX_PATH)
        return {};
    std::wstring folder(buffer, length);
    // Stops at three characters so that a root such as "C:\" keeps its separator.
    while (folder.size() > 3 && isSeparator(folder.back()))
        folder.pop_back();
    return folder;
}

std::optional<std::wstring> readRegistryString(const wchar_t *key, const wchar_t *value, DWORD maxBytes)
{
    // Holds one character more than maxBytes covers, 1024 for the default of 2046 bytes, so the
    // zero written into the last element never cuts the value.
    std::vector<wchar_t> buffer(maxBytes / sizeof(wchar_t) + 1, L'\0');
    DWORD type = 0;
    DWORD size = maxBytes;
    // RRF_NOEXPAND leaves an expandable string with its own type, and the REG_SZ test then turns
    // it away.
    if (RegGetValueW(HKEY_CURRENT_USER, key, value, RRF_RT_ANY | RRF_NOEXPAND, &type, buffer.data(), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return std::nullopt;
    buffer.back() = L'\0';
    return std::wstring(buffer.data());
}

std::optional<DWORD> readRegistryNumber(const wchar_t *key, const wchar_t *value)
{
    DWORD number = 0;
    DWORD size = sizeof(number);
    if (RegGetValueW(HKEY_CURRENT_USER, key, value, RRF_RT_REG_DWORD, nullptr, &number, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return number;
}

std::vector<std::wstring> commandLineArguments()
{
    int count = 0;
    wchar_t **arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::wstring> result;
    if (!arguments)
        return result;
    for (int i = 1; i < count; ++i)
        result.emplace_back(arguments[i]);
    LocalFree(arguments);
    return result;
}

FARPROC systemFunction(const wchar_t *library, const char *name)
{
    HMODULE module = GetModuleHandleW(library);
    // The module is never released, so the function pointer stays valid for the life of the
    // process.
    if (!module)
        module = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return module ? GetProcAddress(module, name) : nullptr;
}

void restrictLibrarySearch() { SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32); }

} // namespace velmina::setup
