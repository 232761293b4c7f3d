/*
 * Captures sound, video, photos and live frames through Qt Multimedia and hands them out through
 * the interfaces of the included header. The audio recorder and the camera connection each keep a
 * capture session that points to parts they own themselves, so a part is built, put into the
 * session, and taken out before it is deleted. Qt reports starts, stops and saved photos by
 * signals; coroutines wait for them through a shared completion that a signal or a five second
 * timer completes. A wait answers true, false, or none when the watched object was deleted
 * meanwhile, and after none the owner's members must not be touched. A camera is initialized
 * first, used next and disposed last.
 */
#include "platform/media_recording.h"

#include "utils/completion.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtMultimedia/QAudioDevice>
#include <QtMultimedia/QAudioInput>
#include <QtMultimedia/QAudioSource>
#include <QtMultimedia/QCamera>
#include <QtMultimedia/QCameraFormat>
#include <QtMultimedia/QCameraDevice>
#include <QtMultimedia/QMediaCaptureSession>
#include <QtMultimedia/QMediaDevices>
#include <QtMultimedia/QMediaFormat>
#include <QtMultimedia/QImageCapture>
#include <QtMultimedia/QMediaRecorder>
#include <QtMultimedia/QVideoFrame>
#include <QtMultimedia/QVideoSink>
#include <cmath>
#include <limits>
#include <optional>

