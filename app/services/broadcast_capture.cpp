// The own media of a broadcast: the capture for the mode, the preview and
// the flags every own and received track follows. A capture whose session
// ends while it waits releases what it had taken before it fails.

#include "services/broadcast_peer_media.h"

#include "models/channel_broadcast.h"
#include "utils/async.h"

#include <stdexcept>

namespace velmina {

namespace {

Json voiceConstraints()
{
    return Json{{"echoCancellation", true}, {"noiseSuppression", true}, {"autoGainControl", true}};
}

Json cameraConstraints()
{
    return Json{{"facingMode", "user"},
                {"width", Json{{"ideal", 1280}}},
                {"height", Json{{"ideal", 720}}},
                {"frameRate", Json{{"ideal", 24}}}};
}

void releaseStream(const MediaStreamPtr &stream)
{
    if (!stream)
        return;
    for (const MediaTrackPtr &track : stream->audioTracks())
        track->stop();
    for (const MediaTrackPtr &track : stream->videoTracks())
        track->stop();
    try {
        stream->dispose();
    } catch (...) {
    }
}

[[noreturn]] void throwClosed() { throw std::runtime_error(kBroadcastMediaClosed); }

} // namespace

BroadcastPeerMedia::BroadcastPeerMedia(std::shared_ptr<PeerConnectionFactory> layer, BroadcastPeerMediaSettings settings)
    : m_layer(std::move(layer))
    , m_settings(std::move(settings))
    , m_localRenderer(m_layer->createRenderer())
{
}

BroadcastPeerMedia::~BroadcastPeerMedia()
{
    *m_alive = false;
    for (auto &[socketId, peer] : m_peers)
        spawnDetached([](PeerConnectionPtr connection) -> QCoro::Task<> {
            try {
                co_await connection->close();
            } catch (...) {
            }
        }(peer.connection));
    for (auto &[socketId, renderer] : m_remoteRenderers)
        renderer->dispose();
    releaseStream(m_localStream);
    if (m_localRenderer)
        m_localRenderer->dispose();
}

void BroadcastPeerMedia::ensureOpen(quint64 generation) const
{
    if (m_disposed || generation != this->generation())
        throwClosed();
}

bool BroadcastPeerMedia::hasLocalVideo() const { return m_localStream && !m_localStream->videoTracks().empty(); }

QCoro::Task<> BroadcastPeerMedia::startLocal(QString mediaMode)
{
    const quint64 started = generation();
    const std::shared_ptr<bool> alive = m_alive;
    ensureOpen(started);
    const bool withPicture = mediaMode != QLatin1String("audio");
    if (withPicture) {
        auto preparing = ensureLocalRenderer();
        co_await std::move(preparing);
        if (!*alive)
            throwClosed();
        ensureOpen(started);
    }
    stopLocal();
    auto capturing = capture(mediaMode, started);
    MediaStreamPtr stream = co_await std::move(capturing);
    if (!*alive) {
        releaseStream(stream);
        throwClosed();
    }
    m_localStream = std::move(stream);
    if (withPicture && m_localRendererReady && m_localRenderer)
        m_localRenderer->setSource(m_localStream);
    applyFlagsNow();
    notify();
}

QCoro::Task<MediaStreamPtr> BroadcastPeerMedia::capture(QString mediaMode, quint64 started)
{
    const std::shared_ptr<bool> alive = m_alive;
    const std::shared_ptr<PeerConnectionFactory> layer = m_layer;
    MediaStreamPtr stream;
    try {
        if (mediaMode == QLatin1String("screen")) {
            auto display = layer->getUserMedia(Json{{"audio", false}, {"video", Json{{"screen", true}, {"frameRate", 20}}}});
            stream = co_await std::move(display);
            if (!*alive)
                throwClosed();
            ensureOpen(started);
            auto microphone = layer->getUserMedia(Json{{"audio", voiceConstraints()}, {"video", false}});
            MediaStreamPtr voice = co_await std::move(microphone);
            std::exception_ptr moving;
            try {
                const std::vector<MediaTrackPtr> tracks = voice ? voice->audioTracks() : std::vector<MediaTrackPtr>();
                if (!tracks.empty()) {
                    voice->removeTrack(tracks.front());
                    stream->addTrack(tracks.front());
                }
            } catch (...) {
                moving = std::current_exception();
            }
            // Only the stream goes: a track moved is the display's now.
            if (voice) {
                for (const MediaTrackPtr &left : voice->audioTracks())
                    left->stop();
                try {
                    voice->dispose();
                } catch (...) {
                }
            }
            if (moving)
                std::rethrow_exception(moving);
        } else {
            Json constraints{{"audio", voiceConstraints()}, {"video", false}};
            if (mediaMode == QLatin1String("video"))
                constraints["video"] = cameraConstraints();
            auto asking = layer->getUserMedia(std::move(constraints));
            stream = co_await std::move(asking);
        }
        if (!*alive)
            throwClosed();
        ensureOpen(started);
    } catch (...) {
        releaseStream(stream);
        throw;
    }
    co_return stream;
}

void BroadcastPeerMedia::stopLocal()
{
    const MediaStreamPtr old = std::move(m_localStream);
    m_localStream.reset();
    if (m_localRendererReady && m_localRenderer)
        m_localRenderer->setSource(nullptr);
    releaseStream(old);
}

QCoro::Task<> BroadcastPeerMedia::ensureLocalRenderer()
{
    if (m_localRendererReady || !m_localRenderer)
        co_return;
    const std::shared_ptr<bool> alive = m_alive;
    if (!m_localRendererInit)
        m_localRendererInit.emplace(completing(m_localRenderer->initialize()));
    const SharedTask<bool> running = *m_localRendererInit;
    std::exception_ptr failure;
    try {
        auto waiting = running.result();
        co_await std::move(waiting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!*alive)
        throwClosed();
    if (m_localRendererInit && m_localRendererInit->sameRun(running))
        m_localRendererInit.reset();
    if (failure)
        std::rethrow_exception(failure);
    if (m_disposed) {
        // Finished after the service went: released, never marked ready.
        if (m_localRenderer) {
            m_localRenderer->dispose();
            m_localRenderer.reset();
        }
        throwClosed();
    }
    m_localRendererReady = true;
}

void BroadcastPeerMedia::applyTrackFlags(const ChannelBroadcast &broadcast, const BroadcastTrackFlags &flags)
{
    m_flags = flags;
    m_paused = broadcast.paused;
    m_audioMuted = broadcast.audioMuted;
    m_videoHidden = broadcast.videoHidden;
    applyFlagsNow();
    notify();
}

void BroadcastPeerMedia::applyFlagsNow()
{
    if (!m_flags)
        return;
    if (m_localStream) {
        for (const MediaTrackPtr &track : m_localStream->audioTracks())
            track->setEnabled(!m_flags->muted && !m_audioMuted && !m_paused);
        for (const MediaTrackPtr &track : m_localStream->videoTracks())
            track->setEnabled(m_flags->cameraEnabled && !m_videoHidden && !m_paused);
    }
    // Every received track, also a sound-only socket's that has no
    // renderer: a paused broadcast is silent as well as dark.
    for (const auto &[socketId, tracks] : m_receivedTracks)
        for (const MediaTrackPtr &track : tracks)
            track->setEnabled(track->kind() == QLatin1String("video") ? !m_videoHidden && !m_paused
                                                                       : !m_audioMuted && !m_paused);
}

void BroadcastPeerMedia::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    if (m_localRendererReady && m_localRenderer) {
        m_localRenderer->dispose();
        m_localRenderer.reset();
        m_localRendererReady = false;
    }
}

} // namespace velmina
