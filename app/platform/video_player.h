#pragma once

// The platform's video player as the screens see it: a local file played
// into frames, its position, length and state. The app's own build is over
// the system's media framework (`makeVideoPlayer`); tests hand in a fake.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <memory>

#include <qcoro/qcorotask.h>

namespace velmina {

class VideoPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~VideoPlayer() override = default;

    // Only a file this app keeps (a record's own file or a playback copy).
    virtual void setSource(const QString &localPath) = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    virtual void seek(qint64 ms) = 0;
    virtual qint64 position() const = 0;
    virtual qint64 duration() const = 0;
    virtual bool isPlaying() const = 0;

Q_SIGNALS:
    void frameReady(const QImage &frame);
    void positionChanged(qint64 ms);
    // Known once the file is open: the player is ready from then on.
    void durationChanged(qint64 ms);
    void playingChanged(bool playing);
    void failed(const QString &reason);
};

// The system's player. A build without a media framework gives one whose
// every source fails to load, after the caller's turn, as a real player's
// failure would come.
std::unique_ptr<VideoPlayer> makeVideoPlayer(QObject *parent = nullptr);

// Readies the system's media framework for the first player, which would
// otherwise start it inside the turn that makes it (a sixth of a second and
// more, the first chat with a video sticker after the sign-in): the
// framework's own start on a worker where it allows that, then the players'
// back end in a turn of its own.
// Once the first frame is out; a player made before it ends still works.
QCoro::Task<> prepareVideoPlayback();

} // namespace velmina
