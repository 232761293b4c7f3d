#pragma once

#include "config/performance_settings.h"
#include "theme/glass_look_settings.h"
#include "utils/clock.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <functional>
#include <optional>

class QWidget;

namespace velmina {

class GlassLookSettings;

// The glass of a subtree, attached once to the root view: whether glass is
// on, its mode and the frost of the frosted look. Also carries what the
// surfaces below need and cannot find themselves: the performance settings
// (the mode where the scope has none), the clock their light runs on, and
// whether the lens may run.
class VelminaGlassScope : public QObject {
    Q_OBJECT
public:
    explicit VelminaGlassScope(QWidget *host, Clock *clock = nullptr, PerformanceSettings *performance = nullptr);

    static VelminaGlassScope *nearest(const QWidget *widget);

    bool enabled() const { return m_enabled; }
    std::optional<VelminaPerformanceMode> mode() const { return m_mode; }
    std::optional<double> frost() const { return m_frost; }
    // Enabled exactly when a mode is given. Notifies only on a change.
    void set(std::optional<VelminaPerformanceMode> mode, std::optional<double> frost);

    Clock *clock() const { return m_clock; }
    PerformanceSettings *performance() const { return m_performance; }
    // The look the scope follows (set by bindGlassScope); the appearance
    // page changes it there.
    GlassLookSettings *lookSettings() const { return m_look; }

    // Whether the lens can run here (the CPU lens always can; tests and weak
    // renderers turn it off to get the plain blur).
    bool lensSupported() const { return m_lensSupported; }
    void setLensSupported(bool on);

    // Lookups from a widget; each is the documented default without a scope.
    static std::optional<VelminaPerformanceMode> modeOf(const QWidget *widget);
    static bool enabledOf(const QWidget *widget);
    static std::optional<double> frostOf(const QWidget *widget);
    static bool lensSupportedOf(const QWidget *widget);
    static Clock *clockOf(const QWidget *widget);
    // The mode the performance settings give (maximum optimisation under the
    // battery saver), balanced without settings.
    static VelminaPerformanceMode performanceModeOf(const QWidget *widget);
    static bool motionAllowedOf(const QWidget *widget);

Q_SIGNALS:
    void changed();

private:
    bool m_enabled = true;
    std::optional<VelminaPerformanceMode> m_mode;
    std::optional<double> m_frost;
    bool m_lensSupported = true;
    Clock *m_clock;
    QPointer<PerformanceSettings> m_performance;
    QPointer<GlassLookSettings> m_look;

    friend std::function<void()> bindGlassScope(VelminaGlassScope &, GlassLookSettings &,
                                                std::function<std::optional<VelminaPerformanceMode>()>);
};

// Feeds a scope from the glass look and the glass mode: the frost while the
// look is frosted, the mode from the given function (the liquid-glass
// preference and the performance settings through resolveGlassMode). Runs
// on every change of the look or the performance settings; the answer runs
// it again (the liquid-glass preference changed).
std::function<void()> bindGlassScope(VelminaGlassScope &scope, GlassLookSettings &look,
                                     std::function<std::optional<VelminaPerformanceMode>()> glassMode);

} // namespace velmina
