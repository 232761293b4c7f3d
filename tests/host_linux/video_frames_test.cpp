// The host's frame grabber: the frames of an MP4 made here at 0 and 500 ms,
// fitted into the width asked; and what it refuses to open.

#include "channel/arguments.h"
#include "config/preferences.h"
#include "services/media_cache_janitor.h"
#include "services/storage_statistics.h"
#include "channel/queued_messenger.h"
#include "platform/messenger_pump.h"
#include "api/socket/socket_test_support.h"
#include "support/test_support.h"
#include "support/test_video.h"
#include "utils/app_paths.h"
#include "video_frames.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QImage>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

using channel::EncodableMap;
using channel::EncodableValue;

// Asks for frames through the channel the app uses, so the policy on sources is tested together
// with the decoding. That policy lets in files inside the app's media folders and a single https
// origin.
class VideoFramesTest : public ::testing::Test {
protected:
    // The policy reads the paths through the fixture at the time of a request, not here.
    VideoFramesTest()
        : frames(messenger.host(),
                 VideoFramePolicy{.isMediaFile = [this](const QString &path) { return paths.isInsideMediaFolders(path); },
                                  .origins = [] { return QStringList{QStringLiteral("https://api.velmina.test")}; },
                                  .caFile = {}})
    {
    }
    std::optional<channel::MethodReply> frame(EncodableMap arguments)
    {
        // Kept apart from the answered flag, since the callback may itself bring an empty reply.
        std::optional<channel::MethodReply> reply;
        bool answered = false;
        app.invokeMethod("frame", EncodableValue(std::move(arguments)), [&](std::optional<channel::MethodReply> r) {
            reply = std::move(r);
            answered = true;
        });
        // The reply arrives through the event loop; the long limit leaves room for opening and
        // decoding a video.
        EXPECT_TRUE(processEventsUntil([&] { return answered; }, 30000));
        return reply;
    }
    QImage imageOf(const channel::MethodReply &reply)
    {
        // Call this on a successful reply only: it takes for granted that "bytes" is there and
        // holds bytes.
        const EncodableValue *bytes = channel::findArgument(*reply.result(), "bytes");
        const auto &data = *bytes->getIf<channel::EncodableBytes>();
        // The format is found from the data itself, so PNG and the other encoding go through the
        // same path.
        return QImage::fromData(QByteArray(reinterpret_cast<const char *>(data.data()), static_cast<int>(data.size())));
    }

    TempDir root;
    AppPaths paths = AppPaths::under(root.path());
    // The app's temporary folder, one of its media folders.
    struct MediaFolder {
        QString folder;
        QString path() const { return folder; }
        QString file(const QString &name) const { return folder + QLatin1Char('/') + name; }
    } media{paths.tempDir()};
    // A second root the policy doesn't cover, for files that must be refused.
    TempDir elsewhere;
    channel::QueuedMessenger messenger;
    MessengerPump pump{messenger};
    // Declared after the paths and the messenger it uses, so it is destroyed before them.
    VideoFrameService frames;
    channel::MethodChannel app{messenger.app(), "velmina/video"};
};

