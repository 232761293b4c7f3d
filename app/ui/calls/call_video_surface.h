#pragma once

// One of the call's videos as it arrives from its renderer: the frame
// fills the widget (cover), drawn without smoothing, the own camera
// mirrored. It looks for a new frame on the clock while it is shown.

#include "ui/calls/call_overlay.h"
#include "utils/clock.h"

#include <QtGui/QImage>
#include <QtWidgets/QWidget>
#include <functional>

namespace velmina {

class CallVideoSurface : public QWidget {
    Q_OBJECT
public:
    static constexpr Duration kFrameInterval = std::chrono::milliseconds(33);

    CallVideoSurface(std::function<VideoRenderer *()> renderer, bool mirrored, Clock &clock, double cornerRadius = 0,
                     QWidget *parent = nullptr);
    bool mirrored() const { return m_mirrored; }
    // The frame painted last (null before one came).
    const QImage &shownFrame() const { return m_frame; }
    // Takes the renderer's newest frame; true when it was a new one.
    bool pullFrame();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    std::function<VideoRenderer *()> m_renderer;
    bool m_mirrored;
    Clock &m_clock;
    double m_radius;
    QImage m_frame;
    Timer m_timer;
};

} // namespace velmina
