#pragma once

// The call media, channel broadcast and group call services as the session
// code sees them. They hold no media and never connect until the calls and
// broadcasts areas give them their real work; the session code only reads
// whether something is live and is told of their changes.

#include "utils/clock.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <optional>

namespace velmina {

class WebRTCService : public QObject {
    Q_OBJECT
public:
    bool hasPeerConnection() const { return false; }
    // Closes the media for good.
    void dispose() { disconnect(); }

    QString preferredInputDevice = QStringLiteral("default");
    QString preferredOutputDevice = QStringLiteral("default");

Q_SIGNALS:
    void changed();
};

class ChannelBroadcastService : public QObject {
    Q_OBJECT
public:
    // The user is on the air in a channel broadcast.
    bool isOnAir() const { return false; }
    // The chat whose broadcast is on the air; none while nothing is.
    std::optional<QString> liveChatId() const { return std::nullopt; }
    void dispose() { disconnect(); }

Q_SIGNALS:
    void changed();
};

class GroupCallService : public QObject {
    Q_OBJECT
public:
    bool isConnected() const { return false; }
    void dispose() { disconnect(); }

Q_SIGNALS:
    void changed();
};

// ICE servers per account, kept on the wall clock.
class CallIceConfigurationCache {
public:
    explicit CallIceConfigurationCache(Clock &clock)
        : m_clock(clock)
    {
    }

private:
    [[maybe_unused]] Clock &m_clock;
};

// ICE candidates that arrived before their call.
class PendingCallIceBuffer {
public:
    explicit PendingCallIceBuffer(Clock &clock)
        : m_clock(clock)
    {
    }

private:
    [[maybe_unused]] Clock &m_clock;
};

} // namespace velmina
