// Videos are re-encoded to H.264 MP4 before their upload when large, and a
// file the encoder cannot read goes as it is. The test videos are made
// with the same libraries.

#include "media_test_support.h"

#include "state/media/media_preparation.h"

#include <QtCore/QFileInfo>
#include <random>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace velmina::testing {
namespace {

// A QuickTime file of MPEG-4 video (noise, so that it stays large) and PCM
// sound, at least `minBytes` long.
bool makeTestVideo(const QString &path, qint64 minBytes)
{
    const QByteArray name = QFile::encodeName(path);
    AVFormatContext *out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, "mov", name.constData()) < 0)
        return false;
    const AVCodec *videoCodec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    AVCodecContext *video = avcodec_alloc_context3(videoCodec);
    video->width = 320;
    video->height = 240;
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->time_base = {1, 25};
    video->framerate = {25, 1};
    video->flags |= AV_CODEC_FLAG_QSCALE;
    video->global_quality = FF_QP2LAMBDA * 2;
    if (out->oformat->flags & AVFMT_GLOBALHEADER)
        video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    avcodec_open2(video, videoCodec, nullptr);
    AVStream *videoStream = avformat_new_stream(out, nullptr);
    avcodec_parameters_from_context(videoStream->codecpar, video);
    videoStream->time_base = video->time_base;

    const AVCodec *audioCodec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
    AVCodecContext *audio = avcodec_alloc_context3(audioCodec);
    audio->sample_fmt = AV_SAMPLE_FMT_S16;
    audio->sample_rate = 22050;
    av_channel_layout_default(&audio->ch_layout, 1);
    audio->time_base = {1, 22050};
    avcodec_open2(audio, audioCodec, nullptr);
    AVStream *audioStream = avformat_new_stream(out, nullptr);
    avcodec_parameters_from_context(audioStream->codecpar, audio);
    audioStream->time_base = audio->time_base;

    avio_open(&out->pb, name.constData(), AVIO_FLAG_WRITE);
    if (avformat_write_header(out, nullptr) < 0)
        return false;
    AVPacket *packet = av_packet_alloc();
    const auto drain = [&](AVCodecContext *codec, AVStream *stream) {
        while (avcodec_receive_packet(codec, packet) >= 0) {
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            av_interleaved_write_frame(out, packet);
        }
    };
    std::mt19937 noise(7);
    AVFrame *frame = av_frame_alloc();
    frame->format = video->pix_fmt;
    frame->width = video->width;
    frame->height = video->height;
    av_frame_get_buffer(frame, 0);
    AVFrame *sound = av_frame_alloc();
    sound->format = audio->sample_fmt;
    sound->sample_rate = audio->sample_rate;
    av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout);
    sound->nb_samples = 882; // one frame's time
    av_frame_get_buffer(sound, 0);
    for (int i = 0; avio_tell(out->pb) < minBytes && i < 5000; ++i) {
        av_frame_make_writable(frame);
        for (int plane = 0; plane < 3; ++plane)
            for (int y = 0; y < (plane ? 120 : 240); ++y)
                for (int x = 0; x < (plane ? 160 : 320); ++x)
                    frame->data[plane][y * frame->linesize[plane] + x] = static_cast<uint8_t>(noise());
        frame->pts = i;
        avcodec_send_frame(video, frame);
        drain(video, videoStream);
        av_frame_make_writable(sound);
        auto *samples = reinterpret_cast<int16_t *>(sound->data[0]);
        for (int s = 0; s < sound->nb_samples; ++s)
            samples[s] = static_cast<int16_t>((s * 40) % 8000);
        sound->pts = static_cast<int64_t>(i) * 882;
        avcodec_send_frame(audio, sound);
        drain(audio, audioStream);
    }
    avcodec_send_frame(video, nullptr);
    drain(video, videoStream);
    av_write_trailer(out);
    av_frame_free(&frame);
    av_frame_free(&sound);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    avio_closep(&out->pb);
    avformat_free_context(out);
    return QFileInfo(path).size() >= minBytes;
}

// The codec of the first video stream and the container's name.
std::pair<AVCodecID, QString> probe(const QString &path)
{
    AVFormatContext *in = nullptr;
    if (avformat_open_input(&in, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return {AV_CODEC_ID_NONE, {}};
    avformat_find_stream_info(in, nullptr);
    const int index = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodecID codec = index >= 0 ? in->streams[index]->codecpar->codec_id : AV_CODEC_ID_NONE;
    const QString format = QString::fromLatin1(in->iformat->name);
    avformat_close_input(&in);
    return {codec, format};
}

TEST_F(MediaTest, ANineMebibyteVideoIsSentAsH264Mp4AndABrokenOnePassesUnchanged)
{
    connectedAs(kAnna);
    const QString video = userFiles.path() + QStringLiteral("/holiday.mov");
    ASSERT_TRUE(makeTestVideo(video, 9 * 1024 * 1024));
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
    const auto [codec, format] = probe(*stored->localFilePath);
    EXPECT_EQ(codec, AV_CODEC_ID_H264);
    EXPECT_TRUE(format.contains(QStringLiteral("mp4")));
    // No temporary encode is left behind.
    EXPECT_TRUE(QDir(state->paths().tempDir()).entryList({QStringLiteral("vl_video_*")}, QDir::Files).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(video));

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
    service.deletePendingTempFile(asVideo);
    EXPECT_TRUE(QFileInfo::exists(note));
}

} // namespace
} // namespace velmina::testing
