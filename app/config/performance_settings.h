#pragma once

#include "utils/clock.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <optional>

namespace velmina {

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
    // How often the open chat is reloaded while the socket is quiet.
    Duration activeChatRefreshInterval() const { return std::chrono::seconds(15); }

Q_SIGNALS:
    void changed();

private:
    std::optional<DeviceInfo> m_deviceInfo;
};

} // namespace velmina
