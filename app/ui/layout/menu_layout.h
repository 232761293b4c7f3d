#pragma once

#include "utils/clock.h"

#include <QtCore/QMarginsF>
#include <QtCore/QObject>
#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtCore/QSizeF>

#include <optional>

class QWidget;

namespace velmina {

// Width limits of a glass menu.
struct MenuWidthLimits {
    double min = 112;
    double max = 280;
};
inline constexpr MenuWidthLimits kMenuAtPointerWidth{220, 300};
inline constexpr MenuWidthLimits kMenuBelowAnchorWidth{204, 280};

// Places a glass menu in the window. A menu that would not fit below its
// anchor moves up (it never flips above the anchor); an anchor in the right
// half aligns the menu's right edge with the anchor's right edge.
struct MenuLayout {
    QRectF anchor;          // a pointer is an empty rectangle at the pointer
    QMarginsF padding;      // the window's safe padding
    double keyboardInset = 0;

    // The largest box the menu may take in a window of that size.
    QSizeF maxMenuSize(QSizeF window) const;
    // Whether the menu grows from its top-right corner.
    bool alignsRight(QSizeF window) const;
    QPointF position(QSizeF window, QSizeF menu) const;
};

// The glass menu's width for content of that natural width: within the
// limits, rounded up to a multiple of 56.
double glassMenuWidth(double naturalWidth, MenuWidthLimits limits);

// The tallest the glass menu's entries may get before they scroll.
double glassMenuMaxHeight(double windowHeight, double verticalPadding, double keyboardInset);

// The last mouse press in the window and when it happened, for menus that
// open where the user clicked. Attached to the root widget; it watches the
// presses of that window. A press older than two seconds no longer counts.
class MousePressRecorder : public QObject {
    Q_OBJECT
public:
    MousePressRecorder(QWidget *root, Clock &clock);
    ~MousePressRecorder() override;

    void record(QPointF globalPosition);
    std::optional<QPointF> recentPress() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_root;
    Clock &m_clock;
    std::optional<QPointF> m_position;
    Duration m_at{};
};

// The global position of the last mouse press in the widget's window when
// it is at most two seconds old.
std::optional<QPointF> recentMousePressPosition(const QWidget *context);

} // namespace velmina
