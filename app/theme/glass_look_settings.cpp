/*
 * Maps the glass preferences to stored names and display texts, and keeps the current look and
 * frost strength in memory in front of the stored ones. setLook changes, notifies and writes in
 * one call, while preview only changes and notifies, so persistFrostBlur must follow for a blur to
 * be stored. Reading matches the same names that writing uses, so renaming one orphans values
 * already stored.
 */
#include "theme/glass_look_settings.h"

#include "config/preferences.h"
#include "l10n/tr.h"

#include <algorithm>

namespace velmina {

QString liquidGlassPreferenceName(LiquidGlassPreference value)
{
    switch (value) {
    case LiquidGlassPreference::automatic: return QStringLiteral("automatic");
    case LiquidGlassPreference::on: return QStringLiteral("on");
    case LiquidGlassPreference::off: return QStringLiteral("off");
    }
    return {};
}

QString liquidGlassPreferenceText(LiquidGlassPreference value)
{
    return QStringLiteral("LiquidGlassPreference.") + liquidGlassPreferenceName(value);
}

LiquidGlassPreference liquidGlassPreferenceFromStored(const std::optional<QString> &storedName,
                                                      std::optional<bool> legacyFlag)
{
    // A name that matches none of the three is treated like a missing one, so the older flag still
    // decides then.
    for (LiquidGlassPreference v : {LiquidGlassPreference::automatic, LiquidGlassPreference::on, LiquidGlassPreference::off}) {
        if (storedName && *storedName == liquidGlassPreferenceName(v))
            return v;
    }
    if (legacyFlag)
        return *legacyFlag ? LiquidGlassPreference::on : LiquidGlassPreference::off;
    return LiquidGlassPreference::automatic;
}

QString glassLookName(GlassLook look)
{
    return look == GlassLook::frosted ? QStringLiteral("frosted") : QStringLiteral("clear");
}

QString glassLookText(GlassLook look)
{
    return QStringLiteral("GlassLook.") + glassLookName(look);
}

QString glassLookLabel(GlassLook look)
{
    return look == GlassLook::frosted ? l10n::tr(QStringLiteral("Матовое")) : l10n::tr(QStringLiteral("Прозрачное"));
}

QString glassLookDescription(GlassLook look)
{
    return look == GlassLook::frosted ? l10n::tr(QStringLiteral("Меньше стекла, фон размыт сильнее"))
                                      : l10n::tr(QStringLiteral("Линза и преломление, фон хорошо виден"));
}

// Reads nothing yet. The preferences are held by reference and must outlive this object.
GlassLookSettings::GlassLookSettings(Preferences &preferences, QObject *parent)
    : QObject(parent)
    , m_preferences(preferences)
{
}

void GlassLookSettings::load()
{
    const std::optional<QString> name = m_preferences.getString(QString::fromLatin1(lookKey));
    // Only the exact frosted name selects frosted; a missing or unknown one gives clear.
    m_look = name && *name == glassLookName(GlassLook::frosted) ? GlassLook::frosted : GlassLook::clear;
    const double blur = m_preferences.getDouble(QString::fromLatin1(frostBlurKey)).value_or(defaultFrostBlur);
    // Limits the value in memory only: a stored 1.7 is used as 1.0 but not rewritten here.
    m_frostBlur = std::clamp(blur, 0.0, 1.0);
    Q_EMIT changed();
}

void GlassLookSettings::setLook(GlassLook look)
{
    if (look == m_look)
        return;
    // Set before the signal, so that a slot calling look() already sees the new value.
    m_look = look;
    Q_EMIT changed();
    // A failed write keeps the look in memory; nothing to tell the user.
    m_preferences.setString(QString::fromLatin1(lookKey), glassLookName(look));
}

void GlassLookSettings::preview(double blur)
{
    const double clamped = std::clamp(blur, 0.0, 1.0);
    // Compares after clamping, so dragging on from 1.0 to 1.3 does not notify again.
    if (clamped == m_frostBlur)
        return;
    m_frostBlur = clamped;
    Q_EMIT changed();
}

void GlassLookSettings::persistFrostBlur()
{
    m_preferences.setDouble(QString::fromLatin1(frostBlurKey), m_frostBlur);
}

} // namespace velmina
