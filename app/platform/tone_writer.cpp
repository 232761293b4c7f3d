/*
 * Synthesises a mono sine tone and encodes it frame by frame. writeTone looks up the encoder, lets
 * pickFormat and pickRate choose what it accepts, opens a LibavStreamFile with those settings,
 * then fills and sends frames until the length is reached. The file has to be finished before its
 * size is taken as the sign of success.
 */
#include "platform/tone_writer.h"

#include "platform/libav_stream_file.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <algorithm>
#include <cmath>

#ifdef VELMINA_HAVE_LIBAV
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
}
#endif

namespace velmina {

#ifdef VELMINA_HAVE_LIBAV
namespace {

AVSampleFormat pickFormat(const AVCodec *codec)
{
    if (!codec->sample_fmts)
        return AV_SAMPLE_FMT_S16;
    // The encoder's own order decides among the four formats the sample loop can write.
    for (const AVSampleFormat *f = codec->sample_fmts; *f != AV_SAMPLE_FMT_NONE; ++f)
        if (*f == AV_SAMPLE_FMT_FLTP || *f == AV_SAMPLE_FMT_FLT || *f == AV_SAMPLE_FMT_S16 || *f == AV_SAMPLE_FMT_S16P)
            return *f;
    return AV_SAMPLE_FMT_NONE;
}

int pickRate(const AVCodec *codec, int wanted)
{
    if (!codec->supported_samplerates)
        return wanted;
    int best = codec->supported_samplerates[0];
    // The list ends with 0. Wanting 44100 from 48000 and 24000 gives 48000, and on a tie the
    // earlier entry stays.
    for (const int *r = codec->supported_samplerates; *r; ++r)
        if (*r == wanted)
            return wanted;
        else if (std::abs(*r - wanted) < std::abs(best - wanted))
            best = *r;
    return best;
}

} // namespace
#endif

bool writeTone(const QString &path, const ToneSpec &spec)
{
#ifndef VELMINA_HAVE_LIBAV
    Q_UNUSED(path);
    Q_UNUSED(spec);
    return false;
#else
    const QByteArray name = QFile::encodeName(path);
    // The encoder's own statistics are of no use to anyone here.
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec *codec = avcodec_find_encoder_by_name(spec.encoder.toLatin1().constData());
    if (!codec)
        return false;
    const AVSampleFormat format = pickFormat(codec);
    if (format == AV_SAMPLE_FMT_NONE)
        return false;
    const auto file = LibavStreamFile::open(name, spec.muxer.toLatin1().constData(), codec, [&](AVCodecContext &audio) {
        audio.sample_fmt = format;
        // The rate may differ from the one asked for, so everything below counts with
        // audio->sample_rate.
        audio.sample_rate = pickRate(codec, spec.sampleRate);
        av_channel_layout_default(&audio.ch_layout, 1);
        audio.time_base = {1, audio.sample_rate};
        audio.bit_rate = spec.bitRate;
        audio.strict_std_compliance = FF_COMPLIANCE_EXPERIMENTAL;
    });
    if (!file)
        return false;
    AVCodecContext *audio = &file->codec();
    // Encoders such as PCM take any count and report 0, so 1024 serves as the chunk.
    const int frameSize = audio->frame_size > 0 ? audio->frame_size : 1024;
    // At least one frame, so that even the shortest tone is a file.
    const qint64 total = std::max<qint64>(frameSize, qint64(spec.seconds * audio->sample_rate));
    AVFrame *frame = av_frame_alloc();
    frame->format = audio->sample_fmt;
    frame->sample_rate = audio->sample_rate;
    av_channel_layout_copy(&frame->ch_layout, &audio->ch_layout);
    for (qint64 at = 0; at < total; at += frameSize) {
        const int count = int(std::min<qint64>(frameSize, total - at));
        // One second of PCM at 44100 ends with a chunk of 68 samples. An encoder with a fixed
        // frame of 1024 gets a full last frame instead, its other 956 samples silent.
        frame->nb_samples = audio->frame_size > 0 ? frameSize : count;
        av_frame_get_buffer(frame, 0);
        for (int s = 0; s < frame->nb_samples; ++s) {
            const double t = double(at + s) / audio->sample_rate;
            double level = at + s < total ? spec.level : 0.0;
            // Shaping multiplies a half sine over the whole length by a pulse between 0.2 and 1.0,
            // twice a second. Halfway through a one-second tone that is 1 times 0.6, so level 0.3
            // becomes 0.18.
            if (spec.shaped)
                level *= std::sin(M_PI * std::min(1.0, t / spec.seconds)) * (0.6 + 0.4 * std::sin(2 * M_PI * 2 * t));
            const double value = level * std::sin(2 * M_PI * spec.frequency * t);
            if (format == AV_SAMPLE_FMT_FLTP || format == AV_SAMPLE_FMT_FLT)
                reinterpret_cast<float *>(frame->data[0])[s] = float(value);
            else
                reinterpret_cast<int16_t *>(frame->data[0])[s] = int16_t(value * 32767);
        }
        // The time base is one sample, so the sample index is the timestamp.
        frame->pts = at;
        file->send(frame);
        av_frame_unref(frame);
        // Unreferencing resets the frame's fields, and the next av_frame_get_buffer needs them
        // again.
        frame->format = audio->sample_fmt;
        frame->sample_rate = audio->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &audio->ch_layout);
    }
    file->finish();
    av_frame_free(&frame);
    return QFileInfo(path).size() > 0;
#endif
}

} // namespace velmina
