// The two programs as Windows starts them, silently, in this prefix: the
// test installer carries a small payload around a stub Velmina.exe.

#include "setup_test_support.h"

#include "payload_total.h"
#include "setup_entry.h"

#include <algorithm>
#include <objbase.h>
#include <objidl.h>
#include <propidl.h>
#include <shobjidl.h>

namespace velmina::setup::testing {
namespace {

// The shortcut's target. (Wine keeps a link's property store in memory only
// and writes no AppUserModel ID into the file; SetupShortcut checks the ID
// on the link before it is saved.)
struct Shortcut {
    // Stays empty when the link file exists but cannot be loaded, so a comparison with the
    // expected path then fails.
    std::wstring target;
};

// Gives nullopt when there is no such file or the shell link object cannot be created, which
// callers report as a missing shortcut.
std::optional<Shortcut> readShortcut(const std::wstring &path)
{
    if (!fileExists(path))
        return std::nullopt;
    // COM has to be initialised on this thread before CoCreateInstance; a repeated call with the
    // same model succeeds again with S_FALSE.
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    Shortcut shortcut;
    IShellLinkW *link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void **>(&link))))
        return std::nullopt;
    IPersistFile *file = nullptr;
    // Loading from a file belongs to a second interface of the same object. Each interface holds a
    // reference of its own, so both are released.
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file)))) {
        if (SUCCEEDED(file->Load(path.c_str(), STGM_READ))) {
            wchar_t target[MAX_PATH] = {};
            // SLGP_RAWPATH returns the path as the link stores it, with environment variables left
            // unexpanded.
            link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH);
            shortcut.target = target;
        }
        file->Release();
    }
    link->Release();
    return shortcut;
}

// One value of the uninstall key. Strings fill text and leave number at 0, DWORDs fill number and
// leave text empty, so one type serves for both and can be compared whole.
struct RegistryValue {
    std::wstring name;
    DWORD type;
    std::wstring text;
    DWORD number;
    // Compares all four members: a value with the right data but the wrong registry type still
    // counts as different.
    bool operator==(const RegistryValue &) const = default;
};

void PrintTo(const RegistryValue &value, std::ostream *out)
{
    *out << std::string(value.name.begin(), value.name.end()) << " (" << value.type << ") ";
    for (const wchar_t c : value.text)
        *out << (c < 128 ? char(c) : '?');
    *out << " [" << value.text.size() << "] " << value.number;
}

// Reads the values straight from the key, so one the installer should not have written shows up as
// well. A missing key gives an empty list.
std::vector<RegistryValue> uninstallValues()
{
    std::vector<RegistryValue> values;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kUninstallKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return values;
    // RegEnumValueW overwrites both lengths with the sizes it found, so they are set to the full
    // buffer sizes again in each round.
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD nameLength = 256;
        BYTE data[4096];
        DWORD dataSize = sizeof(data);
        DWORD type = 0;
        // Any result but success ends the list; after the last value it is ERROR_NO_MORE_ITEMS.
        if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, data, &dataSize) != ERROR_SUCCESS)
            break;
        RegistryValue value{name, type, {}, 0};
        // dataSize is in bytes and includes the stored terminator, which the text must not carry:
        // "/S" is stored in 6 bytes, and 6 / 2 - 1 gives 2 characters. This relies on the string
        // being stored with its terminator.
        if (type == REG_SZ)
            value.text = std::wstring(reinterpret_cast<const wchar_t *>(data), dataSize / 2 - 1);
        else if (type == REG_DWORD)
            value.number = *reinterpret_cast<const DWORD *>(data);
        values.push_back(value);
    }
    RegCloseKey(key);
    return values;
}

