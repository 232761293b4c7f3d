#pragma once

#include "config/performance_settings.h"
#include "theme/glass_look_settings.h"

#include <optional>

namespace velmina {

// What a device reports of its strength; a field of 0 is unknown.
struct GlassDeviceInfo {
    int sdkLevel = 0;
    qint64 totalMemoryBytes = 0;
    int memoryClass = 0;
    int performanceClass = 0; // 0 strongest; above 4 is a weak device
};

enum class RuntimePressure { normal, elevated, critical };

struct GlassModeInputs {
    LiquidGlassPreference preference = LiquidGlassPreference::automatic;
    bool batterySaverActive = false;
    std::optional<GlassDeviceInfo> device;
    // The mode the user picked by hand, absent while it is automatic.
    std::optional<VelminaPerformanceMode> chosenMode;
    VelminaPerformanceMode effectiveMode = VelminaPerformanceMode::balanced;
    RuntimePressure pressure = RuntimePressure::normal;
    bool rendererSupportsBackdropShaders = true;
};

// The glass mode of the whole tree, absent when glass is off.
std::optional<VelminaPerformanceMode> resolveGlassMode(const GlassModeInputs &in);

} // namespace velmina
