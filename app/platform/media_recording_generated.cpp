/*
 * Stands in for microphone and camera with a computed tone and a painted pattern, both timed by
 * the injected clock. Nothing is captured while a recording runs: starting only notes the time,
 * and stopping turns the elapsed seconds into a file that a worker thread writes from scratch.
 * Repeating timers meanwhile feed the listeners with levels and preview frames. The recorders and
 * camera connections keep a reference to the clock, which must outlive them.
 */
#include "platform/media_recording.h"
#include "utils/async.h"
#include "utils/worker.h"

#include "platform/libav_stream_file.h"
#include "platform/tone_writer.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QtEndian>
#include <QtGui/QPainter>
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

namespace {

// The WAV and the AAC writer share these three values, so both encoders give the same tone.
constexpr int kToneRate = 44'100;
constexpr double kToneFrequency = 440.0;
constexpr double kToneLevel = 0.3;

// The sample at a position counted from the start. With the peak at 0.3, the 16-bit values reach
// about 9830 of 32767.
double toneSample(qint64 index) { return kToneLevel * std::sin(2 * M_PI * kToneFrequency * double(index) / kToneRate); }

bool writePlainWav(const QString &path, double seconds)
{
    // A negative length counts as zero and leaves a valid file with a header and no samples.
    const qint64 samples = std::max<qint64>(0, qint64(seconds * kToneRate));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray header(44, '\0');
    auto put32 = [&](int at, quint32 v) { qToLittleEndian(v, header.data() + at); };
    auto put16 = [&](int at, quint16 v) { qToLittleEndian(v, header.data() + at); };
    header.replace(0, 4, "RIFF");
    // The RIFF size leaves out its own first 8 bytes: one second is 44100 samples, so 88200 bytes
    // of data and 88236 here.
    put32(4, quint32(36 + samples * 2));
    header.replace(8, 8, "WAVEfmt ");
    put32(16, 16);
    put16(20, 1); // PCM
    put16(22, 1); // mono
    put32(24, kToneRate);
    // Bytes per second, then bytes per sample frame: one channel of two bytes.
    put32(28, kToneRate * 2);
    put16(32, 2);
    put16(34, 16);
    header.replace(36, 4, "data");
    put32(40, quint32(samples * 2));
    QByteArray body(qsizetype(samples * 2), '\0');
    for (qint64 i = 0; i < samples; ++i)
        qToLittleEndian(qint16(toneSample(i) * 32767), body.data() + i * 2);
    // The flush brings buffered data out now, so that a failing write shows in the result.
    return file.write(header) == header.size() && file.write(body) == body.size() && file.flush();
}

// AAC-LC in an MPEG-4 container through FFmpeg's own encoder.
bool writeAacTone(const QString &path, double seconds)
{
    ToneSpec spec;
    // FFmpeg's name for the MP4 variant used for .m4a files.
    spec.muxer = QStringLiteral("ipod");
    spec.encoder = QStringLiteral("aac");
    spec.seconds = seconds;
    spec.frequency = kToneFrequency;
    spec.sampleRate = kToneRate;
    spec.level = kToneLevel;
    return writeTone(path, spec);
}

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
        // A set start time doubles as the mark of a running recording. After stop() the recorder
        // can start again, after release() it cannot.
        if (m_released || m_startedAt)
            throw CaptureError("the recorder is not idle");
        // Of these settings only the encoder matters later; rate, channels and device do not
        // change the tone.
        m_settings = settings;
        m_path = path;
        m_startedAt = m_clock.monotonic();
        m_next = 0;
        m_levels = m_clock.repeating(std::chrono::milliseconds(100), [this] {
            if (m_options.levels.empty() || !m_listener)
                return;
            // The list repeats: with six levels, the seventh report takes index 6 % 6 = 0. The
            // position moves only while a listener is set.
            const double level = m_options.levels[m_next % m_options.levels.size()];
            ++m_next;
            m_listener(level);
        });
        co_return;
    }
    void setLevelListener(std::function<void(double)> listener) override { m_listener = std::move(listener); }
    // The tone is encoded on a worker: a long note's took the UI thread a
    // third of a second. What the wait resumes to is its own (the owner may
    // let the recorder go meanwhile), so nothing of the recorder is touched
    // after it.
    QCoro::Task<std::optional<QString>> stop() override
    {
        m_levels.reset();
        // Without a start, or on a second stop, there is no file to name.
        if (!m_startedAt)
            co_return std::nullopt;
        const double seconds = std::chrono::duration<double>(m_clock.monotonic() - *m_startedAt).count();
        // Cleared before the wait, so the recorder is idle again while the worker still writes.
        m_startedAt.reset();
        const QString path = m_path;
        const AudioEncoder encoder = m_settings.encoder;
        // The lambda holds copies, not `this`, since the recorder may be gone before the worker
        // ends.
        auto writing = runOnWorker<bool>([path, encoder, seconds] { return writeGeneratedTone(path, encoder, seconds); });
        if (!co_await std::move(writing))
            throw CaptureError("the tone could not be written");
        co_return path;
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

// The rate for preview and file when the settings name none.
constexpr int kPatternFps = 15;

// The pattern is square: the preset's shorter side.
int patternSide(ResolutionPreset preset)
{
    // Low gives 240, medium 480 and high 720. All are even, as the halved colour planes of the
    // video need.
    const QSize size = resolutionPresetSize(preset);
    return std::min(size.width(), size.height());
}

// The picture at a moment: a band of colour sweeping over a dark field
// with a bright disc circling the centre, so that every frame differs.
// Drawn for a side of 240 and scaled to `side`.
QImage paintPattern(double seconds, int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(QColor(24, 32, 48));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(side / 240.0, side / 240.0);
    // The band moves 60 units a second and starts over every 4 seconds. After 1 second it covers
    // 20 to 60; at 0 it is still outside the left edge.
    const double sweep = std::fmod(seconds * 60, 240.0);
    painter.fillRect(QRectF(sweep - 40, 0, 40, 240), QColor(40, 160, 220));
    // One turn takes 3 seconds. The disc reaches at most 70 + 26 = 96 units from the centre, so it
    // stays inside the 120 available.
    const double angle = seconds * 2 * M_PI / 3;
    const QPointF centre(120 + 70 * std::cos(angle), 120 + 70 * std::sin(angle));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(250, 200, 60));
    painter.drawEllipse(centre, 26, 26);
    return image;
}

