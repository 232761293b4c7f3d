// Call media of the Windows build under Wine: two calls on this machine with
// their signalling wired to each other carry picture and sound both ways
// through the toolchain's GStreamer (test sources in, only 127.0.0.1
// gathered); and the deployed folder alone gives GStreamer its plugins,
// whatever the working folder, with the plugin cache in the user's folder.

#include "deployed_program.h"
#include "platform/call_media_environment.h"
#include "services/webrtc_service.h"
#include "support/test_support.h"
#include "utils/async.h"
#include "utils/clock.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <gtest/gtest.h>

#include <gst/gst.h>

namespace velmina {
namespace {

using testing::processEventsUntil;
using testing::runTask;

qint64 received(WebRTCService &media, const char *kind)
{
    const MediaStreamPtr &remote = media.remoteStream();
    if (!remote)
        return 0;
    const auto tracks = QLatin1String(kind) == QLatin1String("audio") ? remote->audioTracks() : remote->videoTracks();
    qint64 total = 0;
    for (const auto &track : tracks)
        total += track->buffersReceived();
    return total;
}

// What one side sends reaches the other on a later turn, as over a socket.
void wire(WebRTCService &from, WebRTCService &to, QString self)
{
    from.configure(CallMediaCallbacks{
        .sendSignal =
            [&to, self](const QString &event, const Json &payload) {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [&to, self, event, payload] {
                        if (event == QLatin1String("call_offer") && !readFlag(payload, {"isRenegotiation"}))
                            spawnDetached(to.answerCall(readText(payload, {"callSessionId"}),
                                                        readText(payload, {"chatId"}), readFlag(payload, {"isVideo"}),
                                                        payload["offer"], self));
                        else if (event == QLatin1String("call_offer"))
                            spawnDetached(to.handleRenegotiationOffer(readText(payload, {"callSessionId"}),
                                                                      readText(payload, {"chatId"}), self,
                                                                      readFlag(payload, {"isVideo"}), payload["offer"]));
                        else if (event == QLatin1String("call_answer"))
                            spawnDetached(to.handleAnswer(payload["answer"]));
                        else if (event == QLatin1String("ice_candidate"))
                            spawnDetached(to.addRemoteCandidate(payload["candidate"]));
                        else if (event == QLatin1String("call_video_state"))
                            to.setRemoteVideoEnabled(readFlag(payload, {"enabled"}));
                    },
                    Qt::QueuedConnection);
            },
        .fetchIceConfiguration = {},
        .onMediaConnectionChanged = {},
        .isSignalingConnected = [] { return true; },
        .onLog = {},
    });
}

TEST(WindowsCallMedia, AVideoCallCarriesPictureAndSoundBothWays)
{
    ASSERT_TRUE(systemCallMediaAvailable()) << "the Windows build has no call media";
    SystemClock clock;
    const CaptureSources sources{QStringLiteral("audiotestsrc wave=sine"), QStringLiteral("videotestsrc"), true,
                                 QStringLiteral("videotestsrc pattern=ball")};
    WebRTCService anna(clock, Json::array(), makeSystemPeerConnectionFactory(sources));
    WebRTCService boris(clock, Json::array(), makeSystemPeerConnectionFactory(sources));
    wire(anna, boris, QStringLiteral("anna"));
    wire(boris, anna, QStringLiteral("boris"));
    runTask(anna.startCall(QStringLiteral("m-win"), QStringLiteral("chat"), QStringLiteral("boris"), true));
    EXPECT_TRUE(processEventsUntil([&] { return anna.isPeerConnected() && boris.isPeerConnected(); }, 30000))
        << "connected: " << anna.isPeerConnected() << boris.isPeerConnected();
    EXPECT_TRUE(processEventsUntil(
        [&] {
            return received(anna, "audio") > 20 && received(boris, "audio") > 20 && received(anna, "video") > 10 &&
                   received(boris, "video") > 10;
        },
        30000))
        << "audio " << received(anna, "audio") << "/" << received(boris, "audio") << ", video "
        << received(anna, "video") << "/" << received(boris, "video");
    EXPECT_TRUE(processEventsUntil([&] { return !boris.remoteRenderer().frame().isNull(); }, 15000));
    runTask(anna.closeMedia());
    runTask(boris.closeMedia());
}

#ifdef VELMINA_DEPLOY_DIR
// Its own entry in CTest: GStreamer starts once per process, and here it
// must start after the environment is prepared.
TEST(WindowsCallMediaEnvironment, TheDeployedFolderGivesThePluginsFromAnyWorkingFolder)
{
    QTemporaryDir cache;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(cache.isValid() && elsewhere.isValid());
    ASSERT_TRUE(QDir::setCurrent(elsewhere.path()));
    const QString deploy = QStringLiteral(VELMINA_DEPLOY_DIR);
    prepareCallMediaEnvironment(deploy, cache.path());
    ASSERT_FALSE(gst_is_initialized()) << "GStreamer started before its environment";
    gst_init(nullptr, nullptr);
    GstPlugin *webrtc = gst_registry_find_plugin(gst_registry_get(), "webrtc");
    ASSERT_TRUE(webrtc) << "no webrtc plugin found";
    const QString file = QDir::cleanPath(QDir::fromNativeSeparators(QString::fromUtf8(gst_plugin_get_filename(webrtc))));
    gst_object_unref(webrtc);
    EXPECT_TRUE(file.startsWith(QDir::cleanPath(deploy + QStringLiteral("/lib/gstreamer-1.0/")), Qt::CaseInsensitive))
        << file.toStdString();
    for (const char *element : {"webrtcbin", "nicesrc", "dtlssrtpenc", "opusenc", "vp8enc", "wasapisrc", "wasapisink",
                                "directsoundsink", "appsrc", "videotestsrc"}) {
        GstElementFactory *factory = gst_element_factory_find(element);
        EXPECT_TRUE(factory) << element;
        if (factory)
            gst_object_unref(factory);
    }
    EXPECT_TRUE(QFileInfo::exists(cache.filePath(QStringLiteral("gstreamer-registry.bin"))));
}
#endif

} // namespace
} // namespace velmina
