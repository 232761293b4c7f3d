#include "install_routine.h"

#include "setup_text.h"

#include <knownfolders.h>
#include <objbase.h>
#include <objidl.h>
#include <propidl.h>
#include <setupapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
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

UINT CALLBACK extractCallback(PVOID contextPointer, UINT notification, UINT_PTR first, UINT_PTR)
{
    auto *context = static_cast<ExtractContext *>(contextPointer);
    if (notification == SPFILENOTIFY_FILEINCABINET) {
        auto *info = reinterpret_cast<FILE_IN_CABINET_INFO_W *>(first);
        const std::wstring_view name = info->NameInCabinet ? info->NameInCabinet : L"";
        if (!cabinetNameIsSafe(name)) {
            context->hadError = true;
            SetLastError(ERROR_INVALID_NAME);
            return FILEOP_ABORT;
        }
        std::wstring target = joinPath(context->destination, name);
        for (auto &c : target) {
            if (c == L'/')
                c = L'\\';
        }
        // Whatever the name, what the system makes of the target must stay
        // below the staging folder.
        const std::wstring resolved = fullPathOf(target);
        if (resolved.size() <= context->destinationPrefix.size() ||
            !sameTextIgnoringCase(std::wstring_view(resolved).substr(0, context->destinationPrefix.size()),
                                  context->destinationPrefix)) {
            context->hadError = true;
            SetLastError(ERROR_INVALID_NAME);
            return FILEOP_ABORT;
        }
        if (target.size() >= MAX_PATH || !createFolderTree(parentFolder(target))) {
            context->hadError = true;
            context->errorText = kTextPathTooLong;
            return FILEOP_ABORT;
        }
        std::copy(target.begin(), target.end(), info->FullTargetName);
        info->FullTargetName[target.size()] = L'\0';
        context->bytesDone += info->FileSize;
        return FILEOP_DOIT;
    }
    if (notification == SPFILENOTIFY_FILEEXTRACTED) {
        const auto *paths = reinterpret_cast<const FILEPATHS_W *>(first);
        if (paths->Win32Error != NO_ERROR) {
            SetLastError(paths->Win32Error);
            context->hadError = true;
            context->errorText = systemErrorText();
            return paths->Win32Error;
        }
        const std::uint64_t done = std::min(context->bytesDone, context->bytesTotal);
        context->progress.post(static_cast<int>(8 + done * 80 / context->bytesTotal));
        return NO_ERROR;
    }
    return NO_ERROR;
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
    using IterateFunction = BOOL WINAPI(PCWSTR, DWORD, PSP_FILE_CALLBACK_W, PVOID);
    auto *iterate = systemFunctionAs<IterateFunction>(L"setupapi.dll", "SetupIterateCabinetW");
    if (!iterate || total == 0) {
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
    const bool iterated = iterate(cabinet.c_str(), 0, extractCallback, &context) != 0;
    const DWORD error = GetLastError();
    if (iterated && !context.hadError && fileExists(joinPath(destination, kProgramFile))) {
        result.ok = true;
        return result;
    }
    SetLastError(error == NO_ERROR ? ERROR_FILE_NOT_FOUND : error);
    result.errorText = context.errorText.empty() ? systemErrorText() : context.errorText;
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

IShellLinkW *makeShortcutLink(const std::wstring &target, const ShellLinkMaker &makeLink)
{
    IShellLinkW *link = makeLink ? makeLink() : nullptr;
    if (!link)
        return nullptr;
    link->SetPath(target.c_str());
    link->SetWorkingDirectory(parentFolder(target).c_str());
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
