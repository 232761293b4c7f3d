/*
 * Reads the winter preferences once into a small value of palette and darkness; painting then
 * needs only that value and the avatar's box, not the preferences.
 */
#include "ui/winter/winter_avatar_garland.h"

#include "theme/theme_scope.h"
#include "ui/winter/art/winter_art.h"
#include "ui/winter/winter_theme_scope.h"

#include <QtGui/QPainter>

namespace velmina {

std::optional<WinterAvatarGarland> WinterAvatarGarland::of(const QWidget *widget, bool preview)
{
    const WinterThemePreferences *prefs = WinterThemeScope::of(widget);
    // Preview stands in for active() alone: with either garland switch off there is still no
    // garland.
    if (!prefs || !(prefs->active() || preview) || !prefs->option(WinterSwitch::garlands)
        || !prefs->option(WinterSwitch::avatarGarlands))
        return std::nullopt;
    return WinterAvatarGarland{.palette = prefs->garlandPalette(), .dark = themeOf(widget).dark};
}

void WinterAvatarGarland::paint(QPainter &painter, const QRectF &avatar) const
{
    if (avatar.width() < kLeast)
        return;
    painter.save();
    painter.translate(avatar.topLeft());
    // Takes a size but no position, hence the translate; a 40 px wide box gives radius 20, a
    // circle.
    paintAvatarGarland(painter, avatar.size(), palette, avatar.width() / 2, dark);
    painter.restore();
}

} // namespace velmina
