#include "platform/video_player.h"

#include <QtCore/QTimer>
#include <utility>

#ifdef VELMINA_HAVE_MULTIMEDIA
#include <QtCore/QElapsedTimer>
#include <QtCore/QUrl>
#include <QtCore/QDebug>
#include <QtMultimedia/QMediaPlayer>
#include <QtMultimedia/QVideoFrame>
#include <QtMultimedia/QVideoFrameFormat>
#include <QtMultimedia/QVideoSink>
#include "platform/yuv_image.h"
#include "utils/async.h"
#include "utils/worker.h"

#ifdef VELMINA_MEDIA_OVER_GST
#include <gst/gst.h>
#endif
#endif

namespace velmina {

#ifdef VELMINA_HAVE_MULTIMEDIA
namespace {

// A frame's picture. The media library's own conversion draws through
// OpenGL: its set-up and a shader compiled for each kind of frame took
// 60-100 ms of the GUI thread each under a software driver, the first at
// the first frame of the first video (and Qt 6.4's GStreamer sink stops a
// stream, "Internal data stream error", once the GUI thread keeps one
// frame over 300 ms). The 4:2:0 frames a decoder gives are made on the CPU
// instead, on the GUI thread, where the pipeline's buffers are let go
// (converting on a worker played, but corrupted the heap now and then
// after the player went); another kind goes to the library's conversion.
QImage imageOfFrame(const QVideoFrame &shown)
{
    const QVideoFrameFormat::PixelFormat format = shown.pixelFormat();
    const bool planar = format == QVideoFrameFormat::Format_YUV420P || format == QVideoFrameFormat::Format_YV12;
    const bool interleaved = format == QVideoFrameFormat::Format_NV12 || format == QVideoFrameFormat::Format_NV21;
    if (!planar && !interleaved)
        return shown.toImage();
    QVideoFrame frame = shown;
    if (!frame.map(QVideoFrame::ReadOnly))
        return {};
    const QVideoFrameFormat surface = frame.surfaceFormat();
    YuvPlanes planes;
    planes.luma = frame.bits(0);
    planes.lumaStride = frame.bytesPerLine(0);
    const bool swapped = format == QVideoFrameFormat::Format_YV12;
    planes.u = frame.bits(swapped ? 2 : 1);
    planes.uStride = frame.bytesPerLine(swapped ? 2 : 1);
    if (planar) {
        planes.v = frame.bits(swapped ? 1 : 2);
        planes.vStride = frame.bytesPerLine(swapped ? 1 : 2);
    }
    planes.interleaved = interleaved;
    planes.vFirst = format == QVideoFrameFormat::Format_NV21;
    planes.matrix = surface.colorSpace() == QVideoFrameFormat::ColorSpace_BT709 ? YuvMatrix::Bt709 : YuvMatrix::Bt601;
    planes.fullRange = surface.colorRange() == QVideoFrameFormat::ColorRange_Full;
    QImage image = imageFromYuv420(frame.size(), planes);
    frame.unmap();
    return image;
}

// Over QMediaPlayer, its frames through a sink; no audio output is made, so
// nothing mixes with the voice player.
class QtVideoPlayer final : public VideoPlayer {
public:
    explicit QtVideoPlayer(QObject *parent) : VideoPlayer(parent), m_player(this), m_sink(this)
    {
        m_player.setVideoSink(&m_sink);
        m_player.setLoops(QMediaPlayer::Infinite);
        connect(&m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
            const QImage image = imageOfFrame(frame);
            if (!image.isNull())
                Q_EMIT frameReady(image);
        });
        // While a stream is resumed (below) its reopening's length and
        // positions are not news: the screens keep what they had.
        connect(&m_player, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
            if (!m_resuming)
                Q_EMIT positionChanged(ms);
        });
        connect(&m_player, &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
            m_opened = m_opened || ms > 0;
            if (!m_resuming)
                Q_EMIT durationChanged(ms);
        });
        connect(&m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
            if (m_resuming && state == (m_wanted ? QMediaPlayer::PlayingState : QMediaPlayer::PausedState))
                m_resuming = false;
            Q_EMIT playingChanged(state == QMediaPlayer::PlayingState);
        });
        connect(&m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &text) {
            if (error == QMediaPlayer::NoError)
                return;
            if (resume()) {
                qInfo().noquote() << "video player resumed after:" << text;
                return;
            }
            Q_EMIT failed(text);
        });
    }
    void setSource(const QString &localPath) override
    {
        m_source = QUrl::fromLocalFile(localPath);
        m_opened = false;
        m_resuming = false;
        m_resumed.invalidate();
        m_player.setSource(m_source);
    }
    void play() override
    {
        m_wanted = true;
        m_player.play();
    }
    void pause() override
    {
        m_wanted = false;
        m_player.pause();
    }
    void seek(qint64 ms) override { m_player.setPosition(ms); }
    qint64 position() const override { return m_player.position(); }
    qint64 duration() const override { return m_player.duration(); }
    bool isPlaying() const override { return m_player.playbackState() == QMediaPlayer::PlayingState; }

