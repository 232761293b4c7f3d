/*
 * Delivers the default camera's pictures to a callback. Frames travel from the camera through the
 * capture session to the video sink, whose change signal converts each one to a QImage and hands
 * it on. Capture starts in the constructor and lasts until the object is destroyed.
 */
#include "platform/host_frames.h"

#include <QtMultimedia/QCamera>
#include <QtMultimedia/QMediaCaptureSession>
#include <QtMultimedia/QCameraDevice>
#include <QtMultimedia/QMediaDevices>
#include <QtMultimedia/QVideoFrame>
#include <QtMultimedia/QVideoSink>

#include <stdexcept>

namespace velmina {

namespace {

// Media Foundation's camera as Qt opens it, its frames taken from the
// session's video sink.
class CameraFrames final : public HostFrames {
public:
    CameraFrames(const QCameraDevice &device, FrameSink sink)
        : m_camera(device)
    {
        m_session.setCamera(&m_camera);
        m_session.setVideoSink(&m_sink);
        // With the sink as context object, the handler runs in the sink's thread, even when Qt
        // emits the signal from another one.
        QObject::connect(&m_sink, &QVideoSink::videoFrameChanged, &m_sink,
                         [sink = std::move(sink)](const QVideoFrame &frame) {
                             const QImage image = frame.toImage();
                             if (!image.isNull())
                                 sink(image);
                         });
        m_camera.start();
        // Only an error already set when start() returns is thrown.
        if (m_camera.error() != QCamera::NoError)
            throw std::runtime_error(("NotReadableError: " + m_camera.errorString()).toStdString());
    }
    ~CameraFrames() override
    {
        // Cut the signal first, so that stopping cannot bring a late frame to the callback.
        m_sink.disconnect();
        m_camera.stop();
    }

private:
    QCamera m_camera;
    QMediaCaptureSession m_session;
    QVideoSink m_sink;
};

} // namespace

std::unique_ptr<HostFrames> openCameraFrames(FrameSink sink)
{
    if (QMediaDevices::videoInputs().isEmpty())
        throw std::runtime_error("NotFoundError: no camera");
    return std::make_unique<CameraFrames>(QMediaDevices::defaultVideoInput(), std::move(sink));
}

} // namespace velmina
