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
#include <cstring>
#include "utils/async.h"
#include "utils/worker.h"

#include <QtGui/qtguiglobal.h>
#if QT_CONFIG(opengl)
#include <QtGui/QOpenGLContext>
#endif
#ifdef VELMINA_MEDIA_OVER_GST
#include <gst/gst.h>
#endif
#endif

namespace velmina {

#ifdef VELMINA_HAVE_MULTIMEDIA
namespace {

// The GUI thread's first frame conversion sets up the converter it uses
// (OpenGL under X11: a third of a second here). Done inside a playing
// stream's frame, that wait stops it: Qt 6.4's GStreamer sink gives the
// GUI thread 300 ms for each frame, then fails with "Internal data stream
// error". So the first player converts a blank frame of its own before
// any stream starts. Conversions stay on the GUI thread, where the
// pipeline's buffers are let go.
void prepareFrameConversion()
{
    static bool prepared = false;
    if (std::exchange(prepared, true))
        return;
    QVideoFrame blank(QVideoFrameFormat(QSize(16, 16), QVideoFrameFormat::Format_YUV420P));
    if (!blank.map(QVideoFrame::WriteOnly))
        return;
    for (int plane = 0; plane < blank.planeCount(); ++plane)
        std::memset(blank.bits(plane), 128, size_t(blank.mappedBytes(plane)));
    blank.unmap();
    (void)blank.toImage();
}

// Over QMediaPlayer, its frames through a sink; no audio output is made, so
// nothing mixes with the voice player.
class QtVideoPlayer final : public VideoPlayer {
public:
    explicit QtVideoPlayer(QObject *parent) : VideoPlayer(parent), m_player(this), m_sink(this)
    {
        prepareFrameConversion();
        m_player.setVideoSink(&m_sink);
        m_player.setLoops(QMediaPlayer::Infinite);
        connect(&m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
            const QImage image = frame.toImage();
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
#if QT_CONFIG(opengl)
        // The frame converter draws with OpenGL where Qt has it, and most of
        // its start is the driver's loading: a context made here loads it,
        // and the converter's own on the GUI thread then finds it loaded.
        if (QOpenGLContext::supportsThreadedOpenGL()) {
            QOpenGLContext context;
            context.create();
        }
#endif
        return true;
    });
    co_await nextTurn();
    {
        // The first player makes Qt's media integration for the process.
        const QMediaPlayer backEnd;
    }
    co_await nextTurn();
    prepareFrameConversion();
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
