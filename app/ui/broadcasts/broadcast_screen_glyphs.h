/*
 * Maps the controls and banners of the broadcast screen to icon values, so that callers name a
 * purpose and a glyph is changed in one place; the functions keep no state and build a new value
 * on each call, from the rounded Material family or through hugeIcon.
 */
#pragma once

// The glyphs of the broadcast screen's header, banners and controls.

#include "theme/velmina_icons.h"

namespace velmina::broadcast_screen_glyphs {

// The code point is looked up in the rounded Material family only, so a code meant for hugeIcon
// must not be passed here.
inline VelminaIcon rounded(char32_t code) { return {code, IconFamily::materialRounded}; }
inline VelminaIcon microphone() { return hugeIcon(0xF5A0); }
inline VelminaIcon microphoneOff() { return hugeIcon(0xF7E1); }
inline VelminaIcon raisedHand() { return rounded(0xE764); }
inline VelminaIcon camera() { return rounded(0xE04B); }
inline VelminaIcon cameraOff() { return rounded(0xE04C); }
inline VelminaIcon screenSource() { return rounded(0xE0E2); }
inline VelminaIcon reaction() { return hugeIcon(0xF58D); }
inline VelminaIcon comment() { return hugeIcon(0xF7E6); }
inline VelminaIcon more() { return rounded(0xE5D3); }
inline VelminaIcon questions() { return rounded(0xE8AF); }
inline VelminaIcon settings() { return rounded(0xE8B8); }
inline VelminaIcon leave() { return rounded(0xE9BA); }
inline VelminaIcon end() { return rounded(0xE0B1); }
inline VelminaIcon chevron() { return rounded(0xE5CC); }
inline VelminaIcon speaker() { return hugeIcon(0xF7E2); }
inline VelminaIcon invite() { return rounded(0xE7FE); }
inline VelminaIcon connection() { return rounded(0xE202); }
inline VelminaIcon pause() { return hugeIcon(0xF7AD); }
inline VelminaIcon backstage() { return rounded(0xEB4F); }
inline VelminaIcon broadcast() { return hugeIcon(0xF7A8); }

} // namespace velmina::broadcast_screen_glyphs
