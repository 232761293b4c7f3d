/*
 * Maps the rows, marks and actions of the broadcast sheets and chips to icon values, so that a
 * glyph is changed in one place; the functions keep no state, and a code belongs to the family of
 * the helper it is passed to.
 */
#pragma once

// The glyphs of the broadcast sheets and chips.

#include "theme/velmina_icons.h"

namespace velmina::broadcast_sheet_glyphs {

// Fixes the family for the code points passed to it, which may mean another glyph or none in a
// different font.
inline VelminaIcon rounded(char32_t code) { return {code, IconFamily::materialRounded}; }
inline VelminaIcon microphone() { return hugeIcon(0xF5A0); }
inline VelminaIcon microphoneOff() { return hugeIcon(0xF7E1); }
inline VelminaIcon camera() { return rounded(0xE04B); }
inline VelminaIcon screen() { return rounded(0xE0E2); }
// Two filled overlapping rectangles: the screen is being shared.
inline VelminaIcon stopScreen() { return rounded(0xE3E0); }
inline VelminaIcon automatic() { return rounded(0xE1B8); }
inline VelminaIcon speaker() { return hugeIcon(0xF7E2); }
inline VelminaIcon phone() { return hugeIcon(0xF7A2); }
inline VelminaIcon bluetooth() { return rounded(0xE1A7); }
inline VelminaIcon pin() { return rounded(0xF10D); }
inline VelminaIcon block() { return rounded(0xE14B); }
inline VelminaIcon allowComments() { return rounded(0xE0B9); }
inline VelminaIcon checked() { return rounded(0xE5CA); }
// Shares its code with radioOff, so the two off states look alike; a change to one does not carry
// over to the other.
inline VelminaIcon unchecked() { return rounded(0xE836); }
inline VelminaIcon radioOn() { return rounded(0xE837); }
inline VelminaIcon radioOff() { return rounded(0xE836); }
inline VelminaIcon backstage() { return rounded(0xEA66); }
inline VelminaIcon bringLive() { return rounded(0xE639); }
inline VelminaIcon sendBackstage() { return rounded(0xE8F5); }
inline VelminaIcon role() { return rounded(0xF02E); }
inline VelminaIcon removeFromStage() { return rounded(0xE15C); }
inline VelminaIcon kick() { return rounded(0xE879); }
inline VelminaIcon timedBlock() { return rounded(0xE425); }
inline VelminaIcon more() { return rounded(0xE5D3); }
inline VelminaIcon invite() { return rounded(0xE7FE); }

} // namespace velmina::broadcast_sheet_glyphs
