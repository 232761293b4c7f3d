#pragma once

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <functional>
#include <optional>

class QAbstractScrollArea;
class QWidget;

namespace velmina {

// What a mouse wheel turn does to a horizontal list: the new offset, or
// none when the event should stay free for an outer area (Shift held, a
// sideways or empty turn, no room to scroll, or already at that end).
// Wheel deltas are positive away from the user (up); down moves forward.
std::optional<int> wheelToHorizontalOffset(int deltaX, int deltaY, bool shift, int value, int minimum, int maximum,
                                           int step);

// Lets the vertical wheel scroll a horizontal list. At either end the
// event is ignored, so the area around the list scrolls instead.
class WheelToHorizontal : public QObject {
    Q_OBJECT
public:
    explicit WheelToHorizontal(QAbstractScrollArea *area);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QAbstractScrollArea> m_area;
};

// Reports a widget's height after it changes, at most once per turn of the
// event loop and never during layout: the latest height, and nothing when
// it did not change.
class LayoutHeightReporter : public QObject {
    Q_OBJECT
public:
    LayoutHeightReporter(QWidget *watched, std::function<void(double)> onHeight);
    void setOnHeight(std::function<void(double)> onHeight) { m_onHeight = std::move(onHeight); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void report();
    QPointer<QWidget> m_watched;
    std::function<void(double)> m_onHeight;
    std::optional<double> m_reported;
    std::optional<double> m_measured;
    bool m_pending = false;
};

} // namespace velmina
