#pragma once

#include "utils/clock.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <optional>

namespace velmina {

// The performance modes in their stored order; glass tables are indexed by it.
enum class VelminaPerformanceMode { maximumOptimization = 0, balanced = 1, maximumBeauty = 2 };

// What the device says of itself; either text may be empty.
struct DeviceInfo {
    QString manufacturer;
    QString model;
};

// The performance mode and the device facts the session reports. One per
// process, handed to whoever reads it.
class PerformanceSettings : public QObject {
    Q_OBJECT
public:
    const std::optional<DeviceInfo> &deviceInfo() const { return m_deviceInfo; }
    void setDeviceInfo(std::optional<DeviceInfo> info)
    {
        m_deviceInfo = std::move(info);
        Q_EMIT changed();
    }
    VelminaPerformanceMode mode() const { return m_mode; }
    void setMode(VelminaPerformanceMode mode)
    {
        if (mode == m_mode)
            return;
        m_mode = mode;
        Q_EMIT changed();
    }
    bool batterySaverActive() const { return m_batterySaver; }
    void setBatterySaverActive(bool on)
    {
        if (on == m_batterySaver)
            return;
        m_batterySaver = on;
        Q_EMIT changed();
    }
    // The mode every consumer applies: maximum optimisation under the saver.
    VelminaPerformanceMode effectiveMode() const
    {
        return m_batterySaver ? VelminaPerformanceMode::maximumOptimization : m_mode;
    }
    // Decorative motion and effects may run.
    bool motionAllowed() const { return effectiveMode() != VelminaPerformanceMode::maximumOptimization; }

    // How often the open chat is reloaded while the socket is quiet.
    Duration activeChatRefreshInterval() const { return std::chrono::seconds(15); }

Q_SIGNALS:
    void changed();

private:
    std::optional<DeviceInfo> m_deviceInfo;
    VelminaPerformanceMode m_mode = VelminaPerformanceMode::balanced;
    bool m_batterySaver = false;
};

} // namespace velmina
