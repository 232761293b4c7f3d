#pragma once

// What the broadcast tests read and call of the service's inside.

#include "services/channel_broadcast_service.h"

namespace velmina {

class ChannelBroadcastServiceTestAccess {
public:
    static std::size_t commentTimers(const ChannelBroadcastService &s) { return s.m_commentTimers.size(); }
    static std::size_t reactionTimers(const ChannelBroadcastService &s) { return s.m_reactionTimers.size(); }
    // The viewers' growth as if measured over the last two minutes.
    static void setViewerGrowth(ChannelBroadcastService &s, std::optional<double> percent)
    {
        s.m_viewerGrowthPercent = percent;
        s.notify();
    }
    // An action with fields of the test's own.
    static QCoro::Task<std::optional<QString>> action(ChannelBroadcastService &s, QString event, Json fields)
    {
        return s.emitAction(std::move(event), std::move(fields));
    }
};

} // namespace velmina
