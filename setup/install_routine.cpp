#include "install_routine.h"

#include "setup_text.h"

#include <knownfolders.h>
#include <objbase.h>
#include <objidl.h>
#include <propidl.h>
#include <fdi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace velmina::setup {

namespace {

constexpr std::uint64_t kNeededFreeBytes = 419430400;
constexpr DWORD kWriteChunk = 4194304;
constexpr int kMoveAttempts = 25;

struct ExtractContext {
    std::wstring destination;
    std::wstring destinationPrefix;
    std::uint64_t bytesDone = 0;
    std::uint64_t bytesTotal = 0;
    bool hadError = false;
    std::wstring errorText;
    ProgressSink progress;
};

// The full form of a path, as the system will resolve it; empty on failure.
std::wstring fullPathOf(const std::wstring &path)
{
    std::vector<wchar_t> buffer(32768);
    const DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0 || length >= buffer.size())
        return {};
    return std::wstring(buffer.data(), length);
}

// The target of a name in the cabinet below the staging folder, or empty
// (with the context's error set) when it may not be written.
std::wstring targetFor(ExtractContext &context, std::wstring_view name)
{
    if (!cabinetNameIsSafe(name)) {
        context.hadError = true;
        SetLastError(ERROR_INVALID_NAME);
        context.errorText = systemErrorText();
        return {};
    }
    std::wstring target = joinPath(context.destination, name);
    for (auto &c : target) {
        if (c == L'/')
            c = L'\\';
    }
    // Whatever the name, what the system makes of the target must stay
    // below the staging folder.
    const std::wstring resolved = fullPathOf(target);
    if (resolved.size() <= context.destinationPrefix.size() ||
        !sameTextIgnoringCase(std::wstring_view(resolved).substr(0, context.destinationPrefix.size()),
                              context.destinationPrefix)) {
        context.hadError = true;
        SetLastError(ERROR_INVALID_NAME);
        context.errorText = systemErrorText();
        return {};
    }
    if (target.size() >= MAX_PATH || !createFolderTree(parentFolder(target))) {
        context.hadError = true;
        context.errorText = kTextPathTooLong;
        return {};
    }
    return target;
}

// The cabinet library hands paths to its callbacks as 8-bit text, and the
// system's own wide iteration turns them into the ANSI code page on the way,
// where a folder named in another script is lost. So the library is driven
// here with callbacks of our own: the cabinet is opened by a token that
// stands for its wide path, and every target is created by the notification
// with its wide name.
constexpr char kCabinetToken[] = "payload.cab";
thread_local const std::wstring *tCabinetPath = nullptr;

INT_PTR handleValue(HANDLE handle) { return handle == INVALID_HANDLE_VALUE ? -1 : reinterpret_cast<INT_PTR>(handle); }
HANDLE handleOf(INT_PTR value) { return reinterpret_cast<HANDLE>(value); }

void *DIAMONDAPI cabAlloc(ULONG bytes) { return HeapAlloc(GetProcessHeap(), 0, bytes); }
void DIAMONDAPI cabFree(void *memory) { HeapFree(GetProcessHeap(), 0, memory); }

INT_PTR DIAMONDAPI cabOpen(char *name, int, int)
{
    // Only the cabinet itself is opened through the library.
    if (!name || !tCabinetPath || strcmp(name, kCabinetToken) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return -1;
    }
    return handleValue(CreateFileW(tCabinetPath->c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr));
}

UINT DIAMONDAPI cabRead(INT_PTR file, void *buffer, UINT bytes)
{
    DWORD read = 0;
    return ReadFile(handleOf(file), buffer, bytes, &read, nullptr) ? read : static_cast<UINT>(-1);
}

UINT DIAMONDAPI cabWrite(INT_PTR file, void *buffer, UINT bytes)
{
    DWORD written = 0;
    return WriteFile(handleOf(file), buffer, bytes, &written, nullptr) ? written : static_cast<UINT>(-1);
}

int DIAMONDAPI cabClose(INT_PTR file) { return CloseHandle(handleOf(file)) ? 0 : -1; }

LONG DIAMONDAPI cabSeek(INT_PTR file, LONG distance, int origin)
{
    // The library's origins are the C library's, which match the system's.
    const DWORD position = SetFilePointer(handleOf(file), distance, nullptr, static_cast<DWORD>(origin));
    return position == INVALID_SET_FILE_POINTER ? -1 : static_cast<LONG>(position);
}

