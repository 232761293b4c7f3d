/*
 * Encodes small videos with FFmpeg into files and reads such files back for their properties or a
 * colour. Writing runs as one loop: a frame is painted, encoded, and its packets are muxed at
 * once, so the size of the output so far can decide whether another frame is needed. The two
 * readers share nothing with the writer but the path; each opens its own demuxer and closes it
 * before returning. Flat colours are turned into YUV when painted and back into RGB when read,
 * with matching integer formulas.
 */
#include "support/test_video.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <random>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace velmina::testing {

namespace {

// Fills all three planes of a 4:2:0 frame. The generator comes by reference, so each noise frame
// continues the sequence and differs from the one before.
void paintFrame(AVFrame *frame, const TestVideoSpec &spec, int index, std::mt19937 &noise)
{
    if (!spec.colour) {
        for (int plane = 0; plane < 3; ++plane) {
            const int rows = plane ? spec.height / 2 : spec.height;
            const int columns = plane ? spec.width / 2 : spec.width;
            // Rows are found through linesize, which may exceed the visible width because FFmpeg
            // pads rows for alignment.
            for (int y = 0; y < rows; ++y)
                for (int x = 0; x < columns; ++x)
                    frame->data[plane][y * frame->linesize[plane] + x] = static_cast<uint8_t>(noise());
        }
        return;
    }
    const QColor colour = spec.colour(index);
    const int r = colour.red(), g = colour.green(), b = colour.blue();
    const auto clampByte = [](int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
    // BT.601 in limited range, scaled by 256, with 128 added for rounding. Pure red (255, 0, 0)
    // gives luma 82, cb 90 and cr 240.
    const uint8_t luma = clampByte(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
    const uint8_t cb = clampByte(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
    const uint8_t cr = clampByte(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
    for (int y = 0; y < spec.height; ++y)
        std::fill_n(frame->data[0] + y * frame->linesize[0], spec.width, luma);
    for (int y = 0; y < spec.height / 2; ++y) {
        std::fill_n(frame->data[1] + y * frame->linesize[1], spec.width / 2, cb);
        std::fill_n(frame->data[2] + y * frame->linesize[2], spec.width / 2, cr);
    }
}

} // namespace

bool makeTestVideo(const QString &path, const TestVideoSpec &spec)
{
    const QByteArray name = QFile::encodeName(path);
    AVFormatContext *out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, spec.container.toLatin1().constData(), name.constData()) < 0)
        return false;
    const AVCodec *videoCodec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    AVCodecContext *video = avcodec_alloc_context3(videoCodec);
    video->width = spec.width;
    video->height = spec.height;
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is one frame, so the loop below can use the frame index as its pts.
    video->time_base = {1, spec.fps};
    video->framerate = {spec.fps, 1};
    video->gop_size = std::max(1, spec.keyFrameEvery);
    video->max_b_frames = 0;
    // A fixed quantiser of 2 instead of a target bit rate: noise then stays large, and the file
    // grows towards minBytes with each frame.
    video->flags |= AV_CODEC_FLAG_QSCALE;
    video->global_quality = FF_QP2LAMBDA * 2;
    // Some containers keep the codec's headers once in the file header. The flag must be set
    // before the encoder opens, and the parameters copied after it, so that they carry those
    // headers.
    if (out->oformat->flags & AVFMT_GLOBALHEADER)
        video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    avcodec_open2(video, videoCodec, nullptr);
    AVStream *videoStream = avformat_new_stream(out, nullptr);
    avcodec_parameters_from_context(videoStream->codecpar, video);
    videoStream->time_base = video->time_base;

    // Other containers get no sound, even when the spec asks for it.
    const bool withAudio = spec.audio && spec.container == u"mov";
    AVCodecContext *audio = nullptr;
    AVStream *audioStream = nullptr;
    // Sound for the length of one picture: 882 samples at 25 frames a second.
    const int samplesPerFrame = 22050 / spec.fps;
    if (withAudio) {
        const AVCodec *audioCodec = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        audio = avcodec_alloc_context3(audioCodec);
        audio->sample_fmt = AV_SAMPLE_FMT_S16;
        audio->sample_rate = 22050;
        av_channel_layout_default(&audio->ch_layout, 1);
        audio->time_base = {1, 22050};
        avcodec_open2(audio, audioCodec, nullptr);
        audioStream = avformat_new_stream(out, nullptr);
        avcodec_parameters_from_context(audioStream->codecpar, audio);
        audioStream->time_base = audio->time_base;
    }

    if (avio_open(&out->pb, name.constData(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(out, nullptr) < 0) {
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avformat_free_context(out);
        return false;
    }
    AVPacket *packet = av_packet_alloc();
    // One frame in may give no packet or several, so this reads until the encoder has none left.
    // Timestamps are rescaled because writing the header may change a stream's time base. The
    // write takes over the packet's data and leaves it blank for reuse.
    const auto drain = [&](AVCodecContext *codec, AVStream *stream) {
        while (avcodec_receive_packet(codec, packet) >= 0) {
            av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            av_interleaved_write_frame(out, packet);
        }
    };
    // The fixed seed gives the same noise on every run.
    std::mt19937 noise(7);
    AVFrame *frame = av_frame_alloc();
    frame->format = video->pix_fmt;
    frame->width = video->width;
    frame->height = video->height;
    av_frame_get_buffer(frame, 0);
    AVFrame *sound = nullptr;
    if (withAudio) {
        sound = av_frame_alloc();
        sound->format = audio->sample_fmt;
        sound->sample_rate = audio->sample_rate;
        av_channel_layout_copy(&sound->ch_layout, &audio->ch_layout);
        sound->nb_samples = samplesPerFrame;
        av_frame_get_buffer(sound, 0);
    }
    // Goes on until both the frame count and the size are reached; the defaults, 1 frame and 0
    // bytes, stop after one frame. The cap of 5000 frames ends the loop whatever the spec asks
    // for.
    for (int i = 0; (i < spec.minFrames || avio_tell(out->pb) < spec.minBytes) && i < 5000; ++i) {
        // The encoder may still hold a reference to the last picture; this gives the frame a
        // buffer of its own before it is painted over.
        av_frame_make_writable(frame);
        paintFrame(frame, spec, i, noise);
        frame->pts = i;
        avcodec_send_frame(video, frame);
        drain(video, videoStream);
        if (withAudio) {
            av_frame_make_writable(sound);
            auto *samples = reinterpret_cast<int16_t *>(sound->data[0]);
            for (int s = 0; s < sound->nb_samples; ++s)
                samples[s] = static_cast<int16_t>((s * 40) % 8000);
            // Counted in samples: frame 2 at 25 fps starts at 1764, which is 0.08 s, the same
            // moment as its picture.
            sound->pts = static_cast<int64_t>(i) * samplesPerFrame;
            avcodec_send_frame(audio, sound);
            drain(audio, audioStream);
        }
    }
    // A null frame tells the encoder that no more will come, so it hands over what it still holds.
    // This must precede the trailer.
    avcodec_send_frame(video, nullptr);
    drain(video, videoStream);
    av_write_trailer(out);
    av_frame_free(&frame);
    av_frame_free(&sound);
    av_packet_free(&packet);
    avcodec_free_context(&video);
    avcodec_free_context(&audio);
    // Closing flushes the buffered bytes to disk, so the size read below is the final one.
    avio_closep(&out->pb);
    avformat_free_context(out);
    return QFileInfo(path).size() >= std::max<qint64>(spec.minBytes, 1);
}

bool makeTestVideo(const QString &path, qint64 minBytes)
{
    TestVideoSpec spec;
    spec.minBytes = minBytes;
    return makeTestVideo(path, spec);
}

std::optional<ProbedVideo> probeVideo(const QString &path)
{
    AVFormatContext *in = nullptr;
    if (avformat_open_input(&in, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    avformat_find_stream_info(in, nullptr);
    ProbedVideo probed;
    probed.format = QString::fromLatin1(in->iformat->name);
    const int index = av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    // Without a video stream the result still names the format, with codec, size and rate left at
    // 0.
    if (index >= 0) {
        const AVStream *stream = in->streams[index];
        probed.codec = stream->codecpar->codec_id;
        probed.width = stream->codecpar->width;
        probed.height = stream->codecpar->height;
        // A zero denominator means the rate is unknown; dividing by it is avoided and 0 reported.
        probed.fps = stream->avg_frame_rate.den ? av_q2d(stream->avg_frame_rate) : 0;
    }
    avformat_close_input(&in);
    return probed;
}

std::optional<QColor> firstFrameColour(const QString &path)
{
    AVFormatContext *in = nullptr;
    if (avformat_open_input(&in, QFile::encodeName(path).constData(), nullptr, nullptr) < 0)
        return std::nullopt;
    // Stays empty through each failure below, so they all share the one cleanup at the end.
    std::optional<QColor> colour;
    const int index = avformat_find_stream_info(in, nullptr) >= 0
                          ? av_find_best_stream(in, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0)
                          : -1;
    const AVCodec *codec = index >= 0 ? avcodec_find_decoder(in->streams[index]->codecpar->codec_id) : nullptr;
    AVCodecContext *decoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (decoder && avcodec_parameters_to_context(decoder, in->streams[index]->codecpar) >= 0 &&
        avcodec_open2(decoder, codec, nullptr) >= 0) {
        AVPacket *packet = av_packet_alloc();
        AVFrame *frame = av_frame_alloc();
        bool got = false;
        while (!got && av_read_frame(in, packet) >= 0) {
            if (packet->stream_index == index && avcodec_send_packet(decoder, packet) >= 0)
                got = avcodec_receive_frame(decoder, frame) >= 0;
            av_packet_unref(packet);
        }
        // A decoder may hold its first picture back until more input comes; the null packet makes
        // it give that up when the file has ended.
        if (!got && avcodec_send_packet(decoder, nullptr) >= 0)
            got = avcodec_receive_frame(decoder, frame) >= 0;
        if (got && frame->format == AV_PIX_FMT_YUV420P) {
            const int x = frame->width / 2, y = frame->height / 2;
            const int luma = frame->data[0][y * frame->linesize[0] + x] - 16;
            const int cb = frame->data[1][(y / 2) * frame->linesize[1] + x / 2] - 128;
            const int cr = frame->data[2][(y / 2) * frame->linesize[2] + x / 2] - 128;
            const auto clampByte = [](int v) { return std::clamp(v, 0, 255); };
            // The inverse of the conversion in paintFrame. Rounding shows even before compression:
            // pure red, stored as 82, 90, 240, returns as (255, 1, 0), so compare with a
            // tolerance.
            colour = QColor(clampByte((298 * luma + 409 * cr + 128) >> 8),
                            clampByte((298 * luma - 100 * cb - 208 * cr + 128) >> 8),
                            clampByte((298 * luma + 516 * cb + 128) >> 8));
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
    avcodec_free_context(&decoder);
    avformat_close_input(&in);
    return colour;
}

} // namespace velmina::testing
