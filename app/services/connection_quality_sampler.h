#pragma once

// Where the one-to-one call service and the broadcast service keep their
// connection quality samples: the latest one and the one before it, from
// which a service judges the change between two readings of its statistics.

#include "utils/clock.h"

#include <QtCore/QString>
#include <optional>

namespace velmina {

enum class ConnectionQualityProfile { privateCall, broadcast };

// "ConnectionQualityProfile.privateCall" / "ConnectionQualityProfile.broadcast".
QString connectionQualityProfileText(ConnectionQualityProfile profile);

// One reading of a connection's statistics (counters since it began).
struct ConnectionQualitySample {
    Duration at{0}; // monotonic time of the reading
    qint64 bytesSent = 0;
    qint64 bytesReceived = 0;
    qint64 packetsReceived = 0;
    qint64 packetsLost = 0;
    std::optional<double> roundTripSeconds;
};

class ConnectionQualitySampler {
public:
    explicit ConnectionQualitySampler(ConnectionQualityProfile profile) : m_profile(profile) {}

    ConnectionQualityProfile profile() const { return m_profile; }
    // The newest reading becomes the latest; the latest moves to previous.
    void record(const ConnectionQualitySample &sample)
    {
        m_previous = m_latest;
        m_latest = sample;
    }
    const std::optional<ConnectionQualitySample> &latest() const { return m_latest; }
    const std::optional<ConnectionQualitySample> &previous() const { return m_previous; }
    // Both slots empty, as at creation (the service stopped its statistics).
    void reset()
    {
        m_latest.reset();
        m_previous.reset();
    }

private:
    ConnectionQualityProfile m_profile;
    std::optional<ConnectionQualitySample> m_latest;
    std::optional<ConnectionQualitySample> m_previous;
};

} // namespace velmina