std::wstring cabinetName(const char *name, USHORT attributes)
{
    if (!name)
        return {};
    const UINT codePage = (attributes & _A_NAME_IS_UTF) ? CP_UTF8 : CP_ACP;
    const int length = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, name, -1, nullptr, 0);
    if (length <= 1)
        return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, name, -1, wide.data(), length);
    wide.resize(static_cast<std::size_t>(length - 1));
    return wide;
}

INT_PTR DIAMONDAPI cabNotify(FDINOTIFICATIONTYPE type, PFDINOTIFICATION info)
{
    auto *context = static_cast<ExtractContext *>(info->pv);
    if (type == fdintCOPY_FILE) {
        const std::wstring target = targetFor(*context, cabinetName(info->psz1, info->attribs));
        if (target.empty())
            return -1;
        const HANDLE file = CreateFileW(target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            context->hadError = true;
            context->errorText = systemErrorText();
            return -1;
        }
        context->bytesDone += static_cast<std::uint64_t>(info->cb < 0 ? 0 : info->cb);
        return handleValue(file);
    }
    if (type == fdintCLOSE_FILE_INFO) {
        const HANDLE file = handleOf(info->hf);
        FILETIME local;
        FILETIME stamp;
        if (DosDateTimeToFileTime(info->date, info->time, &local) && LocalFileTimeToFileTime(&local, &stamp))
            SetFileTime(file, nullptr, nullptr, &stamp);
        if (!CloseHandle(file)) {
            context->hadError = true;
            context->errorText = systemErrorText();
            return FALSE;
        }
        const std::uint64_t done = std::min(context->bytesDone, context->bytesTotal);
        context->progress.post(static_cast<int>(8 + done * 80 / context->bytesTotal));
        return TRUE;
    }
    return 0;
}

// The payload written to disk in chunks straight from the mapped resource.
bool writeCabinet(const std::wstring &path, const Payload &payload)
{
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                    nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const auto *bytes = static_cast<const BYTE *>(payload.data);
    std::size_t done = 0;
    bool ok = true;
    while (done < payload.size) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(kWriteChunk, payload.size - done));
        DWORD written = 0;
        if (!WriteFile(file, bytes + done, chunk, &written, nullptr) || written != chunk) {
            if (GetLastError() == NO_ERROR)
                SetLastError(ERROR_WRITE_FAULT);
            ok = false;
            break;
        }
        done += chunk;
    }
    const DWORD error = GetLastError();
    CloseHandle(file);
    SetLastError(error);
    return ok;
}

bool moveWithRetries(const SetupSystem &system, const std::wstring &from, const std::wstring &to)
{
    for (int attempt = 0; attempt < kMoveAttempts; ++attempt) {
        if (system.move(from, to))
            return true;
        const DWORD error = GetLastError();
        system.wait(200);
        SetLastError(error);
    }
    return false;
}

void writeString(HKEY key, const wchar_t *name, const std::wstring &text)
{
    RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void writeNumber(HKEY key, const wchar_t *name, DWORD number)
{
    RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE *>(&number), sizeof(number));
}

void registerInstallation(const std::wstring &folder, std::uint64_t total)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kUninstallKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return;
    const std::wstring uninstall = L"\"" + joinPath(folder, kUninstallerFile) + L"\"";
    writeString(key, L"DisplayName", kWindowTitle);
    writeString(key, L"DisplayVersion", kVersionText);
    writeString(key, L"Publisher", kProductName);
    writeString(key, L"DisplayIcon", joinPath(folder, kProgramFile) + L",0");
    writeString(key, L"InstallLocation", folder);
    writeString(key, L"UninstallString", uninstall);
    writeString(key, L"QuietUninstallString", uninstall + L" /S");
    writeString(key, L"URLInfoAbout", kWebAddress);
    writeNumber(key, L"NoModify", 1);
    writeNumber(key, L"NoRepair", 1);
    writeNumber(key, L"EstimatedSize", static_cast<DWORD>(total / 1024));
    RegCloseKey(key);
}

} // namespace

