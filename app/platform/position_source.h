#pragma once

// The device's position, one reading at a time: whether the location
// service is on, the app's permission (and asking for it once), and the
// current position with its accuracy. A reading that fails throws
// `PositionError`. Where the platform has no location service this build
// can reach, `unavailablePositionSource` answers that the service is off.

#include <QtCore/QString>
#include <memory>
#include <stdexcept>

#include <qcoro/qcorotask.h>

namespace velmina {

enum class LocationPermission { denied, deniedForever, granted };

struct GeoPosition {
    double latitude = 0;  // degrees
    double longitude = 0; // degrees
    double accuracy = 0;  // metres
};

struct PositionError : std::runtime_error {
    enum class Kind { access, other };
    Kind kind;
    PositionError(Kind k, const char *what) : std::runtime_error(what), kind(k) {}
};

class PositionSource {
public:
    virtual ~PositionSource() = default;
    virtual bool serviceEnabled() const = 0;
    virtual LocationPermission permission() const = 0;
    virtual QCoro::Task<LocationPermission> requestPermission() = 0;
    // High accuracy, no distance filter.
    virtual QCoro::Task<GeoPosition> currentPosition() = 0;
};

// The source of a build without a location service: always off.
std::unique_ptr<PositionSource> unavailablePositionSource();

// The device's own location service as this build reaches it: the system's
// positioning through Qt where the build has it (Linux), the unavailable
// source where it has none (the Windows toolchain carries no Qt Positioning)
// or the system offers no service.
std::unique_ptr<PositionSource> systemPositionSource();

} // namespace velmina
