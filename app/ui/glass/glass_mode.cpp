/*
 * Runs through an ordered chain of checks in which the first match returns, so a reason to switch
 * glass off outranks each reason to lower it.
 */
#include "ui/glass/glass_mode.h"

namespace velmina {

std::optional<VelminaPerformanceMode> resolveGlassMode(const GlassModeInputs &in)
{
    if (in.preference == LiquidGlassPreference::off || in.batterySaverActive)
        return std::nullopt;
    const int deviceClass = in.device ? in.device->performanceClass : 0;
    if (in.preference == LiquidGlassPreference::automatic) {
        const bool known = in.device
            && (in.device->sdkLevel > 0 || in.device->totalMemoryBytes > 0 || in.device->memoryClass > 0);
        // A device that reports nothing but its performanceClass still counts as unknown, so
        // automatic gives it no glass.
        if (!in.rendererSupportsBackdropShaders || !known || deviceClass >= 5)
            return std::nullopt;
    }
    // A class of 5 or more gets here only when the preference is not automatic.
    if (deviceClass > 4 || in.chosenMode == VelminaPerformanceMode::maximumOptimization)
        return VelminaPerformanceMode::maximumOptimization;
    if (in.pressure == RuntimePressure::critical || in.effectiveMode != VelminaPerformanceMode::maximumBeauty)
        return VelminaPerformanceMode::balanced;
    return VelminaPerformanceMode::maximumBeauty;
}

} // namespace velmina