Payload loadPayload(HMODULE module, std::uint64_t total)
{
    Payload payload;
    payload.total = total;
    const HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(10) /* RT_RCDATA */);
    if (!resource)
        return payload;
    const HGLOBAL loaded = LoadResource(module, resource);
    payload.data = loaded ? LockResource(loaded) : nullptr;
    payload.size = payload.data ? SizeofResource(module, resource) : 0;
    return payload;
}

bool cabinetNameIsSafe(std::wstring_view name)
{
    if (name.empty() || name.find(L':') != std::wstring_view::npos)
        return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = name.find_first_of(L"\\/", start);
        const std::wstring_view part = name.substr(start, end == std::wstring_view::npos ? end : end - start);
        if (part.empty() || part == L"." || part == L"..")
            return false;
        if (end == std::wstring_view::npos)
            return true;
        start = end + 1;
    }
}

ExtractResult extractCabinet(const std::wstring &cabinet, const std::wstring &destination, std::uint64_t total,
                             const ProgressSink &progress)
{
    ExtractResult result;
    using CreateFunction = HFDI DIAMONDAPI(PFNALLOC, PFNFREE, PFNOPEN, PFNREAD, PFNWRITE, PFNCLOSE, PFNSEEK, int, PERF);
    using CopyFunction = BOOL DIAMONDAPI(HFDI, char *, char *, int, PFNFDINOTIFY, PFNFDIDECRYPT, void *);
    using DestroyFunction = BOOL DIAMONDAPI(HFDI);
    auto *create = systemFunctionAs<CreateFunction>(L"cabinet.dll", "FDICreate");
    auto *copy = systemFunctionAs<CopyFunction>(L"cabinet.dll", "FDICopy");
    auto *destroy = systemFunctionAs<DestroyFunction>(L"cabinet.dll", "FDIDestroy");
    if (!create || !copy || !destroy || total == 0) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        result.errorText = systemErrorText();
        return result;
    }
    ExtractContext context;
    context.destination = destination;
    context.destinationPrefix = fullPathOf(destination);
    if (!context.destinationPrefix.empty() && context.destinationPrefix.back() != L'\\')
        context.destinationPrefix += L'\\';
    context.bytesTotal = total;
    context.progress = progress;
    ERF errors{};
    const HFDI library = create(cabAlloc, cabFree, cabOpen, cabRead, cabWrite, cabClose, cabSeek, cpuUNKNOWN, &errors);
    if (!library) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        result.errorText = systemErrorText();
        return result;
    }
    tCabinetPath = &cabinet;
    char name[sizeof(kCabinetToken)];
    memcpy(name, kCabinetToken, sizeof(kCabinetToken));
    char folder[] = "";
    SetLastError(NO_ERROR);
    const bool copied = copy(library, name, folder, 0, cabNotify, nullptr, &context) != FALSE;
    const DWORD error = GetLastError();
    tCabinetPath = nullptr;
    destroy(library);
    if (copied && !context.hadError && fileExists(joinPath(destination, kProgramFile))) {
        result.ok = true;
        return result;
    }
    if (!context.errorText.empty()) {
        result.errorText = context.errorText;
        return result;
    }
    // A cabinet that opened but does not read as one is damaged; one that
    // did not open says why.
    DWORD reason = ERROR_FILE_NOT_FOUND;
    if (!copied && errors.erfOper == FDIERROR_CABINET_NOT_FOUND && error != NO_ERROR)
        reason = error;
    else if (!copied)
        reason = ERROR_FILE_CORRUPT;
    SetLastError(reason);
    result.errorText = systemErrorText();
    return result;
}

IShellLinkW *newShellLink()
{
    IShellLinkW *link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void **>(&link))))
        return nullptr;
    return link;
}

// A path the ANSI code page cannot spell goes into a link in its short form
// where the volume has one: a shell that keeps a link's target in that code
// page (Wine's does) would lose its letters; Windows reads either form.
std::wstring linkablePath(const std::wstring &path)
{
    BOOL lost = FALSE;
    if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path.c_str(), -1, nullptr, 0, nullptr, &lost) > 0 && !lost)
        return path;
    std::vector<wchar_t> buffer(32768);
    const DWORD length = GetShortPathNameW(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0 || length >= buffer.size())
        return path;
    return std::wstring(buffer.data(), length);
}

