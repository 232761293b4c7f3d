#pragma once

#include "state/winter/winter_theme_preferences.h"
#include "theme/app_color_palette.h"

namespace velmina {

// The app palette a winter palette themes the whole app with while the
// winter look and its colours are on: an ordinary palette to the theme
// builder, with the few roles of its own that keep it wintry.
const AppColorPalette &winterAppPalette(WinterPalette palette);

// Each value's light and dark background: the choosers' samples.
QColor winterPaletteSample(WinterPalette palette, bool dark);

// The palette the app wears: the winter one while the look and its colours
// are on, else the person's own.
AppColorPalette paletteInUse(const WinterThemePreferences *winter, const AppColorPalette &own);

} // namespace velmina
