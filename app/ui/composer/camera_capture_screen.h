#pragma once

// The chat's full-page camera: a live picture with a top bar (close, the
// title or the recording time, the lens switch) and a shutter that takes a
// photo on a click, records a video while held or between two right
// clicks, and closes the page with {"file": path, "type": "image"|"video"}.
// `CameraCaptureScreenState` holds the rules over `RecordingDevices`; the
// page shows it. Files go only into the folder it is given (the app's temp
// folder); the camera is given back while the app is hidden.

#include "platform/app_lifecycle.h"
#include "platform/media_recording.h"
#include "platform/windows_privacy.h"
#include "ui/layout/navigator.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QVariantMap>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QTimer;
class QStackedLayout;
class QToolButton;

namespace velmina {

class VelminaFilledButton;

class CameraCaptureScreenState : public QObject {
    Q_OBJECT
public:
    struct Deps {
        RecordingDevices &devices;
        Clock &clock;
        // Where photos and videos are written (the app's temp folder).
        QString folder;
        // Null: the app counts as always shown.
        AppLifecycle *lifecycle = nullptr;
        // The system's privacy switch for a device; without it allowed.
        std::function<QCoro::Task<bool>(WindowsDevice)> windowsAllows = {};
    };

    explicit CameraCaptureScreenState(Deps deps, QObject *parent = nullptr);
    ~CameraCaptureScreenState() override;

    QCoro::Task<> initCameras();
    QCoro::Task<> startCamera();
    void stopCamera();
    QCoro::Task<> takePicture();
    QCoro::Task<> startVideoRecording();
    QCoro::Task<> stopVideoRecording();
    QCoro::Task<> switchCamera();
    void onLifecycle(LifecycleState now);

    bool initializing() const { return m_initializing; }
    bool busy() const { return m_busy; }
    bool recording() const { return m_recording; }
    int recordSeconds() const { return m_recordSeconds; }
    const std::optional<QString> &error() const { return m_error; }
    CameraConnection *controller() const { return m_controller.get(); }
    bool ready() const { return m_controller && m_controller->isInitialized(); }
    bool hasLens(LensDirection lens) const;
    LensDirection preferredLens() const { return m_lens; }
    // What the chrome may offer now.
    bool canClose() const { return !m_recording && !m_busy; }
    bool canSwitch() const;
    bool canCapture() const { return !m_busy; }

    // "Ошибка камеры: {0}" with the description, "Ошибка камеры ({0})."
    // with the code when there is none; the codes of denied access have
    // their own texts.
    static QString cameraErrorText(const QString &code, const QString &description);

Q_SIGNALS:
    void changed();
    void snack(const QString &text);
    // The page closes with this result.
    void finished(const QVariantMap &result);

private:
    void setError(QString text);
    void finish(QString path, QString type);
    static void releaseController(std::shared_ptr<CameraConnection> controller);

    Deps m_deps;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::shared_ptr<CameraConnection> m_controller;
    std::vector<CaptureDeviceInfo> m_cameras;
    LensDirection m_lens = LensDirection::back;
    bool m_audioEnabled = false;
    bool m_recording = false;
    bool m_initializing = true;
    bool m_busy = false;
    bool m_disposed = false;
    bool m_finished = false;
    int m_recordSeconds = 0;
    int m_generation = 0;
    Timer m_recordTimer;
    std::optional<QString> m_error;
};

// The status page while the camera opens or cannot be used.
class CameraCaptureStatus : public QWidget {
    Q_OBJECT
public:
    CameraCaptureStatus(std::function<void()> onBack, std::function<void()> onRetry, QWidget *parent = nullptr);
    void show(bool busy, const std::optional<QString> &details);

private:
    QToolButton *m_back;
    QLabel *m_icon;
    QWidget *m_spinner;
    QLabel *m_title;
    QLabel *m_details;
    VelminaFilledButton *m_retry;
};

// The round button of the camera; draws itself from the recording flag.
class CameraShutter : public QWidget {
    Q_OBJECT
public:
    explicit CameraShutter(QWidget *parent = nullptr);
    void setRecording(bool recording);
    bool recording() const { return m_recording; }
    // The outer circle's side: 80, 90 while recording.
    int circleSide() const { return m_recording ? 90 : 80; }
    std::function<void()> onTap, onLongPressStart, onLongPressEnd, onSecondary;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_recording = false;
    bool m_longPressed = false;
    QTimer *m_hold;
};

// The live picture under the bar and the footer.
class CameraCaptureChrome : public QWidget {
    Q_OBJECT
public:
    explicit CameraCaptureChrome(QWidget *parent = nullptr);
    struct Actions {
        std::function<void()> onClose, onSwitchCamera, onTakePicture, onStartRecording, onStopRecording;
    };
    void update(const QImage &frame, bool recording, const QString &recordTime, Actions actions);
    CameraShutter *shutter() const { return m_shutter; }
    QToolButton *closeButton() const { return m_close; }
    QToolButton *switchButton() const { return m_switch; }
    QLabel *hint() const { return m_hint; }
    // The footer sets the hint beside the shutter (wide and low) or below.
    bool hintBeside() const { return m_beside; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();

    QImage m_frame;
    bool m_recording = false;
    bool m_beside = false;
    Actions m_actions;
    QWidget *m_bar;
    QToolButton *m_close;
    QToolButton *m_switch;
    QLabel *m_title;
    QWidget *m_footer;
    CameraShutter *m_shutter;
    QLabel *m_hint;
};

class CameraCaptureScreen : public NavigatorPage {
    Q_OBJECT
public:
    explicit CameraCaptureScreen(CameraCaptureScreenState::Deps deps, QWidget *parent = nullptr);
    ~CameraCaptureScreen() override;
    CameraCaptureScreenState &state() { return *m_state; }
    CameraCaptureChrome *chrome() const { return m_chrome; }
    CameraCaptureStatus *status() const { return m_status; }
    // Refused while recording or while a capture runs.
    QCoro::Task<bool> willPop() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void apply();
    void close(std::optional<QVariant> result);

    std::unique_ptr<CameraCaptureScreenState> m_state;
    QStackedLayout *m_pages;
    CameraCaptureStatus *m_status;
    CameraCaptureChrome *m_chrome;
    bool m_started = false;
};

} // namespace velmina
