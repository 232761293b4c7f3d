#pragma once

// A message's picture in its box: the picture once it has arrived, until
// then a placeholder with a progress ring (or a photo mark while the size is
// unknown), and after a failure a reload mark that a tap answers. Failed
// loads are tried again by themselves after 2, 5, 12 and 25 s; taps count
// towards those four, and keep working after them.

#include "ui/widgets/picture_source.h"
#include "utils/clock.h"

#include <QtCore/QRectF>
#include <QtCore/QString>
#include <array>
#include <functional>
#include <memory>

class QPainter;
class QPainterPath;
class QImage;

namespace velmina {

struct VelminaColors;

struct MediaRetry {
    QString identity; // what the attempts count for (PictureSource::identityOf)
    QString url;
    int attempt = 0;
    std::shared_ptr<TimerHandle> timer; // the pending automatic retry
};

namespace mediaRetry {
inline constexpr std::array<Duration, 4> kDelays{std::chrono::seconds(2), std::chrono::seconds(5),
                                                  std::chrono::seconds(12), std::chrono::seconds(25)};
// Another picture or session: the schedule starts again.
void follow(MediaRetry &retry, const QString &identity, const QString &url);
// A failure was shown: the next automatic retry is set on the clock unless
// one is pending or four have been made. `reload` runs when it is due.
void failed(MediaRetry &retry, Clock &clock, std::function<void()> reload);
// A tap: the pending retry goes and the picture loads now.
void now(MediaRetry &retry);
} // namespace mediaRetry

// The placeholder's box in an unbounded column: 220 × 180.
inline constexpr double kMediaPlaceholderWidth = 220;
inline constexpr double kMediaPlaceholderHeight = 180;

// The picture of `url` covering `box` inside `shape` (the box's rounded
// outline), or its placeholder. The picture fills the shape as a brush: no
// clip is set, which would cost a mask per photo.
void paintMediaPicture(QPainter &painter, const QRectF &box, const QPainterPath &shape, const QString &url,
                       PictureSource *pictures, const VelminaColors &colors);
// `image` covering `box`, cut to `shape`.
void fillShapeWithImage(QPainter &painter, const QPainterPath &shape, const QRectF &box, const QImage &image,
                        bool contain = false);

// The device pixels a picture is decoded at for a box of this width.
int mediaDecodePixels(double width, double devicePixelRatio);
// A photo as it covers `box` (`aspect`: its width per height when known),
// decoded no larger than the box: what painting and following it ask alike.
PictureSource::State mediaCoverState(PictureSource &pictures, const QString &url, const QRectF &box,
                                     double devicePixelRatio, double aspect = 0);

} // namespace velmina
