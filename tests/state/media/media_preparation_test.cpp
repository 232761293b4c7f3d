// Videos are re-encoded to H.264 MP4 before their upload when large, and a
// file the encoder cannot read goes as it is. The test videos are made
// with the same libraries.

#include "media_test_support.h"

#include "state/media/media_preparation.h"
#include "support/test_video.h"

#include <QtCore/QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace velmina::testing {
namespace {

// The codec of the first video stream and the container's name.
std::pair<AVCodecID, QString> probe(const QString &path)
{
    // Null lets avformat_open_input allocate the context itself. When opening fails it leaves
    // nothing to close, so the early return needs no clean-up.
    AVFormatContext *in = nullptr;
    if (avformat_open_input(&in, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return {AV_CODEC_ID_NONE, {}};
    avformat_find_stream_info(in, nullptr);
    // Negative when there is no video stream; the codec is then AV_CODEC_ID_NONE, but the
    // container's name is still returned.
    const int index = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodecID codec = index >= 0 ? in->streams[index]->codecpar->codec_id : AV_CODEC_ID_NONE;
    // Copied into a QString before the close, which frees the context and sets the pointer to
    // null.
    const QString format = QString::fromLatin1(in->iformat->name);
    avformat_close_input(&in);
    return {codec, format};
}

TEST_F(MediaTest, ANineMebibyteVideoIsSentAsH264Mp4AndABrokenOnePassesUnchanged)
{
    connectedAs(kAnna);
    const QString video = userFiles.path() + QStringLiteral("/holiday.mov");
    ASSERT_TRUE(makeTestVideo(video, 9 * 1024 * 1024));
    // The source must not be H.264 already, or the codec check further down would also pass for a
    // file sent unchanged.
    EXPECT_EQ(probe(video).first, AV_CODEC_ID_MPEG4);
    EXPECT_EQ(sendMedia(video, QStringLiteral("video")), std::nullopt);
    Json message = serverMessages().back();
    EXPECT_EQ(readText(message, {"fileName"}), u"holiday.mp4");
    // The server's bytes are an MP4 of H.264, smaller than the source.
    const QString url = readText(message, {"fileUrl"});
    const qint64 sent = storedSize(url);
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, QFileInfo(video).size());
    const MessagePtr stored = messages().byId(readText(message, {"_id"}));
    ASSERT_TRUE(stored && stored->localFilePath);
    // The codec is read from the local copy kept with the message; of the server's file only the
    // size is compared.
    const auto [codec, format] = probe(*stored->localFilePath);
    EXPECT_EQ(codec, AV_CODEC_ID_H264);
    // FFmpeg names this demuxer with a list, "mov,mp4,m4a,...", so the name is searched, not
    // compared whole.
    EXPECT_TRUE(format.contains(QStringLiteral("mp4")));
    // No temporary encode is left behind.
    EXPECT_TRUE(QDir(state->paths().tempDir()).entryList({QStringLiteral("vl_video_*")}, QDir::Files).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(video));

    // As large as the size asked for the first video, so being small is not what lets it through:
    // its bytes are no video, and all 9437184 of them arrive under the old name.
    const QString broken = makeFile(QStringLiteral("broken.mp4"), 9 * 1024 * 1024, 'b');
    EXPECT_EQ(sendMedia(broken, QStringLiteral("video")), std::nullopt);
    message = serverMessages().back();
    EXPECT_EQ(readText(message, {"fileName"}), u"broken.mp4");
    EXPECT_EQ(storedSize(readText(message, {"fileUrl"})), 9 * 1024 * 1024);
}

TEST_F(MediaTest, SmallVideosAndVideoNotesUnderTheirLimitsPassThrough)
{
    MediaPreparationService service(userFiles.path() + QStringLiteral("/tmp"));
    const QString note = userFiles.path() + QStringLiteral("/note.mov");
    // One byte over 3 MiB. The same file is prepared twice and only the last argument differs:
    // false returns the source's own path, true makes a new encode.
    ASSERT_TRUE(makeTestVideo(note, 3 * 1024 * 1024 + 1));
    const PreparedMedia asVideo = runTask(service.prepare(note, QStringLiteral("note.mov"), false), 60000);
    EXPECT_FALSE(asVideo.reencoded);
    EXPECT_EQ(asVideo.path, note);
    const PreparedMedia asNote = runTask(service.prepare(note, QStringLiteral("note.mov"), true), 60000);
    EXPECT_TRUE(asNote.reencoded);
    EXPECT_TRUE(asNote.isTemporary);
    EXPECT_TRUE(QFileInfo(asNote.path).fileName().startsWith(QStringLiteral("vl_video_")));
    EXPECT_EQ(asNote.fileName, u"note.mp4");
    service.deletePendingTempFile(asNote);
    EXPECT_FALSE(QFileInfo::exists(asNote.path));
    // Here the path is the user's own file, so the call that removed the encode above must leave
    // this one alone.
    service.deletePendingTempFile(asVideo);
    EXPECT_TRUE(QFileInfo::exists(note));
}

} // namespace
} // namespace velmina::testing
