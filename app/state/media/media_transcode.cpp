// The re-encode of a video into H.264/AAC in MP4 with FFmpeg's libraries.
// Runs on a worker thread; touches nothing but its two files.

#include "state/media/media_preparation.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <algorithm>
#include <memory>
#include <optional>

#ifdef VELMINA_HAVE_LIBAV
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace velmina {

namespace {

// Decodes one source file and writes its picture, and its sound where possible, into a new MP4,
// limited to a size, a frame rate and a time range. Transcoder::run opens both files and pumps
// packets: pictures go through decode, scaleAndEncode and write, sound through decode,
// resampleAndQueue, a sample queue, drainAudio and write. Times are shifted so that the kept part
// begins at zero. The closers below let smart pointers own FFmpeg's objects, so every early return
// releases what was opened. transcodeToMp4 wraps one run and removes the target when it fails.
struct InputCloser {
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
// avformat_free_context does not close the file behind pb, so it has to be closed first. The
// pointer is still null when a run ends before avio_open.
struct OutputCloser {
    void operator()(AVFormatContext *context) const
    {
        if (!context)
            return;
        if (context->pb && !(context->oformat->flags & AVFMT_NOFILE))
            avio_closep(&context->pb);
        avformat_free_context(context);
    }
};
struct CodecCloser {
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct FrameCloser {
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct PacketCloser {
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct ScaleCloser {
    void operator()(SwsContext *context) const { sws_freeContext(context); }
};
struct ResampleCloser {
    void operator()(SwrContext *context) const { swr_free(&context); }
};
struct FifoCloser {
    void operator()(AVAudioFifo *fifo) const { av_audio_fifo_free(fifo); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;
using FramePtr = std::unique_ptr<AVFrame, FrameCloser>;

// The shorter side at most `lines` (never enlarged), both sides even.
std::pair<int, int> fittedSize(int width, int height, int lines)
{
    // The inner max keeps a reported side of 0 from dividing by zero; the outer min is what
    // prevents enlarging.
    const double scale = std::min(1.0, static_cast<double>(lines) / std::max(1, std::min(width, height)));
    // YUV420P stores colour at half size in both directions, hence even sides. Clearing the lowest
    // bit rounds down: 853x480 with 480 lines has scale 1 and becomes 852x480. The floor of 2
    // keeps a very thin picture from reaching 0.
    const auto even = [](double v) { return std::max(2, static_cast<int>(v) & ~1); };
    return {even(width * scale), even(height * scale)};
}

class Transcoder {
public:
    // The order matters: the output context must exist before openVideo and openAudio, which read
    // its format flags and add streams to it, and both streams must be there before the header is
    // written. An object serves one run, since its counters and stamps start at zero and are not
    // reset.
    bool run(const QByteArray &source, const QByteArray &target, VideoEncodeTarget aim, const std::atomic_bool *stop)
    {
        AVFormatContext *rawInput = nullptr;
        if (avformat_open_input(&rawInput, source.constData(), nullptr, nullptr) < 0)
            return false;
        m_input.reset(rawInput);
        if (avformat_find_stream_info(m_input.get(), nullptr) < 0)
            return false;
        m_videoIndex = av_find_best_stream(m_input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (m_videoIndex < 0)
            return false;
        // Passing the video index makes FFmpeg prefer sound that belongs with that picture. A
        // source without sound gives a negative index, which turns off all the audio steps below.
        m_audioIndex = av_find_best_stream(m_input.get(), AVMEDIA_TYPE_AUDIO, -1, m_videoIndex, nullptr, 0);

        AVFormatContext *rawOutput = nullptr;
        if (avformat_alloc_output_context2(&rawOutput, nullptr, "mp4", target.constData()) < 0 || !rawOutput)
            return false;
        m_output.reset(rawOutput);
        if (!openVideo(aim))
            return false;
        if (m_audioIndex >= 0 && !openAudio())
            m_audioIndex = -1; // the picture alone is still worth sending
        if (avio_open(&m_output->pb, target.constData(), AVIO_FLAG_WRITE) < 0)
            return false;
        AVDictionary *options = nullptr;
        // The index of an MP4 is normally written last; faststart moves it to the front when the
        // trailer is written, so playback can begin before the whole file has arrived.
        av_dict_set(&options, "movflags", "+faststart", 0);
        const int header = avformat_write_header(m_output.get(), &options);
        // avformat_write_header leaves the options it did not use in the dictionary, so it is
        // freed on both outcomes, before the result is checked.
        av_dict_free(&options);
        if (header < 0)
            return false;

        m_startMs = aim.startMs;
        m_endMs = aim.endMs;
        // Decoding can only begin at a key frame, so the seek goes backward to one. With a start
        // of 5000 ms and a key frame at 4000 ms, the second between them is decoded and then
        // dropped by outsideRange.
        if (m_startMs > 0)
            av_seek_frame(m_input.get(), m_videoIndex, av_rescale_q(m_startMs, kMillis, m_input->streams[m_videoIndex]->time_base),
                          AVSEEK_FLAG_BACKWARD);
        std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
        while (av_read_frame(m_input.get(), packet.get()) >= 0) {
            if (stop && stop->load())
                return false;
            // A second past the end: whatever the decoders still hold in
            // reorder is earlier.
            if (m_endMs && packet->dts != AV_NOPTS_VALUE &&
                av_rescale_q(packet->dts, m_input->streams[packet->stream_index]->time_base, kMillis) > *m_endMs + 1000) {
                av_packet_unref(packet.get());
                break;
            }
            // Packets of other streams, such as subtitles, leave this true and are passed over.
            bool ok = true;
            if (packet->stream_index == m_videoIndex)
                ok = decode(m_videoDecoder.get(), packet.get(), true);
            else if (packet->stream_index == m_audioIndex)
                ok = decode(m_audioDecoder.get(), packet.get(), false);
            av_packet_unref(packet.get());
            if (!ok)
                return false;
        }
        // The null packet makes the decoder hand out the pictures it still holds, and the null
        // frame does the same for the encoder. The decoder must come first, because an encoder
        // takes no more frames once it is being drained.
        if (!decode(m_videoDecoder.get(), nullptr, true) || !encodeVideo(nullptr))
            return false;
        // The same order for sound, with the queue in between: its short remainder has to reach
        // the encoder before that is drained.
        if (m_audioIndex >= 0 && (!decode(m_audioDecoder.get(), nullptr, false) || !drainAudio(true) || !encodeAudio(nullptr)))
            return false;
        // A range that holds no picture still yields a well-formed file, so the frame count
        // decides whether the run succeeded.
        return av_write_trailer(m_output.get()) >= 0 && m_videoFrames > 0;
    }

private:
    bool openDecoder(int index, CodecPtr &decoder)
    {
        const AVStream *stream = m_input->streams[index];
        const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec)
            return false;
        decoder.reset(avcodec_alloc_context3(codec));
        if (!decoder || avcodec_parameters_to_context(decoder.get(), stream->codecpar) < 0)
            return false;
        // Tells the decoder the unit of the packet stamps; it has to be set before the decoder is
        // opened.
        decoder->pkt_timebase = stream->time_base;
        return avcodec_open2(decoder.get(), codec, nullptr) >= 0;
    }

    bool openVideo(VideoEncodeTarget aim)
    {
        if (!openDecoder(m_videoIndex, m_videoDecoder))
            return false;
        // libx264 is preferred because the preset and crf set below are its own options. Their
        // results are not checked, so another H.264 encoder that lacks them keeps its defaults.
        const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
        if (!codec)
            codec = avcodec_find_encoder(AV_CODEC_ID_H264);
        if (!codec)
            return false;
        m_videoEncoder.reset(avcodec_alloc_context3(codec));
        const auto [width, height] = fittedSize(m_videoDecoder->width, m_videoDecoder->height, aim.lines);
        m_videoEncoder->width = width;
        m_videoEncoder->height = height;
        m_videoEncoder->pix_fmt = AV_PIX_FMT_YUV420P;
        AVRational rate = av_guess_frame_rate(m_input.get(), m_input->streams[m_videoIndex], nullptr);
        // At most the target's rate: a faster source drops frames onto its
        // grid, a slower one keeps its own rate rather than repeat frames.
        if (rate.num <= 0 || rate.den <= 0 || av_cmp_q(rate, AVRational{aim.fps, 1}) > 0)
            rate = {aim.fps, 1};
        // One tick is one frame slot: at 30 frames a second the time base is 1/30 and pts 45 is
        // shown at 1.5 s. scaleAndEncode relies on this when it fills slots.
        m_videoEncoder->time_base = av_inv_q(rate);
        m_videoEncoder->framerate = rate;
        // At most 60 frames lie between key frames, which is two seconds at 30 frames a second.
        m_videoEncoder->gop_size = 60;
        // MP4 keeps the codec's parameter sets in the file header instead of repeating them in the
        // stream. The flag only works when set before avcodec_open2.
        if (m_output->oformat->flags & AVFMT_GLOBALHEADER)
            m_videoEncoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        av_opt_set(m_videoEncoder->priv_data, "preset", "veryfast", 0);
        av_opt_set(m_videoEncoder->priv_data, "crf", "28", 0);
        if (avcodec_open2(m_videoEncoder.get(), codec, nullptr) < 0)
            return false;
        m_videoStream = avformat_new_stream(m_output.get(), nullptr);
        // Copied only after the encoder is open, because opening it is what produces the header
        // data the stream needs.
        if (!m_videoStream || avcodec_parameters_from_context(m_videoStream->codecpar, m_videoEncoder.get()) < 0)
            return false;
        // Only a wish: the muxer may pick another time base when the header is written, which is
        // why write rescales each packet.
        m_videoStream->time_base = m_videoEncoder->time_base;
        m_videoStream->avg_frame_rate = rate;
        m_scaled.reset(av_frame_alloc());
        m_scaled->format = AV_PIX_FMT_YUV420P;
        m_scaled->width = width;
        m_scaled->height = height;
        return av_frame_get_buffer(m_scaled.get(), 0) >= 0;
    }

    // False here does not fail the run: the caller gives up the sound and goes on with the
    // picture.
    bool openAudio()
    {
        if (!openDecoder(m_audioIndex, m_audioDecoder))
            return false;
        const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec)
            return false;
        m_audioEncoder.reset(avcodec_alloc_context3(codec));
        // Mono stays mono and everything wider is mixed down to stereo, so a source with 6
        // channels gives 2.
        const int channels = std::clamp(m_audioDecoder->ch_layout.nb_channels, 1, 2);
        av_channel_layout_default(&m_audioEncoder->ch_layout, channels);
        m_audioEncoder->sample_rate = m_audioDecoder->sample_rate > 0 ? m_audioDecoder->sample_rate : 44100;
        m_audioEncoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
        m_audioEncoder->bit_rate = 96000;
        // One tick is one sample, so m_nextAudioPts can simply count samples.
        m_audioEncoder->time_base = {1, m_audioEncoder->sample_rate};
        if (m_output->oformat->flags & AVFMT_GLOBALHEADER)
            m_audioEncoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(m_audioEncoder.get(), codec, nullptr) < 0)
            return false;
        m_audioStream = avformat_new_stream(m_output.get(), nullptr);
        if (!m_audioStream || avcodec_parameters_from_context(m_audioStream->codecpar, m_audioEncoder.get()) < 0)
            return false;
        m_audioStream->time_base = m_audioEncoder->time_base;
        SwrContext *resample = nullptr;
        if (swr_alloc_set_opts2(&resample, &m_audioEncoder->ch_layout, m_audioEncoder->sample_fmt,
                                m_audioEncoder->sample_rate, &m_audioDecoder->ch_layout, m_audioDecoder->sample_fmt,
                                m_audioDecoder->sample_rate, 0, nullptr) < 0 ||
            swr_init(resample) < 0) {
            // m_resample does not own the context yet, so it has to be freed by hand on this path.
            swr_free(&resample);
            return false;
        }
        m_resample.reset(resample);
        // Room for one sample is enough to begin with: av_audio_fifo_write enlarges the queue as
        // needed.
        m_fifo.reset(av_audio_fifo_alloc(m_audioEncoder->sample_fmt, channels, 1));
        return m_fifo != nullptr;
    }

    // One packet may yield no frame, one or several, so frames are taken until the decoder asks
    // for more input (EAGAIN) or is empty (EOF). A null packet starts the final drain.
    bool decode(AVCodecContext *decoder, const AVPacket *packet, bool video)
    {
        if (avcodec_send_packet(decoder, packet) < 0 && packet)
            return true; // a damaged packet is skipped
        FramePtr frame(av_frame_alloc());
        for (;;) {
            const int got = avcodec_receive_frame(decoder, frame.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return true;
            if (got < 0)
                return false;
            const bool ok = video ? scaleAndEncode(frame.get()) : resampleAndQueue(frame.get());
            av_frame_unref(frame.get());
            if (!ok)
                return false;
        }
    }

    // Whether a frame at `stamp` of `base` lies outside the kept part.
    bool outsideRange(std::int64_t stamp, AVRational base, std::int64_t duration = 0) const
    {
        // A frame without a stamp cannot be placed, so it is kept.
        if (stamp == AV_NOPTS_VALUE)
            return false;
        // The range includes its start and excludes its end. For 1000 to 2000 ms, a picture at
        // 1000 is kept and one at 2000 is dropped; 23 ms of sound at 990 reaches 1013 and is kept,
        // while at 970 it ends at 993 and is dropped.
        const qint64 fromMs = av_rescale_q(stamp, base, kMillis);
        if (m_endMs && fromMs >= *m_endMs)
            return true;
        // A picture from the start on; a piece of sound that reaches past it.
        return duration > 0 ? av_rescale_q(stamp + duration, base, kMillis) <= m_startMs : fromMs < m_startMs;
    }

    bool scaleAndEncode(const AVFrame *frame)
    {
        const AVRational source = m_input->streams[m_videoIndex]->time_base;
        std::int64_t pts = frame->best_effort_timestamp;
        if (outsideRange(pts, source))
            return true;
        // Moves the chosen start to zero; the range test above needs the unshifted stamp.
        if (pts != AV_NOPTS_VALUE)
            pts -= av_rescale_q(m_startMs, kMillis, source);
        pts = pts == AV_NOPTS_VALUE ? m_nextVideoPts : av_rescale_q(pts, source, m_videoEncoder->time_base);
        // A 60 fps source with a time base of 1/60 brought to 30 fps turns stamps 0, 1, 2, 3, 4
        // into slots 0, 1, 1, 2, 2. The second frame for slots 1 and 2 is dropped.
        if (pts < m_nextVideoPts) {
            if (frame->best_effort_timestamp != AV_NOPTS_VALUE)
                return true; // falls on a slot already filled: dropped to keep the rate
            pts = m_nextVideoPts;
        }
        // The call takes over the old context and returns it if the sizes and format still match;
        // otherwise it frees it and makes a new one. Releasing it first avoids a double free, and
        // a source that changes size midway still works.
        m_scale.reset(sws_getCachedContext(m_scale.release(), frame->width, frame->height,
                                           static_cast<AVPixelFormat>(frame->format), m_scaled->width,
                                           m_scaled->height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr,
                                           nullptr));
        // The encoder may still hold a reference to the pixels of an earlier frame. This gives
        // m_scaled a fresh buffer in that case, where writing straight into it would alter
        // pictures already queued.
        if (!m_scale || av_frame_make_writable(m_scaled.get()) < 0)
            return false;
        sws_scale(m_scale.get(), frame->data, frame->linesize, 0, frame->height, m_scaled->data, m_scaled->linesize);
        m_scaled->pts = pts;
        m_nextVideoPts = pts + 1;
        ++m_videoFrames;
        return encodeVideo(m_scaled.get());
    }

    // Serves both encoders. One frame may produce no packet or several, and a null frame drains
    // the encoder at the end.
    bool write(AVCodecContext *encoder, AVStream *stream, const AVFrame *frame)
    {
        if (avcodec_send_frame(encoder, frame) < 0)
            return false;
        std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
        for (;;) {
            const int got = avcodec_receive_packet(encoder, packet.get());
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                return true;
            if (got < 0)
                return false;
            av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            // The muxer takes over the packet's data and leaves the packet blank, so the loop can
            // reuse it without an unref. It also holds packets back to order sound and picture by
            // time.
            if (av_interleaved_write_frame(m_output.get(), packet.get()) < 0)
                return false;
        }
    }

    bool encodeVideo(const AVFrame *frame) { return write(m_videoEncoder.get(), m_videoStream, frame); }
    bool encodeAudio(const AVFrame *frame) { return write(m_audioEncoder.get(), m_audioStream, frame); }

    bool resampleAndQueue(const AVFrame *frame)
    {
        const AVRational base = m_input->streams[m_audioIndex]->time_base;
        const std::int64_t duration =
            frame->sample_rate > 0 ? av_rescale_q(frame->nb_samples, AVRational{1, frame->sample_rate}, base) : 0;
        // At least 1 is passed as the duration, because 0 would make outsideRange apply its rule
        // for pictures.
        if (outsideRange(frame->best_effort_timestamp, base, std::max<std::int64_t>(duration, 1)))
            return true;
        const int channels = m_audioEncoder->ch_layout.nb_channels;
        // Room for the new samples plus those the resampler still holds from earlier calls,
        // rounded up so that the conversion is not cut short.
        const int capacity = static_cast<int>(
            av_rescale_rnd(swr_get_delay(m_resample.get(), m_audioDecoder->sample_rate) + frame->nb_samples,
                           m_audioEncoder->sample_rate, m_audioDecoder->sample_rate, AV_ROUND_UP));
        uint8_t **samples = nullptr;
        if (av_samples_alloc_array_and_samples(&samples, nullptr, channels, capacity, m_audioEncoder->sample_fmt, 0) < 0)
            return false;
        const int converted = swr_convert(m_resample.get(), samples, capacity,
                                          const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
        bool ok = converted >= 0 &&
                  av_audio_fifo_write(m_fifo.get(), reinterpret_cast<void **>(samples), converted) == converted;
        // The first plane's pointer owns the sample data of all channels and the array is a
        // separate allocation, so both are freed, in this order, also after a failed conversion.
        av_freep(&samples[0]);
        av_freep(&samples);
        return ok && drainAudio(false);
    }

    // The encoder wants pieces of a fixed size, while decoders deliver their own. With a piece
    // size of 1024, a frame of 1152 samples sends one piece and leaves 128 queued. Only the last
    // call passes true, since just the final piece may be short.
    bool drainAudio(bool all)
    {
        // An encoder that accepts any size reports 0, and 1024 is used then.
        const int frameSize = m_audioEncoder->frame_size > 0 ? m_audioEncoder->frame_size : 1024;
        while (av_audio_fifo_size(m_fifo.get()) >= frameSize || (all && av_audio_fifo_size(m_fifo.get()) > 0)) {
            const int count = std::min(frameSize, av_audio_fifo_size(m_fifo.get()));
            FramePtr frame(av_frame_alloc());
            frame->nb_samples = count;
            av_channel_layout_copy(&frame->ch_layout, &m_audioEncoder->ch_layout);
            frame->format = m_audioEncoder->sample_fmt;
            frame->sample_rate = m_audioEncoder->sample_rate;
            if (av_frame_get_buffer(frame.get(), 0) < 0 ||
                av_audio_fifo_read(m_fifo.get(), reinterpret_cast<void **>(frame->data), count) < count)
                return false;
            frame->pts = m_nextAudioPts;
            m_nextAudioPts += count;
            if (!encodeAudio(frame.get()))
                return false;
        }
        return true;
    }

    std::unique_ptr<AVFormatContext, InputCloser> m_input;
    std::unique_ptr<AVFormatContext, OutputCloser> m_output;
    int m_videoIndex = -1;
    int m_audioIndex = -1;
    CodecPtr m_videoDecoder, m_videoEncoder, m_audioDecoder, m_audioEncoder;
    // Both streams belong to m_output and are freed with it.
    AVStream *m_videoStream = nullptr;
    AVStream *m_audioStream = nullptr;
    std::unique_ptr<SwsContext, ScaleCloser> m_scale;
    std::unique_ptr<SwrContext, ResampleCloser> m_resample;
    std::unique_ptr<AVAudioFifo, FifoCloser> m_fifo;
    FramePtr m_scaled;
    // The first free frame slot, in ticks of the video encoder. It only grows, so no two pictures
    // share a stamp.
    std::int64_t m_nextVideoPts = 0;
    std::int64_t m_nextAudioPts = 0;
    std::int64_t m_videoFrames = 0;
    qint64 m_startMs = 0;
    // Empty means up to the end of the source.
    std::optional<qint64> m_endMs;
    static constexpr AVRational kMillis{1, 1000};
};

} // namespace

bool MediaPreparationService::transcodeToMp4(const QString &source, const QString &target, VideoEncodeTarget aim,
                                             const std::atomic_bool *stop)
{
    // This setting is global to FFmpeg, so it silences its other users in the process too.
    av_log_set_level(AV_LOG_QUIET);
    // The inner block destroys the transcoder, and so closes the target, before the file is
    // removed.
    bool done = false;
    {
        Transcoder transcoder;
        done = transcoder.run(QFile::encodeName(source), QFile::encodeName(target), aim, stop);
    }
    if (!done)
        QFile::remove(target);
    return done;
}

} // namespace velmina
#else
// Built without FFmpeg (the Windows toolchain has none): no re-encode, so the
// caller sends the original file.
namespace velmina {

bool MediaPreparationService::transcodeToMp4(const QString &, const QString &, VideoEncodeTarget, const std::atomic_bool *)
{
    return false;
}

} // namespace velmina
#endif
