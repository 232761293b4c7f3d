// The cut of a video range with FFmpeg's libraries: the streams are copied
// as they are when the range starts on a key frame; otherwise a copy would
// begin at the key frame before it and send what the person cut off, so the
// range is re-encoded. Runs on a worker thread; touches nothing but its two
// files.

#include "state/media/media_preparation.h"
#include "state/media/video_trim.h"

#include <QtCore/QFile>

#ifdef VELMINA_HAVE_LIBAV
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}
#include <memory>
#include <vector>

namespace velmina {

namespace {

struct CutInputCloser {
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
struct CutOutputCloser {
    void operator()(AVFormatContext *context) const
    {
        if (!context)
            return;
        if (context->pb)
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
struct CutPacketCloser {
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};

// A picture this much before the chosen start still counts as at it.
constexpr qint64 kStartSlackMs = 20;

enum class Copied { done, failed, startsBeforeRange };

Copied copyStreams(const QString &source, const QString &target, qint64 startMs, qint64 endMs,
                   const std::atomic_bool *stop)
{
    AVFormatContext *rawIn = nullptr;
    const QByteArray sourcePath = QFile::encodeName(source);
    if (avformat_open_input(&rawIn, sourcePath.constData(), nullptr, nullptr) < 0)
        return Copied::failed;
    std::unique_ptr<AVFormatContext, CutInputCloser> in(rawIn);
    if (avformat_find_stream_info(in.get(), nullptr) < 0)
        return Copied::failed;
    AVFormatContext *rawOut = nullptr;
    const QByteArray targetPath = QFile::encodeName(target);
    if (avformat_alloc_output_context2(&rawOut, nullptr, "mp4", targetPath.constData()) < 0 || !rawOut)
        return Copied::failed;
    std::unique_ptr<AVFormatContext, CutOutputCloser> out(rawOut);
    std::vector<int> mapped(in->nb_streams, -1);
    int video = -1;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVCodecParameters *parameters = in->streams[i]->codecpar;
        if (parameters->codec_type != AVMEDIA_TYPE_VIDEO && parameters->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        AVStream *stream = avformat_new_stream(out.get(), nullptr);
        if (!stream || avcodec_parameters_copy(stream->codecpar, parameters) < 0)
            return Copied::failed;
        stream->codecpar->codec_tag = 0;
        stream->time_base = in->streams[i]->time_base;
        mapped[i] = stream->index;
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO && video < 0)
            video = int(i);
    }
    if (video < 0 || avio_open(&out->pb, targetPath.constData(), AVIO_FLAG_WRITE) < 0 ||
        avformat_write_header(out.get(), nullptr) < 0)
        return Copied::failed;
    const AVRational millis{1, 1000};
    if (startMs > 0)
        av_seek_frame(in.get(), video, av_rescale_q(startMs, millis, in->streams[video]->time_base), AVSEEK_FLAG_BACKWARD);
    std::unique_ptr<AVPacket, CutPacketCloser> packet(av_packet_alloc());
    // Every stream starts at the first video packet's time, so the cut
    // begins at zero with sound and picture together.
    std::optional<qint64> originMs;
    while (av_read_frame(in.get(), packet.get()) >= 0) {
        if (stop && stop->load()) {
            av_packet_unref(packet.get());
            return Copied::failed;
        }
        const int index = packet->stream_index;
        if (index < 0 || index >= int(mapped.size()) || mapped[size_t(index)] < 0) {
            av_packet_unref(packet.get());
            continue;
        }
        const AVRational base = in->streams[index]->time_base;
        const qint64 stamp = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        const qint64 atMs = stamp == AV_NOPTS_VALUE ? 0 : av_rescale_q(stamp, base, millis);
        if (!originMs) {
            if (index != video) {
                av_packet_unref(packet.get());
                continue;
            }
            if (atMs < startMs - kStartSlackMs)
                return Copied::startsBeforeRange;
            originMs = atMs;
        }
        if (atMs >= endMs && index == video) {
            av_packet_unref(packet.get());
            break;
        }
        if (atMs < *originMs || atMs >= endMs) {
            av_packet_unref(packet.get());
            continue;
        }
        const qint64 shift = av_rescale_q(*originMs, millis, base);
        if (packet->pts != AV_NOPTS_VALUE)
            packet->pts -= shift;
        if (packet->dts != AV_NOPTS_VALUE)
            packet->dts -= shift;
        AVStream *outStream = out->streams[mapped[size_t(index)]];
        av_packet_rescale_ts(packet.get(), base, outStream->time_base);
        packet->stream_index = outStream->index;
        packet->pos = -1;
        if (av_interleaved_write_frame(out.get(), packet.get()) < 0)
            return Copied::failed;
    }
    return originMs.has_value() && av_write_trailer(out.get()) == 0 ? Copied::done : Copied::failed;
}

} // namespace

bool VideoTrimmer::cutToMp4(const QString &source, const QString &target, qint64 startMs, qint64 endMs,
                            const std::atomic_bool *stop)
{
    bool written = false;
    if (endMs > startMs) {
        switch (copyStreams(source, target, startMs, endMs, stop)) {
        case Copied::done:
            written = true;
            break;
        case Copied::failed:
            break;
        case Copied::startsBeforeRange: {
            // The source's size and pace are kept; only the range is new.
            const VideoEncodeTarget range{.lines = 1 << 16, .fps = 120, .startMs = startMs, .endMs = endMs};
            written = MediaPreparationService::transcodeToMp4(source, target, range, stop);
            break;
        }
        }
    }
    if (!written)
        QFile(target).resize(0);
    return written;
}

} // namespace velmina

#else

namespace velmina {

bool VideoTrimmer::cutToMp4(const QString &, const QString &, qint64, qint64, const std::atomic_bool *)
{
    return false; // no FFmpeg in this build: the source is sent
}

} // namespace velmina

#endif
