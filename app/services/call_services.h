#pragma once

// The call services as the session code sees them: the one-to-one call
// media (webrtc_service.h), and the channel broadcast and group call
// services, which hold no media until their areas give them their work;
// the session code only reads whether something is live and is told of
// their changes.

#include "models/channel_broadcast.h"
#include "services/call_ice.h"
#include "services/call_media.h"
#include "services/group_call_service.h"
#include "services/webrtc_service.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <optional>

namespace velmina {

// What the chat screens read of the broadcasts: the broadcasts known per
// chat, the one the user takes part in, and whether its screen is shown.
// The broadcasts area fills it from the socket; until then only the
// setters below change it.
class ChannelBroadcastService : public QObject {
    Q_OBJECT
public:
    // The user is on the air in a channel broadcast.
    bool isOnAir() const { return false; }
    // The chat whose broadcast is on the air; none while nothing is.
    std::optional<QString> liveChatId() const { return std::nullopt; }

    // The user takes part in the media session of `currentBroadcast`.
    bool joined() const { return m_joined; }
    const std::optional<ChannelBroadcast> &currentBroadcast() const { return m_current; }
    // The chat's broadcast while its status is "live"; none for a blank id.
    std::optional<ChannelBroadcast> liveBroadcastForChat(const QString &chatId) const;
    // Set while the broadcast screen is shown: the mini banner and the
    // space kept for it give way to the screen.
    bool screenVisible() const { return m_screenVisible; }
    void setScreenVisible(bool visible);

    // A broadcast as the server last described it.
    void applyBroadcast(const ChannelBroadcast &broadcast);
    // Takes part in `broadcast` (none leaves the session).
    void setSession(std::optional<ChannelBroadcast> broadcast);
    void dispose() { disconnect(); }

Q_SIGNALS:
    void changed();

private:
    QHash<QString, ChannelBroadcast> m_broadcastsByChat;
    std::optional<ChannelBroadcast> m_current;
    bool m_joined = false;
    bool m_screenVisible = false;
};

} // namespace velmina
