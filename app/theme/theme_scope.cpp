/*
 * Keeps a theme on a host widget and lets code below it find that theme. setTheme() and changes of
 * the media settings both go through apply(), which pushes palette and font to the host. The free
 * functions look up the nearest scope on each call and derive colours and text styles from it,
 * with built-in defaults where no scope is found.
 */
#include "theme/theme_scope.h"

#include "theme/attached.h"
#include "theme/color_utils.h"
#include "theme/media_settings.h"

#include <QtWidgets/QWidget>

namespace velmina {

ThemeScope::ThemeScope(QWidget *host, VelminaTheme theme)
    : QObject(host)
    , m_theme(std::move(theme))
    , m_media(MediaSettings::nearest(host))
{
    if (m_media)
        connect(m_media, &MediaSettings::changed, this, &ThemeScope::apply);
    apply();
}

ThemeScope *ThemeScope::nearest(const QWidget *widget)
{
    return nearestAttached<ThemeScope>(widget);
}

QWidget *ThemeScope::host() const
{
    // The cast relies on the parent staying the widget given to the constructor.
    return static_cast<QWidget *>(parent());
}

void ThemeScope::setTheme(VelminaTheme theme)
{
    m_theme = std::move(theme);
    // Applied before the signal, so listeners already find the host's new palette and font.
    apply();
    Q_EMIT themeChanged();
}

void ThemeScope::apply()
{
    QWidget *h = host();
    h->setPalette(m_theme.palette());
    // Without media settings the scale is 1.0. A change of scale alone arrives here without
    // themeChanged().
    h->setFont(m_theme.bodyFont(m_media ? m_media->textScaler().factor() : 1.0));
    h->update();
}

const VelminaTheme &themeOf(const QWidget *widget)
{
    const ThemeScope *scope = ThemeScope::nearest(widget);
    // The reference points into the scope, whose next setTheme() overwrites it; copy the theme to
    // keep it longer.
    return scope ? scope->theme() : VelminaTheme::standard();
}

const VelminaColors &VelminaColors::of(const QWidget *widget)
{
    const ThemeScope *scope = ThemeScope::nearest(widget);
    return scope ? scope->theme().colors : fallback();
}

QString displayFontFamilyOf(const QWidget *widget)
{
    const QString family = themeOf(widget).textTheme.displayLarge.family();
    return family.isEmpty() ? QStringLiteral("Unbounded") : family;
}

TextStyle displayTitleStyle(const QWidget *widget, std::optional<QColor> color)
{
    TextStyle style;
    style.families = familiesWithEmoji(displayFontFamilyOf(widget));
    style.fallbacks = themeOf(widget).inputs.fallbackFamilies;
    style.size = 20;
    style.weight = 700;
    style.letterSpacing = 0;
    style.lineHeight = 1.25;
    style.color = color.value_or(themeOf(widget).scheme.onSurface);
    return style;
}

TextStyle pageMessageStyle(const QWidget *widget)
{
    TextStyle style = themeOf(widget).textTheme.bodyMedium.withSize(14);
    style.color = VelminaColors::of(widget).textSec;
    style.lineHeight = 1.45;
    return style;
}

QColor secondaryTextColor(const QWidget *widget, double opacity)
{
    return withOpacity(VelminaColors::of(widget).textSec, opacity);
}

TextStyle sectionCaptionStyle(const QWidget *widget)
{
    const VelminaTheme &theme = themeOf(widget);
    // The values follow the field order of TextStyle, so a field added in the middle there would
    // shift them.
    return TextStyle{familiesWithEmoji(theme.bodyFamily), 13, 600, VelminaColors::of(widget).textSec, 0, 1.35,
                     theme.inputs.fallbackFamilies};
}

} // namespace velmina
