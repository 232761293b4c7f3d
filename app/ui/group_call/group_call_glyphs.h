#pragma once

// The glyphs of the group call page, its tiles and its screen-source picker.

#include "theme/velmina_icons.h"

namespace velmina::group_call_glyphs {

inline VelminaIcon rounded(char32_t code) { return {code, IconFamily::materialRounded}; }
inline VelminaIcon monitor() { return rounded(0xE30C); }
inline VelminaIcon window() { return rounded(0xE069); }
inline VelminaIcon camera() { return rounded(0xE04B); }
inline VelminaIcon cameraOff() { return rounded(0xE04C); }
inline VelminaIcon screenShare() { return rounded(0xE0E2); }
// Two filled overlapping rectangles: the screen is being shared.
inline VelminaIcon sharing() { return rounded(0xE3E0); }
inline VelminaIcon pin() { return rounded(0xF10D); }
inline VelminaIcon remove() { return rounded(0xEF66); }
inline VelminaIcon invite() { return rounded(0xE7FE); }
inline VelminaIcon endForAll() { return rounded(0xE0B1); }
inline VelminaIcon previous() { return rounded(0xE5CB); }
inline VelminaIcon next() { return rounded(0xE5CC); }
inline VelminaIcon participantMenu() { return rounded(0xE5D3); }
inline VelminaIcon qualityWeak() { return rounded(0xF08F); }
inline VelminaIcon qualityMiddle() { return rounded(0xF090); }
inline VelminaIcon qualityStrong() { return rounded(0xE202); }

} // namespace velmina::group_call_glyphs
