// The setup programs' shared code in this process: the switches, the folder
// choice, the install and uninstall routines on real folders (with waits,
// moves and free space through seams) and the closing of a running app.

#include "setup_test_support.h"

#include "install_routine.h"
#include "setup_entry.h"
#include "setup_worker.h"
#include "uninstall_routine.h"

#include <objbase.h>
#include <propidl.h>
#include <shobjidl.h>

#include <stdexcept>

namespace velmina::setup::testing {
namespace {

TEST(SetupSwitches, AreReadAsTheInstallerDocumentsThem)
{
    struct Case {
        std::vector<std::wstring> arguments;
        bool silent, noDesktop, data;
        std::optional<std::wstring> folder;
    };
    // The flags ignore case, but the folder switch needs a capital D, so "/d=" sets nothing. An
    // empty "/D=" counts as not given, and of two folders the last wins. "/DATA" is not taken for
    // a folder, and neither "/Sx" nor a bare "S" means silent.
    const std::vector<Case> cases = {
        {{L"/S"}, true, false, false, std::nullopt},
        {{L"/s", L"/nodesktop"}, true, true, false, std::nullopt},
        {{L"/d=C:\\x"}, false, false, false, std::nullopt},
        {{L"/D="}, false, false, false, std::nullopt},
        {{L"/D=C:\\a", L"/D=C:\\b"}, false, false, false, L"C:\\b"},
        {{L"/DATA", L"/Sx", L"S"}, false, false, true, std::nullopt},
    };
    for (const auto &c : cases) {
        const SetupSwitches switches = parseSwitches(c.arguments);
        EXPECT_EQ(switches.silent, c.silent) << c.arguments.front().size();
        EXPECT_EQ(switches.noDesktop, c.noDesktop);
        EXPECT_EQ(switches.deleteUserData, c.data);
        EXPECT_EQ(switches.folder, c.folder);
    }
}

TEST(SetupFolder, AlwaysEndsInVelmina)
{
    // Slashes and dot segments are resolved before the last name is looked at, and ".." stops at
    // the drive's root. A folder already called Velmina, in whatever case, keeps its spelling and
    // gets no second one, and a trailing backslash is dropped.
    const std::vector<std::pair<std::wstring, std::wstring>> cases = {
        {L"D:\\Apps", L"D:\\Apps\\Velmina"},
        {L"D:\\Apps\\velmina\\", L"D:\\Apps\\velmina"},
        {L"D:\\Apps\\Old\\..\\New", L"D:\\Apps\\New\\Velmina"},
        {L"D:\\", L"D:\\Velmina"},
        {L"D:/Apps/./Tools", L"D:\\Apps\\Tools\\Velmina"},
        {L"D:\\..\\..", L"D:\\Velmina"},
        {L"\\\\server\\share\\Apps", L"\\\\server\\share\\Apps\\Velmina"},
    };
    for (const auto &[given, expected] : cases)
        EXPECT_EQ(normalizeInstallFolder(given), expected);
}

TEST(SetupFolder, UpdateModeTakesOnlyARegisteredVelminaFolderThatHoldsTheProgram)
{
    // The first four fields are what the machine and the command line say; the last three are the
    // expected result.
    struct Case {
        std::optional<std::wstring> location;
        bool programThere, desktopShortcut;
        SetupSwitches switches;
        std::wstring folder;
        bool update, desktop;
    };
    SetupSwitches noDesktop;
    noDesktop.noDesktop = true;
    SetupSwitches folder;
    folder.folder = L"E:\\Apps";
    const std::wstring fallback = L"C:\\Local\\Programs\\Velmina";
    // In an update the desktop shortcut follows what is already there: the first case keeps it
    // despite /NODESKTOP, the second does not add one. In a fresh installation the switch decides.
    // An explicit folder, as in the last case, overrides the registered one and ends update mode
    // even though the program is there.
    const std::vector<Case> cases = {
        {L"C:\\Old\\Velmina", true, true, noDesktop, L"C:\\Old\\Velmina", true, true},
        {L"C:\\Old\\Velmina", true, false, {}, L"C:\\Old\\Velmina", true, false},
        // A stale value naming some other folder with a Velmina.exe in it.
        {L"C:\\Users\\me\\Documents", true, true, {}, fallback, false, true},
        {L"C:\\Old\\Velmina", false, true, noDesktop, fallback, false, false},
        {std::nullopt, false, false, {}, fallback, false, true},
        {L"C:\\Old\\Velmina", true, true, folder, L"E:\\Apps\\Velmina", false, true},
    };
    for (const auto &c : cases) {
        InstallTargetSources sources;
        sources.installLocation = [&] { return c.location; };
        sources.fileExists = [&](const std::wstring &path) {
            // Two kinds of path are told apart by their ending; whatever is not the program counts
            // as the desktop shortcut.
            return path.ends_with(L"\\Velmina.exe") ? c.programThere : c.desktopShortcut;
        };
        sources.desktopFolder = [] { return std::wstring(L"C:\\Desktop"); };
        sources.localAppDataFolder = [] { return std::wstring(L"C:\\Local"); };
        const SetupSettings settings = chooseInstallTarget(c.switches, sources);
        EXPECT_EQ(settings.installFolder, c.folder);
        EXPECT_EQ(settings.isUpdate, c.update) << c.folder.size();
        EXPECT_EQ(settings.createDesktopShortcut, c.desktop) << c.folder.size();
    }
}

TEST(SetupCabinetNames, OnlyNamesBelowTheStagingFolderPass)
{
    // Only a whole segment of two dots climbs, so "a..b" is an ordinary name and passes.
    for (const wchar_t *good : {L"Velmina.exe", L"data\\app.dll", L"data/engine_assets/x.png", L"a..b"})
        EXPECT_TRUE(cabinetNameIsSafe(good)) << std::wstring(good).size();
    // Refused are climbing or rooted names, a colon anywhere (a drive or an alternate stream),
    // empty segments as in a doubled or trailing backslash, a single dot, and the empty name.
    for (const wchar_t *bad : {L"..\\x", L"\\x", L"/x", L"C:\\x", L"a:b", L"data\\..\\..\\x", L"data\\\\x", L"x\\",
                               L".\\x", L""})
        EXPECT_FALSE(cabinetNameIsSafe(bad)) << std::wstring(bad).size();
}

TEST(SetupWorker, AnExceptionInTheRoutineIsAFailureWithTheAccessText)
{
    std::wstring error;
    // The exception's own text is dropped: the caller gets false and a message fit for the user,
    // the same as for a routine that fails in the ordinary way.
    EXPECT_FALSE(runRoutineHere([](const ProgressSink &, std::wstring &) -> bool { throw std::runtime_error("x"); },
                                {}, error));
    EXPECT_EQ(error, kTextNoAccess);
}

class InstallRoutine : public ::testing::Test {
protected:
    // The registration and the shortcuts lie outside the temporary folder and are shared by the
    // tests, so they are cleared before as well as after, in case an earlier run broke off.
    void SetUp() override { forgetInstallation(); }
    void TearDown() override { forgetInstallation(); }

