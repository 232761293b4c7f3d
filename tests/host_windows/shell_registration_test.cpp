/*
 * Registers the app with the Windows shell and reads the result back. One test goes through the
 * real registry and the real Start menu, so it needs COM initialised on the thread before it loads
 * the saved link. Another hands the shortcut code a link object made here, which keeps what it
 * receives and counts references. The last makes the link factory fail and checks that the
 * registry part is written regardless. The tests share the current user's registry keys, which is
 * why the last one deletes the key it examines first.
 */
#include "host_text.h"
#include "shell_registration.h"

#include <gtest/gtest.h>
#include <objbase.h>
#include <propkey.h>
#include <propvarutil.h>
#include <shobjidl.h>

namespace velmina {
namespace {

// A null value name reads the key's default value. A value that is absent, is not a REG_SZ or does
// not fit the buffer comes back as "<missing>", which keeps it apart from a value that exists and
// is empty.
std::wstring ReadString(const std::wstring &key, const wchar_t *value)
{
    wchar_t text[2048] = {};
    // RegGetValueW counts in bytes, so this is 4096 for the 2048 characters.
    DWORD size = sizeof(text);
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), value, RRF_RT_REG_SZ, nullptr, text, &size) != ERROR_SUCCESS)
        return L"<missing>";
    return text;
}

struct Shortcut {
    std::wstring target;
    std::wstring workingDirectory;
};

Shortcut ReadShortcut(const std::wstring &path)
{
    Shortcut shortcut;
    IShellLinkW *link = nullptr;
    EXPECT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                           reinterpret_cast<void **>(&link))));
    // The file interface belongs to the same link object: loading through it fills what GetPath
    // and GetWorkingDirectory return below.
    IPersistFile *file = nullptr;
    link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file));
    EXPECT_TRUE(SUCCEEDED(file->Load(path.c_str(), STGM_READ)));
    wchar_t text[MAX_PATH] = {};
    // SLGP_RAWPATH gives the path as it is stored, with environment variables left unexpanded.
    link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH);
    shortcut.target = text;
    // The buffer can be reused because the target has already been copied into its string.
    link->GetWorkingDirectory(text, MAX_PATH);
    shortcut.workingDirectory = text;
    // Creation and QueryInterface each gave one reference, so there are two to release.
    file->Release();
    link->Release();
    return shortcut;
}

TEST(ShellRegistration, WritesTheShortcutAndTheValuesAndRepeatsThem)
{
    const std::wstring program = ProgramPath();
    // The folder has no trailing backslash: D:\A\b.exe gives D:\A.
    const std::wstring folder = program.substr(0, program.rfind(L'\\'));
    ASSERT_TRUE(RegisterIntegration(program));
    // The second call finds the keys and the shortcut already there and must succeed as well; the
    // checks below see the state after both.
    EXPECT_TRUE(RegisterIntegration(program));

    const std::wstring idKey = L"Software\\Classes\\AppUserModelId\\com.velmina.messenger";
    EXPECT_EQ(ReadString(idKey, L"DisplayName"), L"Velmina");
    EXPECT_EQ(ReadString(idKey, L"IconUri"), folder + L"\\data\\engine_assets\\assets\\icon.png");
    EXPECT_EQ(ReadString(L"Software\\Classes\\velmina", nullptr), L"URL:Velmina");
    // Windows looks for the presence of this value, not its text. An empty result proves that it
    // exists, since an absent one would read as "<missing>".
    EXPECT_EQ(ReadString(L"Software\\Classes\\velmina", L"URL Protocol"), L"");
    EXPECT_EQ(ReadString(L"Software\\Classes\\velmina\\DefaultIcon", nullptr), L"\"" + program + L"\",0");
    // The shell puts the opened link in place of %1. The quotes keep a program path or a link with
    // spaces as one argument.
    EXPECT_EQ(ReadString(L"Software\\Classes\\velmina\\shell\\open\\command", nullptr),
              L"\"" + program + L"\" \"%1\"");

    const std::wstring programs = StartMenuProgramsFolder();
    ASSERT_FALSE(programs.empty());
    const Shortcut shortcut = ReadShortcut(programs + L"\\Velmina.lnk");
    // Wine's links keep no AppUserModel ID in the file; the next test checks it
    // goes in.
    EXPECT_EQ(_wcsicmp(shortcut.target.c_str(), program.c_str()), 0) << Utf16ToUtf8(shortcut.target);
    // Windows paths ignore case, so a different spelling of the same folder still passes.
    EXPECT_EQ(_wcsicmp(shortcut.workingDirectory.c_str(), folder.c_str()), 0);
}