TEST_F(VideoFramesTest, FramesAtZeroAndHalfASecondOfAGeneratedMp4)
{
    // One second at 10 fps: red for the first half, blue for the second.
    TestVideoSpec spec;
    spec.container = QStringLiteral("mp4");
    spec.width = 320;
    spec.height = 240;
    spec.fps = 10;
    // Ten frames at 10 fps make the one second that the duration is checked against.
    spec.minFrames = 10;
    spec.audio = false;
    // Frames 0 to 4 cover 0 to 400 ms and are red; frame 5 begins at 500 ms and is blue, so the
    // second case lands right on the change.
    spec.colour = [](int frame) { return frame < 5 ? QColor(220, 20, 20) : QColor(20, 20, 220); };
    const QString clip = media.file(QStringLiteral("clip.mp4"));
    ASSERT_TRUE(makeTestVideo(clip, spec));

    struct Case {
        std::int64_t timeMs;
        bool png;
        bool red;
    };
    // Each time is paired with another output format, so both encodings are decoded once.
    for (const Case &c : {Case{0, false, true}, Case{500, true, false}}) {
        SCOPED_TRACE(c.timeMs);
        const auto reply = frame(EncodableMap{{"source", clip.toStdString()},
                                              {"timeMs", c.timeMs},
                                              {"maxWidth", 160},
                                              {"maxHeight", 0},
                                              {"quality", 80},
                                              {"png", c.png}});
        ASSERT_TRUE(reply && reply->isSuccess());
        // The height of 0 sets no limit, so the width alone scales the picture: 320 to 160 halves
        // it, and 240 becomes 120.
        EXPECT_EQ(channel::readInt(*reply->result(), "width"), 160);
        EXPECT_EQ(channel::readInt(*reply->result(), "height"), 120);
        // The container may count the duration a little differently, so one and a half frames of
        // 100 ms are allowed either way.
        EXPECT_NEAR(channel::readInt64(*reply->result(), "durationMs"), 1000, 150);
        const QImage image = imageOf(*reply);
        ASSERT_EQ(image.size(), QSize(160, 120));
        const QColor middle = image.pixelColor(80, 60);
        // Lossy coding shifts the colours, so only the stronger channel is compared.
        EXPECT_EQ(middle.red() > middle.blue(), c.red) << middle.name().toStdString();
    }
    // Past the end there is no frame.
    const auto late = frame(EncodableMap{{"source", clip.toStdString()}, {"timeMs", std::int64_t{5000}}});
    // There has to be a reply, and it has to be an error: a time past the end must not fall back
    // to the last frame. The request also leaves out the sizes and the format.
    ASSERT_TRUE(late);
    EXPECT_TRUE(late->isError());
}

TEST_F(VideoFramesTest, FilesOutsideTheAppsFoldersAndOtherHostsAreRefused)
{
    TestVideoSpec spec;
    spec.container = QStringLiteral("mp4");
    spec.audio = false;
    const QString outside = elsewhere.file(QStringLiteral("outside.mp4"));
    // The clip outside is a real video, so a refusal can't come from a file that fails to decode.
    ASSERT_TRUE(makeTestVideo(outside, spec));
    // The climbing path below starts in the media folder and passes through this one, which has to
    // exist for the path to be walked on disk.
    QDir().mkpath(media.file(QStringLiteral("sub")));
    const std::vector<QString> refused{
        outside,
        media.path() + QStringLiteral("/sub/../../") + QDir(elsewhere.path()).dirName() + QStringLiteral("/outside.mp4"),
        QStringLiteral("file://") + outside,
        QStringLiteral("https://evil.test/uploads/clip.mp4"),
        QStringLiteral("https://api.velmina.test:8443/uploads/clip.mp4"),
        QStringLiteral("http://api.velmina.test/uploads/clip.mp4"),
        QStringLiteral("//server/share/clip.mp4"),
        QStringLiteral("concat:") + outside,
    };
    for (const QString &source : refused) {
        SCOPED_TRACE(source.toStdString());
        const auto reply = frame(EncodableMap{{"source", source.toStdString()}, {"maxWidth", 160}});
        ASSERT_TRUE(reply && reply->isError());
        // The code is compared as well, because a source that was opened and then failed would
        // also answer with an error.
        EXPECT_EQ(reply->errorInfo()->code, "source_refused");
    }
    // A link inside the folder that points outside is refused as well.
    ASSERT_TRUE(QFile::link(outside, media.file(QStringLiteral("link.mp4"))));
    // The link's own path lies inside the media folder; only following it shows where the file is.
    const auto linked = frame(EncodableMap{{"source", media.file(QStringLiteral("link.mp4")).toStdString()}});
    ASSERT_TRUE(linked && linked->isError());
    EXPECT_EQ(linked->errorInfo()->code, "source_refused");
    // A method the service doesn't know, sent by hand since frame() has its method name built in.
    const auto other = [&] {
        std::optional<channel::MethodReply> reply;
        bool answered = false;
        app.invokeMethod("trim", EncodableValue(), [&](std::optional<channel::MethodReply> r) {
            reply = std::move(r);
            answered = true;
        });
        EXPECT_TRUE(processEventsUntil([&] { return answered; }));
        return reply;
    }();
    ASSERT_TRUE(other);
    // Not implemented is a reply of its own kind, neither a success nor an error.
    EXPECT_TRUE(other->isNotImplemented());
}