// The prefix's Desktop is the Linux user's home folder: the shortcuts the
// runs make go to a folder of the prefix's own instead, for this run.
class DesktopInPrefix : public ::testing::Environment {
public:
    // googletest calls this once before the first test and TearDown once after the last, so all
    // tests of the run share one Desktop folder.
    void SetUp() override
    {
        // Has to be read before write() replaces it. No value is remembered as nullopt, which
        // TearDown answers by deleting the value instead of writing one.
        previous_ = readRegistryString(kShellFolders, L"Desktop", 4096);
        const std::wstring desktop = joinPath(temporaryFolder(), L"velmina-setup-test-desktop");
        // The folder is made first, so that the registry does not point the Desktop at a folder
        // that is missing.
        createFolderTree(desktop);
        write(desktop);
    }
    void TearDown() override
    {
        if (previous_)
            write(*previous_);
        else
            RegDeleteKeyValueW(HKEY_CURRENT_USER, kShellFolders, L"Desktop");
    }

private:
    static constexpr wchar_t kShellFolders[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    static void write(const std::wstring &folder)
    {
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kShellFolders, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
            ERROR_SUCCESS)
            return;
        // The size is in bytes and counts the terminator: a path of 10 characters gives (10 + 1) *
        // 2 = 22. The expandable type lets a restored value with a variable such as %USERPROFILE%
        // go on working.
        RegSetValueExW(key, L"Desktop", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE *>(folder.c_str()),
                       DWORD((folder.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
    std::optional<std::wstring> previous_;
};
// The pointer exists only so that the registration runs during static initialisation, before main
// starts the tests. googletest owns the environment and deletes it.
const auto *const desktopInPrefix = ::testing::AddGlobalTestEnvironment(new DesktopInPrefix);

// Returns the program's own exit code, or a negative number that no test expects: -2 when it could
// not start, which is also recorded as a failure, and -1 when it did not end within finish()'s 30
// seconds. In that case the destructor of run terminates it.
int runProgram(const std::wstring &program, const std::wstring &arguments)
{
    Started run(program, arguments);
    if (!run.started()) {
        ADD_FAILURE() << "could not start " << std::string(program.begin(), program.end()) << ": error "
                      << run.startError();
        return -2;
    }
    return run.finish();
}

// Every test starts and ends without a registration or shortcuts, because the installer treats a
// registered folder as an installation to update. The files under root go last, when the fixture
// is destroyed after TearDown.
class SetupPrograms : public ::testing::Test {
protected:
    void SetUp() override { forgetInstallation(); }
    void TearDown() override
    {
        forgetInstallation();
        // Runs without a folder switch install here, outside root, so root's destructor would not
        // remove these files.
        removeTree(defaultFolder());
    }
    // Where the installer is expected to go when no folder is given and none is registered.
    static std::wstring defaultFolder()
    {
        return joinPath(joinPath(knownFolderPath(FOLDERID_LocalAppData), L"Programs"), kFolderName);
    }
    int installer(const std::wstring &arguments) { return runProgram(VELMINA_SETUP_TEST_INSTALLER, arguments); }

    // Must stay declared before the two members below: members are initialised in order of
    // declaration, and both use root.
    TempFolder root;
    // One level deeper than the folder the switch names, since the installer adds its own folder:
    // /D=...\Apps installs into ...\Apps\Velmina.
    const std::wstring folder = root / L"Apps\\Velmina";
    // The quotes go around the whole switch, so that a path with spaces arrives as one argument.
    // The slash operator binds tighter than plus, so the path is joined before the text is put
    // together.
    const std::wstring folderSwitch = L"\"/D=" + root / L"Apps" + L"\"";
};

// Compares the complete list of files and the complete set of registry values, so anything extra
// fails as well as anything missing.
TEST_F(SetupPrograms, ASilentInstallWritesTheFilesTheRegistrationAndBothShortcuts)
{
    ASSERT_EQ(installer(L"/S " + folderSwitch), 0);
    // The order is that of the character codes, in which the capital V comes before the small d.
    // The folder data is an entry of its own.
    EXPECT_EQ(filesBelow(folder), (std::vector<std::wstring>{L"Velmina.exe", L"data", L"data\\notes.txt",
                                                             L"uninstall.exe"}));
    const std::wstring uninstall = L"\"" + folder + L"\\uninstall.exe\"";
    // EstimatedSize counts whole kilobytes and is rounded down: a payload of 5000 bytes would be
    // registered as 4.
    std::vector<RegistryValue> expected = {
        {L"DisplayName", REG_SZ, L"Velmina для Windows", 0},
        {L"DisplayVersion", REG_SZ, kVersionText, 0},
        {L"Publisher", REG_SZ, L"Velmina", 0},
        {L"DisplayIcon", REG_SZ, folder + L"\\Velmina.exe,0", 0},
        {L"InstallLocation", REG_SZ, folder, 0},
        {L"UninstallString", REG_SZ, uninstall, 0},
        {L"QuietUninstallString", REG_SZ, uninstall + L" /S", 0},
        {L"URLInfoAbout", REG_SZ, kWebAddress, 0},
        {L"NoModify", REG_DWORD, {}, 1},
        {L"NoRepair", REG_DWORD, {}, 1},
        {L"EstimatedSize", REG_DWORD, {}, DWORD(kPayloadTotal / 1024)},
    };
    // Wine's registry lists a key's values by name, not in the order they
    // were written: the eleven are compared as a set, nothing more, nothing less.
    const auto byName = [](const RegistryValue &a, const RegistryValue &b) { return a.name < b.name; };
    std::vector<RegistryValue> written = uninstallValues();
    std::sort(written.begin(), written.end(), byName);
    std::sort(expected.begin(), expected.end(), byName);
    EXPECT_EQ(written, expected);
    for (const std::wstring &path : {startMenuShortcut(), desktopShortcut()}) {
        const std::optional<Shortcut> shortcut = readShortcut(path);
        // Has to be an ASSERT, because the next line dereferences the optional.
        ASSERT_TRUE(shortcut) << "no shortcut at " << std::string(path.begin(), path.end());
        EXPECT_TRUE(sameTextIgnoringCase(shortcut->target, folder + L"\\Velmina.exe"));
    }
}

// A UTF-16 unit needs at most 3 bytes in UTF-8, and a surrogate pair needs 4 for its two units, so
// the buffer is always large enough; the extra byte keeps it from being empty. "Программы" has 9
// letters: 28 bytes are reserved and 18 are kept.
std::string utf8(const std::wstring &text)
{
    std::string out(text.size() * 3 + 1, '\0');
    out.resize(static_cast<std::size_t>(WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                                            out.data(), static_cast<int>(out.size()), nullptr, nullptr)));
    return out;
}

// A folder named in another script than the system's code page installs
// and uninstalls like any other: files, shortcuts and registration come and
// all go again.
TEST_F(SetupPrograms, AFolderWithCyrillicLettersInstallsSilentlyAndTheUninstallLeavesNothing)
{
    const std::wstring parent = L"C:\\Программы";
    const std::wstring cyrillic = parent + L"\\Velmina";
    // This folder lies outside root, so the test removes it itself: here what an interrupted run
    // may have left, and again at the end.
    removeTree(parent);
    ASSERT_EQ(installer(L"/S \"/D=" + parent + L"\""), 0);
    EXPECT_EQ(filesBelow(cyrillic), (std::vector<std::wstring>{L"Velmina.exe", L"data", L"data\\notes.txt",
                                                               L"uninstall.exe"}));
    EXPECT_FALSE(readFile(cyrillic + L"\\data\\notes.txt").empty());
    EXPECT_EQ(readRegistryString(kUninstallKey, L"InstallLocation"), cyrillic);
    EXPECT_EQ(readRegistryString(kUninstallKey, L"QuietUninstallString"), L"\"" + cyrillic + L"\\uninstall.exe\" /S");
    // The links lead to the program (where the code page cannot spell the
    // folder, by its short form).
    for (const std::wstring &path : {startMenuShortcut(), desktopShortcut()}) {
        const std::optional<Shortcut> shortcut = readShortcut(path);
        ASSERT_TRUE(shortcut) << "no shortcut at " << std::string(path.begin(), path.end());
        wchar_t resolved[MAX_PATH] = {};
        // Turns a short 8.3 path back into the long one, so both spellings of the target pass. It
        // returns 0 for a path that does not exist, so the check also proves that the target is
        // there and has to come before the uninstall.
        const DWORD length = GetLongPathNameW(shortcut->target.c_str(), resolved, MAX_PATH);
        EXPECT_TRUE(length > 0 && sameTextIgnoringCase(resolved, cyrillic + L"\\Velmina.exe")) << utf8(shortcut->target);
    }

    // This is only the exit code of the first process; the removal goes on in a copy, so nothing
    // is checked until the wait below is over.
    EXPECT_EQ(runProgram(cyrillic + L"\\uninstall.exe", L"/S"), 0);
    // The copy's last step is the registration's removal.
    const auto registered = [] {
        // Opens the key itself instead of reading a value, so a key left behind empty still counts
        // as registered.
        HKEY handle = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kUninstallKey, 0, KEY_READ, &handle) != ERROR_SUCCESS)
            return false;
        RegCloseKey(handle);
        return true;
    };
    EXPECT_TRUE(waitFor([&] { return !registered(); }, 20000)) << "the copy did not remove the registration";
    EXPECT_FALSE(pathExists(cyrillic));
    EXPECT_FALSE(pathExists(startMenuShortcut()));
    EXPECT_FALSE(pathExists(desktopShortcut()));
    // The parent was named by the user, so the uninstall leaves it in place, but empty.
    EXPECT_TRUE(folderIsEmpty(parent)) << "the uninstall left something beside the folder";
    removeTree(parent);
}

TEST_F(SetupPrograms, SwitchesInLowerCaseWorkButTheFolderSwitchOnlyInUpperCase)
{
    // Both switches are in lower case, while folderSwitch has its capital D. Leaving out the
    // desktop shortcut must not affect the one in the start menu.
    ASSERT_EQ(installer(L"/s /nodesktop " + folderSwitch), 0);
    EXPECT_TRUE(fileExists(folder + L"\\Velmina.exe"));
    EXPECT_FALSE(fileExists(desktopShortcut()));
    EXPECT_TRUE(fileExists(startMenuShortcut()));

    // Without this the next run would find the first registration and update that folder instead
    // of choosing the default one.
    forgetInstallation();
    const std::wstring ignored = root / L"Ignored";
    // The unrecognised switch is no error: the run still ends with 0 and installs as if no folder
    // had been given.
    ASSERT_EQ(installer(L"/S \"/d=" + ignored + L"\""), 0);
    EXPECT_FALSE(pathExists(ignored));
    EXPECT_TRUE(fileExists(defaultFolder() + L"\\Velmina.exe"));
    // An empty folder switch counts as none: the registered folder is updated.
    ASSERT_EQ(installer(L"/S /D="), 0);
    EXPECT_EQ(readRegistryString(kUninstallKey, L"InstallLocation"), defaultFolder());
}

TEST_F(SetupPrograms, AnUpdateKeepsOrLeavesOutTheDesktopShortcutAsTheUserHadIt)
{
    ASSERT_EQ(installer(L"/S " + folderSwitch), 0);
    // Does what a user would do by hand. The next run gets no folder and has to find the
    // installation through its registration.
    ASSERT_TRUE(DeleteFileW(desktopShortcut().c_str()));
    ASSERT_EQ(installer(L"/S"), 0);
    EXPECT_FALSE(fileExists(desktopShortcut())) << "the user had deleted it";
    EXPECT_TRUE(fileExists(folder + L"\\Velmina.exe"));
    EXPECT_FALSE(pathExists(defaultFolder())) << "the update went to the registered folder";

    // Any file at this path will do as the user's shortcut, so the start menu's is copied there.
    ASSERT_TRUE(CopyFileW(startMenuShortcut().c_str(), desktopShortcut().c_str(), FALSE));
    // On an update the switch does not take away a shortcut that already exists.
    ASSERT_EQ(installer(L"/S /NODESKTOP"), 0);
    EXPECT_TRUE(fileExists(desktopShortcut())) << "the user had it";
}

// Drives the real window through posted messages, first to a finished installation and then to one
// closed before it starts; the exit code has to tell the two apart.
TEST_F(SetupPrograms, TheWindowedInstallerInstallsOnEnterAndEndsWithZeroOnlyWhenDone)
{
    Started run(VELMINA_SETUP_TEST_INSTALLER, folderSwitch);
    HWND window = nullptr;
    // The condition also stores the window. Until it exists there is nothing to post a message to.
    ASSERT_TRUE(waitFor([&] { return (window = windowOfProcess(run.id(), kSetupWindowClass)) != nullptr; }));
    wchar_t title[128] = {};
    GetWindowTextW(window, title, 128);
    EXPECT_EQ(std::wstring(title), L"Установка Velmina для Windows");
    RECT client{};
    GetClientRect(window, &client);
    // The client area leaves out the title bar and borders, so these sizes do not depend on the
    // theme.
    EXPECT_EQ(client.right - client.left, 520);
    EXPECT_EQ(client.bottom - client.top, 420);
    // A posted message goes to the window's queue whether or not the window has the focus, and the
    // call does not wait for an answer.
    PostMessageW(window, WM_KEYDOWN, VK_RETURN, 0);
    // A close request is ignored while the worker runs and taken once done.
    EXPECT_TRUE(waitFor([&] {
        PostMessageW(window, WM_CLOSE, 0, 0);
        return !run.running();
    }, 20000));
    EXPECT_EQ(run.finish(), 0);
    EXPECT_TRUE(fileExists(folder + L"\\uninstall.exe"));
    EXPECT_EQ(readRegistryString(kUninstallKey, L"InstallLocation"), folder);

    forgetInstallation();
    Started closed(VELMINA_SETUP_TEST_INSTALLER, L"\"/D=" + root / L"Other" + L"\"");
    // The second run's window replaces the first one's handle here, since the condition assigns it
    // at each poll.
    ASSERT_TRUE(waitFor([&] { return (window = windowOfProcess(closed.id(), kSetupWindowClass)) != nullptr; }));
    // No Enter was sent, so the installation never began: the code is 1 and the folder must not
    // even have been created.
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(closed.finish(), 1) << "closed before installing";
    EXPECT_FALSE(pathExists(root / L"Other"));
}

// The libraries a program file imports, as its import table names them.
std::vector<std::string> importedLibraries(const std::wstring &program)
{
    // Works on the file as it lies on disk, not as the loader maps it. Addresses in the import
    // table are relative to the loaded image and must pass through offsetOf before they can be
    // used as positions in file. A file too short for the headers gives an empty list.
    const std::string file = readFile(program);
    std::vector<std::string> names;
    const auto at = [&](std::size_t offset, std::size_t size) { return offset + size <= file.size(); };
    // Copies the bytes instead of casting the pointer, because a field need not be aligned within
    // the string's buffer. It checks no bounds, so callers test with at() where the size is in
    // doubt.
    const auto u32 = [&](std::size_t offset) {
        std::uint32_t v = 0;
        memcpy(&v, file.data() + offset, 4);
        return v;
    };
    // The DOS header keeps the offset of the PE header at 0x3C.
    if (!at(0x3C, 4))
        return names;
    const std::size_t pe = u32(0x3C);
    // Skips the 4-byte signature and the 20-byte file header.
    const std::size_t optional = pe + 24;
    // The data directories start 112 bytes into a PE32+ optional header and take 8 bytes each, so
    // the second ends at 128, which is the 120 + 8 tested here.
    if (!at(optional + 120 + 8, 0))
        return names;
    // PE32+: the import directory is the second data directory.
    const std::uint32_t importRva = u32(optional + 112 + 8);
    const auto u16 = [&](std::size_t offset) {
        std::uint16_t v = 0;
        memcpy(&v, file.data() + offset, 2);
        return v;
    };
    // Both fields belong to the file header behind the signature: the number of sections at 4 + 2
    // and the size of the optional header at 4 + 16. The section table starts where the optional
    // header ends, so that size is read, not assumed.
    const std::size_t sectionCount = u16(pe + 6);
    const std::size_t optionalSize = u16(pe + 20);
    const std::size_t sections = optional + optionalSize;
    // Finds the section that holds the address and moves it to that section's place in the file.
    // With a section at address 0x3000, raw size 0x400 and file offset 0x1200, 0x3050 becomes
    // 0x1250. 0 means that no section holds it, as the file itself begins with the DOS header.
    const auto offsetOf = [&](std::uint32_t rva) -> std::size_t {
        for (std::size_t i = 0; i < sectionCount; ++i) {
            const std::size_t header = sections + i * 40;
            const std::uint32_t virtualAddress = u32(header + 12), rawSize = u32(header + 16), raw = u32(header + 20);
            if (rva >= virtualAddress && rva < virtualAddress + rawSize)
                return raw + (rva - virtualAddress);
        }
        return 0;
    };
    // Each import descriptor takes 20 bytes and has the address of the library's name at 12; a
    // zero there marks the end of the table. An import table in no section gives entry 0 and skips
    // the loop.
    for (std::size_t entry = offsetOf(importRva); entry && at(entry, 20) && u32(entry + 12); entry += 20)
        names.emplace_back(file.c_str() + offsetOf(u32(entry + 12)));
    return names;
}

// What the loader resolves before any program code runs comes only from
// the libraries Windows always takes from System32; the rest (GDI+, the
// Setup API, the window manager's) is loaded from there by the program.
TEST(SetupProgramFiles, ImportOnlyLibrariesTheSystemTakesFromSystem32)
{
    const std::vector<std::string> known = {"ADVAPI32.dll", "GDI32.dll", "KERNEL32.dll", "msvcrt.dll", "ole32.dll",
                                            "OLEAUT32.dll", "SHELL32.dll", "SHLWAPI.dll", "USER32.dll"};
    for (const wchar_t *program : {VELMINA_SETUP_TEST_INSTALLER, VELMINA_SETUP_TEST_UNINSTALLER}) {
        const std::vector<std::string> imported = importedLibraries(program);
        // Keeps the test from passing on an empty list, for which the loop below would check
        // nothing.
        EXPECT_GE(imported.size(), 4u);
        // Names are compared without regard to case, since linkers spell them differently and
        // Windows treats them alike.
        for (const auto &name : imported)
            EXPECT_TRUE(std::find_if(known.begin(), known.end(), [&](const std::string &k) {
                            return sameTextIgnoringCase(widen(k), widen(name));
                        }) != known.end())
                << name;
    }
}

// Libraries named like the system's that the programs use beside them, as
// a Downloads folder may hold them: none is loaded, through a window, an
// install with its cabinet and an uninstall. (Wine prefers its own builtin
// copies of these whatever a program asks, so here this shows less than on
// Windows; and not propsys.dll: Wine's loader takes the imports of its own
// shell32 from the program's folder as the process starts, before any
// program code runs, which Windows does not do for a known system library.)
TEST_F(SetupPrograms, LibrariesBesideTheProgramsAreNeverLoaded)
{
    // Windows normally searches a program's own folder first for a library it does not know, so
    // the copies must lie in the folder the installer is started from.
    const std::wstring downloads = root / L"Downloads";
    ASSERT_TRUE(createFolderTree(downloads));
    const std::vector<std::wstring> names = {L"gdiplus.dll", L"setupapi.dll", L"dwmapi.dll", L"uxtheme.dll",
                                             L"version.dll", L"cabinet.dll"};
    // The sign that one was loaded is a file in the temporary folder: for cabinet.dll it is
    // cabinet.dll.loaded.
    const auto marker = [](const std::wstring &name) { return joinPath(temporaryFolder(), name + L".loaded"); };
    for (const auto &name : names) {
        // A marker left by an earlier run would otherwise count against this one.
        DeleteFileW(marker(name).c_str());
        ASSERT_TRUE(CopyFileW(VELMINA_SETUP_TEST_PLANTED, joinPath(downloads, name).c_str(), FALSE));
    }
    const std::wstring setup = joinPath(downloads, L"VelminaSetup.exe");
    ASSERT_TRUE(CopyFileW(VELMINA_SETUP_TEST_INSTALLER, setup.c_str(), FALSE));

    Started run(setup, folderSwitch);
    HWND window = nullptr;
    ASSERT_TRUE(waitFor([&] { return (window = windowOfProcess(run.id(), kSetupWindowClass)) != nullptr; }));
    PostMessageW(window, WM_KEYDOWN, VK_RETURN, 0);
    EXPECT_TRUE(waitFor([&] {
        PostMessageW(window, WM_CLOSE, 0, 0);
        return !run.running();
    }, 20000));
    EXPECT_EQ(run.finish(), 0);
    // The loop below copies into this folder, so there is no point in going on without it.
    ASSERT_TRUE(fileExists(folder + L"\\Velmina.exe"));
    // The uninstaller runs from the installed folder, so the same libraries are put there too.
    for (const auto &name : names)
        ASSERT_TRUE(CopyFileW(VELMINA_SETUP_TEST_PLANTED, joinPath(folder, name).c_str(), FALSE));
    EXPECT_EQ(runProgram(folder + L"\\uninstall.exe", L"/S"), 0);
    // The markers are looked at only after the folder is gone, so that the work of the
    // uninstaller's copy is covered as well.
    EXPECT_TRUE(waitFor([&] { return !pathExists(folder); }, 20000));
    for (const auto &name : names) {
        EXPECT_FALSE(pathExists(marker(name))) << std::string(name.begin(), name.end());
        DeleteFileW(marker(name).c_str());
    }
}

// A folder that holds files but no installation is refused: nothing is added, removed or
// registered.
TEST_F(SetupPrograms, AFolderWithOtherFilesGivesExitOneAndStaysAsItWas)
{
    ASSERT_TRUE(writeFile(folder + L"\\letter.txt", "mine"));
    EXPECT_EQ(installer(L"/S " + folderSwitch), 1);
    EXPECT_EQ(filesBelow(folder), std::vector<std::wstring>{L"letter.txt"});
    EXPECT_FALSE(readRegistryString(kUninstallKey, L"InstallLocation"));
}

// The message box waits for an answer even with /S, so the test has to find it, read it and press
// its button before the program can end.
TEST_F(SetupPrograms, OnWindows81TheMessageBoxShowsEvenWhenSilentAndTheExitCodeIsOne)
{
    // Wine reports another version to a program of this name only.
    const std::wstring copy = root / L"VelminaSetup81.exe";
    // The setting goes by file name, so a name of its own keeps it from affecting the installer
    // the other tests run.
    ASSERT_TRUE(CopyFileW(VELMINA_SETUP_TEST_INSTALLER, copy.c_str(), FALSE));
    const std::wstring appDefaults = L"Software\\Wine\\AppDefaults\\VelminaSetup81.exe";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, appDefaults.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const wchar_t version[] = L"win81";
    // sizeof counts bytes with the terminator, 6 * 2 = 12, which works only while version is an
    // array and not a pointer.
    RegSetValueExW(key, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE *>(version), sizeof(version));
    RegCloseKey(key);

    Started run(copy, L"/S " + folderSwitch);
    HWND box = nullptr;
    std::wstring text;
    // One of the box's controls carries the message, once the box has set it.
    const auto readText = [&] {
        // This is the window class of the system's dialogs, message boxes among them.
        box = windowOfProcess(run.id(), L"#32770");
        text.clear();
        // The callback cannot capture, so it gets text through the LPARAM. With a null box the
        // call goes through the top-level windows instead, which is why the return below asks for
        // a box as well.
        EnumChildWindows(
            box,
            [](HWND child, LPARAM parameter) -> BOOL {
                wchar_t buffer[512] = {};
                GetWindowTextW(child, buffer, 512);
                auto *found = reinterpret_cast<std::wstring *>(parameter);
                if (std::wstring_view(buffer) == kTextUnsupportedWindows)
                    *found = buffer;
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&text));
        return box && !text.empty();
    };
    EXPECT_TRUE(waitFor(readText));
    EXPECT_EQ(text, kTextUnsupportedWindows);
    wchar_t caption[64] = {};
    GetWindowTextW(box, caption, 64);
    EXPECT_EQ(std::wstring(caption), kProductName);
    // Has the same effect as pressing OK.
    if (box)
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    EXPECT_EQ(run.finish(), 1);
    // Removed only after the program has ended; it would otherwise outlast the test, as
    // forgetInstallation does not know this key.
    RegDeleteTreeW(HKEY_CURRENT_USER, appDefaults.c_str());
    EXPECT_FALSE(pathExists(folder));
}

TEST_F(SetupPrograms, TheUninstallersFirstStageReturnsAtOnceAndTheCopyRemovesEverything)
{
    ASSERT_EQ(installer(L"/S " + folderSwitch), 0);
    // What the app and the host write for themselves.
    const std::wstring roaming = joinPath(joinPath(knownFolderPath(FOLDERID_RoamingAppData), kDataParentFolder), kFolderName);
    const std::wstring local = joinPath(joinPath(knownFolderPath(FOLDERID_LocalAppData), kDataParentFolder), kFolderName);
    // Another folder under the same parent as the program's data, which the removal of the data
    // must leave alone.
    const std::wstring neighbour = joinPath(joinPath(knownFolderPath(FOLDERID_RoamingAppData), kDataParentFolder), L"Other");
    ASSERT_TRUE(writeFile(roaming + L"\\settings.json", "{}"));
    ASSERT_TRUE(writeFile(local + L"\\cache.bin", "c"));
    ASSERT_TRUE(writeFile(neighbour + L"\\keep.txt", "k"));
    // These two keys are shared with other programs, so the uninstaller has to remove a single
    // value from each and not the key.
    for (const wchar_t *key : {kRunKey, kStartupApprovedKey}) {
        HKEY handle = nullptr;
        RegCreateKeyExW(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr);
        RegSetValueExW(handle, kProductName, 0, REG_SZ, reinterpret_cast<const BYTE *>(L"x"), 4);
        RegCloseKey(handle);
    }
    // The inner key makes sure that the whole tree is deleted: RegDeleteKeyW, for one, refuses a
    // key that has subkeys.
    for (const wchar_t *key : {kProtocolKey, kAppUserModelIdKey}) {
        HKEY handle = nullptr;
        RegCreateKeyExW(HKEY_CURRENT_USER, (std::wstring(key) + L"\\inner").c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                        &handle, nullptr);
        RegCloseKey(handle);
    }

    const std::optional<std::wstring> quiet = readRegistryString(kUninstallKey, L"QuietUninstallString");
    ASSERT_TRUE(quiet);
    Started first(folder + L"\\uninstall.exe", L"/S /DATA");
    // The short limit is part of the test: the first process has to end without waiting for the
    // copy, or finish returns -1.
    EXPECT_EQ(first.finish(10000), 0);
    EXPECT_TRUE(waitFor([&] { return !pathExists(folder); }, 20000)) << "the copy did not remove the folder";
    // Waited for separately, because the folder of the program may be gone before the data is.
    EXPECT_TRUE(waitFor([&] { return !pathExists(local); }, 10000));
    EXPECT_FALSE(pathExists(desktopShortcut()));
    EXPECT_FALSE(pathExists(startMenuShortcut()));
    EXPECT_FALSE(readRegistryString(kRunKey, kProductName));
    EXPECT_FALSE(readRegistryString(kStartupApprovedKey, kProductName));
    for (const wchar_t *key : {kProtocolKey, kAppUserModelIdKey, kUninstallKey}) {
        HKEY handle = nullptr;
        EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, key, 0, KEY_READ, &handle), ERROR_SUCCESS);
    }
    EXPECT_FALSE(pathExists(roaming));
    EXPECT_TRUE(fileExists(neighbour + L"\\keep.txt"));
    EXPECT_TRUE(folderExists(root / L"Apps"));
    // Lies in the user's profile and is meant to survive the uninstall, so the test deletes it.
    removeTree(neighbour);
}

// Names two folders the uninstaller must refuse with exit code 1: one without an installation, and
// the real one spelled with a backslash at its end.
TEST_F(SetupPrograms, TheUninstallerDeletesNothingOutsideAFolderItMade)
{
    ASSERT_EQ(installer(L"/S " + folderSwitch), 0);
    // A backslash before the closing quote is doubled, or it would escape it.
    for (const std::wstring &quoted : {std::wstring(L"C:\\users"), folder + L"\\\\"})
        EXPECT_EQ(runProgram(VELMINA_SETUP_TEST_UNINSTALLER, L"/S \"/D=" + quoted + L"\""), 1);
    EXPECT_TRUE(folderExists(L"C:\\users"));
    EXPECT_TRUE(fileExists(folder + L"\\Velmina.exe"));
    EXPECT_TRUE(readRegistryString(kUninstallKey, L"InstallLocation"));
}

} // namespace
} // namespace velmina::setup::testing
