/*
 * Builds the media services and wires them together: both decoder budgets draw on one lease pool,
 * and thumbnails run through the queue to the poster grabber.
 */
#include "services/media_services.h"

#include "channel/media_channels.h"
#include "channel/method_channel.h"
#include "config/performance_settings.h"

namespace velmina {

namespace {

std::unique_ptr<channel::MethodChannel> videoChannelOf(channel::BinaryMessenger *messenger)
{
    if (!messenger)
        return nullptr;
    return std::make_unique<channel::MethodChannel>(*messenger, channel::kVideoChannel);
}

} // namespace

// Members are built in declaration order, which puts the channel, queue and pool before their
// users. The limits are read through `performance` later, so it must outlive this object.
MediaServices::MediaServices(Clock &clock, channel::BinaryMessenger *messenger, PerformanceSettings *performance)
    : m_videoChannel(videoChannelOf(messenger))
    , m_queue([performance] { return performance ? performance->mediaQueueConcurrency() : 2; })
    , m_leases([performance] { return performance ? performance->decodePoolSize() : 2; })
    , m_budget(m_leases)
    , m_stickerBudget(m_leases)
    , m_posters(clock, m_videoChannel.get())
    , m_thumbnails(m_queue, [this](MediaThumbnailRequest request) { return m_posters.extractThumbnail(std::move(request)); })
    , m_accountMedia(clock)
{
}

MediaServices::~MediaServices() { m_localSources.dispose(); }

} // namespace velmina
