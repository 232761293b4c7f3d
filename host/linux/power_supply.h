#pragma once

// The battery as the kernel's power-supply class reports it.

#include "channel/encodable_value.h"

#include <QtCore/QString>

namespace velmina {

inline constexpr const char *kPowerSupplyRoot = "/sys/class/power_supply";

// {"level": percent, "charging": on external power} for the first system
// battery (by name) with a charge of 0..100; an empty map without one.
// Batteries of devices (a mouse, a headset) are not the system's.
channel::EncodableMap readBatteryStatus(const QString &root = QString::fromLatin1(kPowerSupplyRoot));

} // namespace velmina