    // The total is the payload size the build would state. It is passed apart from the cabinet so
    // that a test can make the two disagree. Without a window, progress has nowhere to go.
    bool install(const std::string &cabinet, std::uint64_t total, HWND progress = nullptr)
    {
        error.clear();
        return runInstall({settings, payloadOf(cabinet, total), {progress}, system.calls}, error);
    }

    // Must stay above the settings, whose folder is built from it during construction.
    TempFolder root;
    CountingSystem system;
    SetupSettings settings{root / L"Apps\\Velmina", false};
    std::wstring error;
    // "program" and "notes" are 7 and 5 bytes, hence the total of 12 in the tests that use this
    // cabinet.
    const std::string cabinet = makeCabinet({{"Velmina.exe", "program"}, {"data\\notes.txt", "notes"}});
};

TEST_F(InstallRoutine, UnpacksIntoTheFolderAndLeavesNoStagingBehind)
{
    // Leftovers of an interrupted earlier run.
    ASSERT_TRUE(writeFile(settings.installFolder + L".new\\junk.txt", "x"));
    ASSERT_TRUE(writeFile(settings.installFolder + L".old\\junk.txt", "x"));
    ASSERT_TRUE(install(cabinet, 12)) << std::string(error.begin(), error.end());
    // The full listing proves several things at once: both leftover folders are gone, their junk
    // was not carried over, and no staging folder remains.
    EXPECT_EQ(filesBelow(root.path()), (std::vector<std::wstring>{L"Apps", L"Apps\\Velmina", L"Apps\\Velmina\\Velmina.exe",
                                                                  L"Apps\\Velmina\\data",
                                                                  L"Apps\\Velmina\\data\\notes.txt"}));
    EXPECT_EQ(readFile(settings.installFolder + L"\\data\\notes.txt"), "notes");
    EXPECT_EQ(readRegistryString(kUninstallKey, L"InstallLocation"), settings.installFolder);
    EXPECT_TRUE(fileExists(startMenuShortcut()));
    EXPECT_FALSE(fileExists(desktopShortcut())) << "the desktop shortcut was not asked for";
}

TEST_F(InstallRoutine, AFolderWithOtherFilesIsLeftAsItWas)
{
    // The folder has a file but no Velmina.exe, so it is not taken for an earlier installation
    // that may be replaced.
    ASSERT_TRUE(writeFile(settings.installFolder + L"\\letter.txt", "mine"));
    EXPECT_FALSE(install(cabinet, 12));
    EXPECT_EQ(error, kTextOtherFiles);
    EXPECT_EQ(filesBelow(root.path()),
              (std::vector<std::wstring>{L"Apps", L"Apps\\Velmina", L"Apps\\Velmina\\letter.txt"}));

    TempFolder other;
    settings.installFolder = other / L"Velmina";
    // The target path itself is taken by a file, which is refused with the same text as a folder
    // holding other files.
    ASSERT_TRUE(writeFile(settings.installFolder, "a file, not a folder"));
    EXPECT_FALSE(install(cabinet, 12));
    EXPECT_EQ(error, kTextOtherFiles);
}

TEST_F(InstallRoutine, HostileNamesInTheCabinetLeaveNothingOutsideStaging)
{
    for (const char *name : {"..\\x", "\\x", "C:\\x", "a:b", "data\\..\\..\\x", "data\\\\x"}) {
        // The bad name comes second, so a good entry precedes it and the failure has something to
        // clean up. The total is 7 + 7 = 14 bytes, so the size gives no other reason to fail.
        const std::string hostile = makeCabinet({{"Velmina.exe", "program"}, {name, "escaped"}});
        EXPECT_FALSE(install(hostile, 14)) << name;
        EXPECT_TRUE(error.starts_with(kTextUnpackFailed)) << name;
        // The parent folder was made on the way and stays; staging and target must both be absent.
        EXPECT_EQ(filesBelow(root.path()), std::vector<std::wstring>{L"Apps"}) << name;
        for (const wchar_t *escaped : {L"\\x", L"C:\\x", L"\\b"})
            EXPECT_FALSE(pathExists(escaped)) << name;
        EXPECT_FALSE(pathExists(joinPath(temporaryFolder(), L"x"))) << name;
    }
}

TEST_F(InstallRoutine, ATargetOf259CharactersUnpacksAnd260Fails)
{
    // The limit applies to the path during unpacking, which is four characters longer than the
    // final one because of ".new".
    const std::wstring staging = settings.installFolder + L".new\\";
    for (const std::size_t length : {259u, 260u}) {
        // What the staging path leaves over is the length of the name inside the cabinet,
        // including the five characters of "data\". With its terminating null, a path of 259
        // characters just fills MAX_PATH, which is 260.
        const std::size_t nameLength = length - staging.size();
        // Keeps the single file name below the file system's own limit of 255 per segment, so that
        // the whole path's length is what gets tested.
        ASSERT_LT(nameLength, 250u);
        const std::string name = "data\\" + std::string(nameLength - 5, 'n');
        const bool ok = install(makeCabinet({{"Velmina.exe", "program"}, {name, "long"}}), 11);
        if (length == 259) {
            EXPECT_TRUE(ok) << std::string(error.begin(), error.end());
            EXPECT_EQ(readFile(settings.installFolder + L"\\" + widen(name)), "long");
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(error, std::wstring(kTextUnpackFailed) + kTextPathTooLong);
        }
    }
}

TEST_F(InstallRoutine, ProgressNeverPassesTheExtractionsShareEvenWithMoreBytesThanTheTotal)
{
    // A message-only window is never shown, yet messages posted to it queue up on this thread
    // until they are read after the installation.
    const HWND sink = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    ASSERT_TRUE(sink);
    std::vector<CabFile> files{{"Velmina.exe", "program"}};
    for (int i = 0; i < 10; ++i)
        files.push_back({"data\\part" + std::to_string(i), std::string(1000, 'p')});
    // The payload holds 10 007 bytes; the build's total says 5 000.
    ASSERT_TRUE(install(makeCabinet(files), 5000, sink));
    std::vector<int> posted;
    MSG message;
    while (PeekMessageW(&message, sink, kProgressMessage, kProgressMessage, PM_REMOVE))
        posted.push_back(int(message.wParam));
    DestroyWindow(sink);
    // Two opening and four closing values are looked at by position, so fewer than six would make
    // them overlap and the iterator arithmetic below invalid.
    ASSERT_GE(posted.size(), 6u);
    EXPECT_EQ(posted[0], 2);
    EXPECT_EQ(posted[1], 8);
    // These four come after unpacking, so they must lie above whatever the extraction reported.
    EXPECT_EQ(std::vector<int>(posted.end() - 4, posted.end()), (std::vector<int>{90, 94, 97, 100}));
    // Covers the values posted during extraction, starting from the 8 before them. The stated
    // total is passed about halfway through the payload; from there an uncapped share would run
    // beyond 88. Writing i + 4 on the left avoids subtracting from an unsigned size.
    for (std::size_t i = 2; i + 4 < posted.size(); ++i) {
        EXPECT_LE(posted[i], 88);
        EXPECT_GE(posted[i], posted[i - 1]);
    }
}

TEST_F(InstallRoutine, LowDiskFailsBeforeAnythingIsWritten)
{
    // 399 MiB, far more than this tiny cabinet needs, so the check is against a fixed demand and
    // not the payload's size.
    system.calls.freeBytes = [](const std::wstring &) { return std::optional<std::uint64_t>(399ull << 20); };
    EXPECT_FALSE(install(cabinet, 12));
    EXPECT_EQ(error, kTextLowDisk);
    EXPECT_FALSE(pathExists(settings.installFolder + L".new"));
}

TEST_F(InstallRoutine, ADamagedInstallerSaysSo)
{
    // An empty payload and a total of zero are both caught as damage, before unpacking is blamed.
    EXPECT_FALSE(install("", 12));
    EXPECT_EQ(error, kTextDamaged);
    EXPECT_FALSE(install(cabinet, 0));
    EXPECT_EQ(error, kTextDamaged);
    // This cabinet is sound and its total of 5 is right, but it lacks Velmina.exe. That shows up
    // after unpacking, so staging has to be removed again.
    EXPECT_FALSE(install(makeCabinet({{"data\\notes.txt", "notes"}}), 5));
    EXPECT_TRUE(error.starts_with(kTextUnpackFailed));
    EXPECT_FALSE(pathExists(settings.installFolder + L".new"));
}

TEST_F(InstallRoutine, AnOldInstallationThatCannotMoveAsideStaysAndStagingGoes)
{
    // The program's presence makes this an installation to replace, where other files alone would
    // have been refused.
    ASSERT_TRUE(writeFile(settings.installFolder + L"\\Velmina.exe", "old"));
    const std::wstring folder = settings.installFolder;
    // Fails the way Windows does when a file in the folder is in use, which is worth retrying.
    system.calls.move = [&](const std::wstring &, const std::wstring &) {
        ++system.moveCalls;
        SetLastError(ERROR_SHARING_VIOLATION);
        return false;
    };
    EXPECT_FALSE(install(cabinet, 12));
    EXPECT_EQ(error, kTextFilesBusy);
    // The 25 calls are the tries to move the old folder aside, with a wait for each; the new
    // folder's turn is not reached.
    EXPECT_EQ(system.moveCalls, 25);
    EXPECT_EQ(system.waits, 25);
    EXPECT_EQ(readFile(folder + L"\\Velmina.exe"), "old");
    EXPECT_FALSE(pathExists(folder + L".new"));
}

TEST_F(InstallRoutine, WhenTheNewFolderCannotMoveInTheOldOneComesBack)
{
    ASSERT_TRUE(writeFile(settings.installFolder + L"\\Velmina.exe", "old"));
    const std::wstring staging = settings.installFolder + L".new";
    // Taken from the real calls, so the old folder truly moves aside and back while the move out
    // of staging alone is made to fail.
    const auto realMove = systemCalls().move;
    system.calls.move = [&](const std::wstring &from, const std::wstring &to) {
        if (from == staging) {
            SetLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        return realMove(from, to);
    };
    EXPECT_FALSE(install(cabinet, 12));
    EXPECT_TRUE(error.starts_with(kTextPlaceFailed));
    // The waits belong to the staging move; moving the old folder succeeded at once and needed
    // none.
    EXPECT_EQ(system.waits, 25);
    EXPECT_EQ(readFile(settings.installFolder + L"\\Velmina.exe"), "old");
    EXPECT_FALSE(pathExists(staging));
    // The old folder was moved back rather than copied, so nothing is left under the second name.
    EXPECT_FALSE(pathExists(settings.installFolder + L".old"));
}

// A stub program in a folder, started and with its main window up.
struct RunningStub {
    RunningStub(const std::wstring &folder, const std::wstring &arguments = {})
        : copied(createFolderTree(folder) &&
                 CopyFileW(VELMINA_SETUP_TEST_STUB, joinPath(folder, kProgramFile).c_str(), FALSE)),
          program(joinPath(folder, kProgramFile), arguments)
    {
        // The request to quit goes to a running program's window, so a test that starts before the
        // window is up would prove nothing.
        windowUp = waitFor([&] { return windowOfProcess(program.id(), kWindowClass) != nullptr; });
    }
    // Must stay above the program: members are built in the order they are declared, and the
    // executable has to be copied before it can be started.
    bool copied;
    Started program;
    bool windowUp = false;
};

TEST(SetupCloseRunningApp, TheAppFromTheFolderQuitsWhenAsked)
{
    TempFolder root;
    RunningStub stub(root / L"Velmina");
    ASSERT_TRUE(stub.copied && stub.windowUp);
    ASSERT_EQ(findAppProcesses(root / L"Velmina"), std::vector<DWORD>{stub.program.id()});
    CountingSystem system;
    // Really sleeps, because the stub needs time to quit. Merely counting would use up the hundred
    // waits before it could react.
    system.calls.wait = [&](unsigned milliseconds) {
        ++system.waits;
        Sleep(milliseconds);
    };
    closeRunningApp(root / L"Velmina", system.calls);
    EXPECT_FALSE(stub.program.running());
    EXPECT_LT(system.waits, 100) << "it was terminated rather than asked";
    // Exit code 0 shows that the program ended by its own path.
    EXPECT_EQ(stub.program.finish(1000), 0);
}

TEST(SetupCloseRunningApp, AnAppThatIgnoresTheRequestIsTerminatedAndOneElsewhereKeepsRunning)
{
    TempFolder root;
    RunningStub stubborn(root / L"Velmina", L"--ignore-quit");
    // Same file name and window class in another folder, so the choice must rest on the path of
    // the executable.
    RunningStub elsewhere(root / L"Portable");
    ASSERT_TRUE(stubborn.copied && stubborn.windowUp && elsewhere.copied && elsewhere.windowUp);
    CountingSystem system;
    closeRunningApp(root / L"Velmina", system.calls);
    // All hundred waits are used before the program is terminated; the previous test relies on
    // staying below that number.
    EXPECT_EQ(system.waits, 100);
    EXPECT_FALSE(stubborn.program.running());
    EXPECT_TRUE(elsewhere.program.running());
}

// A shell link that records what is set on it: Wine's link keeps no
// property it could give back.
class RecordingLink : public IShellLinkW, public IPropertyStore {
public:
    std::wstring path, folder, description, appUserModelId;
    bool committed = false;
    // Set by the setters for arguments, hot key and icon, which a plain shortcut has no reason to
    // call.
    bool extras = false;

    // Both interfaces derive from IUnknown, so the object has two such bases. The casts pick the
    // right one, and IUnknown is answered through the shell link so that its pointer stays the
    // same whichever interface is asked.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **out) override
    {
        if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IShellLinkW))
            *out = static_cast<IShellLinkW *>(this);
        else if (IsEqualIID(id, IID_IPropertyStore))
            *out = static_cast<IPropertyStore *>(this);
        else
            return *out = nullptr, E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    // Counts without deleting, since the object lives on the test's stack.
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE GetPath(LPWSTR, int, WIN32_FIND_DATAW *, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDList(PIDLIST_ABSOLUTE *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetIDList(PCIDLIST_ABSOLUTE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDescription(LPWSTR, int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetDescription(LPCWSTR text) override { return description = text, S_OK; }
    HRESULT STDMETHODCALLTYPE GetWorkingDirectory(LPWSTR, int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetWorkingDirectory(LPCWSTR text) override { return folder = text, S_OK; }
    HRESULT STDMETHODCALLTYPE GetArguments(LPWSTR, int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetArguments(LPCWSTR) override { return extras = true, S_OK; }
    HRESULT STDMETHODCALLTYPE GetHotkey(WORD *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetHotkey(WORD) override { return extras = true, S_OK; }
    HRESULT STDMETHODCALLTYPE GetShowCmd(int *) override { return E_NOTIMPL; }
    // Setters not expected here report failure, so a new call to one does not pass for a success.
    HRESULT STDMETHODCALLTYPE SetShowCmd(int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIconLocation(LPWSTR, int, int *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetIconLocation(LPCWSTR, int) override { return extras = true, S_OK; }
    HRESULT STDMETHODCALLTYPE SetRelativePath(LPCWSTR, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Resolve(HWND, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetPath(LPCWSTR text) override { return path = text, S_OK; }
    HRESULT STDMETHODCALLTYPE GetCount(DWORD *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAt(DWORD, PROPERTYKEY *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY, PROPVARIANT *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY key, REFPROPVARIANT value) override
    {
        // Records the value just when format, property number and string type all match. Anything
        // else is accepted but not noted, so an id stored under a wrong key or type leaves the
        // field empty and the test fails.
        if (IsEqualGUID(key.fmtid, kAppUserModelIdProperty.fmtid) && key.pid == kAppUserModelIdProperty.pid &&
            value.vt == VT_LPWSTR)
            appUserModelId = value.pwszVal;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Commit() override { return committed = true, S_OK; }
    // Starts with the reference handed to the caller. Asking for the property store makes it 2 and
    // releasing that brings it back to 1.
    ULONG references = 1;
};

TEST(SetupShortcut, CarriesTheAppUserModelIdOfTheRunningProgramAndNothingElse)
{
    RecordingLink recorded;
    // The factory stands where the system's shell link would be created and hands out the recorder
    // instead.
    IShellLinkW *link = makeShortcutLink(L"C:\\Apps\\Velmina\\Velmina.exe", [&]() -> IShellLinkW * { return &recorded; });
    ASSERT_EQ(link, &recorded);
    EXPECT_EQ(recorded.path, L"C:\\Apps\\Velmina\\Velmina.exe");
    // The working folder is the program's path without its file name.
    EXPECT_EQ(recorded.folder, L"C:\\Apps\\Velmina");
    EXPECT_EQ(recorded.description, kProductName);
    EXPECT_EQ(recorded.appUserModelId, kAppUserModelId);
    EXPECT_TRUE(recorded.committed);
    EXPECT_FALSE(recorded.extras) << "no arguments, icon or hot key";
    EXPECT_EQ(recorded.references, 1u) << "the property store was released";
}

class UninstallRoutine : public InstallRoutine {
protected:
    // Takes its folder from the shared settings, so a test can install first and then point the
    // removal elsewhere.
    bool uninstall()
    {
        error.clear();
        return runUninstall({settings, {}, system.calls}, error);
    }
};

TEST_F(UninstallRoutine, RefusesAFolderItDidNotMake)
{
    ASSERT_TRUE(install(cabinet, 12));
    const std::wstring folder = settings.installFolder;
    // Carries the right name but was neither registered nor filled by the installer.
    ASSERT_TRUE(writeFile(root / L"Apps\\Other\\Velmina\\letter.txt", "mine"));
    // A foreign folder, the installed one spelled with a trailing backslash, its parent, and the
    // namesake. The second shows that the folder must be given exactly as it was registered.
    for (const std::wstring &given : {std::wstring(L"C:\\users"), folder + L"\\", root / L"Apps",
                                      root / L"Apps\\Other\\Velmina"}) {
        settings.installFolder = given;
        EXPECT_FALSE(uninstall());
        EXPECT_EQ(error, kTextFolderNotFound);
    }
    EXPECT_TRUE(folderExists(L"C:\\users"));
    EXPECT_TRUE(fileExists(folder + L"\\Velmina.exe"));
    EXPECT_TRUE(fileExists(root / L"Apps\\Other\\Velmina\\letter.txt"));
    EXPECT_TRUE(readRegistryString(kUninstallKey, L"InstallLocation"));
}

TEST_F(UninstallRoutine, AFolderThatStaysBusyFailsAndKeepsTheRegistration)
{
    ASSERT_TRUE(install(cabinet, 12));
    // A share mode of 0 keeps others from opening or deleting the file while this handle is open,
    // which makes the folder busy.
    const HANDLE held = CreateFileW((settings.installFolder + L"\\data\\notes.txt").c_str(), GENERIC_READ, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const bool ok = uninstall();
    // Closed before the checks, so that neither a skip nor a failed expectation leaves the
    // temporary folder locked.
    CloseHandle(held);
    if (ok)
        GTEST_SKIP() << "this Wine deletes a file another handle holds unshared";
    EXPECT_EQ(error, kTextSomeFilesBusy);
    EXPECT_EQ(system.waits, 25);
    // The registration and the Start menu shortcut outlast the failed removal, so the user can
    // still find the program and try again.
    EXPECT_TRUE(readRegistryString(kUninstallKey, L"InstallLocation"));
    EXPECT_TRUE(fileExists(startMenuShortcut()));
}

} // namespace
} // namespace velmina::setup::testing
