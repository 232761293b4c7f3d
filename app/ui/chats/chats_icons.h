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

} // namespace velmina::chatsIcons
