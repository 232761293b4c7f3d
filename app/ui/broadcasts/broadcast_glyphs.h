/*
 * Names the broadcast glyphs by meaning, so that callers never spell out a code point. Each named
 * function builds a fresh VelminaIcon through hugeIcon or rounded, and the choice between the two
 * matters as much as the number, since a code point has its meaning only within its own font.
 */
#pragma once

// The glyphs of the broadcast screen (its header, banners and controls) and
// of its sheets and chips.

#include "theme/velmina_icons.h"

namespace velmina::broadcast_glyphs {

// Pairs the code with the materialRounded family. A code taken from the other set would still
// compile here, but would draw a different glyph or none.
inline VelminaIcon rounded(char32_t code) { return {code, IconFamily::materialRounded}; }
inline VelminaIcon microphone() { return hugeIcon(0xF5A0); }
inline VelminaIcon microphoneOff() { return hugeIcon(0xF7E1); }
inline VelminaIcon raisedHand() { return rounded(0xE764); }
inline VelminaIcon camera() { return rounded(0xE04B); }
// No function here looks at the camera or any other state: the caller picks between the on and off
// glyphs.
inline VelminaIcon cameraOff() { return rounded(0xE04C); }
inline VelminaIcon screenSource() { return rounded(0xE0E2); }
// Two filled overlapping rectangles: the screen is being shared.
inline VelminaIcon stopScreen() { return rounded(0xE3E0); }
inline VelminaIcon reaction() { return hugeIcon(0xF58D); }
inline VelminaIcon comment() { return hugeIcon(0xF7E6); }
// Also drawn at 22 pixels on the row menus of the invite sheet, so a new code changes those too.
inline VelminaIcon more() { return rounded(0xE5D3); }
inline VelminaIcon questions() { return rounded(0xE8AF); }
inline VelminaIcon settings() { return rounded(0xE8B8); }
inline VelminaIcon leave() { return rounded(0xE9BA); }
inline VelminaIcon end() { return rounded(0xE0B1); }
inline VelminaIcon chevron() { return rounded(0xE5CC); }
inline VelminaIcon speaker() { return hugeIcon(0xF7E2); }
inline VelminaIcon phone() { return hugeIcon(0xF7A2); }
inline VelminaIcon bluetooth() { return rounded(0xE1A7); }
inline VelminaIcon automatic() { return rounded(0xE1B8); }
inline VelminaIcon invite() { return rounded(0xE7FE); }
inline VelminaIcon connection() { return rounded(0xE202); }
inline VelminaIcon pause() { return hugeIcon(0xF7AD); }
inline VelminaIcon broadcast() { return hugeIcon(0xF7A8); }
// The card of a speaker who waits backstage, and the chip that opens the
// list of those who wait.
inline VelminaIcon waitingBackstage() { return rounded(0xEB4F); }
inline VelminaIcon backstageList() { return rounded(0xEA66); }
inline VelminaIcon bringLive() { return rounded(0xE639); }
inline VelminaIcon sendBackstage() { return rounded(0xE8F5); }
inline VelminaIcon pin() { return rounded(0xF10D); }
inline VelminaIcon block() { return rounded(0xE14B); }
inline VelminaIcon timedBlock() { return rounded(0xE425); }
inline VelminaIcon allowComments() { return rounded(0xE0B9); }
inline VelminaIcon role() { return rounded(0xF02E); }
inline VelminaIcon removeFromStage() { return rounded(0xE15C); }
inline VelminaIcon kick() { return rounded(0xE879); }
inline VelminaIcon checked() { return rounded(0xE5CA); }
inline VelminaIcon unchecked() { return rounded(0xE836); }
inline VelminaIcon radioOn() { return rounded(0xE837); }
// The same code as unchecked(), so an empty radio and an empty check mark look alike; only their
// chosen states differ.
inline VelminaIcon radioOff() { return rounded(0xE836); }

} // namespace velmina::broadcast_glyphs
