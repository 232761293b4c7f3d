#pragma once

// The round live view of a recording with its timer ring: the camera's
// picture clipped to a circle inset 5 px, and around it the elapsed time as
// a clockwise arc from the top over a full track.

#include "utils/clock.h"

#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

class QPainter;

namespace velmina {

// The ring in a box: the circle fits the box inset by half the stroke; the
// track is a full round-capped circle, the progress an arc from the top
// (-π/2) sweeping clockwise clamp(progress, 0, 1) × 2π, none at 0.
struct VideoCircleTimerPainter {
    double progress = 0;
    double strokeWidth = 4;
    QColor trackColor;
    QColor progressColor;

    void paint(QPainter &painter, const QRectF &box) const;
    // The arc's start and sweep in Qt's sixteenths of a degree
    // (counter-clockwise positive, so a clockwise sweep is negative).
    std::pair<int, int> arcSixteenths() const;
};

// The ring's track: white at 35 %, faint enough on either theme's veil for
// the accent's arc to stand out.
inline const QColor kVideoCircleTrack = QColor(255, 255, 255, 89);

// elapsed ÷ maximum within 0..1; a maximum under 1 µs counts as full.
double circleProgress(Duration elapsed, Duration maximum);

class VideoCircleRecordingPreview : public QWidget {
    Q_OBJECT
public:
    explicit VideoCircleRecordingPreview(QWidget *parent = nullptr);

    void setDiameter(int diameter);
    void setTime(Duration elapsed, Duration maximum);
    void setColors(QColor track, QColor progress);
    // The camera's picture (null: the "connecting" look is the owner's).
    void setFrame(const QImage &frame);
    double progress() const { return circleProgress(m_elapsed, m_maximum); }
    // "{0} из {1} секунд" with the elapsed whole seconds (within the
    // maximum) and the maximum's.
    QString accessibleValue() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_diameter = 200;
    Duration m_elapsed{};
    Duration m_maximum = std::chrono::seconds(60);
    QColor m_track = kVideoCircleTrack;
    QColor m_progress;
    QImage m_frame;
};

} // namespace velmina
