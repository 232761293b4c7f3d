// No player in the Windows build yet: every source fails to load, after
// the caller's turn, as a real player's failure would come.

#include "platform/video_player.h"

#include <QtCore/QTimer>

namespace velmina {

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

std::unique_ptr<VideoPlayer> createVideoPlayer(QObject *parent)
{
    return std::make_unique<UnavailableVideoPlayer>(parent);
}

} // namespace velmina
