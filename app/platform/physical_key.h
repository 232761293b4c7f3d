#pragma once

// Shortcut keys by their place on the keyboard, so that Ctrl+N is the same
// key with a Russian layout as with an English one.

#include <QtCore/QtGlobal>

class QKeyEvent;

namespace velmina {

enum class PhysicalKey {
    none,
    keyF,
    keyK,
    keyN,
    keyO,
    keyQ,
    keyW,
    digit0,
    digit1,
    digit2,
    digit3,
    digit4,
    digit5,
    comma,
    minus,
    equal,
    numpadAdd,
    numpadSubtract,
    numpad0,
};

// The key of a PC keyboard scan code (set 1; the same numbers as the Linux
// input codes).
PhysicalKey physicalKeyFromScanCode(quint32 scanCode);

// The key of an event: its native scan code where the platform reports one,
// else the layout's key (Latin layouts only).
PhysicalKey physicalKeyOf(const QKeyEvent &event);

} // namespace velmina
