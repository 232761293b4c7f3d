/*
 * Gives the icons of the scenes a name each, so that the code and its icon family are written in
 * one place. The functions hold no state and build the value on each call. Several names share one
 * code, and changing one of them leaves its twin with the old picture.
 */
#pragma once

// The glyphs the demonstrations and the learning scenes draw, by what they
// stand for, from the app's icon set.

#include "theme/velmina_icons.h"

namespace velmina::demo_glyphs {

inline VelminaIcon mail() { return iconly(0xE93C); }
inline VelminaIcon lock() { return iconly(0xE939); }
inline VelminaIcon eye() { return iconly(0xE932); }
inline VelminaIcon crossedEye() { return iconly(0xE950); }
inline VelminaIcon search() { return iconly(0xE94B); }
inline VelminaIcon people() { return iconly(0xE95B); }
inline VelminaIcon palette() { return hugeIcon(0xF1D7); }
inline VelminaIcon shield() { return iconly(0xE94E); }
inline VelminaIcon plus() { return hugeIcon(0xF8A3); }
// The share picker uses this same code directly for its choice mark, so a change here doesn't
// reach it.
inline VelminaIcon check() { return hugeIcon(0xF2D4); }
inline VelminaIcon doubleCheck() { return hugeIcon(0xF2D6); }
inline VelminaIcon camera() { return iconly(0xE91F); }
inline VelminaIcon addPerson() { return iconly(0xE901); }
inline VelminaIcon chat() { return iconly(0xE922); }
inline VelminaIcon megaphone() { return hugeIcon(0xF1D6); }
inline VelminaIcon robot() { return hugeIcon(0xF6B1); }
inline VelminaIcon link() { return hugeIcon(0xF3E4); }
inline VelminaIcon phone() { return hugeIcon(0xF7A2); }
inline VelminaIcon video() { return hugeIcon(0xF6D0); }
inline VelminaIcon picture() { return hugeIcon(0xF4C0); }
inline VelminaIcon bell() { return hugeIcon(0xF7AA); }
inline VelminaIcon mutedBell() { return hugeIcon(0xF7AB); }
inline VelminaIcon more() { return hugeIcon(0xF7A1); }
inline VelminaIcon pin() { return hugeIcon(0xF4B2); }
// Same code as recentStickers().
inline VelminaIcon clock() { return hugeIcon(0xF2F0); }
inline VelminaIcon reply() { return hugeIcon(0xF51D); }
// The share picker's send button shows this glyph, not the one of send() below.
inline VelminaIcon forward() { return iconly(0xE910); }
// Same picture as paste(), so the two can't be told apart by the icon alone.
inline VelminaIcon copy() { return hugeIcon(0xF759); }
// Shares its code with plainText().
inline VelminaIcon selectText() { return hugeIcon(0xF2E2); }
inline VelminaIcon close() { return hugeIcon(0xF659); }
inline VelminaIcon trash() { return hugeIcon(0xF7A7); }
inline VelminaIcon pencil() { return hugeIcon(0xF3E0); }
inline VelminaIcon upload() { return hugeIcon(0xF8A2); }
inline VelminaIcon file() { return hugeIcon(0xF2E0); }
inline VelminaIcon play() { return hugeIcon(0xF7AC); }
// Built from a code and a family directly, as poll() is; the other glyphs here go through iconly()
// or hugeIcon().
inline VelminaIcon location() { return {0xE0C8, IconFamily::materialRounded}; }
inline VelminaIcon calendar() { return hugeIcon(0xF7A4); }
inline VelminaIcon pause() { return hugeIcon(0xF7AD); }
inline VelminaIcon send() { return iconly(0xE94C); }
inline VelminaIcon keyboard() { return hugeIcon(0xF450); }
// Same code as favouriteStickers(), which has its own name so that either can change alone.
inline VelminaIcon emoji() { return hugeIcon(0xF58D); }
inline VelminaIcon poll() { return {0xE801, IconFamily::materialRounded}; }
inline VelminaIcon translate() { return hugeIcon(0xF658); }
inline VelminaIcon paste() { return hugeIcon(0xF759); }
inline VelminaIcon plainText() { return hugeIcon(0xF2E2); }
inline VelminaIcon textSize() { return hugeIcon(0xF8A0); }
inline VelminaIcon effect() { return hugeIcon(0xF1C0); }
// The sticker picker's own tab glyphs: the recent list and the favourites.
inline VelminaIcon recentStickers() { return hugeIcon(0xF2F0); }
inline VelminaIcon favouriteStickers() { return hugeIcon(0xF58D); }

} // namespace velmina::demo_glyphs
