#include "services/call_audio_devices.h"
#include "services/peer_connection.h"

#include <stdexcept>

// The layer where the platform has no WebRTC library (the Windows build):
// every capture is refused, so a call ends as one whose media could not
// start. The renderers exist and show nothing.

namespace velmina {

namespace {

class BlankRenderer final : public VideoRenderer {
public:
    QCoro::Task<> initialize() override { co_return; }
    void setSource(MediaStreamPtr stream) override { m_source = std::move(stream); }
    MediaStreamPtr source() const override { return m_source; }
    void dispose() override { m_source.reset(); }
    QImage frame() const override { return {}; }

private:
    MediaStreamPtr m_source;
};

class UnavailablePeerConnections final : public PeerConnectionFactory {
public:
    QCoro::Task<PeerConnectionPtr> createPeerConnection(Json, Json) override
    {
        throw std::runtime_error("call media are not available on this platform");
        co_return {};
    }
    QCoro::Task<MediaStreamPtr> getUserMedia(Json) override
    {
        throw std::runtime_error("call media are not available on this platform");
        co_return {};
    }
    QCoro::Task<MediaStreamPtr> createLocalMediaStream(QString) override
    {
        throw std::runtime_error("call media are not available on this platform");
        co_return {};
    }
    std::unique_ptr<VideoRenderer> createRenderer() override { return std::make_unique<BlankRenderer>(); }
    void setDeviceChangeHandler(std::function<void()>) override {}
};

} // namespace

namespace {

// No layer plays on or captures from a device: none is offered.
class NoCallAudioDevices final : public AudioDeviceLister {
public:
    std::vector<AudioDeviceEntry> inputs() override { return {}; }
    std::vector<AudioDeviceEntry> outputs() override { return {}; }
};

} // namespace

std::unique_ptr<AudioDeviceLister> makeCallAudioDeviceLister() { return std::make_unique<NoCallAudioDevices>(); }

std::unique_ptr<PeerConnectionFactory> makeSystemPeerConnectionFactory(CaptureSources)
{
    return std::make_unique<UnavailablePeerConnections>();
}

bool systemCallMediaAvailable() { return false; }

} // namespace velmina
