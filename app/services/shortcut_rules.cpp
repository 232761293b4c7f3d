/*
 * Maps a key press to an action through one chain of tests in which the first match wins, so their
 * order is part of the rules. Window keys come first, then the gate on the enabled flag, then
 * screen keys. Nothing is stored between calls. A separate function works out the next zoom
 * factor.
 */
#include "services/shortcut_rules.h"

#include <QtCore/QtGlobal>
#include <cmath>

namespace velmina {

namespace {

ShortcutAction act(ShortcutActionKind kind) { return {kind}; }
ShortcutAction command(DesktopCommand command) { return {ShortcutActionKind::command, command}; }

} // namespace

ShortcutAction shortcutFor(const ShortcutKey &k, bool enabled)
{
    const PhysicalKey p = k.physical;
    if (k.key == Qt::Key_F11 && !k.ctrl && !k.alt)
        return act(ShortcutActionKind::toggleFullScreen);
    if (k.ctrl && !k.alt && !k.shift && p == PhysicalKey::keyQ)
        return act(ShortcutActionKind::quit);
    if (k.ctrl && !k.alt && !k.shift && p == PhysicalKey::keyW)
        return act(ShortcutActionKind::close);
    // With screen shortcuts off, F5 or Ctrl+K ends here with kind none.
    if (!enabled)
        return {};
    const bool bare = !k.ctrl && !k.alt && !k.shift;
    if (k.key == Qt::Key_F5 && bare)
        return act(ShortcutActionKind::refreshLists);
    if (k.key == Qt::Key_Escape && bare)
        return act(ShortcutActionKind::goBack);
    if (k.key == Qt::Key_Back || (k.alt && k.key == Qt::Key_Left))
        return act(ShortcutActionKind::goBack);
    if (k.alt && !k.ctrl && k.key == Qt::Key_Up)
        return command(DesktopCommand::previousChat);
    if (k.alt && !k.ctrl && k.key == Qt::Key_Down)
        return command(DesktopCommand::nextChat);
    // Past this point Ctrl is down and Alt is up. Windows reports AltGr as Ctrl+Alt, so characters
    // typed with AltGr do not set off the shortcuts below.
    if (k.alt || !k.ctrl)
        return {};
    // Shift is allowed, since plus is Shift with the equal key on many layouts.
    if (p == PhysicalKey::equal || p == PhysicalKey::numpadAdd)
        return act(ShortcutActionKind::zoomIn);
    if (p == PhysicalKey::minus || p == PhysicalKey::numpadSubtract)
        return act(ShortcutActionKind::zoomOut);
    if ((p == PhysicalKey::digit0 || p == PhysicalKey::numpad0) && !k.shift)
        return act(ShortcutActionKind::zoomReset);
    // Qt reports Shift+Tab as Backtab.
    if (k.key == Qt::Key_Backtab || (k.key == Qt::Key_Tab && k.shift))
        return command(DesktopCommand::previousChat);
    if (k.key == Qt::Key_Tab)
        return command(DesktopCommand::nextChat);
    // Must follow the Tab tests, which need Shift to tell backwards from forwards.
    if (k.shift)
        return {};
    switch (p) {
    case PhysicalKey::keyK: return command(DesktopCommand::globalSearch);
    case PhysicalKey::keyF: return act(ShortcutActionKind::search);
    case PhysicalKey::keyN: return command(DesktopCommand::newChat);
    case PhysicalKey::keyO: return command(DesktopCommand::attachFile);
    case PhysicalKey::comma: return command(DesktopCommand::settings);
    // Tabs count from zero, so Ctrl+1 gives tab 0; newChat merely fills the command field with its
    // default.
    case PhysicalKey::digit1: return {ShortcutActionKind::selectTab, DesktopCommand::newChat, 0};
    case PhysicalKey::digit2: return {ShortcutActionKind::selectTab, DesktopCommand::newChat, 1};
    case PhysicalKey::digit3: return {ShortcutActionKind::selectTab, DesktopCommand::newChat, 2};
    case PhysicalKey::digit4: return {ShortcutActionKind::selectTab, DesktopCommand::newChat, 3};
    case PhysicalKey::digit5: return {ShortcutActionKind::selectTab, DesktopCommand::newChat, 4};
    default: return {};
    }
}

double steppedZoom(double current, double step)
{
    if (step == 0)
        return 1.0;
    // Rounding stops binary fractions from piling up: 1.1 + 0.1 is 1.2000000000000002, ten times
    // that rounds to 12, and the result is 1.2.
    return std::round((current + step) * 10.0) / 10.0;
}

} // namespace velmina