IShellLinkW *makeShortcutLink(const std::wstring &target, const ShellLinkMaker &makeLink)
{
    IShellLinkW *link = makeLink ? makeLink() : nullptr;
    if (!link)
        return nullptr;
    link->SetPath(linkablePath(target).c_str());
    link->SetWorkingDirectory(linkablePath(parentFolder(target)).c_str());
    link->SetDescription(kProductName);
    // The taskbar groups the running program with the shortcut by this ID.
    IPropertyStore *store = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPropertyStore, reinterpret_cast<void **>(&store)))) {
        PROPVARIANT value;
        PropVariantInit(&value);
        const std::size_t bytes = (wcslen(kAppUserModelId) + 1) * sizeof(wchar_t);
        value.vt = VT_LPWSTR;
        value.pwszVal = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
        if (value.pwszVal) {
            memcpy(value.pwszVal, kAppUserModelId, bytes);
            if (SUCCEEDED(store->SetValue(kAppUserModelIdProperty, value)))
                store->Commit();
        }
        PropVariantClear(&value);
        store->Release();
    }
    return link;
}

void createShortcut(const std::wstring &target, const std::wstring &linkPath)
{
    IShellLinkW *link = makeShortcutLink(target);
    if (!link)
        return;
    IPersistFile *file = nullptr;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file)))) {
        file->Save(linkPath.c_str(), TRUE);
        file->Release();
    }
    link->Release();
}

bool runInstall(const InstallJob &job, std::wstring &errorText)
{
    const std::wstring &folder = job.settings.installFolder;
    const std::wstring staging = folder + L".new";
    const std::wstring previous = folder + L".old";

    if (pathExists(folder) &&
        (!folderExists(folder) || !(folderIsEmpty(folder) || fileExists(joinPath(folder, kProgramFile))))) {
        errorText = kTextOtherFiles;
        return false;
    }
    const std::wstring parent = parentFolder(folder);
    if (!createFolderTree(parent)) {
        errorText = kTextNoAccessToFolder;
        return false;
    }
    if (const auto free = job.system.freeBytes(parent); free && *free < kNeededFreeBytes) {
        errorText = kTextLowDisk;
        return false;
    }
    job.progress.post(2);

    if (!job.payload.data || job.payload.size == 0 || job.payload.total == 0) {
        errorText = kTextDamaged;
        return false;
    }
    removeTree(staging);
    removeTree(previous);
    if (!CreateDirectoryW(staging.c_str(), nullptr)) {
        errorText = kTextNoAccessToFolder;
        return false;
    }
    const std::wstring cabinet = joinPath(staging, L"files.cab");
    if (!writeCabinet(cabinet, job.payload)) {
        errorText = std::wstring(kTextWriteFailed) + systemErrorText();
        removeTree(staging);
        return false;
    }
    job.progress.post(8);

    const ExtractResult extracted = extractCabinet(cabinet, staging, job.payload.total, job.progress);
    if (!extracted.ok) {
        errorText = std::wstring(kTextUnpackFailed) + extracted.errorText;
        removeTree(staging);
        return false;
    }
    DeleteFileW(cabinet.c_str());
    job.progress.post(90);

    closeRunningApp(folder, job.system);
    job.progress.post(94);

    const bool hadPrevious = pathExists(folder);
    if (hadPrevious && !moveWithRetries(job.system, folder, previous)) {
        errorText = kTextFilesBusy;
        removeTree(staging);
        return false;
    }
    if (!moveWithRetries(job.system, staging, folder)) {
        errorText = std::wstring(kTextPlaceFailed) + systemErrorText();
        if (hadPrevious)
            job.system.move(previous, folder);
        removeTree(staging);
        return false;
    }
    removeTree(previous);
    job.progress.post(97);

    const std::wstring program = joinPath(folder, kProgramFile);
    const std::wstring programs = knownFolderPath(FOLDERID_Programs);
    if (!programs.empty())
        createShortcut(program, joinPath(programs, kShortcutFile));
    if (job.settings.createDesktopShortcut) {
        const std::wstring desktop = knownFolderPath(FOLDERID_Desktop);
        if (!desktop.empty())
            createShortcut(program, joinPath(desktop, kShortcutFile));
    }
    registerInstallation(folder, job.payload.total);
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    job.progress.post(100);
    return true;
}

} // namespace velmina::setup
