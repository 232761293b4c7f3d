#pragma once

// Everything behind a recording round video, dimmed (or lit white as the
// front camera's light); it takes no pointer input. A new veil fades in
// from the one shown.

#include "utils/clock.h"

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

namespace velmina {

class ClockTween;

class VideoCircleBackdrop : public QWidget {
public:
    VideoCircleBackdrop(QWidget *parent, Clock &clock);
    void setVeil(QColor veil, Duration fade);
    // The veil as drawn now, and the one it moves to.
    QColor shown() const;
    QColor veil() const { return m_to; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    ClockTween *m_mix;
    QColor m_from;
    QColor m_to;
};

} // namespace velmina