#ifdef VELMINA_HAVE_LIBAV
// The pattern from 0 to `seconds` as H.264 in an MP4 file, at the
// settings' side, rate and bit rate.
bool writePatternVideo(const QString &path, double seconds, const CameraSettings &settings)
{
    const int side = patternSide(settings.resolution);
    // The lower bound keeps a rate of 0 out of the time base and the divisions below.
    const int fps = std::clamp(settings.fps.value_or(kPatternFps), 1, 60);
    av_log_set_level(AV_LOG_ERROR);
    const QByteArray name = QFile::encodeName(path);
    // libx264 is preferred; otherwise any H.264 encoder of the FFmpeg build will do.
    const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!codec)
        return false;
    const auto file = LibavStreamFile::open(name, "mp4", codec, [&](AVCodecContext &video) {
        video.width = side;
        video.height = side;
        video.pix_fmt = AV_PIX_FMT_YUV420P;
        // One tick is one frame, which lets the frame's index serve as its timestamp.
        video.time_base = {1, fps};
        video.framerate = {fps, 1};
        // At most one second between key frames.
        video.gop_size = fps;
        video.bit_rate = settings.videoBitRate.value_or(300'000);
    });
    if (!file)
        return false;
    const AVCodecContext *video = &file->codec();
    AVFrame *frame = av_frame_alloc();
    frame->format = video->pix_fmt;
    frame->width = side;
    frame->height = side;
    av_frame_get_buffer(frame, 0);
    // Even a recording of no length gets one frame. Half a second at 15 frames gives 7.5, rounded
    // to 8.
    const int frames = std::max(1, int(std::lround(seconds * fps)));
    for (int index = 0; index < frames; ++index) {
        // The encoder may still hold the buffer of the frame sent before; this gives the frame a
        // fresh copy in that case, so that painting does not alter it.
        av_frame_make_writable(frame);
        const QImage image = paintPattern(double(index) / fps, side);
        // RGB to YUV 4:2:0 by the BT.601 sums.
        for (int y = 0; y < side; ++y) {
            const QRgb *row = reinterpret_cast<const QRgb *>(image.constScanLine(y));
            for (int x = 0; x < side; ++x) {
                const int r = qRed(row[x]), g = qGreen(row[x]), b = qBlue(row[x]);
                // Luma in the limited range: black gives 16, and white gives (220 * 255 + 128) >>
                // 8 = 219, plus 16 = 235.
                frame->data[0][y * frame->linesize[0] + x] = uint8_t(((66 * r + 129 * g + 25 * b + 128) >> 8) + 16);
                // Each 2 x 2 block takes its colour from its top left pixel, without averaging.
                if (y % 2 == 0 && x % 2 == 0) {
                    // The three factors add up to zero in both sums, so any grey lands on the
                    // neutral 128.
                    frame->data[1][(y / 2) * frame->linesize[1] + x / 2] =
                        uint8_t(((-38 * r - 74 * g + 112 * b + 128) >> 8) + 128);
                    frame->data[2][(y / 2) * frame->linesize[2] + x / 2] =
                        uint8_t(((112 * r - 94 * g - 18 * b + 128) >> 8) + 128);
                }
            }
        }
        frame->pts = index;
        file->send(frame);
    }
    file->finish();
    av_frame_free(&frame);
    // Neither send() nor finish() returns a result, so success is judged by the file having
    // content.
    return QFileInfo(path).size() > 0;
}
#endif