private:
    // The sink's 300 ms for each frame (above) runs out whenever the GUI
    // thread is busy that long, on a loaded machine at any moment of a
    // stream: the stream then ends in the same error though its file is
    // sound. A stream that had opened starts again where it stood, playing
    // or paused as it was asked; a fourth failure within 10 s is the file's
    // or the system's, and is told.
    bool resume()
    {
        if (m_source.isEmpty() || !m_opened)
            return false;
        if (!m_resumed.isValid() || m_resumed.elapsed() > 10000) {
            m_resumed.start();
            m_resumes = 0;
        }
        if (++m_resumes > 3)
            return false;
        const qint64 at = m_player.position();
        m_resuming = true;
        m_player.stop();
        m_player.setSource(QUrl());
        m_player.setSource(m_source);
        m_player.setPosition(at);
        if (m_wanted)
            m_player.play();
        else
            m_player.pause();
        return true;
    }

    QMediaPlayer m_player;
    QVideoSink m_sink;
    QUrl m_source;
    bool m_opened = false; // the source has opened once: its file is sound
    bool m_wanted = false;
    bool m_resuming = false;
    QElapsedTimer m_resumed; // since the first resume of the last 10 s
    int m_resumes = 0;
};

} // namespace

std::unique_ptr<VideoPlayer> makeVideoPlayer(QObject *parent) { return std::make_unique<QtVideoPlayer>(parent); }

QCoro::Task<> prepareVideoPlayback()
{
    co_await runOnWorker<bool>([] {
#ifdef VELMINA_MEDIA_OVER_GST
        // Qt's back end here is GStreamer, whose start loads its plugins and
        // reads (on a first start writes) their registry: done here, the
        // back end's own start finds it done.
        gst_init(nullptr, nullptr);
#endif
        return true;
    });
    co_await nextTurn();
    {
        // The first player makes Qt's media integration for the process.
        const QMediaPlayer backEnd;
    }
}
#else
namespace {

class UnavailableVideoPlayer final : public VideoPlayer {
public:
    using VideoPlayer::VideoPlayer;
    void setSource(const QString &) override
    {
        QTimer::singleShot(0, this, [this] { Q_EMIT failed(QStringLiteral("no video player in this build")); });
    }
    void play() override {}
    void pause() override {}
    void seek(qint64) override {}
    qint64 position() const override { return 0; }
    qint64 duration() const override { return 0; }
    bool isPlaying() const override { return false; }
};

} // namespace

std::unique_ptr<VideoPlayer> makeVideoPlayer(QObject *parent) { return std::make_unique<UnavailableVideoPlayer>(parent); }

QCoro::Task<> prepareVideoPlayback() { co_return; }
#endif

} // namespace velmina