// A shell link that records what it is given: the shell's own link keeps the
// AppUserModel ID in the saved file, which Wine's does not, so the ID is
// checked on its way in.
class RecordingLink : public IShellLinkW, public IPropertyStore, public IPersistFile {
public:
    std::wstring path, workingDirectory, iconPath, description, savedTo, appUserModelId;
    // Starts at a value the test does not expect, so that 0 can come only from SetIconLocation.
    int iconIndex = -1;
    bool committed = false;
    // The first reference is the one the factory passes to the code under test, which has to
    // release it.
    ULONG references = 1;

    // Each base has its own vtable pointer, so the casts must name the interface asked for.
    // IUnknown goes through IShellLinkW every time, because COM identity needs one and the same
    // pointer for it.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void **object) override
    {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IShellLinkW))
            *object = static_cast<IShellLinkW *>(this);
        else if (IsEqualIID(iid, IID_IPropertyStore))
            *object = static_cast<IPropertyStore *>(this);
        else if (IsEqualIID(iid, IID_IPersistFile))
            *object = static_cast<IPersistFile *>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        ++references;
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    // Nothing is deleted at zero: the object lives on the test's stack and is read afterwards. The
    // count is unsigned, so one release too many wraps to a huge number and fails the final check
    // too.
    ULONG STDMETHODCALLTYPE Release() override { return --references; }

    // IShellLinkW
    HRESULT STDMETHODCALLTYPE GetPath(LPWSTR, int, WIN32_FIND_DATAW *, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDList(PIDLIST_ABSOLUTE *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetIDList(PCIDLIST_ABSOLUTE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDescription(LPWSTR, int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetDescription(LPCWSTR text) override { description = text; return S_OK; }
    HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPWSTR, int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCWSTR text) override { workingDirectory = text; return S_OK; }
    HRESULT STDMETHODCALLTYPE GetArguments(LPWSTR, int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetArguments(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetHotkey(WORD *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetHotkey(WORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetShowCmd(int *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetShowCmd(int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIconLocation(LPWSTR, int, int *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetIconLocation(LPCWSTR text, int index) override
    {
        iconPath = text;
        iconIndex = index;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetRelativePath(LPCWSTR, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Resolve(HWND, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPath(LPCWSTR text) override { path = text; return S_OK; }

    // IPropertyStore
    HRESULT STDMETHODCALLTYPE GetCount(DWORD *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAt(DWORD, PROPERTYKEY *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY, PROPVARIANT *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY key, REFPROPVARIANT value) override
    {
        // Another key or another variant type is accepted but not recorded, so an ID stored in the
        // wrong form leaves the string empty and fails the test. The text is copied, as the caller
        // may clear its variant after the call.
        if (IsEqualPropertyKey(key, PKEY_AppUserModel_ID) && value.vt == VT_LPWSTR)
            appUserModelId = value.pwszVal;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Commit() override { committed = true; return S_OK; }

    // IPersistFile
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsDirty() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Load(LPCOLESTR, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Save(LPCOLESTR file, WINBOOL remember) override
    {
        EXPECT_TRUE(remember);
        savedTo = file;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR *) override { return E_NOTIMPL; }
};

TEST(ShellRegistration, TheShortcutCarriesTheAppUserModelId)
{
    RecordingLink link;
    const std::wstring program = L"D:\\Moved\\Velmina\\Velmina.exe";
    // The lambda adds no reference; it hands over the one the link starts with.
    ASSERT_TRUE(CreateStartMenuShortcut(program, [&link]() -> IShellLinkW * { return &link; }));
    EXPECT_EQ(link.appUserModelId, L"com.velmina.messenger");
    EXPECT_TRUE(link.committed);
    EXPECT_EQ(link.path, program);
    EXPECT_EQ(link.workingDirectory, L"D:\\Moved\\Velmina");
    EXPECT_EQ(link.iconPath, program);
    EXPECT_EQ(link.iconIndex, 0);
    EXPECT_EQ(link.description, L"Velmina");
    EXPECT_EQ(link.savedTo, StartMenuProgramsFolder() + L"\\Velmina.lnk");
    EXPECT_EQ(link.references, 0u); // every interface released
}

TEST(ShellRegistration, WithoutAShellLinkTheAnswerIsFalseAndTheValuesAreStillWritten)
{
    const std::wstring key = L"Software\\Classes\\velmina\\shell\\open\\command";
    // The earlier registration test writes this key as well. Without the deletion its leftover
    // value would satisfy the last check.
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    EXPECT_FALSE(RegisterIntegration(ProgramPath(), []() -> IShellLinkW * { return nullptr; }));
    EXPECT_NE(ReadString(key, nullptr), L"<missing>");
}

} // namespace
} // namespace velmina
