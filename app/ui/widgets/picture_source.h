#pragma once

// Where painted views get network pictures from. A view asks at every
// paint; until the picture has arrived the answer is a null image and the
// view draws its placeholder. The source says `changed()` when a picture
// arrives so the views showing it repaint.

#include <QtCore/QObject>
#include <QtCore/QSize>
#include <QtCore/QString>
#include <QtGui/QImage>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

struct MediaImageFrames;

class PictureSource : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // The picture at `url`, decoded to fit `pixels` × `pixels` device
    // pixels when it is not animated; null until it has arrived.
    virtual QImage picture(const QString &url, int pixels) = 0;

    // The picture with how its load stands, for views that show progress
    // and failures; by default what `picture` gives (loading until then).
    struct State {
        enum class Phase { loading, loaded, failed, refused };
        Phase phase = Phase::loading;
        QImage image;
        std::optional<double> fraction; // of the download, when its size is known
        // The frames of an animated sticker; `image` is its first.
        std::shared_ptr<const MediaImageFrames> animation{};
    };
    virtual State pictureState(const QString &url, int pixels)
    {
        QImage image = picture(url, pixels);
        return image.isNull() ? State{} : State{State::Phase::loaded, std::move(image), std::nullopt};
    }
    // The picture asked at `pixels` wide (as `pictureState`) and shown in
    // `box` device pixels: decoded no larger than the box, fitted in it or,
    // for a cover, covering it and cut to its middle.
    enum class Fit { contain, cover };
    virtual State boxState(const QString &url, int pixels, QSize box, Fit fit)
    {
        Q_UNUSED(box);
        Q_UNUSED(fit);
        return pictureState(url, pixels);
    }
    // A sticker's picture with every frame of its animation; any other
    // picture is decoded as its first frame alone.
    virtual State stickerState(const QString &url, int pixels) { return pictureState(url, pixels); }
    // What a picture's retries count for: a new identity (another address,
    // another session) starts them afresh.
    virtual QString identityOf(const QString &url) { return url; }
    // Loads a failed picture again (a retry); its copy on disk is reused.
    virtual void reload(const QString &url) { Q_UNUSED(url); }
    // The picture fetched for one look and kept nowhere else (neither on
    // disk nor in the memory cache); null when it cannot be had.
    virtual QCoro::Task<QImage> pictureOnce(QString url, int pixels) { co_return picture(url, pixels); }

Q_SIGNALS:
    void changed();
};

} // namespace velmina
