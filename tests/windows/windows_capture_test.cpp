// What the Windows build captures itself for calls: the desktop and a chosen
// window through GDI, listed for the screen picker over EnumWindows, and the
// camera through Qt Multimedia, which under Wine has none: the capture then
// says the device is missing, and a call asked to turn its camera on answers
// the call's own text for it and goes on.

#include "received_media.h"
#include "wired_calls.h"

#include "platform/desktop_sources.h"
#include "services/peer_connection.h"
#include "services/webrtc_service.h"
#include "support/test_support.h"
#include "utils/async.h"
#include "utils/clock.h"

#include <QtMultimedia/QCameraDevice>
#include <QtMultimedia/QMediaDevices>
#include <QtWidgets/QWidget>
#include <gtest/gtest.h>

#include <windows.h>

namespace velmina {
namespace {

using testing::processEventsUntil;
using testing::runTask;

// The picture a captured stream's preview shows, waited for.
QImage firstPicture(PeerConnectionFactory &layer, const MediaStreamPtr &stream)
{
    std::unique_ptr<VideoRenderer> renderer = layer.createRenderer();
    runTask(renderer->initialize());
    renderer->setSource(stream);
    QImage picture;
    processEventsUntil([&] { return !(picture = renderer->frame()).isNull(); }, 20000);
    renderer->dispose();
    return picture;
}

void stop(const MediaStreamPtr &stream)
{
    for (const MediaTrackPtr &track : stream->videoTracks())
        track->stop();
}

// What a call shares, captured and shown as its own picture is shown.
bool grabbed(PeerConnectionFactory &layer, const Json &video)
{
    const MediaStreamPtr stream = runTask(layer.getUserMedia(Json{{"audio", false}, {"video", video}}));
    if (stream->videoTracks().size() != 1)
        return false;
    const bool shown = !firstPicture(layer, stream).isNull();
    stop(stream);
    return shown;
}

TEST(WindowsCapture, AListedWindowIsGrabbedIntoTheCallsPicture)
{
    ASSERT_TRUE(systemCallMediaAvailable());
    QWidget probe;
    probe.setWindowTitle(QStringLiteral("Velmina capture probe"));
    probe.resize(320, 200);
    probe.show();
    const QString probeId = QStringLiteral("window:%1").arg(static_cast<quintptr>(probe.winId()));

    const QList<DesktopSource> listed = runTask(createSystemDesktopSources()->list());
    ASSERT_FALSE(listed.isEmpty());
    EXPECT_EQ(listed.front().kind, DesktopSourceKind::screen);
    EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [&](const DesktopSource &source) {
        return source.kind == DesktopSourceKind::window && source.id == probeId
            && source.name == QStringLiteral("Velmina capture probe");
    })) << "the probe's window is not among the picker's sources";

    std::unique_ptr<PeerConnectionFactory> layer = makeSystemPeerConnectionFactory(CaptureSources{});
    EXPECT_TRUE(grabbed(*layer, Json{{"screen", true}, {"sourceId", probeId.toStdString()}}));
    try {
        runTask(layer->getUserMedia(Json{{"audio", false}, {"video", {{"screen", true}, {"sourceId", "window:1"}}}}));
        ADD_FAILURE() << "a window that is not there was captured";
    } catch (const std::exception &error) {
        EXPECT_NE(std::string(error.what()).find("NotFoundError"), std::string::npos) << error.what();
    }
}

// Its own entry in CTest, on a display: Wine's null display driver has no
// desktop to copy from.
TEST(WindowsDesktopCapture, TheDesktopAndItsScreenAreGrabbedIntoTheCallsPicture)
{
    ASSERT_TRUE(systemCallMediaAvailable());
    std::unique_ptr<PeerConnectionFactory> layer = makeSystemPeerConnectionFactory(CaptureSources{});
    EXPECT_TRUE(grabbed(*layer, Json{{"screen", true}})) << "the desktop";
    EXPECT_TRUE(grabbed(*layer, Json{{"screen", true}, {"sourceId", "screen:0"}})) << "the first screen";
}

TEST(WindowsCapture, WithoutACameraTheCallSaysTheCameraIsMissingAndGoesOn)
{
    if (!QMediaDevices::videoInputs().isEmpty())
        GTEST_SKIP() << "this machine has a camera";
    CaptureSources sources;
    sources.audio = QStringLiteral("audiotestsrc wave=sine");
    sources.loopbackOnly = true;
    sources.audioOutput = QStringLiteral("fakesink sync=true");
    std::unique_ptr<PeerConnectionFactory> layer = makeSystemPeerConnectionFactory(sources);
    try {
        runTask(layer->getUserMedia(Json{{"audio", false}, {"video", true}}));
        ADD_FAILURE() << "a camera was captured where there is none";
    } catch (const std::exception &error) {
        EXPECT_NE(std::string(error.what()).find("NotFoundError"), std::string::npos) << error.what();
    }

    // A video call between two services without a camera: it connects with
    // the sound alone, and the camera asked for in it is missing again.
    SystemClock clock;
    WebRTCService anna(clock, Json::array(), makeSystemPeerConnectionFactory(sources));
    WebRTCService boris(clock, Json::array(), makeSystemPeerConnectionFactory(sources));
    testing::wireCalls(anna, boris, QStringLiteral("anna"));
    testing::wireCalls(boris, anna, QStringLiteral("boris"));
    runTask(anna.startCall(QStringLiteral("m-camera"), QStringLiteral("chat"), QStringLiteral("boris"), true));
    ASSERT_TRUE(processEventsUntil([&] { return anna.isPeerConnected() && boris.isPeerConnected(); }, 30000));
    EXPECT_TRUE(anna.cameraMissing());
    EXPECT_FALSE(anna.videoEnabled());
    EXPECT_TRUE(processEventsUntil([&] { return testing::receivedBy(boris).audio > 20; }, 30000))
        << "Анна's sound did not reach Boris";
    EXPECT_EQ(runTask(anna.toggleVideo(), 30000), std::optional<QString>(QStringLiteral("Камера недоступна")));
    EXPECT_FALSE(anna.videoEnabled());
    EXPECT_TRUE(anna.isPeerConnected()) << "the call ended with the missing camera";
    runTask(anna.closeMedia());
    runTask(boris.closeMedia());
}

} // namespace
} // namespace velmina