// A camera whose preview and recording are separate: the preview is painted on a timer from the
// moment of opening, while a recorded file is painted anew from second 0 and so does not show the
// same moments.
class GeneratedCameraConnection final : public CameraConnection {
public:
    GeneratedCameraConnection(Clock &clock, QString folder, CameraSettings settings, bool fails)
        : m_clock(clock)
        , m_folder(std::move(folder))
        , m_settings(settings)
        , m_fails(fails)
    {
    }
    QCoro::Task<> initialize() override
    {
        // Decided when the connection was made, so trying again on the same one fails too; a new
        // connection is needed.
        if (m_fails)
            throw CaptureError("the camera is busy");
        m_initialized = true;
        m_openedAt = m_clock.monotonic();
        const int side = patternSide(m_settings.resolution);
        // Gives currentFrame() and takePicture() a picture before the timer first fires.
        m_frame = paintPattern(0, side);
        const int fps = std::clamp(m_settings.fps.value_or(kPatternFps), 1, 60);
        m_frames = m_clock.repeating(std::chrono::milliseconds(1000 / fps), [this, side] {
            // The frame is stored before the listener is called, which can therefore fetch it with
            // currentFrame().
            m_frame = paintPattern(std::chrono::duration<double>(m_clock.monotonic() - m_openedAt).count(), side);
            if (m_listener)
                m_listener();
        });
        co_return;
    }
    bool isInitialized() const override { return m_initialized; }
    QCoro::Task<> startVideoRecording() override
    {
        if (!m_initialized)
            throw CaptureError("the camera is not open");
        // Calling this during a recording moves its start to now.
        m_recordingSince = m_clock.monotonic();
        co_return;
    }
    bool isRecordingVideo() const override { return m_recordingSince.has_value(); }
    // The video is encoded on a worker, as the recorder's tone is, and
    // nothing of the connection is touched after the wait.
    QCoro::Task<QString> stopVideoRecording() override
    {
        if (!m_recordingSince)
            throw CaptureError("not recording");
        // Unused in a build without FFmpeg, where stopping ends in the error below.
        [[maybe_unused]] const double seconds = std::chrono::duration<double>(m_clock.monotonic() - *m_recordingSince).count();
        m_recordingSince.reset();
        QDir().mkpath(m_folder);
        const QString path = m_folder + QStringLiteral("/vl_circle_") + QString::number(m_clock.nowMicros()) +
                             QStringLiteral(".mp4");
        // NewOnly fails on an existing file. The empty file thus reserves the name until the
        // worker fills it, and an earlier recording is not overwritten.
        QFile claim(path);
        if (!claim.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw CaptureError("the video's file could not be made");
        claim.close();
#ifdef VELMINA_HAVE_LIBAV
        auto writing = runOnWorker<bool>(
            [path, seconds, settings = m_settings] { return writePatternVideo(path, seconds, settings); });
        const bool written = co_await std::move(writing);
#else
        const bool written = false;
#endif
        if (!written) {
            // Take the reserved file away again, so that a failure leaves no empty or partial
            // video behind.
            QFile::remove(path);
            throw CaptureError("the video could not be written");
        }
        co_return path;
    }
    QCoro::Task<QString> takePicture() override
    {
        if (!m_initialized)
            throw CaptureError("the camera is not open");
        QDir().mkpath(m_folder);
        const QString path = m_folder + QStringLiteral("/vl_photo_") + QString::number(m_clock.nowMicros()) +
                             QStringLiteral(".jpg");
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw CaptureError("the photo's file could not be made");
        // Saves the latest preview frame, a square of the preset's shorter side, at JPEG quality
        // 90.
        const bool written = m_frame.save(&out, "JPEG", 90);
        out.close();
        if (!written) {
            QFile::remove(path);
            throw CaptureError("the photo could not be written");
        }
        co_return path;
    }
    QCoro::Task<> setTorch(bool on) override
    {
        // Only remembered; the pattern does not change with it.
        torch = on;
        co_return;
    }
    QImage currentFrame() const override { return m_frame; }
    void setFrameListener(std::function<void()> listener) override { m_listener = std::move(listener); }
    QCoro::Task<> dispose() override
    {
        // The timer's callback uses `this`, so it is ended first. A recording still running is
        // dropped without a file.
        m_frames.reset();
        m_listener = {};
        m_initialized = false;
        m_recordingSince.reset();
        co_return;
    }
    bool torch = false;

private:
    Clock &m_clock;
    QString m_folder;
    CameraSettings m_settings;
    bool m_fails;
    bool m_initialized = false;
    Duration m_openedAt{};
    std::optional<Duration> m_recordingSince;
    QImage m_frame;
    Timer m_frames;
    std::function<void()> m_listener;
};

class GeneratedCamera final : public CameraFacility {
public:
    GeneratedCamera(Clock &clock, int failingOpens)
        : m_clock(clock)
        , m_failuresLeft(failingOpens)
    {
    }
    QCoro::Task<std::vector<CaptureDeviceInfo>> cameras() override
    {
        co_return std::vector<CaptureDeviceInfo>{
            {QStringLiteral("generated-front"), QStringLiteral("Pattern (front)"), LensDirection::front},
            {QStringLiteral("generated-back"), QStringLiteral("Pattern (back)"), LensDirection::back}};
    }
    std::unique_ptr<CameraConnection> open(const CaptureDeviceInfo &, QString folder, CameraSettings settings) override
    {
        // The count goes down here, but the failure shows only in initialize(). With 2 failing
        // opens, the first two connections throw and the third works. The device asked for makes
        // no difference to the picture.
        const bool fails = m_failuresLeft > 0;
        if (fails)
            --m_failuresLeft;
        return std::make_unique<GeneratedCameraConnection>(m_clock, std::move(folder), settings, fails);
    }

private:
    Clock &m_clock;
    int m_failuresLeft;
};

class GeneratedRecordingDevices final : public RecordingDevices {
public:
    GeneratedRecordingDevices(Clock &clock, GeneratedRecordingOptions options)
        : m_clock(clock)
        , m_options(std::move(options))
        , m_camera(clock, m_options.failingCameraOpens)
    {
    }
    QCoro::Task<MediaPermission> microphonePermission() override { co_return MediaPermission::granted; }
    QCoro::Task<MediaPermission> requestMicrophonePermission() override { co_return MediaPermission::granted; }
    QCoro::Task<MediaPermission> requestCameraPermission() override { co_return MediaPermission::granted; }
    std::unique_ptr<AudioRecorder> createAudioRecorder() override
    {
        // Each recorder gets its own copy of the options and starts at the first level.
        return std::make_unique<GeneratedAudioRecorder>(m_clock, m_options);
    }
    // The same camera object every time, so the count of failing opens runs on across callers.
    CameraFacility &camera() override { return m_camera; }

private:
    Clock &m_clock;
    GeneratedRecordingOptions m_options;
    GeneratedCamera m_camera;
};

} // namespace

QSize resolutionPresetSize(ResolutionPreset preset)
{
    switch (preset) {
    case ResolutionPreset::low: return {320, 240};
    case ResolutionPreset::medium: return {720, 480};
    case ResolutionPreset::high: return {1280, 720};
    }
    // Reached only by a value outside the enumeration, which is treated as medium.
    return {720, 480};
}

QString audioEncoderExtension(AudioEncoder encoder)
{
    return encoder == AudioEncoder::aacLc ? QStringLiteral("m4a") : QStringLiteral("wav");
}

bool writeGeneratedTone(const QString &path, AudioEncoder encoder, double seconds)
{
    // Without FFmpeg there is no AAC encoder and the tone writer says so.
    if (encoder == AudioEncoder::aacLc)
        return writeAacTone(path, seconds);
    // Needs no FFmpeg, so WAV works in every build.
    return writePlainWav(path, seconds);
}

std::unique_ptr<RecordingDevices> createGeneratedRecordingDevices(Clock &clock, GeneratedRecordingOptions options)
{
    return std::make_unique<GeneratedRecordingDevices>(clock, std::move(options));
}

} // namespace velmina
