// QMediaPlayer renders into a QVideoSink; each frame goes out as an image.

#include "platform/video_player.h"

#include <QtCore/QUrl>
#include <QtMultimedia/QMediaPlayer>
#include <QtMultimedia/QVideoFrame>
#include <QtMultimedia/QVideoSink>

namespace velmina {

namespace {

// Plays a local file through QMediaPlayer and translates its signals into those of VideoPlayer.
// The calls go straight to the player, which holds all the state. No audio output is set, so the
// video is silent.
class QtVideoPlayer final : public VideoPlayer {
public:
    explicit QtVideoPlayer(QObject *parent) : VideoPlayer(parent), m_player(this), m_sink(this)
    {
        m_player.setVideoSink(&m_sink);
        connect(&m_sink, &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
            const QImage image = frame.toImage();
            // A frame that can't be converted gives a null image and is dropped, so listeners get
            // only usable pictures.
            if (!image.isNull())
                Q_EMIT frameReady(image);
        });
        connect(&m_player, &QMediaPlayer::positionChanged, this, &VideoPlayer::positionChanged);
        connect(&m_player, &QMediaPlayer::durationChanged, this, &VideoPlayer::durationChanged);
        connect(&m_player, &QMediaPlayer::playbackStateChanged, this, [this](QMediaPlayer::PlaybackState state) {
            // Paused and stopped both come out as false.
            Q_EMIT playingChanged(state == QMediaPlayer::PlayingState);
        });
        connect(&m_player, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error, const QString &text) {
            Q_EMIT failed(text.isEmpty() ? QStringLiteral("video error") : text);
        });
        connect(&m_player, &QMediaPlayer::mediaStatusChanged, this, [this](QMediaPlayer::MediaStatus status) {
            // Media that can't be played is also told by status, so one bad file can raise failed
            // through both handlers.
            if (status == QMediaPlayer::InvalidMedia)
                Q_EMIT failed(QStringLiteral("invalid media"));
        });
    }

    // fromLocalFile keeps characters such as # and % as part of the path.
    void setSource(const QString &localPath) override { m_player.setSource(QUrl::fromLocalFile(localPath)); }
    void play() override { m_player.play(); }
    void pause() override { m_player.pause(); }
    void seek(qint64 ms) override { m_player.setPosition(ms); }
    qint64 position() const override { return m_player.position(); }
    qint64 duration() const override { return m_player.duration(); }
    bool isPlaying() const override { return m_player.playbackState() == QMediaPlayer::PlayingState; }

private:
    // Both members have this object as parent, yet are not deleted twice: members are destroyed
    // before the QObject base deletes its children, and each leaves the parent's list as it goes.
    QMediaPlayer m_player;
    QVideoSink m_sink;
};

} // namespace

std::unique_ptr<VideoPlayer> createVideoPlayer(QObject *parent) { return std::make_unique<QtVideoPlayer>(parent); }

} // namespace velmina
