/*
 * Turns the palette, font key, theme key and dark flags into one target theme and moves the shown
 * theme toward it. A setter that sees a real change stores it and calls rebuild(), which computes
 * the target with buildTarget() and either applies it at once or starts the animation. Frames
 * reach the widgets through setTheme() of the base class.
 */
#include "theme/theme_controller.h"

#include "theme/media_settings.h"

#include <QtCore/QVariantAnimation>
#include <QtWidgets/QWidget>
#include <chrono>

namespace velmina {

ThemeController::ThemeController(QWidget *root, const AppColorPalette &palette, const QStringList &fallbackFamilies)
    : ThemeScope(root, VelminaTheme::build(QStringLiteral("light"), palette, std::nullopt, std::nullopt, fallbackFamilies))
    , m_palette(palette)
    , m_fallbackFamilies(fallbackFamilies)
{
    installFontFallbacks();
    // The base class needed a theme before these members existed, so it got a plain light one.
    // This one is built from the members' defaults, and setTheme asks for the body font again now
    // that the substitutes are registered.
    m_target = buildTarget();
    setTheme(m_target);
}

ThemeController::~ThemeController()
{
    if (m_animation)
        m_animation->stop();
}

// Each setter changes the theme only when its input changed: the root view
// hands over every input on each change of the state, and a rebuild restarts
// the 200 ms change of every colour.
void ThemeController::setAppPalette(const AppColorPalette &palette)
{
    if (palette == m_palette)
        return;
    m_palette = palette;
    rebuild();
}

void ThemeController::setFontKey(const std::optional<QString> &key)
{
    const QString trimmed = key ? key->trimmed() : QString();
    // Blank and absent keys both become nullopt, so going from none to "  " does not rebuild.
    const std::optional<QString> next = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    if (next == m_fontKey)
        return;
    m_fontKey = next;
    rebuild();
}

void ThemeController::setThemeKey(const QString &key)
{
    if (key == m_themeKey)
        return;
    m_themeKey = key;
    rebuild();
}

void ThemeController::setSystemDark(bool dark)
{
    if (dark == m_systemDark)
        return;
    m_systemDark = dark;
    rebuild();
}

void ThemeController::setForceDark(bool on)
{
    if (on == m_forceDark)
        return;
    m_forceDark = on;
    rebuild();
}

VelminaTheme ThemeController::buildTarget() const
{
    QString key = m_themeKey;
    // Forced dark wins over the key. Otherwise "System" in any letter case follows m_systemDark,
    // and other keys pass through unchanged.
    if (m_forceDark)
        key = QStringLiteral("dark");
    else if (key.compare(QLatin1String("system"), Qt::CaseInsensitive) == 0)
        key = m_systemDark ? QStringLiteral("dark") : QStringLiteral("light");
    return VelminaTheme::build(key, m_palette, std::nullopt, m_fontKey, m_fallbackFamilies);
}

bool ThemeController::isAnimating() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void ThemeController::finishAnimation()
{
    if (!isAnimating())
        return;
    // Stopping midway does not emit finished, so the target has to be set here by hand.
    m_animation->stop();
    setTheme(m_target);
}

void ThemeController::rebuild()
{
    // Starts from the theme on screen, which may be a half-blended frame, so a change during a
    // running animation continues without a jump.
    m_from = theme();
    m_target = buildTarget();
    if (m_animation)
        m_animation->stop();
    const Duration duration = reducedMotionDuration(host(), Motion::themeChange);
    if (duration <= Duration::zero()) {
        setTheme(m_target);
        return;
    }
    // Created once and reused; the lambdas read m_from and m_target when they run, so later
    // rebuilds need no new connections. The eased value serves directly as the blend factor: a
    // quarter of the way through, InOutCubic gives 4 * 0.25^3 = 0.0625.
    if (!m_animation) {
        m_animation = new QVariantAnimation(this);
        m_animation->setStartValue(0.0);
        m_animation->setEndValue(1.0);
        m_animation->setEasingCurve(QEasingCurve::InOutCubic);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            if (isAnimating())
                setTheme(VelminaTheme::lerp(m_from, m_target, value.toDouble()));
        });
        // Ends on the exact target rather than on an interpolated copy of it.
        connect(m_animation, &QVariantAnimation::finished, this, [this] { setTheme(m_target); });
    }
    m_animation->setDuration(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count()));
    m_animation->start();
}

} // namespace velmina
