#pragma once

#include "config/performance_settings.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <optional>

namespace velmina {

class Preferences;

// LiquidGlassPreference (whether the material is used at all) is declared
// with the performance settings, which decide by it as well.

QString liquidGlassPreferenceName(LiquidGlassPreference value);
// "LiquidGlassPreference." and the name.
QString liquidGlassPreferenceText(LiquidGlassPreference value);

// The value whose name is stored; else the older boolean decides (true on,
// false off); else automatic.
LiquidGlassPreference liquidGlassPreferenceFromStored(const std::optional<QString> &storedName,
                                                      std::optional<bool> legacyFlag);

// How glass looks where it is drawn.
enum class GlassLook { clear, frosted };

QString glassLookName(GlassLook look);
// "GlassLook." and the name.
QString glassLookText(GlassLook look);
// Label and one-line description, translated.
QString glassLookLabel(GlassLook look);
QString glassLookDescription(GlassLook look);

// The glass look and its frost strength, kept in the preferences. Holds the
// defaults (clear, 0.6) until load() has run.
class GlassLookSettings : public QObject {
    Q_OBJECT
public:
    static constexpr const char *lookKey = "liquid_glass_look_v1";
    static constexpr const char *frostBlurKey = "liquid_glass_frost_blur_v1";
    static constexpr double defaultFrostBlur = 0.6;

    explicit GlassLookSettings(Preferences &preferences, QObject *parent = nullptr);

    GlassLook look() const { return m_look; }
    double frostBlur() const { return m_frostBlur; }

    // Reads both preferences and notifies once, changed or not.
    void load();
    // Sets, notifies, then stores a different look; an equal one does nothing.
    void setLook(GlassLook look);
    // Sets the blur (clamped to 0..1) without storing it; notifies on a change.
    void preview(double blur);
    // Stores the current blur (the slider was released).
    void persistFrostBlur();

Q_SIGNALS:
    void changed();

private:
    Preferences &m_preferences;
    GlassLook m_look = GlassLook::clear;
    double m_frostBlur = defaultFrostBlur;
};

} // namespace velmina
