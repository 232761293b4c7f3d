#pragma once

// The ring that counts an undo window down: a 24 px circle whose arc empties
// clockwise from the top, with the whole seconds left in its middle. The
// undo snack bar wears it beside "Вернуть", and the message waiting to be
// sent beside its cancel. It only shows time passing; its end does nothing.

#include "utils/clock.h"

#include <QtGui/QColor>
#include <QtWidgets/QWidget>

namespace velmina {

class CountdownRing : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 24;

    explicit CountdownRing(QColor colour, QWidget *parent = nullptr);

    void setState(double fraction, int secondsLeft);
    void setColour(QColor colour);
    double fraction() const { return m_fraction; }
    int secondsLeft() const { return m_secondsLeft; }
    // The arc's sweep in radians (clockwise from the top).
    double sweep() const;

    // The ring in a square: the track, the arc and nothing else.
    static void paintRing(QPainter &painter, const QRectF &square, double fraction, const QColor &colour);

    QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_colour;
    double m_fraction = 1;
    int m_secondsLeft = 0;
};

// A ring run by the clock over whole seconds, from its creation; it is never
// restarted, whatever its owner rebuilds.
class UndoCountdown : public CountdownRing {
    Q_OBJECT
public:
    UndoCountdown(Clock &clock, int seconds, QColor colour, QWidget *parent = nullptr);

private:
    void tick();

    Clock &m_clock;
    int m_seconds;
    Duration m_start;
    Timer m_ticker;
};

} // namespace velmina
