/*
 * Gives each icon a name as an inline function that builds a VelminaIcon from a fixed code point,
 * so callers write the meaning of an icon and its number stands in one place.
 */
#pragma once

// The icons of the chat header, its menu and the pages that stand in for a
// chat the user cannot read or write.

#include "theme/velmina_icons.h"

namespace velmina::chat_header_glyphs {

inline VelminaIcon pin() { return hugeIcon(0xF7A0); }
inline VelminaIcon more() { return hugeIcon(0xF7A1); }
inline VelminaIcon audioCall() { return hugeIcon(0xF7A2); }
inline VelminaIcon info() { return hugeIcon(0xF7A3); }
inline VelminaIcon calendar() { return hugeIcon(0xF7A4); }
inline VelminaIcon gift() { return hugeIcon(0xF7A5); }
inline VelminaIcon beginning() { return hugeIcon(0xF7A6); }
inline VelminaIcon clear() { return hugeIcon(0xF7A7); }
inline VelminaIcon broadcast() { return hugeIcon(0xF7A8); }
inline VelminaIcon groupCall() { return hugeIcon(0xF7A9); }
inline VelminaIcon bell() { return hugeIcon(0xF7AA); }
inline VelminaIcon bellOff() { return hugeIcon(0xF7AB); }
inline VelminaIcon play() { return hugeIcon(0xF7AC); }
inline VelminaIcon pause() { return hugeIcon(0xF7AD); }
inline VelminaIcon banned() { return hugeIcon(0xF7AE); }
inline VelminaIcon business() { return hugeIcon(0xF7AF); }
// The one icon here taken through iconly; its number goes with that helper and cannot be moved to
// hugeIcon unchanged.
inline VelminaIcon search() { return iconly(0xE94B); }
// From here on the numbers lie outside the run 0xF7A0 to 0xF7AF used above, so they don't follow
// from their neighbours.
inline VelminaIcon scheduled() { return hugeIcon(0xF2F0); }
inline VelminaIcon lock() { return hugeIcon(0xF4D0); }
inline VelminaIcon autoDelete() { return hugeIcon(0xF6C1); }
inline VelminaIcon join() { return hugeIcon(0xF4FE); }

} // namespace velmina::chat_header_glyphs
