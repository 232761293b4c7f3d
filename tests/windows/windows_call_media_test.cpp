// Call media of the Windows build under Wine: two calls on this machine with
// their signalling wired to each other carry picture and sound both ways
// through the toolchain's GStreamer (test sources in, only 127.0.0.1
// gathered); and the deployed folder alone gives GStreamer its plugins,
// whatever the working folder, with the plugin cache in the user's folder.

#include "deployed_program.h"
#include "received_media.h"
#include "wired_calls.h"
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
using testing::ReceivedMedia;
using testing::receivedBy;
using testing::runTask;

TEST(WindowsCallMedia, AVideoCallCarriesPictureAndSoundBothWays)
{
    ASSERT_TRUE(systemCallMediaAvailable()) << "the Windows build has no call media";
    SystemClock clock;
    const CaptureSources sources{QStringLiteral("audiotestsrc wave=sine"), QStringLiteral("videotestsrc"), true,
                                 QStringLiteral("videotestsrc pattern=ball")};
    WebRTCService anna(clock, Json::array(), makeSystemPeerConnectionFactory(sources));
    WebRTCService boris(clock, Json::array(), makeSystemPeerConnectionFactory(sources));
    testing::wireCalls(anna, boris, QStringLiteral("anna"));
    testing::wireCalls(boris, anna, QStringLiteral("boris"));
    runTask(anna.startCall(QStringLiteral("m-win"), QStringLiteral("chat"), QStringLiteral("boris"), true));
    EXPECT_TRUE(processEventsUntil([&] { return anna.isPeerConnected() && boris.isPeerConnected(); }, 30000))
        << "connected: " << anna.isPeerConnected() << boris.isPeerConnected();
    ReceivedMedia byAnna;
    ReceivedMedia byBoris;
    EXPECT_TRUE(processEventsUntil(
        [&] {
            byAnna = receivedBy(anna);
            byBoris = receivedBy(boris);
            return byAnna.audio > 20 && byBoris.audio > 20 && byAnna.video > 10 && byBoris.video > 10;
        },
        30000))
        << "audio " << byAnna.audio << "/" << byBoris.audio << ", video " << byAnna.video << "/" << byBoris.video;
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
