#pragma once

// Views designed for touch open their menu on a long press. A widget that
// implements LongPressTarget opts in to getting the same long press from a
// right click: SecondaryClickBridge finds the innermost such widget under
// the pointer and plays the long press on it, unless a widget there handles
// right clicks itself or the pointer is over editable text.

#include "utils/clock.h"

#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QPointer>
#include <optional>

class QWidget;

namespace velmina {

class LongPressTarget {
public:
    virtual ~LongPressTarget() = default;
    // True for a widget with its own right-click handling: the bridge then
    // does nothing, even when the widget also reacts to long presses.
    virtual bool handlesSecondaryClick() const { return false; }
    // Plays a complete long press at the position; false when the widget
    // does not react to long presses after all (the next one out is tried).
    virtual bool playLongPress(const QPoint &globalPos, const QPoint &localPos) = 0;
};

struct MouseDownRecord {
    QPoint globalPos;
    Duration at{0};
};

class SecondaryClickBridge : public QObject {
    Q_OBJECT
public:
    explicit SecondaryClickBridge(Clock &clock, QObject *parent = nullptr);

    // Watches every mouse press of the application; a second call does
    // nothing.
    void install();
    bool installed() const { return m_installed; }

    // The last press of any mouse button.
    const std::optional<MouseDownRecord> &lastMouseDown() const { return m_lastMouseDown; }
    // The last press's position when it happened at most `within` ago.
    std::optional<QPoint> recentMouseDown(Duration within = std::chrono::seconds(2)) const;

    // Offers a right click at the global position to the widget hit there
    // and its ancestors; true when a long press was played.
    static bool offerSecondaryClick(QWidget *hit, const QPoint &globalPos);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Clock &m_clock;
    bool m_installed = false;
    std::optional<MouseDownRecord> m_lastMouseDown;
    QPointer<QWidget> m_pendingHit;
};

} // namespace velmina
