/*
 * Maps the appearance choices to and from Preferences entries. Loaders read the stored values and
 * leave their interpretation to the palette and glass types; savers return nothing on success or a
 * translated message to show.
 */
#include "theme/theme_preferences.h"

#include "config/preferences.h"
#include "l10n/tr.h"

namespace velmina {

AppColorPalette loadAppPalette(const Preferences &preferences)
{
    const std::optional<QString> stored = preferences.getString(QString::fromLatin1(kAppPaletteKey));
    return stored ? AppColorPalette::decode(*stored) : AppColorPalette::classic();
}

std::optional<QString> saveAppPalette(Preferences &preferences, const AppColorPalette &palette)
{
    // setString returns an error text on failure, so a set value here means the save did not
    // succeed.
    if (preferences.setString(QString::fromLatin1(kAppPaletteKey), palette.toSyncJson()))
        return l10n::tr(QStringLiteral("Не удалось сохранить палитру"));
    return std::nullopt;
}

LiquidGlassPreference loadLiquidGlassPreference(const Preferences &preferences)
{
    // Both the choice and the older boolean are handed over, and the helper settles on one
    // preference from the pair.
    return liquidGlassPreferenceFromStored(preferences.getString(QString::fromLatin1(kLiquidGlassChoiceKey)),
                                           preferences.getBool(QString::fromLatin1(kLiquidGlassLegacyKey)));
}

std::optional<QString> saveLiquidGlassPreference(Preferences &preferences, LiquidGlassPreference value)
{
    // Only the choice key is written; the legacy entry keeps its value.
    if (preferences.setString(QString::fromLatin1(kLiquidGlassChoiceKey), liquidGlassPreferenceName(value)))
        return l10n::tr(QStringLiteral("Не удалось сохранить оформление"));
    return std::nullopt;
}

} // namespace velmina