// A video on the service, fetched over its TLS with the app's certificate
// authorities and the bearer, as the chat's video tiles ask for their posters.
// Its index is written last, so the grabber reads the file in byte ranges.
TEST_F(VideoFramesTest, AFrameOfAVideoOnTheServiceOverItsTls)
{
    TestServer &server = TestServer::instance();
    // The server is shared by the whole process and has to run before its origin and certificates
    // are asked for.
    ASSERT_TRUE(server.ensureStarted());
    const QString clip = media.file(QStringLiteral("served.mov"));
    TestVideoSpec spec;
    spec.minFrames = 10;
    spec.width = 160;
    spec.height = 120;
    ASSERT_TRUE(makeTestVideo(clip, spec));
    QFile file(clip);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    ServerControl control(server);
    // The clip travels as base64 inside JSON; the reply's "url" is a path that is joined to the
    // server's origin.
    const Json stored = control.post(QStringLiteral("/__test/uploads"),
                                     Json{{"name", "served.mov"}, {"base64", file.readAll().toBase64().toStdString()}});
    const std::string url = server.origin().toStdString() + stored.value("url", std::string());
    // The grabber takes its authorities as the path of a file, so the server's are written to one
    // first; an empty path means that failed.
    const QString ca = writeVideoFrameCaBundle(server.sslConfiguration().caCertificates(), paths.tempDir());
    ASSERT_FALSE(ca.isEmpty());
    // This goes straight to the grabber, past the channel and its policy, so the request itself
    // must say that the source is remote.
    VideoFrameRequest request;
    request.source = QString::fromStdString(url);
    request.remote = true;
    // Raw header text, so the line has to carry its own line ending.
    request.headers = "Authorization: Bearer t\r\n";
    request.maxWidth = 160;
    const VideoFrameAnswer answer = grabVideoFrame(request, ca);
    EXPECT_FALSE(answer.bytes.isEmpty()) << url;
    EXPECT_GT(answer.width, 0);
}

// "Очистить кэш" empties the temporary folder and the upkeep sweeps it: the
// authorities the grabber trusts lie where neither reaches, or every poster
// of a served video after them would fail.
TEST(VideoFramePolicyTest, TheTrustedAuthoritiesOutliveTheCachesClear)
{
    TempDir root;
    const AppPaths paths = AppPaths::under(root.path());
    // The app's extra authority, as the runs against the test server have it.
    qputenv("VELMINA_EXTRA_CA", TestServer::instance().caPath().toUtf8());
    // The variable is set only around this call, so the tests that follow in this process don't
    // see the extra authority.
    const VideoFramePolicy policy = standardVideoFramePolicy(paths);
    qunsetenv("VELMINA_EXTRA_CA");
    ASSERT_FALSE(policy.caFile.isEmpty());
    Preferences preferences(paths.preferencesFile());
    SystemClock clock;
    MediaCacheJanitor janitor(paths, &preferences, clock);
    // The slash is added so that only a file inside the folder matches, and not one in a neighbour
    // whose name merely begins the same way.
    for (const QString &folder : janitor.cacheRoots())
        EXPECT_FALSE(policy.caFile.startsWith(folder + QLatin1Char('/'))) << folder.toStdString();
    // The path check alone would miss a clear that reaches further than the listed folders, so the
    // clear is also run for real.
    ASSERT_TRUE(runTask(clearAppCache(janitor.cacheRoots(), {}, {})));
    EXPECT_TRUE(QFileInfo::exists(policy.caFile));
}

} // namespace
} // namespace velmina::testing
