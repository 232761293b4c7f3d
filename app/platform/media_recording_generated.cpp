#include "platform/media_recording.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QtEndian>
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

namespace {

constexpr int kToneRate = 44'100;
constexpr double kToneFrequency = 440.0;
constexpr double kToneLevel = 0.3;

double toneSample(qint64 index) { return kToneLevel * std::sin(2 * M_PI * kToneFrequency * double(index) / kToneRate); }

bool writePlainWav(const QString &path, double seconds)
{
    const qint64 samples = std::max<qint64>(0, qint64(seconds * kToneRate));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray header(44, '\0');
    auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, header.data() + at); };
    auto put16 = [&](int at, quint16 v) { qToLittleEndian(v, header.data() + at); };
    header.replace(0, 4, "RIFF");
    put32(4, quint32(36 + samples * 2));
    header.replace(8, 8, "WAVEfmt ");
    put32(16, 16);
    put16(20, 1); // PCM
    put16(22, 1); // mono
    put32(24, kToneRate);
    put32(28, kToneRate * 2);
    put16(32, 2);
    put16(34, 16);
    header.replace(36, 4, "data");
    put32(40, quint32(samples * 2));
    QByteArray body(qsizetype(samples * 2), '\0');
    for (qint64 i = 0; i < samples; ++i)
        qToLittleEndian(qint16(toneSample(i) * 32767), body.data() + i * 2);
    return file.write(header) == header.size() && file.write(body) == body.size() && file.flush();
}

#ifdef VELMINA_HAVE_LIBAV
// AAC-LC in an MPEG-4 container through FFmpeg's own encoder.
bool writeAacTone(const QString &path, double seconds)
{
    const QByteArray name = QFile::encodeName(path);
    // The encoder's own statistics are of no use to anyone here.
    av_log_set_level(AV_LOG_ERROR);
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!codec)
        return false;
    AVFormatContext *out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, "ipod", name.constData()) < 0)
        return false;
    AVCodecContext *audio = avcodec_alloc_context3(codec);
    audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
    audio->sample_rate = kToneRate;
    av_channel_layout_default(&audio->ch_layout, 1);
    audio->time_base = {1, kToneRate};
    audio->bit_rate = 96'000;
    if (out->oformat->flags & AVFMT_GLOBALHEADER)
        audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    bool ok = avcodec_open2(audio, codec, nullptr) >= 0;
    AVStream *stream = ok ? avformat_new_stream(out, nullptr) : nullptr;
    if (stream) {
        avcodec_parameters_from_context(stream->codecpar, audio);
        stream->time_base = audio->time_base;
    }
    ok = ok && stream && avio_open(&out->pb, name.constData(), AVIO_FLAG_WRITE) >= 0 &&
         avformat_write_header(out, nullptr) >= 0;
    if (!ok) {
        avcodec_free_context(&audio);
        if (out->pb)
            avio_closep(&out->pb);
        avformat_free_context(out);
        return false;
    }
    AVPacket *packet = av_packet_alloc();
    const auto drain = [&] {
        while (avcodec_receive_packet(audio, packet) >= 0) {
            av_packet_rescale_ts(packet, audio->time_base, stream->time_base);
            packet->stream_index = stream->index;
            av_interleaved_write_frame(out, packet);
        }
    };
    const int frameSize = audio->frame_size > 0 ? audio->frame_size : 1024;
    // At least one frame, so that even the shortest recording is a file.
    const qint64 total = std::max<qint64>(frameSize, qint64(seconds * kToneRate));
    AVFrame *frame = av_frame_alloc();
    for (qint64 at = 0; at < total; at += frameSize) {
        frame->format = audio->sample_fmt;
        frame->sample_rate = audio->sample_rate;
        av_channel_layout_copy(&frame->ch_layout, &audio->ch_layout);
        frame->nb_samples = frameSize;
        av_frame_get_buffer(frame, 0);
        for (int s = 0; s < frameSize; ++s)
            reinterpret_cast<float *>(frame->data[0])[s] = at + s < total ? float(toneSample(at + s)) : 0.0f;
        frame->pts = at;
        avcodec_send_frame(audio, frame);
        drain();
        av_frame_unref(frame);
    }
    avcodec_send_frame(audio, nullptr);
    drain();
    av_write_trailer(out);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&audio);
    avio_closep(&out->pb);
    avformat_free_context(out);
    return QFileInfo(path).size() > 0;
}
#endif

