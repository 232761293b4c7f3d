// A connection of the system's layer closed in the middle of its
// negotiation: the description it was given is still being applied on the
// layer's own thread when the call ends, and the connection must still give
// back the socket its candidates were gathered on.

#include "services/peer_connection.h"

#include "support/process_sockets.h"
#include "support/test_support.h"
#include "utils/async.h"

#include <gtest/gtest.h>

#ifdef __linux__
#include <sched.h>
#endif

using namespace velmina;
using namespace velmina::testing;

namespace {

// The threads started while it is held share the core this one runs on, as
// the app's and the layer's threads do on a loaded machine: a step the
// layer's thread was given is then still running when the next call of this
// thread comes.
class OneCore {
public:
    OneCore()
    {
#ifdef __linux__
        m_held = sched_getaffinity(0, sizeof m_before, &m_before) == 0;
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(sched_getcpu(), &one);
        m_held = m_held && sched_setaffinity(0, sizeof one, &one) == 0;
#endif
    }
    ~OneCore()
    {
#ifdef __linux__
        if (m_held)
            sched_setaffinity(0, sizeof m_before, &m_before);
#endif
    }
    OneCore(const OneCore &) = delete;
    OneCore &operator=(const OneCore &) = delete;

private:
#ifdef __linux__
    cpu_set_t m_before{};
    bool m_held = false;
#endif
};

// One connection sending a tone, closed while its offer is being set as its
// local description (which starts the gathering).
QCoro::Task<> closeWhileDescribing(PeerConnectionFactory &layer, MediaStreamPtr local)
{
    auto making = layer.createPeerConnection(Json{{"iceServers", Json::array()}}, Json::object());
    const PeerConnectionPtr pc = co_await std::move(making);
    auto adding = pc->addTrack(local->audioTracks().front(), local);
    co_await std::move(adding);
    auto offering = pc->createOffer(Json::object());
    const SessionDescription offer = co_await std::move(offering);
    spawnDetached([](PeerConnectionPtr connection, SessionDescription description) -> QCoro::Task<> {
        try {
            auto setting = connection->setLocalDescription(std::move(description));
            co_await std::move(setting);
        } catch (...) {
        }
    }(pc, offer));
    auto closing = pc->close();
    co_await std::move(closing);
}

// Many rounds: each close comes at a slightly different point of the step.
TEST(CallLayerCloseTest, AConnectionClosedWhileItsDescriptionIsSetGivesBackItsSocket)
{
    if (!systemCallMediaAvailable())
        GTEST_SKIP() << "no WebRTC library on this platform";
    const OneCore oneCore;
    const std::unique_ptr<PeerConnectionFactory> layer = makeSystemPeerConnectionFactory(
        CaptureSources{.audio = QStringLiteral("audiotestsrc"), .video = QStringLiteral("videotestsrc"),
                       .loopbackOnly = true, .audioOutput = QStringLiteral("fakesink sync=true")});
    const MediaStreamPtr local = runTask(layer->getUserMedia(Json{{"audio", true}, {"video", false}}));
    for (int round = 0; round < 40 && !HasFailure(); ++round) {
        runTask(closeWhileDescribing(*layer, local));
        EXPECT_TRUE(processEventsUntil([] { return ownUdpSockets() == 0; }, 5000))
            << "round " << round << ": " << ownUdpSocketAddresses().join(QStringLiteral(", ")).toStdString();
    }
    for (const MediaTrackPtr &track : local->audioTracks())
        track->stop();
}

} // namespace
