/*
 * Checks the path of a key press from the keyboard to the code that acts on it. A key event is
 * first reduced to a place on the keyboard, a table then turns key, modifiers and the enabled flag
 * into an action, and the widget carries that action out by dispatching a command, calling the tab
 * selector or moving the navigator. The first tests exercise these steps alone; the later ones run
 * them together, the last two in an active window where focus decides who sees the key first.
 */
#include "services/desktop_commands.h"
#include "services/shortcut_rules.h"
#include "support/fake_clock.h"
#include "support/test_support.h"
#include "theme/media_settings.h"
#include "theme/theme_controller.h"
#include "ui/layout/navigator.h"
#include "ui/layout/overlay_host.h"
#include "ui/shell/desktop_shortcuts.h"

#include <QtGui/QKeyEvent>
#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <gtest/gtest.h>

namespace velmina {
namespace {

// Handlers are asked from the newest to the oldest, and the first one that returns true ends the
// dispatch. With none registered, or none that accepts, dispatch returns false.
TEST(DesktopCommandsTest, TheNewestHandlerThatAnswersWins)
{
    DesktopCommands commands;
    QStringList calls;
    EXPECT_FALSE(commands.dispatch(DesktopCommand::newChat)) << "nobody listens";
    // listen returns the function that takes this handler out again.
    auto removeShell = commands.listen(DesktopCommand::newChat, [&] {
        calls << QStringLiteral("shell");
        return true;
    });
    auto removeChat = commands.listen(DesktopCommand::newChat, [&] {
        calls << QStringLiteral("chat");
        return false; // not current: declines
    });
    auto removeNewest = commands.listen(DesktopCommand::newChat, [&] {
        calls << QStringLiteral("newest");
        return true;
    });
    EXPECT_TRUE(commands.dispatch(DesktopCommand::newChat));
    // The two older handlers were not asked, since the newest one accepted.
    EXPECT_EQ(calls, QStringList{QStringLiteral("newest")});
    removeNewest();
    calls.clear();
    EXPECT_TRUE(commands.dispatch(DesktopCommand::newChat));
    // chat is asked first and declines, so the dispatch goes on to shell, which accepts and makes
    // the result true.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("chat"), QStringLiteral("shell")}));
    removeShell();
    removeChat();
    EXPECT_FALSE(commands.dispatch(DesktopCommand::newChat));
}

TEST(DesktopCommandsTest, AHandlerMayRemoveHandlersWhileADispatchRuns)
{
    DesktopCommands commands;
    int older = 0;
    // Kept in a named variable because the next handler calls it from inside the dispatch.
    std::function<void()> removeOlder = commands.listen(DesktopCommand::settings, [&] {
        ++older;
        return true;
    });
    // Registered later, so it is asked first: it removes the older handler and declines. The
    // running dispatch still reaches the older one, hence the count of 1. Its own remover is
    // dropped, yet it stays registered and declines the second dispatch too, which then finds
    // nobody else.
    commands.listen(DesktopCommand::settings, [&] {
        removeOlder();
        return false;
    });
    EXPECT_TRUE(commands.dispatch(DesktopCommand::settings)) << "the dispatch runs on its copy";
    EXPECT_EQ(older, 1);
    EXPECT_FALSE(commands.dispatch(DesktopCommand::settings));
}

// Qt names a Cyrillic letter's key by its capital's code point.
constexpr int kCyrillicTe = 0x0422;     // Т, where N is
constexpr int kCyrillicShortI = 0x0419; // Й, where Q is
constexpr int kCyrillicA = 0x0410;      // А, where F is
constexpr int kCyrillicBe = 0x0411;     // Б, where the comma is

// Key presses as a keyboard with a Russian layout reports them on Linux:
// the layout's key, and the place on the keyboard as an XKB key code.
QKeyEvent russianKey(int qtKey, quint32 inputCode, Qt::KeyboardModifiers mods, const QString &text = {})
{
    // XKB key codes on Linux are the kernel's input codes plus 8, so N with input code 49 is
    // reported as 57. The native virtual key and native modifiers stay 0.
    return QKeyEvent(QEvent::KeyPress, qtKey, mods, inputCode + 8, 0, 0, text);
}

TEST(ShortcutRules, KeysAreFoundByTheirPlaceOnTheKeyboard)
{
    // The Qt key is a Cyrillic letter here, so the scan code has to decide that this is the N key.
    EXPECT_EQ(physicalKeyOf(russianKey(kCyrillicTe, 49, Qt::ControlModifier)), PhysicalKey::keyN);
    EXPECT_EQ(physicalKeyOf(russianKey(kCyrillicShortI, 16, Qt::ControlModifier)), PhysicalKey::keyQ);
    EXPECT_EQ(physicalKeyOf(russianKey(kCyrillicA, 33, Qt::ControlModifier)), PhysicalKey::keyF);
    EXPECT_EQ(physicalKeyOf(russianKey(kCyrillicBe, 51, Qt::ControlModifier)), PhysicalKey::comma);
    EXPECT_EQ(physicalKeyOf(russianKey(Qt::Key_Plus, 78, Qt::ControlModifier | Qt::KeypadModifier)),
              PhysicalKey::numpadAdd);
    // Without a scan code (a synthetic event) the Latin key still counts.
    EXPECT_EQ(physicalKeyOf(QKeyEvent(QEvent::KeyPress, Qt::Key_N, Qt::ControlModifier)), PhysicalKey::keyN);
    // Neither a scan code nor a Latin key is left to go by, so the place stays unknown.
    EXPECT_EQ(physicalKeyOf(QKeyEvent(QEvent::KeyPress, kCyrillicTe, Qt::ControlModifier)),
              PhysicalKey::none);
}

TEST(ShortcutRules, TheKeyTable)
{
    using K = ShortcutActionKind;
    using C = DesktopCommand;
    const auto cmd = [](C c) { return ShortcutAction{K::command, c}; };
    const auto act = [](K k) { return ShortcutAction{k}; };
    struct Case {
        const char *name;
        // In the rows below its values are the place on the keyboard, the Qt key, then Ctrl, Alt
        // and Shift. Letters, digits and signs are given by place, named keys such as F5 by their
        // Qt key with no place.
        ShortcutKey key;
        // When false, as while the app is locked, full screen, quit and close still answer, but
        // Ctrl+N does not.
        bool enabled;
        ShortcutAction expected;
    };
    const PhysicalKey none = PhysicalKey::none;
    // An empty expected action means the key is not a shortcut, and an extra modifier can be
    // enough for that: Ctrl+0 resets the zoom, Ctrl+Shift+0 gives no action. Ctrl+= still zooms in
    // with Shift held. Qt reports Shift+Tab as Key_Backtab, hence the different key in that row.
    // Tabs are counted from 0, so Ctrl+3 carries index 2.
    const Case cases[] = {
        {"F11", {none, Qt::Key_F11}, false, act(K::toggleFullScreen)},
        {"Ctrl+F11", {none, Qt::Key_F11, true}, true, {}},
        {"Ctrl+Q while locked", {PhysicalKey::keyQ, 0, true}, false, act(K::quit)},
        {"Ctrl+Shift+Q", {PhysicalKey::keyQ, 0, true, false, true}, true, {}},
        {"Ctrl+W", {PhysicalKey::keyW, 0, true}, false, act(K::close)},
        {"Ctrl+N while locked", {PhysicalKey::keyN, 0, true}, false, {}},
        {"Ctrl+N", {PhysicalKey::keyN, 0, true}, true, cmd(C::newChat)},
        {"F5", {none, Qt::Key_F5}, true, act(K::refreshLists)},
        {"Escape", {none, Qt::Key_Escape}, true, act(K::goBack)},
        {"Alt+Left", {none, Qt::Key_Left, false, true}, true, act(K::goBack)},
        {"Alt+Up", {none, Qt::Key_Up, false, true}, true, cmd(C::previousChat)},
        {"Alt+Down", {none, Qt::Key_Down, false, true}, true, cmd(C::nextChat)},
        {"Ctrl+Alt+Up", {none, Qt::Key_Up, true, true}, true, {}},
        {"Alt+N", {PhysicalKey::keyN, 0, false, true}, true, {}},
        {"N alone", {PhysicalKey::keyN, Qt::Key_N}, true, {}},
        {"Ctrl+=", {PhysicalKey::equal, 0, true}, true, act(K::zoomIn)},
        {"Ctrl+Shift+=", {PhysicalKey::equal, 0, true, false, true}, true, act(K::zoomIn)},
        {"Ctrl+numpad -", {PhysicalKey::numpadSubtract, 0, true}, true, act(K::zoomOut)},
        {"Ctrl+0", {PhysicalKey::digit0, 0, true}, true, act(K::zoomReset)},
        {"Ctrl+Shift+0", {PhysicalKey::digit0, 0, true, false, true}, true, {}},
        {"Ctrl+Tab", {none, Qt::Key_Tab, true}, true, cmd(C::nextChat)},
        {"Ctrl+Shift+Tab", {none, Qt::Key_Backtab, true, false, true}, true, cmd(C::previousChat)},
        {"Ctrl+Shift+K", {PhysicalKey::keyK, 0, true, false, true}, true, {}},
        {"Ctrl+K", {PhysicalKey::keyK, 0, true}, true, cmd(C::globalSearch)},
        {"Ctrl+F", {PhysicalKey::keyF, 0, true}, true, act(K::search)},
        {"Ctrl+O", {PhysicalKey::keyO, 0, true}, true, cmd(C::attachFile)},
        {"Ctrl+,", {PhysicalKey::comma, 0, true}, true, cmd(C::settings)},
        {"Ctrl+3", {PhysicalKey::digit3, 0, true}, true, {K::selectTab, C::newChat, 2}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shortcutFor(c.key, c.enabled), c.expected) << c.name;
}

TEST(ShortcutRules, ZoomStepsToOneDecimal)
{
    EXPECT_DOUBLE_EQ(steppedZoom(1.0, 0.1), 1.1);
    EXPECT_DOUBLE_EQ(steppedZoom(1.2, -0.1), 1.1);
    EXPECT_DOUBLE_EQ(steppedZoom(1.6, 0.1), 1.7) << "the service then limits it";
    // A step of 0 is the reset: from 1.4 it returns 1.0, not 1.4.
    EXPECT_DOUBLE_EQ(steppedZoom(1.4, 0), 1.0);
}

class ShortcutsWidgetTest : public ::testing::Test {
protected:
    // Shared with the widget below, so it is declared first and outlives it; handlers that a test
    // adds later are still found by the widget.
    DesktopCommands commands;
    // Read through the callback when a key is handled, so a test can flip it after the widget was
    // built.
    bool enabled = true;
    DesktopShortcuts shortcuts{{.commands = commands, .enabled = [this] { return enabled; }}, nullptr};
};

// Ctrl+F is offered to chatSearch first and goes to globalSearch when that has no taker.
TEST_F(ShortcutsWidgetTest, CtrlFFallsBackToTheGlobalSearch)
{
    QStringList opened;
    auto removeGlobal = commands.listen(DesktopCommand::globalSearch, [&] {
        opened << QStringLiteral("global");
        return true;
    });
    const QKeyEvent ctrlF = russianKey(kCyrillicA, 33, Qt::ControlModifier);
    EXPECT_TRUE(shortcuts.handleKey(ctrlF));
    EXPECT_EQ(opened, QStringList{QStringLiteral("global")}) << "no chat open";

    auto removeChat = commands.listen(DesktopCommand::chatSearch, [&] {
        opened << QStringLiteral("chat");
        return true;
    });
    EXPECT_TRUE(shortcuts.handleKey(ctrlF));
    EXPECT_EQ(opened.last(), QStringLiteral("chat"));
    EXPECT_EQ(opened.size(), 2) << "the main shell's search stays closed";

    removeGlobal();
    removeChat();
    EXPECT_FALSE(shortcuts.handleKey(ctrlF)) << "nobody handles it: the key goes on";
    enabled = false;
    // This handler would accept, so the false below comes from enabled and not from an empty list.
    commands.listen(DesktopCommand::newChat, [] { return true; });
    EXPECT_FALSE(shortcuts.handleKey(russianKey(kCyrillicTe, 49, Qt::ControlModifier)));
}

TEST_F(ShortcutsWidgetTest, TabKeysNeedATabSelector)
{
    // Input code 3 is the key of the digit 2, which picks the second tab, index 1.
    const QKeyEvent ctrl2 = russianKey(Qt::Key_2, 3, Qt::ControlModifier);
    EXPECT_FALSE(shortcuts.handleKey(ctrl2));
    int selected = -1;
    commands.tabSelector = [&](int tab) { selected = tab; };
    EXPECT_TRUE(shortcuts.handleKey(ctrl2));
    EXPECT_EQ(selected, 1);
}

// Escape typed into a text field goes back early, before the field sees it;
// a field in a dialog leaves it to the dialog, which closes, and the page
// under the dialog stays.
TEST(DesktopShortcutsWindow, EscapeInADialogsTextFieldClosesTheDialogAndKeepsThePage)
{
    testing::FakeClock clock;
    DesktopCommands commands;
    auto *app = new QWidget;
    auto *media = new MediaSettings(app);
    media->setReducedMotion(true);
    new ThemeController(app);
    auto *box = new QVBoxLayout(app);
    box->setContentsMargins(0, 0, 0, 0);
    auto *navigator = new Navigator;
    box->addWidget(navigator);
    auto *overlays = new OverlayHost(app, clock);
    DesktopShortcuts window({.commands = commands, .rootNavigator = [navigator] { return navigator; },
                             .enabled = [] { return true; }},
                            app);
    // Two pages, so an unwanted step back would show as home on top.
    navigator->push(new QWidget, QStringLiteral("home"));
    navigator->push(new QWidget, QStringLiteral("chat"));
    window.resize(400, 600);
    window.show();
    window.activateWindow();
    // Keyboard focus needs an active window, so the test stops here if it never becomes one.
    ASSERT_TRUE(testing::processEventsUntil([&] { return window.isActiveWindow(); }));

    auto *field = new QLineEdit;
    auto showing = overlays->showDialog(field);
    field->setFocus();
    ASSERT_TRUE(testing::processEventsUntil([&] { return field->hasFocus(); }));
    // Sent to the window handle rather than to the field, so the key takes Qt's full route to the
    // focus widget and the early handling of Escape can step in.
    QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    QCoreApplication::processEvents();
    EXPECT_EQ(overlays->topLayer(), nullptr) << "the dialog stayed open";
    // One Escape must do one thing: closing the dialog may not also go back.
    EXPECT_EQ(navigator->topRouteName(), QStringLiteral("chat")) << "the page under the dialog went";

    // With no dialog, Escape in a field of the page goes back.
    auto *search = new QLineEdit(navigator->top());
    // A child added to a widget that is already visible stays hidden until shown, and a hidden
    // widget cannot take the focus.
    search->show();
    search->setFocus();
    ASSERT_TRUE(testing::processEventsUntil([&] { return search->hasFocus(); }));
    QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
    EXPECT_TRUE(testing::processEventsUntil([&] { return navigator->topRouteName() == QStringLiteral("home"); }));
}

// The app sits in the host's window. A view that goes while one of its
// buttons has the keyboard (a call's page after its hang-up) leaves no
// focus in that window, which then takes its keys itself: the shortcuts
// still work there, quitting among them.
TEST(DesktopShortcutsWindow, KeysWorkAfterTheFocusedWidgetWent)
{
    DesktopCommands commands;
    // A plain widget plays the host's window. The shortcuts widget is a child in it, so keys that
    // the window takes itself do not reach that child by the normal route.
    QWidget window;
    auto *box = new QVBoxLayout(&window);
    box->setContentsMargins(0, 0, 0, 0);
    auto *page = new QWidget;
    auto *view = new QWidget(page);
    auto *hangUp = new QPushButton(QStringLiteral("Завершить"), view);
    box->addWidget(new DesktopShortcuts({.commands = commands, .enabled = [] { return true; }}, page));
    int opened = 0;
    auto removeNewChat = commands.listen(DesktopCommand::newChat, [&] {
        ++opened;
        return true;
    });
    window.resize(400, 600);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(testing::processEventsUntil([&] { return window.isActiveWindow(); }));
    // The click gives the button the focus, which the first key press then starts from.
    QTest::mouseClick(hangUp, Qt::LeftButton);
    ASSERT_TRUE(hangUp->hasFocus());
    QTest::keyClick(window.windowHandle(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(opened, 1) << "a key from the focused button";

    view->deleteLater();
    // A deferred delete otherwise waits for the event loop; sending it here destroys the view and
    // its focused button at once.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(window.focusWidget(), nullptr);
    QTest::keyClick(window.windowHandle(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(opened, 2) << "the key was lost with the focused button";
    // A plain letter is no shortcut, so the count must not move.
    QTest::keyClick(window.windowHandle(), Qt::Key_A);
    EXPECT_EQ(opened, 2);
    removeNewChat();
}

} // namespace
} // namespace velmina
