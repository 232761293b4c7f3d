#pragma once

// A video played inside a page: its frames as images, its position,
// length and state. Linux plays through QMediaPlayer and a QVideoSink;
// the Windows build has no player yet, and every source fails to load
// there (the page then says so and sends the file as it is). Tests give a
// fake.

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <memory>

namespace velmina {

class VideoPlayer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~VideoPlayer() override = default;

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
    void durationChanged(qint64 ms);
    void playingChanged(bool playing);
    void failed(const QString &reason);
};

// The platform's player.
std::unique_ptr<VideoPlayer> createVideoPlayer(QObject *parent = nullptr);

} // namespace velmina
