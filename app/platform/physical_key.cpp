/*
 * Finds which physical key an event stands for, by two routes. physicalKeyOf asks the platform's
 * setOneScanCode first, and a nonzero code is decided by the scan code table alone. Only a 0 leads
 * to fromQtKey, which works from the layout's key and the keypad flag. Both routes answer none for
 * a key outside their tables.
 */
#include "platform/physical_key.h"

#include <QtGui/QKeyEvent>

namespace velmina {

namespace {

PhysicalKey fromQtKey(int key, bool keypad)
{
    // The keypad is settled here without falling through, so keypad 1 gives none and is not taken
    // for digit1.
    if (keypad) {
        switch (key) {
        case Qt::Key_Plus: return PhysicalKey::numpadAdd;
        case Qt::Key_Minus: return PhysicalKey::numpadSubtract;
        case Qt::Key_0: return PhysicalKey::numpad0;
        default: return PhysicalKey::none;
        }
    }
    switch (key) {
    case Qt::Key_F: return PhysicalKey::keyF;
    case Qt::Key_K: return PhysicalKey::keyK;
    case Qt::Key_N: return PhysicalKey::keyN;
    case Qt::Key_O: return PhysicalKey::keyO;
    case Qt::Key_Q: return PhysicalKey::keyQ;
    case Qt::Key_W: return PhysicalKey::keyW;
    case Qt::Key_0: return PhysicalKey::digit0;
    case Qt::Key_1: return PhysicalKey::digit1;
    case Qt::Key_2: return PhysicalKey::digit2;
    case Qt::Key_3: return PhysicalKey::digit3;
    case Qt::Key_4: return PhysicalKey::digit4;
    case Qt::Key_5: return PhysicalKey::digit5;
    case Qt::Key_Comma: return PhysicalKey::comma;
    case Qt::Key_Minus: return PhysicalKey::minus;
    case Qt::Key_Equal: return PhysicalKey::equal;
    default: return PhysicalKey::none;
    }
}

} // namespace

PhysicalKey physicalKeyFromScanCode(quint32 scanCode)
{
    switch (scanCode) {
    case 2: return PhysicalKey::digit1;
    case 3: return PhysicalKey::digit2;
    case 4: return PhysicalKey::digit3;
    case 5: return PhysicalKey::digit4;
    case 6: return PhysicalKey::digit5;
    // The digit row starts with 1 at code 2, so 0 comes after 9, at 11.
    case 11: return PhysicalKey::digit0;
    case 12: return PhysicalKey::minus;
    case 13: return PhysicalKey::equal;
    case 16: return PhysicalKey::keyQ;
    case 17: return PhysicalKey::keyW;
    case 24: return PhysicalKey::keyO;
    case 33: return PhysicalKey::keyF;
    case 37: return PhysicalKey::keyK;
    case 49: return PhysicalKey::keyN;
    case 51: return PhysicalKey::comma;
    case 74: return PhysicalKey::numpadSubtract;
    case 78: return PhysicalKey::numpadAdd;
    case 82: return PhysicalKey::numpad0;
    default: return PhysicalKey::none;
    }
}

// Defined per platform: the event's scan code in set 1, or 0 when unknown.
quint32 setOneScanCode(const QKeyEvent &event);

PhysicalKey physicalKeyOf(const QKeyEvent &event)
{
    // An unlisted nonzero code ends as none with no second try by layout. On Windows the Insert
    // key (0x152) is extended, so it yields 0 and goes to fromQtKey, while keypad 0 (0x52, 82) is
    // found by its code.
    if (const quint32 code = setOneScanCode(event))
        return physicalKeyFromScanCode(code);
    return fromQtKey(event.key(), event.modifiers().testFlag(Qt::KeypadModifier));
}

} // namespace velmina
