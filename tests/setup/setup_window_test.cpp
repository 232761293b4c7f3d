// The setup window: its pictures in every phase (saved as PNG), probes of
// sizes and colours, and its input through posted messages.

#include "setup_test_support.h"

#include "setup_window.h"

#include <atomic>
#include <cmath>

namespace velmina::setup::testing {
namespace {

using Gdiplus::ARGB;
using Gdiplus::GpBitmap;

const std::wstring kShownFolder = L"C:\\users\\Анна\\AppData\\Local\\Programs\\Velmina";
const std::wstring kLongFolder =
    L"C:\\users\\Анна\\Documents\\Очень длинная папка для программ\\ещё одна вложенная папка\\Velmina";

class SetupWindowPictures : public ::testing::Test {
protected:
    struct Picture {
        GpBitmap *bitmap = nullptr;
        const GdiPlus *gdi = nullptr;
        ~Picture()
        {
            if (bitmap)
                gdi->GdipDisposeImage(bitmap);
        }
        ARGB at(int x, int y) const
        {
            ARGB color = 0;
            gdi->GdipBitmapGetPixel(bitmap, x, y, &color);
            return color;
        }
    };

    std::unique_ptr<Picture> paint(const SetupWindowState &state, const SetupSettings &settings)
    {
        auto picture = std::make_unique<Picture>();
        picture->gdi = &gdi;
        picture->bitmap = createWindowBitmap(gdi, state.uiScale);
        paintSetupWindow(gdi, picture->bitmap, state, settings);
        return picture;
    }

    void save(const Picture &picture, const std::wstring &name)
    {
        // The PNG encoder's class.
        const CLSID png = {0x557CF406, 0x1A04, 0x11D3, {0x9A, 0x73, 0x00, 0x00, 0xF8, 0x1E, 0xF3, 0x2E}};
        const std::wstring path = joinPath(VELMINA_SETUP_SCREENSHOT_DIR, L"setup_" + name + L".png");
        EXPECT_EQ(gdi.GdipSaveImageToFile(picture.bitmap, path.c_str(), &png, nullptr), Gdiplus::Ok);
    }

    void SetUp() override
    {
        // The logo from the installer's own resources.
        installer = LoadLibraryExW(VELMINA_SETUP_TEST_INSTALLER, nullptr, LOAD_LIBRARY_AS_DATAFILE);
        logo = installer ? loadLogo(gdi, installer) : nullptr;
    }
    void TearDown() override
    {
        if (logo)
            gdi.GdipDisposeImage(logo);
        if (installer)
            FreeLibrary(installer);
    }

    SetupWindowState stateOf(SetupProgram program, SetupPhase phase, double scale = 1.0, bool dark = false) const
    {
        SetupWindowState state;
        state.logoImage = logo;
        state.program = program;
        state.phase = phase;
        state.uiScale = scale;
        state.darkTheme = dark;
        return state;
    }

