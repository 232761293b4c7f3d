#pragma once

// The shared media services of one running app, owned by the state: the
// passive work queue and the decoder lease pool (sized by the performance
// settings, read at every start), the waiting lists in front of it (the
// live reaction chips', the video stickers'), the memory caches and the host's frame grabber. One object, not
// statics, so a test or a second state gets its own.

#include "services/media_memory_caches.h"
#include "services/passive_media_work.h"
#include "services/video_poster.h"

#include <memory>

namespace velmina {

namespace channel {
class BinaryMessenger;
class MethodChannel;
} // namespace channel

class PerformanceSettings;

class MediaServices {
public:
    // `messenger`: the host's; none (tests without a host): no frames.
    // `performance`: none gives one job and two decoders at a time.
    MediaServices(Clock &clock, channel::BinaryMessenger *messenger, PerformanceSettings *performance);
    ~MediaServices();
    MediaServices(const MediaServices &) = delete;
    MediaServices &operator=(const MediaServices &) = delete;

    PassiveMediaWorkQueue &workQueue() { return m_queue; }
    PassiveVideoLeasePool &leases() { return m_leases; }
    PassiveDecoderBudget &decoderBudget() { return m_budget; }
    // The video stickers wait in their own line, first come first served.
    PassiveDecoderBudget &stickerDecoderBudget() { return m_stickerBudget; }
    VideoPoster &posters() { return m_posters; }
    MediaThumbnailCache &thumbnails() { return m_thumbnails; }
    AccountMediaCache &accountMedia() { return m_accountMedia; }
    LocalMediaSourceCache &localSources() { return m_localSources; }

private:
    std::unique_ptr<channel::MethodChannel> m_videoChannel;
    PassiveMediaWorkQueue m_queue;
    PassiveVideoLeasePool m_leases;
    PassiveDecoderBudget m_budget;
    PassiveDecoderBudget m_stickerBudget;
    VideoPoster m_posters;
    MediaThumbnailCache m_thumbnails;
    AccountMediaCache m_accountMedia;
    LocalMediaSourceCache m_localSources;
};

} // namespace velmina
