/*
 * Drives a real, hidden host window whose engine, taskbar and sound commands are fakes that record
 * what they are asked. Input comes from two sides: window messages to the handle, and method calls
 * from the app's end of the channel. Results are read from the calls the app received, the
 * engine's log of messages, the taskbar's vectors and the list of sound commands. Posted messages
 * take effect only after PumpMessages(), and tests that look at received calls run app.pump()
 * first.
 */
#include "app_host_window.h"
#include "badge_icon.h"
#include "channel/second_instance.h"
#include "fake_engine.h"
#include "host_text.h"
#include "single_instance.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <cstring>
#include <tuple>

namespace velmina {
namespace {

using channel::EncodableList;
using channel::EncodableMap;
using channel::EncodableValue;
using testing::AppSide;
using testing::FakeEngine;

// Records what the desktop asks of the taskbar.
class FakeTaskbar : public ITaskbarList3 {
public:
    // Keeps whether there was an icon rather than its handle, which the caller may destroy after
    // the call, and a copy of the description.
    struct Overlay {
        bool icon;
        std::wstring description;
    };
    std::vector<Overlay> overlays;
    std::vector<TBPFLAG> states;
    std::vector<ULONGLONG> values;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void **object) override
    {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // The counts are constants because the object is a member of the fixture: releasing it must
    // never free it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE HrInit() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE AddTab(HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE DeleteTab(HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ActivateTab(HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetActiveAlt(HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE MarkFullscreenWindow(HWND, WINBOOL) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetProgressValue(HWND, ULONGLONG completed, ULONGLONG total) override
    {
        // With a total of 100 the recorded values are percentages.
        EXPECT_EQ(total, 100u);
        values.push_back(completed);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetProgressState(HWND, TBPFLAG flags) override
    {
        states.push_back(flags);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RegisterTab(HWND, HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE UnregisterTab(HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetTabOrder(HWND, HWND) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetTabActive(HWND, HWND, DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ThumbBarAddButtons(HWND, UINT, LPTHUMBBUTTON) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ThumbBarUpdateButtons(HWND, UINT, LPTHUMBBUTTON) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ThumbBarSetImageList(HWND, HIMAGELIST) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetOverlayIcon(HWND, HICON icon, LPCWSTR description) override
    {
        // A null description is recorded as a text of its own, so a test can tell it from an empty
        // one.
        overlays.push_back({icon != nullptr, description ? description : L"(null)"});
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetThumbnailTooltip(HWND, LPCWSTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetThumbnailClip(HWND, RECT *) override { return S_OK; }
};

// The members the window's desktop part points to stand before the window, so they are destroyed
// after it.
struct DesktopFixture : ::testing::Test {
    HandOverReceiver handOver;
    FakeEngine engine;
    AppSide app{engine.messenger};
    FakeTaskbar taskbar;
    std::vector<std::wstring> mci;
    std::unique_ptr<AppHostWindow> window;
    HWND handle = nullptr;

    void SetUp() override
    {
        // The window calls this back with its handle to build its desktop part, and the services
        // in it refer to this fixture.
        window = std::make_unique<AppHostWindow>(engine, EngineProject{}, true, [this](HWND target) {
            DesktopServices services;
            services.createTaskbar = [this]() -> ITaskbarList3 * { return &taskbar; };
            services.sendMci = [this](const std::wstring &command) -> MCIERROR {
                // Recorded before the outcome is chosen, so an open that fails is in the list as
                // well.
                mci.push_back(command);
                // Only the ringtone "ring.mp3" exists.
                if (command.rfind(L"open ", 0) == 0 && command.find(L"ring.mp3") == std::wstring::npos)
                    return MCIERR_FILE_NOT_FOUND;
                return 0;
            };
            // Ends with a backslash, since the file name is put right behind it.
            services.soundsFolder = L"C:\\Velmina\\data\\engine_assets\\assets\\sounds\\";
            services.handOver = &handOver;
            return std::make_unique<DesktopIntegration>(target, std::move(services));
        });
        ASSERT_TRUE(window->Create(kWindowTitle, {10, 10}, {400, 300}));
        handle = window->Handle();
    }

    // Plays the second start: the data goes to the receiver's own window, not to the host window,
    // and the send returns only when it has been handled, with the receiver's answer.
    LRESULT copyData(ULONG_PTR magic, const void *data, DWORD bytes)
    {
        COPYDATASTRUCT copy{magic, bytes, const_cast<void *>(data)};
        return SendMessageW(handOver.window(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy));
    }
};

TEST_F(DesktopFixture, TheQuitRequestReachesTheAppOnceAndNeverTheEngine)
{
    // Posted and not sent, so it takes the way through the message queue.
    PostMessageW(handle, window->desktop()->quitMessage(), 0, 0);
    testing::PumpMessages();
    app.pump();
    // The whole list is compared, so a second call to the app would fail as well.
    EXPECT_EQ(app.methods(), std::vector<std::string>{"quitRequested"});
    EXPECT_FALSE(engine.log.saw(window->desktop()->quitMessage()));
}

TEST_F(DesktopFixture, TheSessionsEndIsConsumedAndToldOnlyWhenItReallyEnds)
{
    // The answer 1 agrees to the end of the session. The app isn't told yet, because another
    // program may still stop it.
    EXPECT_EQ(SendMessageW(handle, WM_QUERYENDSESSION, 0, 0), 1);
    // A first parameter of 0 means the session goes on after all, so nothing is told here either.
    EXPECT_EQ(SendMessageW(handle, WM_ENDSESSION, 0, 0), 0);
    app.pump();
    EXPECT_TRUE(app.received.empty());
    EXPECT_EQ(SendMessageW(handle, WM_ENDSESSION, 1, 0), 0);
    app.pump();
    EXPECT_EQ(app.methods(), std::vector<std::string>{"sessionEnding"});
    EXPECT_FALSE(engine.log.saw(WM_ENDSESSION));
    EXPECT_FALSE(engine.log.saw(WM_QUERYENDSESSION));
}

TEST_F(DesktopFixture, PowerAndSessionChangesAreToldAndPassedOn)
{
    // A null method marks an event the app isn't told of. Windows sends PBT_APMRESUMEAUTOMATIC on
    // waking and may follow it with PBT_APMRESUMESUSPEND once a user is there; telling both would
    // report one resume twice.
    const std::tuple<UINT, WPARAM, const char *> table[] = {
        {WM_POWERBROADCAST, PBT_APMSUSPEND, "powerSuspended"},
        {WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, "powerResumed"},
        {WM_POWERBROADCAST, PBT_APMPOWERSTATUSCHANGE, "powerStatus"},
        {WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, nullptr},
        {WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, "sessionLocked"},
        {WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, "sessionUnlocked"},
        {WM_WTSSESSION_CHANGE, WTS_SESSION_LOGON, nullptr},
        {WM_WTSSESSION_CHANGE, WTS_REMOTE_CONNECT, nullptr},
    };
    for (const auto &[message, event, method] : table) {
        // Both records are emptied for each row, so a match can't come from the row before.
        app.received.clear();
        engine.log.messages.clear();
        SendMessageW(handle, message, event, 0);
        app.pump();
        EXPECT_EQ(app.methods(), method ? std::vector<std::string>{method} : std::vector<std::string>{})
            << message << " " << event;
        // The engine gets the message in every case, whether or not the app was told, unlike the
        // session's end above.
        EXPECT_TRUE(engine.log.saw(message)) << message << " " << event;
    }
}

TEST_F(DesktopFixture, ASecondStartsTextIsTakenWithinItsSizeLimits)
{
    // Two bytes for each UTF-16 unit and two more for the terminator's place. No unit is a line
    // break, so the text stays one argument.
    const auto textOf = [](std::size_t units) { return std::vector<std::uint8_t>(2 * units + 2, 'a'); };
    struct Case {
        std::size_t bytes;
        bool taken;
    };
    for (const Case &size : {Case{2, true}, Case{65536, true}, Case{65538, false}}) {
        // Gives back exactly the size of the case: 65536 / 2 - 1 is 32767 units, and 2 * 32767 + 2
        // is 65536 again.
        std::vector<std::uint8_t> payload = textOf(size.bytes / 2 - 1);
        app.received.clear();
        engine.log.messages.clear();
        const LRESULT result = copyData(channel::kSecondInstanceMagic, payload.data(), static_cast<DWORD>(payload.size()));
        // The answer to the send only says whether the text was accepted; it reaches the app
        // through the window's queue, so that is emptied next.
        testing::PumpMessages();
        app.pump();
        EXPECT_EQ(result, size.taken ? 1 : 0) << size.bytes;
        EXPECT_EQ(app.received.size(), size.taken ? 1u : 0u) << size.bytes;
        // The arrival message is the host's own business and must not show up in the engine's log.
        EXPECT_FALSE(engine.log.saw(window->desktop()->handOverMessage())) << size.bytes;
    }
}

TEST_F(DesktopFixture, ASecondStartsArgumentsArriveWithoutEmptyPieces)
{
    const std::u16string text = u"velmina://chat\n\n--autostart\n";
    // Split at its line breaks the text gives four pieces, of which the second and the last are
    // empty.
    const std::vector<std::uint8_t> payload = channel::secondInstancePayloadBytes(text);
    // The magic used after this one differs only in bit 32, so a comparison cut down to 32 bits
    // would wrongly accept it.
    EXPECT_EQ(copyData(channel::kSecondInstanceMagic, payload.data(), static_cast<DWORD>(payload.size())), 1);
    // Another program's message: another magic, or no data.
    EXPECT_EQ(copyData(channel::kSecondInstanceMagic + (1ull << 32), payload.data(), static_cast<DWORD>(payload.size())), 0);
    EXPECT_EQ(copyData(channel::kSecondInstanceMagic, nullptr, 0), 0);
    // Another program may post the arrival message too: it carries nothing.
    PostMessageW(handle, window->desktop()->handOverMessage(), 0, 0x1234);
    testing::PumpMessages();
    app.pump();
    // Just the one accepted text arrived; the posted message with its made-up 0x1234 added no
    // call.
    ASSERT_EQ(app.received.size(), 1u);
    EXPECT_EQ(app.received[0].method, "secondInstance");
    EXPECT_EQ(app.received[0].arguments, EncodableValue(EncodableList{"velmina://chat", "--autostart"}));
}

TEST_F(DesktopFixture, RingtoneNamesThatCouldLeaveTheSoundsFolderAreRefused)
{
    // The names climb to the parent folder, go into a subfolder, name a drive, or carry a quote
    // that would end the quoted path in the open command and add words of their own.
    for (const char *name : {"..\\secret.wav", "a/b.mp3", "C:ring.mp3", "ring.mp3\" type waveaudio"}) {
        mci.clear();
        const auto reply = app.call("ringtone", EncodableMap{{"file", name}});
        // A refused name is an ordinary answer of false and not an error of the channel.
        ASSERT_TRUE(reply && reply->result()) << name;
        EXPECT_EQ(*reply->result(), EncodableValue(false)) << name;
        // The ringtone that played is closed; nothing else is opened.
        EXPECT_EQ(mci, std::vector<std::wstring>{L"close velmina_ring"}) << name;
    }
}

TEST_F(DesktopFixture, ARingtonePlaysFromTheSoundsFolder)
{
    auto reply = app.call("ringtone", EncodableMap{{"file", "ring.mp3"}, {"loop", true}});
    EXPECT_EQ(*reply->result(), EncodableValue(true));
    // The close comes first even when nothing has played, since the alias must be free before it
    // is opened again. The path is quoted, and "loop" adds the word repeat.
    EXPECT_EQ(mci, (std::vector<std::wstring>{
                       L"close velmina_ring",
                       L"open \"C:\\Velmina\\data\\engine_assets\\assets\\sounds\\ring.mp3\" type mpegvideo alias velmina_ring",
                       L"play velmina_ring repeat"}));
    mci.clear();
    reply = app.call("ringtone", EncodableMap{{"file", "missing.mp3"}});
    EXPECT_EQ(*reply->result(), EncodableValue(false));
    // The close and the failed open: no play follows a file that isn't there.
    EXPECT_EQ(mci.size(), 2u);
    // Arguments that are a list and not a map hold no "file", which also answers false.
    reply = app.call("ringtone", EncodableList{"ring.mp3"});
    EXPECT_EQ(*reply->result(), EncodableValue(false));
}

TEST_F(DesktopFixture, TheBadgeFollowsTheCountAndReturnsWithTheTaskbarButton)
{
    app.call("setBadge", EncodableMap{{"count", 5000}});
    app.call("setBadge", EncodableMap{{"count", 0}});
    app.call("setBadge", EncodableMap{{"count", std::int64_t{0x100000007}}}); // low 32 bits: 7
    // Windows sends this when the taskbar has been created anew and its buttons have lost their
    // overlays, so the last count has to be set again.
    SendMessageW(handle, window->desktop()->taskbarCreatedMessage(), 0, 0);
    app.call("setBadge", EncodableMap{{"count", -3}});
    // Four calls and the taskbar's return make five overlays, in that order.
    ASSERT_EQ(taskbar.overlays.size(), 5u);
    EXPECT_TRUE(taskbar.overlays[0].icon);
    EXPECT_EQ(taskbar.overlays[0].description, L"Непрочитанных: 5000");
    // A count of 0 takes the icon away and sends an empty description, not a null one.
    EXPECT_FALSE(taskbar.overlays[1].icon);
    EXPECT_EQ(taskbar.overlays[1].description, L"");
    EXPECT_EQ(taskbar.overlays[2].description, L"Непрочитанных: 7");
    // The same 7 as before, set this time by the taskbar's message without a call from the app.
    EXPECT_EQ(taskbar.overlays[3].description, L"Непрочитанных: 7");
    EXPECT_TRUE(taskbar.overlays[3].icon);
    // A negative count clears the badge just as 0 does.
    EXPECT_FALSE(taskbar.overlays[4].icon);
    EXPECT_TRUE(engine.log.saw(window->desktop()->taskbarCreatedMessage()));
}

TEST_F(DesktopFixture, ProgressStatesAndClampedValues)
{
    // Each row holds the state, the percent, the expected flag and the expected value, where -1
    // stands for no value at all. So 150 is cut to 100 and -5 raised to 0, and the unknown state 9
    // counts as no progress.
    const std::tuple<int, int, TBPFLAG, int> table[] = {
        {1, 150, TBPF_NORMAL, 100}, {1, -5, TBPF_NORMAL, 0}, {2, 40, TBPF_PAUSED, 40},
        {3, 70, TBPF_ERROR, 70},    {4, 50, TBPF_INDETERMINATE, -1}, {0, 50, TBPF_NOPROGRESS, -1},
        {9, 50, TBPF_NOPROGRESS, -1},
    };
    for (const auto &[state, percent, flag, value] : table) {
        taskbar.states.clear();
        taskbar.values.clear();
        app.call("setProgress", EncodableMap{{"state", state}, {"percent", percent}});
        EXPECT_EQ(taskbar.states, std::vector<TBPFLAG>{flag}) << state;
        // No value may follow the indeterminate state: SetProgressValue would turn the bar back
        // into an ordinary one.
        EXPECT_EQ(taskbar.values, value < 0 ? std::vector<ULONGLONG>{} : std::vector<ULONGLONG>{ULONGLONG(value)})
            << state << " " << percent;
    }
}

TEST_F(DesktopFixture, UnknownMethodsAreNotImplementedAndKnownOnesAnswer)
{
    EXPECT_TRUE(app.call("openTheMoon")->isNotImplemented());
    // Only the type is checked, as the number depends on the machine the test runs on.
    EXPECT_TRUE(app.call("idleSeconds")->result()->is<std::int32_t>());
    // A device that isn't a string, and one whose backslash would lead to another registry key,
    // both answer "unknown".
    EXPECT_EQ(*app.call("privacy", EncodableMap{{"device", 5}})->result(), EncodableValue("unknown"));
    EXPECT_EQ(*app.call("privacy", EncodableMap{{"device", "..\\webcam"}})->result(), EncodableValue("unknown"));
    const auto battery = app.call("battery");
    ASSERT_TRUE(battery && battery->result());
    // The shape alone is checked, so the test also holds on a machine without a battery.
    EXPECT_TRUE(battery->result()->is<EncodableMap>());
}

TEST_F(DesktopFixture, PrivacyReadsTheConsentOfDesktopPrograms)
{
    // A device name made up for the test, so no real consent of the user is touched.
    const std::wstring key =
        L"Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\velminatestdevice";
    // Removes what an earlier run may have left behind, or the first check would read its value.
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
    // Without an entry for the device the answer is "allow".
    EXPECT_EQ(*app.call("privacy", EncodableMap{{"device", "velminatestdevice"}})->result(), EncodableValue("allow"));

    HKEY handle = nullptr;
    // Creates the missing parent keys too. This handle is the registry key's and hides the
    // fixture's window handle inside the test.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, (key + L"\\NonPackaged").c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              &handle, nullptr),
              ERROR_SUCCESS);
    const wchar_t deny[] = L"Deny";
    // The size of a REG_SZ value is in bytes and counts the terminator: five wide characters, 10
    // bytes.
    RegSetValueExW(handle, L"Value", 0, REG_SZ, reinterpret_cast<const BYTE *>(deny), sizeof(deny));
    RegCloseKey(handle);
    EXPECT_EQ(*app.call("privacy", EncodableMap{{"device", "velminatestdevice"}})->result(), EncodableValue("deny"));
    // Deletes the key together with the NonPackaged key below it.
    RegDeleteTreeW(HKEY_CURRENT_USER, key.c_str());
}

} // namespace
} // namespace velmina

namespace velmina {
namespace {

TEST_F(DesktopFixture, ActivateShowsTheHiddenWindow)
{
    // Creating the window doesn't show it, so the change below comes from the call alone.
    EXPECT_FALSE(IsWindowVisible(handle));
    EXPECT_TRUE(app.call("activate")->isSuccess());
    EXPECT_TRUE(IsWindowVisible(handle));
}

TEST(ClipboardFiles, ADropListGivesItsFirstHundredPathsInOrder)
{
    std::wstring list;
    // More paths than the limit, each closed by its own null character; the extra one after the
    // loop ends the list.
    for (int i = 0; i < 250; ++i)
        list += L"C:\\files\\файл" + std::to_wstring(i) + L".txt" + L'\0';
    list += L'\0';
    const std::size_t bytes = sizeof(DROPFILES) + list.size() * sizeof(wchar_t);
    // Movable memory gives a handle and not a pointer, so it has to be locked to be filled. The
    // zeroed header leaves the fields not set below at 0.
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
    auto *drop = static_cast<DROPFILES *>(GlobalLock(memory));
    // The offset from the start of the header to the list, which follows directly.
    drop->pFiles = sizeof(DROPFILES);
    // Says that the paths are wide characters; otherwise the list would be read as ANSI text.
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<char *>(drop) + sizeof(DROPFILES), list.data(), list.size() * sizeof(wchar_t));
    GlobalUnlock(memory);

    // A drop handle is the handle of this memory block, so it can be passed on as it is.
    const std::vector<std::string> paths = DropListPaths(static_cast<HDROP>(memory));
    ASSERT_EQ(paths.size(), kClipboardFileLimit);
    EXPECT_EQ(paths.front(), "C:\\files\\файл0.txt");
    // With numbering from 0 the hundredth path is number 99, and the remaining 150 are left out.
    EXPECT_EQ(paths.back(), "C:\\files\\файл99.txt");
    // The block still belongs to the test after the paths were read.
    GlobalFree(memory);
}

} // namespace
} // namespace velmina