    GdiPlus gdi;
    HMODULE installer = nullptr;
    GpBitmap *logo = nullptr;
    SetupSettings settings{kShownFolder, true};
};

TEST_F(SetupWindowPictures, EveryPhaseOfBothProgramsInBothThemesAtBothScales)
{
    ASSERT_TRUE(gdi.ready());
    ASSERT_TRUE(logo) << "the installer carries no logo";
    struct Screen {
        std::wstring name;
        SetupProgram program;
        SetupPhase phase;
        int percent;
        bool update;
        std::wstring folder = kShownFolder;
    };
    const std::vector<Screen> screens = {
        {L"installer_ready", SetupProgram::installer, SetupPhase::ready, 0, false},
        {L"installer_ready_update", SetupProgram::installer, SetupPhase::ready, 0, true},
        {L"installer_ready_long_path", SetupProgram::installer, SetupPhase::ready, 0, false, kLongFolder},
        {L"installer_busy_0", SetupProgram::installer, SetupPhase::busy, 0, false},
        {L"installer_busy_63", SetupProgram::installer, SetupPhase::busy, 63, false},
        {L"installer_done", SetupProgram::installer, SetupPhase::done, 100, false},
        {L"installer_failed", SetupProgram::installer, SetupPhase::failed, 8, false},
        {L"uninstaller_ready", SetupProgram::uninstaller, SetupPhase::ready, 0, false},
        {L"uninstaller_done", SetupProgram::uninstaller, SetupPhase::done, 100, false},
    };
    for (const auto &screen : screens) {
        for (const bool dark : {false, true}) {
            for (const double scale : {1.0, 1.5}) {
                SetupWindowState state = stateOf(screen.program, screen.phase, scale, dark);
                state.progressPercent = screen.percent;
                state.errorText = std::wstring(kTextUnpackFailed) + kTextPathTooLong;
                settings.isUpdate = screen.update;
                settings.installFolder = screen.folder;
                const auto picture = paint(state, settings);
                ASSERT_TRUE(picture->bitmap);
                save(*picture, screen.name + (dark ? L"_dark" : L"_light") + (scale > 1 ? L"_150" : L"_100"));
            }
        }
    }
}

TEST_F(SetupWindowPictures, SizesAndColoursAsDrawn)
{
    ASSERT_TRUE(gdi.ready());
    EXPECT_EQ(clientSize(1.0).cx, 520);
    EXPECT_EQ(clientSize(1.0).cy, 420);
    EXPECT_EQ(clientSize(1.5).cx, 780);
    EXPECT_EQ(clientSize(1.5).cy, 630);

    // The ticked box at 150 %: 30 pixels across and down that differ from
    // the dark background (the white mark included).
    {
        const auto picture = paint(stateOf(SetupProgram::installer, SetupPhase::ready, 1.5, true), settings);
        const ARGB background = 0xFF14161C;
        int across = 0, down = 0;
        for (int x = 80; x < 130; ++x)
            across += picture->at(x, 459) != background;
        for (int y = 434; y < 484; ++y)
            down += picture->at(105, y) != background;
        EXPECT_EQ(across, 30);
        EXPECT_EQ(down, 30);
    }
    // At 0 % the bar is a dot of 8 pixels at the start of the track.
    {
        const auto picture = paint(stateOf(SetupProgram::installer, SetupPhase::busy), settings);
        EXPECT_EQ(progressBarWidth(0), 8);
        EXPECT_EQ(progressBarWidth(63), 252);
        EXPECT_EQ(picture->at(64, 300), 0xFF565CF6u);
        EXPECT_EQ(picture->at(80, 300), 0xFFDEE1E8u) << "the track beyond the dot";
        int bar = 0;
        for (int x = 56; x < 80; ++x)
            bar += picture->at(x, 300) != 0xFFDEE1E8u && picture->at(x, 300) != 0xFFFFFFFFu;
        EXPECT_EQ(bar, 8);
    }
    // The button: accent, darker under the mouse, the uninstaller's danger.
    {
        SetupWindowState state = stateOf(SetupProgram::installer, SetupPhase::ready);
        EXPECT_EQ(paint(state, settings)->at(70, 364), 0xFF565CF6u);
        state.hoverControl = SetupControl::mainButton;
        EXPECT_EQ(paint(state, settings)->at(70, 364), 0xFF464CE2u);
        EXPECT_EQ(paint(stateOf(SetupProgram::uninstaller, SetupPhase::ready), settings)->at(70, 364), 0xFFD6384Au);
        EXPECT_EQ(paint(stateOf(SetupProgram::uninstaller, SetupPhase::done), settings)->at(70, 364), 0xFF565CF6u);
    }
    // A long path stays on its one line, with text on it, inside its box.
    {
        settings.installFolder = kLongFolder;
        const auto picture = paint(stateOf(SetupProgram::installer, SetupPhase::ready), settings);
        int inLine = 0, below = 0, right = 0;
        for (int x = 60; x < 370; ++x) {
            for (int y = 246; y < 274; ++y)
                inLine += picture->at(x, y) != 0xFFFFFFFFu;
            for (int y = 276; y < 290; ++y)
                below += picture->at(x, y) != 0xFFFFFFFFu;
        }
        for (int y = 246; y < 274; ++y)
            for (int x = 371; x < 378; ++x)
                right += picture->at(x, y) != 0xFFFFFFFFu;
        EXPECT_GT(inLine, 200);
        const std::wstring shown = shownInstallFolder(gdi, stateOf(SetupProgram::installer, SetupPhase::ready), settings);
        const std::size_t ellipsis = shown.find(L'…');
        ASSERT_NE(ellipsis, std::wstring::npos);
        EXPECT_TRUE(shown.starts_with(L"C:\\users\\")) << "the path's start stays";
        EXPECT_TRUE(shown.ends_with(L"…\\Velmina")) << "and so does its last part";
        EXPECT_EQ(shownInstallFolder(gdi, stateOf(SetupProgram::installer, SetupPhase::ready),
                                     SetupSettings{L"D:\\Velmina"}),
                  L"D:\\Velmina");
        EXPECT_EQ(below, 0) << "the path wrapped";
        EXPECT_EQ(right, 0) << "the path ran past its box";
    }
}

// A window of the test's own, not shown; its routine is the test's.
class SetupWindowInput : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(gdi.ready()); }

