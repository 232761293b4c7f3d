/*
 * Tests the host window's visibility rules and the helpers that read the command line and load the
 * app library. The window tests run on a FakeClock, so the eight-second fallback, which shows a
 * window the app has not shown itself, is reached by advancing time and not by waiting. The second
 * constructor argument marks an autostart, in which case there is no fallback and the window stays
 * hidden until activate().
 */
#include "host_startup.h"
#include "host_window.h"
#include "support/fake_clock.h"

#include <QtCore/QLibrary>
#include <gtest/gtest.h>

namespace velmina {
namespace {

using testing::FakeClock;

TEST(HostWindowTest, CreatedHiddenWithTitleAndSize)
{
    FakeClock clock;
    HostWindow window(clock, false);
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Velmina для Windows"));
    EXPECT_EQ(window.size(), QSize(1180, 760));
}

TEST(HostWindowTest, ShownAfterEightSecondsWhenTheAppDidNot)
{
    FakeClock clock;
    HostWindow window(clock, false);
    // One millisecond short of the limit; the next step brings the total to exactly 8000.
    clock.advance(std::chrono::milliseconds(7999));
    EXPECT_FALSE(window.isVisible());
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
    EXPECT_FALSE(window.showFallbackPending());

    // It fired once: a window the app hides later stays hidden.
    window.hide();
    clock.advance(std::chrono::minutes(5));
    EXPECT_FALSE(window.isVisible());
}

TEST(HostWindowTest, WindowTheAppShowedIsLeftAsItIs)
{
    FakeClock clock;
    HostWindow window(clock, false);
    clock.advance(std::chrono::seconds(3));
    window.show(); // the app is ready
    // 3 + 5 seconds reaches the moment the fallback would have fired. With no timers left on the
    // clock, showing the window has also ended the wait.
    clock.advance(std::chrono::seconds(5));
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.showFallbackPending());
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(HostWindowTest, AutostartKeepsTheWindowHidden)
{
    FakeClock clock;
    HostWindow window(clock, true);
    EXPECT_FALSE(window.showFallbackPending());
    clock.advance(std::chrono::minutes(10));
    EXPECT_FALSE(window.isVisible());
}

TEST(HostWindowTest, ActivateShowsAndRestores)
{
    FakeClock clock;
    HostWindow window(clock, true);
    window.activate();
    EXPECT_TRUE(window.isVisible());
    window.showMinimized();
    // Qt counts a minimized window as visible, so the isMinimized() check below is the one that
    // proves the restore.
    window.activate();
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMinimized());
}

TEST(HostStartupTest, OnlyTheExactSwitchCountsAsAutostart)
{
    // The switch may stand at any position, but an argument must match it whole and in the same
    // case. The last entry is a single argument containing a space, not two arguments.
    const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
        {{"--autostart"}, true},
        {{"velmina://chat/1", "--autostart"}, true},
        {{}, false},
        {{"--Autostart"}, false},
        {{"--AUTOSTART"}, false},
        {{"--autostart=1"}, false},
        {{"--autostart "}, false},
        {{"-autostart"}, false},
        {{"--autostart velmina://x"}, false},
    };
    // The empty case has no first element to print, hence the check.
    for (const auto &[arguments, expected] : cases)
        EXPECT_EQ(hasAutostartSwitch(arguments), expected) << (arguments.empty() ? "" : arguments[0]);
}

TEST(HostStartupTest, ArgumentsWithoutTheProgramName)
{
    const char *argv[] = {"/opt/velmina/Velmina", "velmina://chat/1", "", "Привет"};
    // The empty argument is kept, so later ones do not shift. A count of 1 covers the program name
    // alone and gives an empty list.
    EXPECT_EQ(hostArguments(4, argv), (std::vector<std::string>{"velmina://chat/1", "", "Привет"}));
    EXPECT_TRUE(hostArguments(1, argv).empty());
}

TEST(HostStartupTest, MissingLibraryGivesNoEntryAndAReason)
{
    QLibrary library(QStringLiteral("/nonexistent/velmina/libapp.so"));
    QString error;
    EXPECT_EQ(loadAppEntry(library, &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
} // namespace velmina
