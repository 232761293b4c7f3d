#pragma once

// How much work the app may spend on its looks, and the limits every screen
// derives from it. One object per process, handed to whoever reads it; it
// emits changed() after every change so readers rebuild.
//
// The stored choices are only read here: the one-time migration in load()
// is the only writer of the mode keys.

#include "utils/clock.h"
#include "utils/json.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

class Connectivity;
class Preferences;
class WindowsShell;

// In their stored order; glass tables are indexed by it.
enum class VelminaPerformanceMode { maximumOptimization = 0, balanced = 1, maximumBeauty = 2 };
enum class DisplayRefreshRate { automatic, hz120, hz60, hz30 };
enum class StickerAutoplay { always, wifi, never };
// In order of severity.
enum class RuntimePerformancePressure { normal, elevated, critical };

VelminaPerformanceMode performanceModeFromText(const QString &text);
QString performanceModeText(VelminaPerformanceMode mode);

// Measured properties of the device. The manufacturer and model come first so
// the session's device name can be given them alone.
struct DevicePerformanceInfo {
    QString manufacturer = {};
    QString model = {};
    qint64 sdkInt = 0;
    QString androidRelease = {};
    qint64 memoryClassMb = 0;
    qint64 largeMemoryClassMb = 0;
    qint64 totalMemoryMb = 0;
    qint64 cpuCores = 0;
    qint64 cpuMaxFrequencyMhz = 0;
    std::optional<bool> is64Bit = std::nullopt;
    qint64 screenWidthPx = 0;
    qint64 screenHeightPx = 0;
    bool lowRamDevice = false;

    // Lenient: numbers are cut to integers, a missing text reads as empty.
    static DevicePerformanceInfo fromJson(const Json &json);
    Json toJson() const;
    // The higher, the weaker the device.
    int performanceClass() const;
    bool isLowEnd() const { return performanceClass() > 4; }
};
using DeviceInfo = DevicePerformanceInfo;

// Watches frame costs and answers a new pressure when a window of 60 frames
// says the app is struggling (at once) or has recovered (after three calm
// windows, one step at a time).
class RuntimePerformanceGovernor {
public:
    RuntimePerformancePressure pressure() const { return m_pressure; }
    std::optional<RuntimePerformancePressure> addFrame(qint64 buildMicros, qint64 budgetMicros,
                                                       qint64 rasterMicros);

private:
    void clearWindow();

    RuntimePerformancePressure m_pressure = RuntimePerformancePressure::normal;
    qint64 m_budget = 16667;
    int m_frames = 0;
    int m_slow = 0;
    int m_verySlow = 0;
    qint64 m_rasterSum = 0;
    int m_normalWindows = 0;
};

// A rate that is not finite or outside 30..360 Hz counts as 60 Hz.
qint64 frameIntervalForRefreshRate(double hz);

// The image cache's limits for the effective mode and the device.
struct ImageCacheLimits {
    qint64 bytes = 0;
    int entries = 0;
};

// Whether the liquid-glass material is used at all (the user's choice).
enum class LiquidGlassPreference { automatic, on, off };

struct PackageInfo {
    QString version;
    QString buildNumber;
};

// What decides the glass mode of the whole tree.
struct GlassModeInputs {
    LiquidGlassPreference preference = LiquidGlassPreference::automatic;
    bool batterySaverActive = false;
    std::optional<DevicePerformanceInfo> device;
    // The mode the user picked by hand, absent while it is automatic.
    std::optional<VelminaPerformanceMode> chosenMode;
    VelminaPerformanceMode effectiveMode = VelminaPerformanceMode::balanced;
    RuntimePerformancePressure pressure = RuntimePerformancePressure::normal;
    bool rendererSupportsBackdropShaders = true;
};

// The glass mode, absent when glass is off.
std::optional<VelminaPerformanceMode> resolveGlassMode(const GlassModeInputs &in);

class PerformanceSettings : public QObject {
    Q_OBJECT
public:
    struct Deps {
        Preferences *preferences = nullptr;
        WindowsShell *shell = nullptr;
        Connectivity *connectivity = nullptr;
        PackageInfo package = {};
        // The refresh rate of the window's display; 60 Hz when absent.
        std::function<double()> displayRefreshRate = {};
        // Applies the image cache limits; by default Qt's pixmap cache.
        std::function<void(const ImageCacheLimits &)> applyImageCache = {};
    };

