#include "shell_registration.h"

#include "host_text.h"

#include <windows.h>
#include <objbase.h>
#include <propkey.h>
#include <propvarutil.h>
#include <shlobj.h>
#include <shobjidl.h>

namespace velmina {

namespace {

// Releases a COM interface when it goes out of scope.
template <typename Interface>
struct ComRef {
    Interface *p = nullptr;
    ~ComRef()
    {
        if (p)
            p->Release();
    }
    Interface **out() { return &p; }
    Interface *operator->() const { return p; }
};

std::wstring FolderOf(const std::wstring &programPath)
{
    const std::size_t slash = programPath.rfind(L'\\');
    return slash == std::wstring::npos ? std::wstring() : programPath.substr(0, slash);
}

} // namespace

std::wstring StartMenuProgramsFolder()
{
    PWSTR folder = nullptr;
    std::wstring result;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Programs, 0, nullptr, &folder)) && folder)
        result = folder;
    CoTaskMemFree(folder);
    return result;
}

IShellLinkW *CreateShellLink()
{
    IShellLinkW *link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void **>(&link))))
        return nullptr;
    return link;
}

bool CreateStartMenuShortcut(const std::wstring &programPath, const ShellLinkFactory &createLink)
{
    const std::wstring folder = StartMenuProgramsFolder();
    if (folder.empty())
        return false;
    const std::wstring shortcutPath = folder + L"\\" + kShortcutName;

    ComRef<IShellLinkW> link{createLink ? createLink() : nullptr};
    if (!link.p)
        return false;
    link->SetPath(programPath.c_str());
    link->SetWorkingDirectory(FolderOf(programPath).c_str());
    link->SetIconLocation(programPath.c_str(), 0);
    link->SetDescription(kProductName);

    // The shortcut carries the ID so that the taskbar groups the running
    // program with it; without a property store it is still a shortcut.
    ComRef<IPropertyStore> store;
    if (SUCCEEDED(link->QueryInterface(IID_IPropertyStore, reinterpret_cast<void **>(store.out())))) {
        PROPVARIANT value;
        if (SUCCEEDED(InitPropVariantFromString(kAppUserModelId, &value))) {
            if (SUCCEEDED(store->SetValue(PKEY_AppUserModel_ID, value)))
                store->Commit();
            PropVariantClear(&value);
        }
    }

    ComRef<IPersistFile> file;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(file.out()))))
        return false;
    return SUCCEEDED(file->Save(shortcutPath.c_str(), TRUE));
}

bool WriteRegistryString(const std::wstring &key, const wchar_t *valueName, const std::wstring &text)
{
    HKEY handle = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                        &handle, nullptr) != ERROR_SUCCESS)
        return false;
    const LSTATUS status = RegSetValueExW(handle, valueName && *valueName ? valueName : nullptr, 0, REG_SZ,
                                          reinterpret_cast<const BYTE *>(text.c_str()),
                                          static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
    return status == ERROR_SUCCESS;
}

bool RegisterIntegration(const std::wstring &programPath, const ShellLinkFactory &createLink)
{
    const std::wstring idKey = std::wstring(L"Software\\Classes\\AppUserModelId\\") + kAppUserModelId;
    const std::wstring protocolKey = std::wstring(L"Software\\Classes\\") + kUrlScheme;
    const std::wstring quoted = L"\"" + programPath + L"\"";
    const std::wstring iconUri = FolderOf(programPath) + L"\\" + kDataFolder + L"\\" + kEngineAssetFolder +
                                 L"\\assets\\icon.png";

    bool ok = CreateStartMenuShortcut(programPath, createLink);
    ok = WriteRegistryString(idKey, L"DisplayName", kProductName) && ok;
    ok = WriteRegistryString(idKey, L"IconUri", iconUri) && ok;
    ok = WriteRegistryString(protocolKey, nullptr, std::wstring(L"URL:") + kProductName) && ok;
    ok = WriteRegistryString(protocolKey, L"URL Protocol", L"") && ok;
    ok = WriteRegistryString(protocolKey + L"\\DefaultIcon", nullptr, quoted + L",0") && ok;
    ok = WriteRegistryString(protocolKey + L"\\shell\\open\\command", nullptr, quoted + L" \"%1\"") && ok;
    return ok;
}

} // namespace velmina
