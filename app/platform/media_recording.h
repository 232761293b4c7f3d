#pragma once

// The microphone and the camera as the recorders of the chat need them:
// whether the app may use them, a recorder of one voice note with its level
// reports, and the camera list with a connection that records one video.
// `createSystemRecordingDevices` gives Qt Multimedia's (GStreamer on Linux,
// Media Foundation on Windows); `createGeneratedRecordingDevices` gives
// sources that make their own sound and picture on the injected clock, for
// machines without a microphone or a camera (the tests' switch selects them
// in the running app).

#include "utils/clock.h"

#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmina {

enum class AudioEncoder { aacLc, wav };
enum class MediaPermission { granted, denied };
enum class LensDirection { front, back, external };

// The file's extension for the encoder: "m4a" or "wav".
QString audioEncoderExtension(AudioEncoder encoder);

struct AudioRecordSettings {
    AudioEncoder encoder = AudioEncoder::aacLc;
    int bitRate = 128'000;
    int sampleRate = 44'100;
    int channels = 2;
    bool autoGain = true;
    bool echoCancel = false;
    bool noiseSuppress = false;
    // None: the system's default input.
    std::optional<QString> deviceId;
};

// How much picture a camera connection records: low 320 x 240, medium
// 720 x 480, high 1280 x 720 (a square source keeps the shorter side).
enum class ResolutionPreset { low, medium, high };
QSize resolutionPresetSize(ResolutionPreset preset);

// What one camera connection records with. A video reaction asks for the
// least (low, silent, 15 frames a second at 220 000 bit/s); the camera page
// and the round videos for medium with sound.
struct CameraSettings {
    ResolutionPreset resolution = ResolutionPreset::medium;
    bool audio = true;
    std::optional<int> fps;          // none: the camera's own rate
    std::optional<int> videoBitRate; // bit/s; none: the encoder's choice
};

struct CaptureDeviceInfo {
    QString id;
    QString name;
    LensDirection lens = LensDirection::external;
};

// What a recorder or a camera throws when it cannot do what it was asked.
class CaptureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One recording of the microphone into a file.
class AudioRecorder {
public:
    virtual ~AudioRecorder() = default;
    virtual QCoro::Task<bool> hasPermission() = 0;
    virtual QCoro::Task<bool> isEncoderSupported(AudioEncoder encoder) = 0;
    // Throws CaptureError when the inputs cannot be listed.
    virtual QCoro::Task<std::vector<CaptureDeviceInfo>> listInputDevices() = 0;
    // Throws CaptureError when the recording cannot start.
    virtual QCoro::Task<> start(AudioRecordSettings settings, QString path) = 0;
    // Every 100 ms while recording: the input's level in dBFS (minus
    // infinity for silence). An empty function removes the listener.
    virtual void setLevelListener(std::function<void(double dbfs)> listener) = 0;
    // The file written, none when nothing was; throws CaptureError.
    virtual QCoro::Task<std::optional<QString>> stop() = 0;
    // Lets the devices go; the recorder is not used again.
    virtual void release() = 0;
};

// One open camera: initialised, then recording one video into a file of
// its own choosing in the folder it was given.
class CameraConnection {
public:
    virtual ~CameraConnection() = default;
    // Throws CaptureError when the camera cannot be opened.
    virtual QCoro::Task<> initialize() = 0;
    virtual bool isInitialized() const = 0;
    virtual QCoro::Task<> startVideoRecording() = 0;
    virtual bool isRecordingVideo() const = 0;
    // The recorded file; throws CaptureError.
    virtual QCoro::Task<QString> stopVideoRecording() = 0;
    // One photo as a JPEG file of its own in the connection's folder;
    // throws CaptureError.
    virtual QCoro::Task<QString> takePicture() = 0;
    virtual QCoro::Task<> setTorch(bool on) = 0;
    // The last picture and its listener (every new frame).
    virtual QImage currentFrame() const = 0;
    virtual void setFrameListener(std::function<void()> listener) = 0;
    virtual QCoro::Task<> dispose() = 0;
};

class CameraFacility {
public:
    virtual ~CameraFacility() = default;
    // Throws CaptureError when the list cannot be read.
    virtual QCoro::Task<std::vector<CaptureDeviceInfo>> cameras() = 0;
    // A connection recording with `settings`; its files go to `folder`.
    virtual std::unique_ptr<CameraConnection> open(const CaptureDeviceInfo &camera, QString folder,
                                                   CameraSettings settings) = 0;
};

class RecordingDevices {
public:
    virtual ~RecordingDevices() = default;
    virtual QCoro::Task<MediaPermission> microphonePermission() = 0;
    virtual QCoro::Task<MediaPermission> requestMicrophonePermission() = 0;
    virtual QCoro::Task<MediaPermission> requestCameraPermission() = 0;
    virtual std::unique_ptr<AudioRecorder> createAudioRecorder() = 0;
    virtual CameraFacility &camera() = 0;
};

std::unique_ptr<RecordingDevices> createSystemRecordingDevices();

// What the generated sources do: the levels their recorder reports, in
// turn and repeated (minus infinity included), which encoders it has, and
// how many camera opens fail before one succeeds.
struct GeneratedRecordingOptions {
    std::vector<double> levels = {-30, -18, -9, -24, -12, -40};
    bool aac = true;
    bool wav = true;
    int failingCameraOpens = 0;
};

// A tone for the time between start and stop on the clock, written with
// FFmpeg's encoders where the build has them (a plain WAV otherwise), and a
// camera that paints a moving pattern into an H.264 MP4.
std::unique_ptr<RecordingDevices> createGeneratedRecordingDevices(Clock &clock, GeneratedRecordingOptions options = {});

// A mono tone of the given length at the path: "m4a" (AAC) or "wav" by the
// encoder. False when it could not be written.
bool writeGeneratedTone(const QString &path, AudioEncoder encoder, double seconds);

} // namespace velmina
