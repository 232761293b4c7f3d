#pragma once

#include "config/theme_mode.h"
#include "theme/app_color_palette.h"
#include "theme/glass_look_settings.h"

#include <optional>

namespace velmina {

class Preferences;

// The stored appearance choices the shared state loads and saves; kept here
// so the state needs only to call them.
inline constexpr const char *kAppPaletteKey = "app_color_palette_v1";
inline constexpr const char *kLiquidGlassChoiceKey = "vlk_liquid_glass_choice_v2";
inline constexpr const char *kLiquidGlassLegacyKey = "vlk_liquid_glass_local_v1";

// The classic palette when nothing is stored, else the stored one decoded.
AppColorPalette loadAppPalette(const Preferences &preferences);
// Stores the palette with its resolved themes; "Не удалось сохранить
// палитру" when the file could not be written.
std::optional<QString> saveAppPalette(Preferences &preferences, const AppColorPalette &palette);

LiquidGlassPreference loadLiquidGlassPreference(const Preferences &preferences);
// "Не удалось сохранить оформление" when the file could not be written.
std::optional<QString> saveLiquidGlassPreference(Preferences &preferences, LiquidGlassPreference value);


} // namespace velmina