class GeneratedAudioRecorder final : public AudioRecorder {
public:
    GeneratedAudioRecorder(Clock &clock, const GeneratedRecordingOptions &options)
        : m_clock(clock)
        , m_options(options)
    {
    }

    QCoro::Task<bool> hasPermission() override { co_return true; }
    QCoro::Task<bool> isEncoderSupported(AudioEncoder encoder) override
    {
#ifdef VELMINA_HAVE_LIBAV
        const bool aac = m_options.aac;
#else
        const bool aac = false; // no encoder for it in this build
#endif
        co_return encoder == AudioEncoder::aacLc ? aac : m_options.wav;
    }
    QCoro::Task<std::vector<CaptureDeviceInfo>> listInputDevices() override
    {
        co_return std::vector<CaptureDeviceInfo>{{QStringLiteral("generated-tone"), QStringLiteral("Tone"), LensDirection::external}};
    }
    QCoro::Task<> start(AudioRecordSettings settings, QString path) override
    {
        if (m_released || m_startedAt)
            throw CaptureError("the recorder is not idle");
        m_settings = settings;
        m_path = path;
        m_startedAt = m_clock.monotonic();
        m_next = 0;
        m_levels = m_clock.repeating(std::chrono::milliseconds(100), [this] {
            if (m_options.levels.empty() || !m_listener)
                return;
            const double level = m_options.levels[m_next % m_options.levels.size()];
            ++m_next;
            m_listener(level);
        });
        co_return;
    }
    void setLevelListener(std::function<void(double)> listener) override { m_listener = std::move(listener); }
    QCoro::Task<std::optional<QString>> stop() override
    {
        m_levels.reset();
        if (!m_startedAt)
            co_return std::nullopt;
        const double seconds = std::chrono::duration<double>(m_clock.monotonic() - *m_startedAt).count();
        m_startedAt.reset();
        if (!writeGeneratedTone(m_path, m_settings.encoder, seconds))
            throw CaptureError("the tone could not be written");
        co_return m_path;
    }
    void release() override
    {
        m_levels.reset();
        m_listener = {};
        m_released = true;
    }

private:
    Clock &m_clock;
    GeneratedRecordingOptions m_options;
    AudioRecordSettings m_settings;
    QString m_path;
    std::optional<Duration> m_startedAt;
    std::function<void(double)> m_listener;
    Timer m_levels;
    std::size_t m_next = 0;
    bool m_released = false;
};

class NoGeneratedCamera final : public CameraFacility {
public:
    QCoro::Task<std::vector<CaptureDeviceInfo>> cameras() override { co_return std::vector<CaptureDeviceInfo>{}; }
    std::unique_ptr<CameraConnection> open(const CaptureDeviceInfo &, QString) override { return nullptr; }
};

class GeneratedRecordingDevices final : public RecordingDevices {
public:
    GeneratedRecordingDevices(Clock &clock, GeneratedRecordingOptions options)
        : m_clock(clock)
        , m_options(std::move(options))
    {
    }
    QCoro::Task<MediaPermission> microphonePermission() override { co_return MediaPermission::granted; }
    QCoro::Task<MediaPermission> requestMicrophonePermission() override { co_return MediaPermission::granted; }
    QCoro::Task<MediaPermission> requestCameraPermission() override { co_return MediaPermission::granted; }
    std::unique_ptr<AudioRecorder> createAudioRecorder() override
    {
        return std::make_unique<GeneratedAudioRecorder>(m_clock, m_options);
    }
    CameraFacility &camera() override { return m_camera; }

private:
    Clock &m_clock;
    GeneratedRecordingOptions m_options;
    NoGeneratedCamera m_camera;
};

} // namespace

QString audioEncoderExtension(AudioEncoder encoder)
{
    return encoder == AudioEncoder::aacLc ? QStringLiteral("m4a") : QStringLiteral("wav");
}

bool writeGeneratedTone(const QString &path, AudioEncoder encoder, double seconds)
{
#ifdef VELMINA_HAVE_LIBAV
    if (encoder == AudioEncoder::aacLc)
        return writeAacTone(path, seconds);
#endif
    if (encoder == AudioEncoder::aacLc)
        return false;
    return writePlainWav(path, seconds);
}

std::unique_ptr<RecordingDevices> createGeneratedRecordingDevices(Clock &clock, GeneratedRecordingOptions options)
{
    return std::make_unique<GeneratedRecordingDevices>(clock, std::move(options));
}

} // namespace velmina
