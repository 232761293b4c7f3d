/*
 * Supplies a position source that reports the service off, permission denied and each reading
 * failed, with no state behind it.
 */
#include "platform/position_source.h"

namespace velmina {

namespace {

class UnavailablePositionSource final : public PositionSource {
public:
    bool serviceEnabled() const override { return false; }
    LocationPermission permission() const override { return LocationPermission::denied; }
    QCoro::Task<LocationPermission> requestPermission() override { co_return LocationPermission::denied; }
    QCoro::Task<GeoPosition> currentPosition() override
    {
        throw PositionError(PositionError::Kind::other, "no location service");
        // Never reached, but it makes this a coroutine, so the error travels through the task.
        co_return GeoPosition{};
    }
};

} // namespace

std::unique_ptr<PositionSource> unavailablePositionSource()
{
    return std::make_unique<UnavailablePositionSource>();
}

} // namespace velmina
