/*
 * Gives the chat list's glyphs names, each a small function that builds its icon from a code point
 * through iconly or hugeIcon, so callers never handle the numbers. Some names share a glyph:
 * newChat and add both use 0xF4FE, and clear and hide both use 0xF659. They are separate
 * functions, so changing one leaves its twin as it was.
 */
#pragma once

// The glyphs of the chat list, in one place.

#include "theme/velmina_icons.h"

namespace velmina::chatsIcons {

inline VelminaIcon search() { return iconly(0xE94B); }
inline VelminaIcon noChats() { return iconly(0xE922); }
inline VelminaIcon nothingFound() { return hugeIcon(0xF52A); }
inline VelminaIcon newChat() { return hugeIcon(0xF4FE); }
inline VelminaIcon archive() { return hugeIcon(0xF1B0); }
inline VelminaIcon muted() { return hugeIcon(0xF3A1); }
inline VelminaIcon pin() { return hugeIcon(0xF4B2); }
inline VelminaIcon tick() { return hugeIcon(0xF2D4); }
inline VelminaIcon doubleTick() { return hugeIcon(0xF2D6); }
inline VelminaIcon offline() { return hugeIcon(0xF6F0); }
inline VelminaIcon folderSettings() { return hugeIcon(0xF5F8); }
inline VelminaIcon more() { return iconly(0xE920); }
inline VelminaIcon clear() { return hugeIcon(0xF659); }
inline VelminaIcon hide() { return hugeIcon(0xF659); }
inline VelminaIcon trash() { return iconly(0xE925); }
inline VelminaIcon folder() { return iconly(0xE92E); }
inline VelminaIcon person() { return iconly(0xE95B); }
inline VelminaIcon channel() { return iconly(0xE928); }
inline VelminaIcon bot() { return hugeIcon(0xF6B1); }
inline VelminaIcon add() { return hugeIcon(0xF4FE); }

} // namespace velmina::chatsIcons
