/*
 * Keeps the count and timer that decide when a failed picture is loaded again, and paints a
 * message's picture or its placeholder. paintMediaPicture asks mediaCoverState for the picture at
 * the size it will be shown, then passes the image to fillShapeWithImage or draws a ring or a
 * mark. The retry functions share one MediaRetry held by the caller: follow ties the count to a
 * picture, failed reads it and now advances it.
 */
#include "ui/bubbles/bubble_media.h"

#include "theme/color_utils.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/bubbles/bubble_frame.h"
#include "ui/widgets/picture_source.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <cmath>

namespace velmina {

namespace mediaRetry {

void follow(MediaRetry &retry, const QString &identity, const QString &url)
{
    // The url is taken even when the identity is unchanged, so a picture whose address changed
    // keeps its count and pending timer.
    retry.url = url;
    if (retry.identity == identity)
        return;
    retry.identity = identity;
    retry.attempt = 0;
    retry.timer.reset();
}

// The attempt is read here but advanced only by now(). At attempt 2 the wait is 12 s; from 4 on no
// timer is set.
void failed(MediaRetry &retry, Clock &clock, std::function<void()> reload)
{
    if ((retry.timer && retry.timer->isActive()) || retry.attempt >= static_cast<int>(kDelays.size()))
        return;
    retry.timer = std::shared_ptr<TimerHandle>(clock.singleShot(kDelays[retry.attempt], std::move(reload)));
}

void now(MediaRetry &retry)
{
    retry.timer.reset();
    ++retry.attempt;
}

} // namespace mediaRetry

// A width or ratio that is zero, negative or not finite becomes 480 or 1. At ratio 1 a width of
// 220.5 gives 221 and 20 gives 64; 1000 at ratio 2 gives 1440.
int mediaDecodePixels(double width, double devicePixelRatio)
{
    const double w = std::isfinite(width) && width > 0 ? width : 480;
    const double ratio = std::isfinite(devicePixelRatio) && devicePixelRatio > 0 ? devicePixelRatio : 1;
    return std::clamp(static_cast<int>(std::ceil(w * ratio)), 64, 1440);
}

PictureSource::State mediaCoverState(PictureSource &pictures, const QString &url, const QRectF &box,
                                     double devicePixelRatio, double aspect)
{
    // A picture of a known shape is asked of the server at the width that
    // covers the box: laid as it comes rather than enlarged (and blurred).
    const double width = aspect > 0 ? std::max(box.width(), box.height() * aspect) : box.width();
    // A 200 × 300 box with aspect 1.5 at ratio 1 asks for a width of 450, while `shown` stays 200
    // × 300.
    const QSize shown(mediaDecodePixels(box.width(), devicePixelRatio), mediaDecodePixels(box.height(), devicePixelRatio));
    return pictures.boxState(url, mediaDecodePixels(width, devicePixelRatio), shown, PictureSource::Fit::cover);
}

void fillShapeWithImage(QPainter &painter, const QPainterPath &shape, const QRectF &box, const QImage &image,
                        bool contain)
{
    QSizeF size =
        QSizeF(image.size()).scaled(box.size(), contain ? Qt::KeepAspectRatio : Qt::KeepAspectRatioByExpanding);
    // A cover within two hundredths of its box's size is laid at its own
    // size (cropped by the shape; the brush repeats it over a short edge's
    // last half pixel): the same picture to the eye, without a scaled fetch
    // of every pixel.
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // At ratio 2 a 436 × 360 image is 218 × 180 of its own; covering a 220 × 180 box needs about
    // 220 × 181.7, under 1% more, so it is laid unscaled.
    const QSizeF own = QSizeF(image.size()) / ratio;
    if (!contain && std::abs(own.width() / size.width() - 1) <= 0.02 && std::abs(own.height() / size.height() - 1) <= 0.02)
        size = own;
    const QRectF target(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
    QBrush brush(image);
    // The brush maps image pixels to `target`, dividing by the image's sides: the image must not
    // be null.
    QTransform place;
    place.translate(target.left(), target.top());
    place.scale(target.width() / image.width(), target.height() / image.height());
    brush.setTransform(place);
    painter.save();
    // Pictures decoded at the width shown need no smoothing; others do.
    const bool exact = std::abs(target.width() - own.width()) < 0.5;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, !exact);
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    // A texture brush repeats, so a contained image is also cut to `target`, or copies of it would
    // fill the margins.
    painter.drawPath(contain ? shape.intersected([&] {
        QPainterPath inside;
        inside.addRect(target);
        return inside;
    }())
                             : shape);
    painter.restore();
}

void paintMediaPicture(QPainter &painter, const QRectF &box, const QPainterPath &shape, const QString &url,
                       PictureSource *pictures, const VelminaColors &colors)
{
    using Phase = PictureSource::State::Phase;
    const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const PictureSource::State state = pictures && !url.isEmpty()
                                           ? mediaCoverState(*pictures, url, box, ratio)
                                           : PictureSource::State{Phase::refused, {}, std::nullopt};
    if (!state.image.isNull()) {
        fillShapeWithImage(painter, shape, box, state.image);
        return;
    }
    painter.fillPath(shape, withOpacity(colors.sidebar(), 0.38));
    const QRectF mark(box.center() - QPointF(12, 12), QSizeF(24, 24));
    if (state.phase == Phase::loading && state.fraction && *state.fraction > 0) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(colors.accent, 2.2, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        const double value = std::clamp(*state.fraction, 0.0, 1.0);
        // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock: the ring
        // starts at the top and a negative span runs clockwise, so 0.25 gives -1440.
        painter.drawArc(mark.adjusted(1.1, 1.1, -1.1, -1.1), 90 * 16, -static_cast<int>(std::lround(value * 360 * 16)));
        painter.restore();
        return;
    }
    const bool failed = state.phase == Phase::failed || state.phase == Phase::refused;
    VelminaIcons::paint(painter, mark, failed ? bubbleIcons::reload() : bubbleIcons::photo(),
                        withOpacity(colors.textSec, 0.42));
}

} // namespace velmina
