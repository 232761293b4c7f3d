/*
 * Paints a round picture with a timer ring and offers the same timing as text to assistive tools.
 * The setters store their values and request a repaint, and paintEvent later draws from what is
 * stored, picture first and ring on top. The times become a fraction in circleProgress, and
 * VideoCircleTimerPainter turns that fraction into Qt angles.
 */
#include "ui/composer/video_circle_recording_preview.h"

#include "l10n/tr.h"
#include "theme/velmina_colors.h"

#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <cmath>

namespace velmina {

double circleProgress(Duration elapsed, Duration maximum)
{
    // Also keeps a zero maximum out of the division. Otherwise 15 s of 60 s gives 0.25.
    if (maximum < std::chrono::microseconds(1))
        return 1;
    return std::clamp(double(elapsed.count()) / double(maximum.count()), 0.0, 1.0);
}

std::pair<int, int> VideoCircleTimerPainter::arcSixteenths() const
{
    // Clamped again because the struct can be filled without circleProgress. A progress of 0.25 is
    // 90 degrees, so the result is {1440, -1440}: from the top to three o'clock.
    const double sweep = std::clamp(progress, 0.0, 1.0) * 360.0;
    return {90 * 16, -int(std::lround(sweep * 16))};
}

void VideoCircleTimerPainter::paint(QPainter &painter, const QRectF &box) const
{
    // Half of a pen's width falls outside its path. With a stroke of 4 in a 200 px box the circle
    // runs from 2 to 198, and the stroke just touches the box.
    const double inset = strokeWidth / 2;
    const QRectF circle = box.adjusted(inset, inset, -inset, -inset);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(trackColor, strokeWidth, Qt::SolidLine, Qt::RoundCap));
    painter.drawEllipse(circle);
    // Skipped at zero, where the round cap could still leave a dot at the top.
    if (progress > 0) {
        painter.setPen(QPen(progressColor, strokeWidth, Qt::SolidLine, Qt::RoundCap));
        const auto [start, span] = arcSixteenths();
        painter.drawArc(circle, start, span);
    }
    painter.restore();
}

VideoCircleRecordingPreview::VideoCircleRecordingPreview(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("video_circle_preview"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(l10n::tr(QStringLiteral("Таймер записи видеокружка")));
    setFixedSize(m_diameter, m_diameter);
}

void VideoCircleRecordingPreview::setDiameter(int diameter)
{
    m_diameter = std::max(1, diameter);
    setFixedSize(m_diameter, m_diameter);
    update();
}

void VideoCircleRecordingPreview::setTime(Duration elapsed, Duration maximum)
{
    m_elapsed = elapsed;
    m_maximum = maximum;
    setAccessibleDescription(accessibleValue());
    update();
}

void VideoCircleRecordingPreview::setColors(QColor track, QColor progress)
{
    m_track = track;
    m_progress = progress;
    update();
}

void VideoCircleRecordingPreview::setFrame(const QImage &frame)
{
    m_frame = frame;
    update();
}

QString VideoCircleRecordingPreview::accessibleValue() const
{
    const qint64 maximum = std::chrono::duration_cast<std::chrono::seconds>(m_maximum).count();
    // Whole seconds are cut, not rounded: 59.9 s reads as 59, and 61 s of 60 reads as 60.
    const qint64 elapsed = std::clamp<qint64>(std::chrono::duration_cast<std::chrono::seconds>(m_elapsed).count(), 0, maximum);
    return l10n::trFormat(QStringLiteral("{0} из {1} секунд"), {elapsed, maximum});
}

void VideoCircleRecordingPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box(0, 0, m_diameter, m_diameter);
    const QRectF inner = box.adjusted(5, 5, -5, -5);
    QPainterPath clip;
    clip.addEllipse(inner);
    painter.save();
    painter.setClipPath(clip);
    if (!m_frame.isNull()) {
        // Scaled to cover the circle, its aspect kept.
        const QSizeF size = QSizeF(m_frame.size()).scaled(inner.size(), Qt::KeepAspectRatioByExpanding);
        // Centred, with the overhang cut by the clip: a 640×480 frame over a 190 px circle becomes
        // about 253×190 and loses some 32 px on each side.
        const QRectF target(inner.center().x() - size.width() / 2, inner.center().y() - size.height() / 2, size.width(),
                            size.height());
        painter.drawImage(target, m_frame);
    } else {
        painter.fillRect(inner, QColor(0, 0, 0, 140));
    }
    // Lifts the clip before the ring is drawn, since the ring lies outside the inner circle and
    // would be cut away.
    painter.restore();
    // An unset colour is looked up at each paint, so the arc follows the current accent.
    const QColor progress = m_progress.isValid() ? m_progress : VelminaColors::of(this).accent;
    VideoCircleTimerPainter{.progress = this->progress(), .strokeWidth = 4, .trackColor = m_track, .progressColor = progress}
        .paint(painter, box);
}

} // namespace velmina