namespace velmina {

namespace {

// Any encoder other than AAC-LC falls to uncompressed Wave. The support check and the recorder
// both build their format here, so what was probed is what gets recorded.
QMediaFormat formatFor(AudioEncoder encoder)
{
    QMediaFormat format;
    if (encoder == AudioEncoder::aacLc) {
        format.setFileFormat(QMediaFormat::Mpeg4Audio);
        format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
    } else {
        format.setFileFormat(QMediaFormat::Wave);
        format.setAudioCodec(QMediaFormat::AudioCodec::Wave);
    }
    return format;
}

bool formatEncodes(AudioEncoder encoder)
{
    const QMediaFormat format = formatFor(encoder);
    QMediaFormat probe;
    if (!probe.supportedFileFormats(QMediaFormat::Encode).contains(format.fileFormat()))
        return false;
    // The codec list depends on the file format set on the probe, so the container is checked and
    // set first. A codec that exists but does not fit this container is therefore not reported as
    // supported.
    probe.setFileFormat(format.fileFormat());
    return probe.supportedAudioCodecs(QMediaFormat::Encode).contains(format.audioCodec());
}

// The level of 16-bit samples as RMS in dBFS; minus infinity for silence.
double rmsDbfs(const QByteArray &bytes)
{
    const auto *samples = reinterpret_cast<const qint16 *>(bytes.constData());
    // Two bytes make a sample; an odd byte at the end is left out by the integer division. Five
    // bytes, for example, give two samples.
    const qsizetype count = bytes.size() / 2;
    if (count == 0)
        return -std::numeric_limits<double>::infinity();
    double sum = 0;
    for (qsizetype i = 0; i < count; ++i) {
        // Scales to -1.0 up to just under 1.0. A buffer filled with 16384 gives v = 0.5, a mean
        // square of 0.25, an RMS of 0.5 and so about -6.02 dBFS; one filled with -32768 gives 0
        // dBFS.
        const double v = samples[i] / 32768.0;
        sum += v * v;
    }
    const double rms = std::sqrt(sum / double(count));
    return rms > 0 ? 20 * std::log10(rms) : -std::numeric_limits<double>::infinity();
}

// A recorder or a camera connection is deleted by its owner (a sheet that
// closed, a page that went) while one of its waits may still be pending: a
// wait ends on its own timer at the latest. Each wait watches the Qt object
// it waits on, which the recorder or the connection owns and lets go with
// itself, and answers none when that went meanwhile: what resumes then
// touches nothing of its owner. Otherwise the wait's own answer.
QCoro::Task<std::optional<bool>> waitWhileLives(QObject *watched, std::shared_ptr<Completion<bool>> done)
{
    // The QPointer turns null by itself when the object is destroyed. It has to be made before the
    // wait suspends, because afterwards the raw pointer may already dangle and could not be
    // tested.
    QPointer<QObject> guard(watched);
    auto waiting = done->wait();
    const bool answer = co_await std::move(waiting);
    if (!guard)
        co_return std::nullopt;
    co_return answer;
}

// Waits until the recorder leaves the state it is in, or fails; none when
// the recorder went meanwhile.
QCoro::Task<std::optional<bool>> recorderReaches(QMediaRecorder *recorder, QMediaRecorder::RecorderState wanted)
{
    // A recorder already in the wanted state sends no further change. Without this check, stopping
    // one that is stopped already would sit out the whole timeout.
    if (recorder->recorderState() == wanted)
        co_return true;
    // Shared, because the handlers may hold it after this coroutine has moved on; it lives until
    // the last of them is gone.
    auto done = std::make_shared<Completion<bool>>();
    auto changed = QObject::connect(recorder, &QMediaRecorder::recorderStateChanged, recorder,
                                    [done, wanted](QMediaRecorder::RecorderState now) {
                                        if (now == wanted)
                                            done->complete(true);
                                    });
    auto failed = QObject::connect(recorder, &QMediaRecorder::errorOccurred, recorder,
                                   [done](QMediaRecorder::Error, const QString &) { done->complete(false); });
    // The timer is a local of the coroutine, so it and its connection go when the wait is over. A
    // recorder that neither changes state nor reports an error reads as false after five seconds.
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, [done] { done->complete(false); });
    timeout.start(5000);
    auto waiting = waitWhileLives(recorder, done);
    const std::optional<bool> reached = co_await std::move(waiting);
    // The same recorder is waited on once for the start and again for the stop, so handlers left
    // behind would pile up on it. If the recorder is gone, its connections went with it.
    if (reached) {
        QObject::disconnect(changed);
        QObject::disconnect(failed);
    }
    co_return reached;
}

// One recording at a time: start() builds the input and the recorder, stop() ends the recording
// but keeps both, and release() takes them apart. The level meter runs beside the recorder with an
// audio source of its own.
class QtAudioRecorder final : public AudioRecorder {
public:
    // Answered by whether an input device is present; the user is not asked anything here.
    QCoro::Task<bool> hasPermission() override { co_return !QMediaDevices::audioInputs().isEmpty(); }
    QCoro::Task<bool> isEncoderSupported(AudioEncoder encoder) override { co_return formatEncodes(encoder); }
    QCoro::Task<std::vector<CaptureDeviceInfo>> listInputDevices() override
    {
        std::vector<CaptureDeviceInfo> devices;
        // The id is turned into text the same way in start(), which compares the two. The lens
        // direction means nothing for a microphone and is just filled in.
        for (const QAudioDevice &device : QMediaDevices::audioInputs())
            devices.push_back({QString::fromUtf8(device.id()), device.description(), LensDirection::external});
        co_return devices;
    }
    QCoro::Task<> start(AudioRecordSettings settings, QString path) override
    {
        // The default input stands unless a listed device has the requested id, so an id that is
        // no longer present records from the default. The null check below then covers a machine
        // without any input.
        QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (settings.deviceId)
            for (const QAudioDevice &candidate : QMediaDevices::audioInputs())
                if (QString::fromUtf8(candidate.id()) == *settings.deviceId)
                    device = candidate;
        if (device.isNull())
            throw CaptureError("no microphone");
        m_input = std::make_unique<QAudioInput>(device);
        m_session.setAudioInput(m_input.get());
        m_recorder = std::make_unique<QMediaRecorder>();
        m_session.setRecorder(m_recorder.get());
        m_recorder->setMediaFormat(formatFor(settings.encoder));
        m_recorder->setAudioBitRate(settings.bitRate);
        m_recorder->setAudioSampleRate(settings.sampleRate);
        m_recorder->setAudioChannelCount(settings.channels);
        m_recorder->setQuality(QMediaRecorder::HighQuality);
        m_recorder->setOutputLocation(QUrl::fromLocalFile(path));
        // Kept for stop(), which falls back to it when the recorder names no actual location.
        m_path = path;
        m_recorder->record();
        auto reaching = recorderReaches(m_recorder.get(), QMediaRecorder::RecordingState);
        // release() may delete the recorder during this wait. The none case has to be handled
        // before the error text is read, since that goes through m_recorder.
        const std::optional<bool> recording = co_await std::move(reaching);
        // A cancel before the microphone started lets the recorder go, and
        // its owner deletes it, before this wait's timer ends it.
        if (!recording)
            throw CaptureError("the recorder was let go before the recording started");
        if (!*recording)
            throw CaptureError(m_recorder->errorString().toStdString());
        // The levels come from a reader of their own on the same input.
        QAudioFormat format;
        // rmsDbfs() reads 16-bit samples, so the sample format here must stay Int16. At 16000 mono
        // samples a second, a 100 ms tick brings about 1600 samples, or 3200 bytes.
        format.setSampleRate(16'000);
        format.setChannelCount(1);
        format.setSampleFormat(QAudioFormat::Int16);
        m_levelSource = std::make_unique<QAudioSource>(device, format);
        // The stream belongs to the audio source and dies with it. It is null when the source
        // could not start; the recording then goes on without levels.
        m_levelStream = m_levelSource->start();
        m_levelTimer = std::make_unique<QTimer>();
        QObject::connect(m_levelTimer.get(), &QTimer::timeout, [this] {
            if (!m_levelStream)
                return;
            // Reading everything empties the stream, so a level covers the time since the tick
            // before. A tick that finds no data reports minus infinity, the same as silence.
            const double level = rmsDbfs(m_levelStream->readAll());
            if (m_listener)
                m_listener(level);
        });
        m_levelTimer->start(100);
    }
    void setLevelListener(std::function<void(double)> listener) override { m_listener = std::move(listener); }
    QCoro::Task<std::optional<QString>> stop() override
    {
        // Runs before the recorder is checked, so stop() without a start just answers none.
        stopLevels();
        if (!m_recorder)
            co_return std::nullopt;
        m_recorder->stop();
        auto reaching = recorderReaches(m_recorder.get(), QMediaRecorder::StoppedState);
        const std::optional<bool> stopped = co_await std::move(reaching);
        if (!stopped)
            throw CaptureError("the recorder was let go before the recording stopped");
        if (!*stopped)
            throw CaptureError("the recording did not stop");
        const QString written = m_recorder->actualLocation().toLocalFile();
        co_return written.isEmpty() ? m_path : written;
    }
    // Does not wait for the recorder to finish. A start() or stop() still waiting gets none once
    // its wait ends, because the recorder it watched is deleted here.
    void release() override
    {
        stopLevels();
        m_listener = {};
        if (m_recorder && m_recorder->recorderState() != QMediaRecorder::StoppedState)
            m_recorder->stop();
        // The session holds plain pointers, so they are cleared before the objects behind them are
        // deleted.
        m_session.setRecorder(nullptr);
        m_session.setAudioInput(nullptr);
        m_recorder.reset();
        m_input.reset();
    }

private:
    void stopLevels()
    {
        // The timer goes first so that no tick can read the stream any more. The stream pointer is
        // cleared before the source that owns it is deleted.
        m_levelTimer.reset();
        if (m_levelSource)
            m_levelSource->stop();
        m_levelStream = nullptr;
        m_levelSource.reset();
    }

    // Declared first and so destroyed last: the recorder and the input go while the session still
    // stands, also when release() was not called.
    QMediaCaptureSession m_session;
    std::unique_ptr<QAudioInput> m_input;
    std::unique_ptr<QMediaRecorder> m_recorder;
    std::unique_ptr<QAudioSource> m_levelSource;
    QIODevice *m_levelStream = nullptr;
    std::unique_ptr<QTimer> m_levelTimer;
    std::function<void(double)> m_listener;
    QString m_path;
};

// initialize() puts the camera into the session, and recording, photos and frames all draw on that
// one session. dispose() takes everything out again; waits still pending then end with none.
class QtCameraConnection final : public CameraConnection {
public:
    QtCameraConnection(const QCameraDevice &device, QString folder, CameraSettings settings)
        : m_device(device)
        , m_folder(std::move(folder))
        , m_settings(settings)
    {
    }
    QCoro::Task<> initialize() override
    {
        m_camera = std::make_unique<QCamera>(m_device);
        // No format comes back when the device lists none; the camera then keeps its own default.
        if (const std::optional<QCameraFormat> format = formatFor(m_device, m_settings))
            m_camera->setCameraFormat(*format);
        m_session.setCamera(m_camera.get());
        // A silent recording opens no microphone at all.
        if (m_settings.audio) {
            m_audio = std::make_unique<QAudioInput>();
            m_session.setAudioInput(m_audio.get());
        }
        m_session.setVideoSink(&m_sink);
        QObject::connect(&m_sink, &QVideoSink::videoFrameChanged, [this](const QVideoFrame &frame) {
            // The image is stored before the listener is called, because the listener gets no
            // frame and has to fetch it through currentFrame(). The conversion runs for every
            // frame, with or without a listener.
            m_frame = frame.toImage();
            if (m_frameListener)
                m_frameListener();
        });
        auto done = std::make_shared<Completion<bool>>();
        // Connected before the camera is started, so that a camera that becomes active at once is
        // not missed.
        QObject::connect(m_camera.get(), &QCamera::activeChanged, [done](bool active) {
            if (active)
                done->complete(true);
        });
        QObject::connect(m_camera.get(), &QCamera::errorOccurred,
                         [done](QCamera::Error, const QString &) { done->complete(false); });
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, [done] { done->complete(false); });
        timeout.start(5000);
        m_camera->start();
        auto waiting = waitWhileLives(m_camera.get(), done);
        const std::optional<bool> opened = co_await std::move(waiting);
        if (!opened)
            throw CaptureError("the camera was let go before it opened");
        if (!*opened)
            throw CaptureError("the camera did not open");
        m_initialized = true;
    }
    bool isInitialized() const override { return m_initialized; }
    QCoro::Task<> startVideoRecording() override
    {
        // A new recorder for each recording. It stays after the stop, so a repeated stop finds it
        // stopped and answers with the same file.
        m_recorder = std::make_unique<QMediaRecorder>();
        m_session.setRecorder(m_recorder.get());
        QMediaFormat format;
        format.setFileFormat(QMediaFormat::MPEG4);
        format.setVideoCodec(QMediaFormat::VideoCodec::H264);
        // An audio codec is named only if initialize() has put a microphone into the session,
        // which hangs on the same setting.
        if (m_settings.audio)
            format.setAudioCodec(QMediaFormat::AudioCodec::AAC);
        m_recorder->setMediaFormat(format);
        m_recorder->setQuality(m_settings.resolution == ResolutionPreset::low ? QMediaRecorder::LowQuality
                                                                              : QMediaRecorder::NormalQuality);
        m_recorder->setVideoResolution(resolutionPresetSize(m_settings.resolution));
        if (m_settings.fps)
            m_recorder->setVideoFrameRate(*m_settings.fps);
        if (m_settings.videoBitRate) {
            // The bit rate counts only in a bit rate mode; in Qt's default mode the quality set
            // above decides.
            m_recorder->setEncodingMode(QMediaRecorder::AverageBitRateEncoding);
            m_recorder->setVideoBitRate(*m_settings.videoBitRate);
        }
        // The name is claimed first so that no other file is ever written over.
        QDir().mkpath(m_folder);
        m_path.clear();
        // The time is read anew for each try and a suffix is added from the second on:
        // vl_circle_1700000000000.mp4, then for example vl_circle_1700000000001_1.mp4. A folder
        // that cannot be written to uses up all eight tries and ends in the error below.
        for (int attempt = 0; attempt < 8 && m_path.isEmpty(); ++attempt) {
            const QString candidate = m_folder + QStringLiteral("/vl_circle_") +
                                      QString::number(QDateTime::currentMSecsSinceEpoch()) +
                                      (attempt ? QStringLiteral("_%1").arg(attempt) : QString()) +
                                      QStringLiteral(".mp4");
            QFile claim(candidate);
            // NewOnly makes the open fail if the file exists, so checking and creating are one
            // step. The handle closes at the end of the pass, and the empty file keeps the name
            // for the recorder.
            if (claim.open(QIODevice::WriteOnly | QIODevice::NewOnly))
                m_path = candidate;
        }
        if (m_path.isEmpty())
            throw CaptureError("the video's file could not be made");
        m_recorder->setOutputLocation(QUrl::fromLocalFile(m_path));
        m_recorder->record();
        auto reaching = recorderReaches(m_recorder.get(), QMediaRecorder::RecordingState);
        const std::optional<bool> recording = co_await std::move(reaching);
        if (!recording)
            throw CaptureError("the camera was let go before the video recording started");
        if (!*recording)
            throw CaptureError("the video recording did not start");
    }
    bool isRecordingVideo() const override
    {
        return m_recorder && m_recorder->recorderState() == QMediaRecorder::RecordingState;
    }
    QCoro::Task<QString> stopVideoRecording() override
    {
        if (!m_recorder)
            throw CaptureError("not recording");
        m_recorder->stop();
        auto reaching = recorderReaches(m_recorder.get(), QMediaRecorder::StoppedState);
        const std::optional<bool> stopped = co_await std::move(reaching);
        if (!stopped)
            throw CaptureError("the camera was let go before the video recording stopped");
        if (!*stopped)
            throw CaptureError("the video recording did not stop");
        const QString written = m_recorder->actualLocation().toLocalFile();
        co_return written.isEmpty() ? m_path : written;
    }
    QCoro::Task<QString> takePicture() override
    {
        if (!m_initialized)
            throw CaptureError("the camera is not open");
        // Made at the first photo and reused until dispose(), which is why the handlers of each
        // photo have to be removed after it.
        if (!m_capture) {
            m_capture = std::make_unique<QImageCapture>();
            m_capture->setFileFormat(QImageCapture::JPEG);
            m_session.setImageCapture(m_capture.get());
        }
        // The name is claimed first so that no other file is ever written over.
        QDir().mkpath(m_folder);
        const QString path = m_folder + QStringLiteral("/vl_photo_") +
                             QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral(".jpg");
        QFile claim(path);
        // There is a single try here, so a second photo in the same millisecond is refused instead
        // of replacing the first.
        if (!claim.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw CaptureError("the photo's file could not be made");
        claim.close();
        auto done = std::make_shared<Completion<bool>>();
        QObject::connect(m_capture.get(), &QImageCapture::imageSaved,
                         [done](int, const QString &) { done->complete(true); });
        QObject::connect(m_capture.get(), &QImageCapture::errorOccurred,
                         [done](int, QImageCapture::Error, const QString &) { done->complete(false); });
        QTimer timeout;
        timeout.setSingleShot(true);
        QObject::connect(&timeout, &QTimer::timeout, [done] { done->complete(false); });
        timeout.start(5000);
        m_capture->captureToFile(path);
        auto waiting = waitWhileLives(m_capture.get(), done);
        const std::optional<bool> saved = co_await std::move(waiting);
        if (!saved) {
            // The path is a local of the coroutine, so the claimed file can be removed even though
            // the connection may be gone.
            QFile::remove(path);
            throw CaptureError("the camera was let go before the photo was saved");
        }
        // Otherwise the next photo's signals would also reach this photo's completion.
        QObject::disconnect(m_capture.get(), nullptr, nullptr, nullptr);
        // The claim has already created the file, so its existence proves nothing; only a size
        // above zero shows that a picture was written.
        if (!*saved || QFileInfo(path).size() <= 0) {
            QFile::remove(path);
            throw CaptureError("the photo could not be taken");
        }
        co_return path;
    }
    QCoro::Task<> setTorch(bool on) override
    {
        if (!m_camera || !m_camera->isTorchModeSupported(QCamera::TorchOn))
            throw CaptureError("no torch");
        m_camera->setTorchMode(on ? QCamera::TorchOn : QCamera::TorchOff);
        co_return;
    }
    QImage currentFrame() const override { return m_frame; }
    void setFrameListener(std::function<void()> listener) override { m_frameListener = std::move(listener); }
    QCoro::Task<> dispose() override
    {
        // Cleared first so that a frame arriving during the teardown calls nobody. The null checks
        // below let dispose() run before initialize() or a second time.
        m_frameListener = {};
        if (m_recorder && m_recorder->recorderState() != QMediaRecorder::StoppedState)
            m_recorder->stop();
        if (m_camera)
            m_camera->stop();
        m_session.setRecorder(nullptr);
        m_session.setImageCapture(nullptr);
        m_capture.reset();
        m_session.setCamera(nullptr);
        m_session.setAudioInput(nullptr);
        m_session.setVideoSink(nullptr);
        m_recorder.reset();
        m_camera.reset();
        m_audio.reset();
        m_initialized = false;
        co_return;
    }

private:
    // The camera's own format nearest the preset's size (the smallest
    // at least as large, else the largest), at the wanted rate if it has it.
    static std::optional<QCameraFormat> formatFor(const QCameraDevice &device, const CameraSettings &settings)
    {
        const QSize wanted = resolutionPresetSize(settings.resolution);
        std::optional<QCameraFormat> best;
        // Widened to 64 bits before multiplying, so that large sizes cannot overflow an int.
        const auto area = [](const QSize &s) { return qint64(s.width()) * s.height(); };
        const auto rateFits = [&](const QCameraFormat &f) {
            return !settings.fps || (f.minFrameRate() <= *settings.fps && *settings.fps <= f.maxFrameRate());
        };
        for (const QCameraFormat &format : device.videoFormats()) {
            const QSize size = format.resolution();
            // Both sides must reach the wanted size: for 640x480, a 1000x400 format does not cover
            // although its area is larger.
            const bool covers = size.width() >= wanted.width() && size.height() >= wanted.height();
            // The first format is taken whatever its size, so the result is empty only for an
            // empty list.
            if (!best) {
                best = format;
                continue;
            }
            const QSize held = best->resolution();
            const bool heldCovers = held.width() >= wanted.width() && held.height() >= wanted.height();
            // A covering format beats one that does not cover; among covering ones the smaller
            // area wins, among the others the larger. For 640x480 and the list 320x240, 1920x1080,
            // 1280x720, the choice moves from the first to the second, as it covers, and then to
            // the third, as 921600 is less than 2073600. The rate is looked at only between
            // covering formats of equal area.
            const bool better = covers != heldCovers ? covers
                              : covers             ? area(size) < area(held) || (area(size) == area(held) && rateFits(format))
                                                   : area(size) > area(held);
            if (better)
                best = format;
        }
        return best;
    }

    QCameraDevice m_device;
    QString m_folder;
    CameraSettings m_settings;
    QMediaCaptureSession m_session;
    QVideoSink m_sink;
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QAudioInput> m_audio;
    std::unique_ptr<QMediaRecorder> m_recorder;
    std::unique_ptr<QImageCapture> m_capture;
    // Null until the first frame arrives. dispose() leaves it, so the last picture can still be
    // read afterwards.
    QImage m_frame;
    std::function<void()> m_frameListener;
    QString m_path;
    bool m_initialized = false;
};

class QtCameraFacility final : public CameraFacility {
public:
    QCoro::Task<std::vector<CaptureDeviceInfo>> cameras() override
    {
        std::vector<CaptureDeviceInfo> list;
        for (const QCameraDevice &device : QMediaDevices::videoInputs()) {
            // A camera that reports no position, as USB webcams commonly do, counts as external.
            const LensDirection lens = device.position() == QCameraDevice::BackFace    ? LensDirection::back
                                       : device.position() == QCameraDevice::FrontFace ? LensDirection::front
                                                                                       : LensDirection::external;
            list.push_back({QString::fromUtf8(device.id()), device.description(), lens});
        }
        co_return list;
    }
    std::unique_ptr<CameraConnection> open(const CaptureDeviceInfo &camera, QString folder,
                                           CameraSettings settings) override
    {
        // Matches the text ids that cameras() gave out. A camera unplugged since then gives null,
        // with no other one in its place. The connection returned is not open until initialize()
        // has run.
        for (const QCameraDevice &device : QMediaDevices::videoInputs())
            if (QString::fromUtf8(device.id()) == camera.id)
                return std::make_unique<QtCameraConnection>(device, std::move(folder), settings);
        return nullptr;
    }
};

// Qt 6.4 has no permission interface: the system's own consent (asked by
// the privacy check before) is all there is, so the app's answer is yes.
class QtRecordingDevices final : public RecordingDevices {
public:
    // Granted even on a machine without a microphone; that shows later, when start() throws.
    QCoro::Task<MediaPermission> microphonePermission() override { co_return MediaPermission::granted; }
    QCoro::Task<MediaPermission> requestMicrophonePermission() override { co_return MediaPermission::granted; }
    QCoro::Task<MediaPermission> requestCameraPermission() override { co_return MediaPermission::granted; }
    std::unique_ptr<AudioRecorder> createAudioRecorder() override { return std::make_unique<QtAudioRecorder>(); }
    CameraFacility &camera() override { return m_camera; }

private:
    // camera() hands out a reference to this member, so it must not be used after the devices
    // object is gone.
    QtCameraFacility m_camera;
};

} // namespace

std::unique_ptr<RecordingDevices> createSystemRecordingDevices() { return std::make_unique<QtRecordingDevices>(); }

} // namespace velmina
