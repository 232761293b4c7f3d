/*
 * Names icon code points by their use, so that callers need no numbers. Each function pairs a code
 * point with an icon family, through hugeIcon or iconly or by naming materialRounded outright. A
 * number selects a glyph only within its family, so replacing a glyph may mean changing both.
 */
#pragma once

// The glyphs of the message input and the rows around it.

#include "theme/velmina_icons.h"

namespace velmina::composer_glyphs {

inline VelminaIcon stickers() { return hugeIcon(0xF58D); }
inline VelminaIcon keyboard() { return hugeIcon(0xF450); }
inline VelminaIcon botMenu() { return hugeIcon(0xF6B1); }
inline VelminaIcon attach() { return hugeIcon(0xF4B3); }
// The recording row's cancel button writes this same code point out itself, so a change here does
// not reach it.
inline VelminaIcon close() { return hugeIcon(0xF659); }
inline VelminaIcon busy() { return iconly(0xE956); }
inline VelminaIcon send() { return iconly(0xE94C); }
inline VelminaIcon save() { return hugeIcon(0xF133); }
inline VelminaIcon microphone() { return hugeIcon(0xF5A0); }
inline VelminaIcon camera() { return hugeIcon(0xF2C0); }
inline VelminaIcon edit() { return hugeIcon(0xF3E0); }
// Built directly from the code point and the family, in that order, with no helper in between.
inline VelminaIcon forward() { return {0xE15A, IconFamily::materialRounded}; }
inline VelminaIcon photo() { return hugeIcon(0xF4C0); }
inline VelminaIcon file() { return hugeIcon(0xF2E0); }
inline VelminaIcon video() { return {0xE04B, IconFamily::materialRounded}; }
inline VelminaIcon location() { return {0xE0C8, IconFamily::materialRounded}; }
inline VelminaIcon poll() { return {0xE801, IconFamily::materialRounded}; }
inline VelminaIcon checklist() { return {0xE6B1, IconFamily::materialRounded}; }
inline VelminaIcon slowMode() { return hugeIcon(0xF6C0); }
inline VelminaIcon assistant() { return hugeIcon(0xF1C0); }
inline VelminaIcon schedule() { return hugeIcon(0xF2F0); }
inline VelminaIcon selfDestruct() { return hugeIcon(0xF6C1); }
inline VelminaIcon expand() { return hugeIcon(0xF3C0); }
inline VelminaIcon scrollDown() { return hugeIcon(0xF2A0); }
inline VelminaIcon requestIncoming() { return hugeIcon(0xF2A1); }
inline VelminaIcon requestOutgoing() { return hugeIcon(0xF2A2); }
inline VelminaIcon readOnly() { return hugeIcon(0xF4D0); }

} // namespace velmina::composer_glyphs
