/*
 * Keeps the glass state of a widget subtree and answers lookups from the widgets under it. The
 * static lookups go through nearest() and fall back to a default where no scope is found.
 * bindGlassScope feeds the mode and the frost from the settings through set(), and a real change
 * is announced by changed().
 */
#include "ui/glass/glass_scope.h"

#include "theme/attached.h"
#include "theme/glass_look_settings.h"

namespace velmina {

VelminaGlassScope::VelminaGlassScope(QWidget *host, Clock *clock, PerformanceSettings *performance)
    : QObject(host)
    , m_clock(clock)
    , m_performance(performance)
{
    // Passed on even when mode and frost stay the same: performanceModeOf and motionAllowedOf read
    // these settings live, and set() would stay silent about them.
    if (performance)
        connect(performance, &PerformanceSettings::changed, this, &VelminaGlassScope::changed);
}

VelminaGlassScope *VelminaGlassScope::nearest(const QWidget *widget)
{
    return nearestAttached<VelminaGlassScope>(widget);
}

void VelminaGlassScope::set(std::optional<VelminaPerformanceMode> mode, std::optional<double> frost)
{
    const bool enabled = mode.has_value();
    // m_enabled starts true while m_mode starts empty, so a first call without a mode still gets
    // past this check and turns glass off.
    if (enabled == m_enabled && mode == m_mode && frost == m_frost)
        return;
    m_enabled = enabled;
    m_mode = mode;
    m_frost = frost;
    Q_EMIT changed();
}

void VelminaGlassScope::setLensSupported(bool on)
{
    if (on == m_lensSupported)
        return;
    m_lensSupported = on;
    Q_EMIT changed();
}

std::optional<VelminaPerformanceMode> VelminaGlassScope::modeOf(const QWidget *widget)
{
    const VelminaGlassScope *scope = nearest(widget);
    return scope ? scope->m_mode : std::nullopt;
}

bool VelminaGlassScope::enabledOf(const QWidget *widget)
{
    const VelminaGlassScope *scope = nearest(widget);
    return !scope || scope->m_enabled;
}

std::optional<double> VelminaGlassScope::frostOf(const QWidget *widget)
{
    const VelminaGlassScope *scope = nearest(widget);
    return scope ? scope->m_frost : std::nullopt;
}

bool VelminaGlassScope::lensSupportedOf(const QWidget *widget)
{
    const VelminaGlassScope *scope = nearest(widget);
    return !scope || scope->m_lensSupported;
}

Clock *VelminaGlassScope::clockOf(const QWidget *widget)
{
    const VelminaGlassScope *scope = nearest(widget);
    return scope ? scope->m_clock : nullptr;
}

VelminaPerformanceMode VelminaGlassScope::performanceModeOf(const QWidget *widget)
{
    const VelminaGlassScope *scope = nearest(widget);
    // m_performance is a QPointer, so settings destroyed before the scope read as null here and
    // give balanced.
    return scope && scope->m_performance ? scope->m_performance->effectiveMode() : VelminaPerformanceMode::balanced;
}

bool VelminaGlassScope::motionAllowedOf(const QWidget *widget)
{
    const VelminaGlassScope *scope = nearest(widget);
    return !scope || !scope->m_performance || scope->m_performance->motionAllowed();
}

std::function<void()> bindGlassScope(VelminaGlassScope &scope, GlassLookSettings &look,
                                     std::function<std::optional<VelminaPerformanceMode>()> glassMode)
{
    // Holds the scope and the look by reference. The connections end with either object, but the
    // returned copy does not, so its holder must drop it before they go.
    auto apply = [&scope, &look, glassMode] {
        const std::optional<double> frost =
            look.look() == GlassLook::frosted ? std::optional<double>(look.frostBlur()) : std::nullopt;
        scope.set(glassMode(), frost);
    };
    scope.m_look = &look;
    QObject::connect(&look, &GlassLookSettings::changed, &scope, apply);
    if (PerformanceSettings *performance = scope.performance())
        QObject::connect(performance, &PerformanceSettings::changed, &scope, apply);
    // Run once now, so the scope is right before the first signal comes.
    apply();
    return apply;
}

} // namespace velmina