    void open(SetupProgram program, ThreadStarter starter = startDetachedThread)
    {
        SetupWindowHooks hooks;
        hooks.routine = [this](const ProgressSink &progress, std::wstring &error) {
            ++runs;
            progress.post(63);
            while (holdRoutine)
                Sleep(1);
            error = L"не вышло";
            return succeed.load();
        };
        hooks.startThread = std::move(starter);
        hooks.pickFolder = [this](HWND) {
            ++picks;
            return std::optional<std::wstring>(L"D:\\");
        };
        hooks.openProgram = [this](const std::wstring &) { ++opened; };
        SetupWindowState state;
        state.program = program;
        window = std::make_unique<SetupWindow>(GetModuleHandleW(nullptr), gdi, settings, state, std::move(hooks));
        ASSERT_TRUE(window->create(false));
    }
    void click(int downX, int downY, int upX, int upY)
    {
        PostMessageW(window->handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(downX, downY));
        PostMessageW(window->handle(), WM_LBUTTONUP, 0, MAKELPARAM(upX, upY));
        settle();
    }
    void key(WPARAM code)
    {
        PostMessageW(window->handle(), WM_KEYDOWN, code, 0);
        settle();
    }
    // Every posted message handled.
    void settle()
    {
        const HWND handle = window->handle();
        PostMessageW(handle, WM_NULL, 0, 0);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    bool phaseBecomes(SetupPhase phase)
    {
        return waitFor([&] { return window->state().phase == phase; });
    }

    GdiPlus gdi;
    SetupSettings settings{L"C:\\Apps\\Velmina", true};
    std::unique_ptr<SetupWindow> window;
    std::atomic<int> runs{0};
    std::atomic<bool> holdRoutine{false};
    std::atomic<bool> succeed{false};
    int picks = 0;
    int opened = 0;
};

TEST_F(SetupWindowInput, OnlyAReleaseOnTheButtonActivatesItAndEnterRetries)
{
    open(SetupProgram::installer);
    RECT client{};
    GetClientRect(window->handle(), &client);
    EXPECT_EQ(client.right, 520);
    EXPECT_EQ(client.bottom, 420);

    click(200, 360, 200, 100);
    EXPECT_EQ(window->state().phase, SetupPhase::ready) << "pressed on the button, released elsewhere";
    click(200, 100, 200, 360);
    ASSERT_TRUE(phaseBecomes(SetupPhase::failed));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(window->state().errorText, L"не вышло");
    EXPECT_EQ(window->state().progressPercent, 63);

    key(VK_SPACE);
    EXPECT_TRUE(settings.createDesktopShortcut) << "Space changes nothing after the ready phase";
    succeed = true;
    key(VK_RETURN);
    ASSERT_TRUE(phaseBecomes(SetupPhase::done));
    EXPECT_EQ(runs, 2);
    key(VK_SPACE);
    EXPECT_EQ(window->state().phase, SetupPhase::done);
    EXPECT_TRUE(settings.createDesktopShortcut);
    key(VK_RETURN);
    EXPECT_EQ(opened, 1);
    EXPECT_TRUE(window->destroyed());
    EXPECT_EQ(window->exitCode(), 0);
}

TEST_F(SetupWindowInput, TheOptionAndTheFolderChangeOnlyWhileReady)
{
    open(SetupProgram::installer);
    click(70, 306, 70, 306);
    EXPECT_FALSE(settings.createDesktopShortcut);
    key(VK_SPACE);
    EXPECT_TRUE(settings.createDesktopShortcut);
    click(420, 260, 420, 260);
    EXPECT_EQ(picks, 1);
    EXPECT_EQ(settings.installFolder, L"D:\\Velmina") << "the drive root gets the product's folder";
}

TEST_F(SetupWindowInput, At150PercentTheClientAreaIs780By630)
{
    SetupWindowState state;
    state.uiScale = 1.5;
    SetupWindow scaledWindow(GetModuleHandleW(nullptr), gdi, settings, state, {});
    ASSERT_TRUE(scaledWindow.create(false));
    RECT client{};
    GetClientRect(scaledWindow.handle(), &client);
    EXPECT_EQ(client.right, 780);
    EXPECT_EQ(client.bottom, 630);
    // The hit rectangles scale with it.
    EXPECT_EQ(controlAt(state, settings, POINT{91, 445}), SetupControl::optionCheckbox);
    EXPECT_EQ(controlAt(state, settings, POINT{89, 520}), SetupControl::none);
    EXPECT_EQ(controlAt(state, settings, POINT{90, 510}), SetupControl::mainButton);
}

TEST_F(SetupWindowInput, UpdateModeOffersNoFolderChoice)
{
    settings.isUpdate = true;
    open(SetupProgram::installer);
    click(420, 260, 420, 260);
    EXPECT_EQ(picks, 0);
}

TEST_F(SetupWindowInput, CloseIsIgnoredWhileBusy)
{
    holdRoutine = true;
    open(SetupProgram::uninstaller);
    key(VK_RETURN);
    ASSERT_EQ(window->state().phase, SetupPhase::busy);
    PostMessageW(window->handle(), WM_CLOSE, 0, 0);
    key(VK_ESCAPE);
    EXPECT_FALSE(window->destroyed());
    succeed = true;
    holdRoutine = false;
    ASSERT_TRUE(phaseBecomes(SetupPhase::done));
    PostMessageW(window->handle(), WM_CLOSE, 0, 0);
    settle();
    EXPECT_TRUE(window->destroyed());
    EXPECT_EQ(window->exitCode(), 0);
}

TEST_F(SetupWindowInput, AWorkerThatCannotStartEndsInFailed)
{
    open(SetupProgram::installer, [](std::function<void()>) { return false; });
    key(VK_RETURN);
    EXPECT_EQ(window->state().phase, SetupPhase::failed);
    EXPECT_EQ(window->state().errorText, kTextNoAccess);
    EXPECT_EQ(runs, 0);
    PostMessageW(window->handle(), WM_CLOSE, 0, 0);
    settle();
    EXPECT_TRUE(window->destroyed());
    EXPECT_EQ(window->exitCode(), 1);
}

} // namespace
} // namespace velmina::setup::testing
