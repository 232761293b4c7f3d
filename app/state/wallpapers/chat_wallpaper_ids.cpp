/*
 * Looks an id up by exact, case-sensitive comparison in the three lists, so an empty or padded
 * text is refused.
 */
#include "state/wallpapers/chat_wallpaper_ids.h"

namespace velmina {

bool isCatalogueWallpaperId(const QString &id)
{
    const auto in = [&id](const auto &ids) {
        for (const char *known : ids)
            if (id == QLatin1String(known))
                return true;
        return false;
    };
    return in(kPatternWallpaperIds) || in(kPlainWallpaperIds) || in(kFixedWallpaperIds);
}

} // namespace velmina
