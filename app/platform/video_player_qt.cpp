#include "platform/video_player.h"

#include <QtCore/QTimer>
#include <utility>

#ifdef VELMINA_HAVE_MULTIMEDIA
#include <QtCore/QUrl>
#include <QtMultimedia/QMediaPlayer>
#include <QtMultimedia/QVideoFrame>
#include <QtMultimedia/QVideoFrameFormat>
#include <QtMultimedia/QVideoSink>
#include <cstring>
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
        connect(&m_player, &QMediaPlayer::positionChanged, this, &VideoPlayer::positionChanged);
        connect(&m_player, &QMediaPlayer::durationChanged, this, &VideoPlayer::durationChanged);
        connect(&m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
            Q_EMIT playingChanged(state == QMediaPlayer::PlayingState);
        });
        connect(&m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error, const QString &text) {
            if (error != QMediaPlayer::NoError)
                Q_EMIT failed(text);
        });
    }
    void setSource(const QString &localPath) override { m_player.setSource(QUrl::fromLocalFile(localPath)); }
    void play() override { m_player.play(); }
    void pause() override { m_player.pause(); }
    void seek(qint64 ms) override { m_player.setPosition(ms); }
    qint64 position() const override { return m_player.position(); }
    qint64 duration() const override { return m_player.duration(); }
    bool isPlaying() const override { return m_player.playbackState() == QMediaPlayer::PlayingState; }

private:
    QMediaPlayer m_player;
    QVideoSink m_sink;
};

} // namespace

std::unique_ptr<VideoPlayer> makeVideoPlayer(QObject *parent) { return std::make_unique<QtVideoPlayer>(parent); }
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
#endif

} // namespace velmina
