#pragma once

// What a key press means on the desktop, as a pure table: window keys work
// always, screen keys only while screen shortcuts are live.

#include "platform/physical_key.h"
#include "services/desktop_commands.h"

namespace velmina {

struct ShortcutKey {
    // Letters, digits, comma, minus and equals by their place on the keyboard.
    PhysicalKey physical = PhysicalKey::none;
    // F5, F11, Escape, Tab, the arrows and Back by their meaning (a Qt::Key).
    int key = 0;
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
};

enum class ShortcutActionKind {
    none,
    toggleFullScreen,
    quit,
    close,
    refreshLists,
    goBack,
    command,
    // chatSearch, else globalSearch.
    search,
    zoomIn,
    zoomOut,
    zoomReset,
    selectTab,
};

struct ShortcutAction {
    ShortcutActionKind kind = ShortcutActionKind::none;
    DesktopCommand command = DesktopCommand::newChat;
    int tab = 0;

    bool operator==(const ShortcutAction &) const = default;
};

ShortcutAction shortcutFor(const ShortcutKey &key, bool screenShortcutsEnabled);

// The zoom after a step of +0.1, -0.1 or 0 (back to 1.0), to one decimal.
double steppedZoom(double current, double step);

} // namespace velmina
