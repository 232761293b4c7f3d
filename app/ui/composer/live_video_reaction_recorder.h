#pragma once

// The sheet that records a video reaction: it opens the front camera,
// records at once, stops by itself at 5.0 s, plays the clip back muted in
// the circle and hands the file over on "Отправить". The state owns every
// file it records until it hands one over: a cancel, the sheet's end or a
// recording that finishes after either deletes it, and a camera that
// finishes opening after the sheet closed is disposed.

#include "platform/media_recording.h"
#include "platform/video_player.h"
#include "platform/windows_privacy.h"
#include "utils/shared_task.h"

#include <QtCore/QObject>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace velmina {

class VelminaFilledButton;
class VideoCircleRecordingPreview;

struct LiveVideoReactionResult {
    QString path; // the receiver owns it and deletes it
    qint64 durationMs = 0;
};

class LiveVideoReactionRecorderState : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxMs = 5000;
    static constexpr auto kPreviewTimeout = std::chrono::seconds(12);
    // The least a five-second silent circle needs: low resolution, no
    // sound, 15 frames a second at 220 000 bit/s.
    static CameraSettings cameraSettings()
    {
        return {.resolution = ResolutionPreset::low, .audio = false, .fps = 15, .videoBitRate = 220'000};
    }

    struct Deps {
        RecordingDevices &devices;
        Clock &clock;
        QString folder; // the app's temp folder
        std::function<QCoro::Task<bool>(WindowsDevice)> windowsAllows = {};
        // The clip's playback; none: the system's.
        std::function<std::unique_ptr<VideoPlayer>()> makePlayer = {};
    };

    explicit LiveVideoReactionRecorderState(Deps deps, QObject *parent = nullptr);
    ~LiveVideoReactionRecorderState() override;

    // Started by the sheet once; every step after a wait stops when closed.
    QCoro::Task<> open();
    // One stop at a time: a second caller waits for the first.
    QCoro::Task<> stop();
    QCoro::Task<> send();
    void cancel();

    bool initializing() const { return m_initializing; }
    bool recording() const { return m_recording; }
    bool sending() const { return m_sending; }
    bool closed() const { return m_closed; }
    qint64 elapsedMs() const { return m_elapsedMs; }
    const std::optional<QString> &error() const { return m_error; }
    CameraConnection *camera() const { return m_camera.get(); }
    VideoPlayer *preview() const { return m_preview.get(); }
    const QImage &previewFrame() const { return m_previewFrame; }
    bool canSend() const { return !m_initializing && !m_sending && !m_error && !m_closed; }
    // "{0} / 5.0 сек · без звука · максимальное сжатие".
    QString caption() const;

Q_SIGNALS:
    void changed();
    // The sheet closes: with the clip after a send, without after a cancel.
    void finished(std::optional<LiveVideoReactionResult> result);

private:
    QCoro::Task<> runStop();
    void tick();

    Deps m_deps;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::shared_ptr<CameraConnection> m_camera;
    std::unique_ptr<VideoPlayer> m_preview;
    QImage m_previewFrame;
    Timer m_progress;
    std::optional<Duration> m_startedAt;
    qint64 m_elapsedMs = 0;
    bool m_recording = false;
    bool m_initializing = true;
    bool m_closed = false;
    bool m_sending = false;
    // A camera step is waiting: that step retires the camera if the sheet
    // is gone when it resumes.
    bool m_cameraBusy = false;
    std::optional<SharedTask<bool>> m_stopping;
    std::optional<QString> m_error;
    std::optional<QString> m_recordedPath;
};

class LiveVideoReactionRecorder : public QWidget {
    Q_OBJECT
public:
    explicit LiveVideoReactionRecorder(LiveVideoReactionRecorderState::Deps deps, QWidget *parent = nullptr);
    ~LiveVideoReactionRecorder() override;
    LiveVideoReactionRecorderState &state() { return *m_state; }
    VelminaFilledButton *sendButton() const { return m_send; }
    QWidget *cancelButton() const { return m_cancel; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void apply();

    std::unique_ptr<LiveVideoReactionRecorderState> m_state;
    VideoCircleRecordingPreview *m_circle;
    QLabel *m_error;
    QWidget *m_spinner;
    QLabel *m_caption;
    VelminaFilledButton *m_send;
    QWidget *m_cancel;
    bool m_started = false;
};

// Shows the recorder as a sheet that neither a press outside nor Escape
// closes; none after "Отмена".
QCoro::Task<std::optional<LiveVideoReactionResult>> showLiveVideoReactionRecorder(
    const QWidget *context, LiveVideoReactionRecorderState::Deps deps);

} // namespace velmina
