#pragma once

// The wallpaper ids the app knows by name. A chat theme that arrives from
// the other side may only name one of these: a picture or a file path names
// a file on someone's disk, and only this device's own choices may do that.

#include <QtCore/QString>

#include <array>

namespace velmina {

// The patterned presets, in the order the catalogue lists them.
inline constexpr std::array<const char *, 21> kPatternWallpaperIds = {
    "loc_cyberpunk", "loc_ocean", "loc_desert",  "loc_space",   "loc_emerald", "loc_sakura",   "loc_matrix",
    "loc_lavender",  "loc_gold",  "loc_bloodmoon", "loc_aurora", "loc_coffee", "loc_icecave",  "loc_autumn",
    "loc_toxic",     "loc_royal", "loc_volcano", "loc_beach",   "loc_midnight", "loc_crystal", "love_hearts"};

// The plain colour presets.
inline constexpr std::array<const char *, 8> kPlainWallpaperIds = {
    "gradient_soft", "gradient_sky", "gradient_mist", "gradient_mint",
    "gradient_night", "gradient_steel", "solid_gray", "solid_black"};

// The ids with a fixed meaning: the default, the earlier ids and the two
// looks of the design system.
inline constexpr std::array<const char *, 9> kFixedWallpaperIds = {
    "default", "chat_app_default", "pets_default", "pets_light", "pets_dark",
    "custom_white", "ambient_contacts", "matrix", "space"};

// Whether the id is one of the three lists above (exactly, no blanks).
bool isCatalogueWallpaperId(const QString &id);

} // namespace velmina