    PerformanceSettings();
    explicit PerformanceSettings(Deps deps);
    ~PerformanceSettings() override;

    // Reads everything, migrates once, starts the battery and network watches;
    // a second call after a completed read does nothing.
    QCoro::Task<> load();
    void dismissBatteryNotice();
    void dispose();

    VelminaPerformanceMode mode() const { return m_mode; }
    bool manualMode() const { return m_manualMode; }
    DisplayRefreshRate displayRefreshRate() const { return m_displayRefreshRate; }
    bool batterySaverEnabled() const { return m_batterySaverEnabled; }
    bool batterySaverActive() const { return m_batterySaverActive; }
    bool batteryNoticeVisible() const { return m_batteryNoticeVisible; }
    bool batteryNoticeDismissed() const { return m_batteryNoticeDismissed; }
    std::optional<int> batteryLevel() const { return m_batteryLevel; }
    bool charging() const { return m_charging; }
    StickerAutoplay stickerAutoplay() const { return m_stickerAutoplay; }
    bool onUnmeteredNetwork() const { return m_onUnmeteredNetwork; }
    const std::optional<DevicePerformanceInfo> &deviceInfo() const { return m_deviceInfo; }
    RuntimePerformancePressure runtimePressure() const { return m_runtimePressure; }
    bool loaded() const { return m_loaded; }

    // Device facts learnt after the load (the session reports them).
    void setDeviceInfo(std::optional<DevicePerformanceInfo> info);

    VelminaPerformanceMode effectiveMode() const;
    // Decorative motion and effects may run.
    bool motionAllowed() const { return effectiveMode() != VelminaPerformanceMode::maximumOptimization; }
    // The settings screen's choices for this run (it stores them itself).
    void setMode(VelminaPerformanceMode mode);
    void setBatterySaverEnabled(bool enabled);
    bool isLowEndDevice() const { return m_deviceInfo && m_deviceInfo->isLowEnd(); }
    bool isConstrained() const;
    Duration refreshInterval() const;
    int decodePoolSize() const;
    int mediaQueueConcurrency() const;
    bool effectsEnabled() const;
    bool fullEffects() const;
    int listCacheExtent() const;
    Duration frameInterval() const;
    // Zero when the platform asks for no animations.
    Duration animationDuration(bool animationsDisabled) const;
    bool stickerAnimationPaused(bool followsAutoplay) const;
    std::optional<VelminaPerformanceMode> liquidGlassPerformanceMode(LiquidGlassPreference preference,
                                                                     bool newRenderer) const;
    ImageCacheLimits imageCacheLimits() const;
    // The notice's line: "Заряд 20%" or "Низкий заряд" inside its sentence.
    QString batteryNoticeText() const;

    // One batch of frame costs from the window (build, raster), while the
    // governor is attached. Kept for the renderer hook; nothing attaches it
    // on the desktop, so the pressure stays normal.
    void onFrameTimings(const QList<QPair<qint64, qint64>> &buildAndRasterMicros, qint64 budgetMicros);

    // Applies one battery reading: the level (absent when unknown) and
    // whether the battery charges.
    void applyBatteryStatus(std::optional<int> level, bool charging);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> startPowerWatch();
    void readBatteryDetached();
    bool updateBatterySaver();
    void syncNetworkWatch();
    void applyNetwork(const QStringList &kinds);
    void applyImageCache();

    Deps m_deps;
    VelminaPerformanceMode m_mode = VelminaPerformanceMode::maximumOptimization;
    bool m_manualMode = false;
    DisplayRefreshRate m_displayRefreshRate = DisplayRefreshRate::automatic;
    bool m_batterySaverEnabled = false;
    bool m_batterySaverActive = false;
    bool m_batteryNoticeVisible = false;
    bool m_batteryNoticeDismissed = false;
    std::optional<int> m_batteryLevel;
    bool m_charging = false;
    StickerAutoplay m_stickerAutoplay = StickerAutoplay::always;
    bool m_onUnmeteredNetwork = true;
    std::optional<DevicePerformanceInfo> m_deviceInfo;
    RuntimePerformancePressure m_runtimePressure = RuntimePerformancePressure::normal;
    bool m_loaded = false;
    bool m_disposed = false;
    RuntimePerformanceGovernor m_governor;
    QMetaObject::Connection m_powerEvents;
    QMetaObject::Connection m_networkChanges;
};

} // namespace velmina
