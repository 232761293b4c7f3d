/*
 * Works out the size and place of a glass menu and remembers the last mouse press, so that a menu
 * can open there. MenuLayout is plain arithmetic on the window, anchor, padding and keyboard
 * inset. MousePressRecorder listens to the whole application, keeps presses from its own window
 * with their clock time, and recentMousePressPosition finds it from a widget.
 */
#include "ui/layout/menu_layout.h"

#include "theme/attached.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QWidget>
#include <algorithm>
#include <chrono>
#include <cmath>

namespace velmina {

namespace {

constexpr double kEdge = 8;

// Clamps into [low, high]; the lower bound wins when the interval is empty.
double clampLowWins(double value, double low, double high)
{
    // std::clamp must not be given low > high, which happens here when the menu is larger than the
    // room left.
    return std::max(low, std::min(value, high));
}

} // namespace

QSizeF MenuLayout::maxMenuSize(QSizeF window) const
{
    return {std::max(0.0, window.width() - padding.left() - padding.right() - 2 * kEdge),
            std::max(0.0, window.height() - padding.top() - padding.bottom() - 2 * kEdge)};
}

bool MenuLayout::alignsRight(QSizeF window) const
{
    const double leftDistance = anchor.left();
    const double rightDistance = window.width() - anchor.right();
    return leftDistance > rightDistance;
}

QPointF MenuLayout::position(QSizeF window, QSizeF menu) const
{
    double x = anchor.left();
    if (alignsRight(window))
        x = anchor.right() - menu.width();
    x = clampLowWins(x, padding.left() + kEdge, window.width() - padding.right() - kEdge - menu.width());
    // The larger of the two, not their sum: the keyboard's inset is measured over the same bottom
    // edge as the padding.
    const double bottomInset = std::max(padding.bottom(), keyboardInset);
    // In a window 600 high without insets, a menu 300 high at anchor top 400 moves up to 600 - 8 -
    // 300 = 292.
    const double y = clampLowWins(anchor.top(), padding.top() + kEdge, window.height() - bottomInset - kEdge - menu.height());
    return {x, y};
}

double glassMenuWidth(double naturalWidth, MenuWidthLimits limits)
{
    // 230 becomes 5 * 56 = 280. The limits come last, so 290 steps to 336 and a maximum of 300
    // then gives 300, no multiple of 56.
    const double stepped = std::ceil(std::max(0.0, naturalWidth) / 56.0) * 56.0;
    return std::clamp(stepped, limits.min, limits.max);
}

double glassMenuMaxHeight(double windowHeight, double verticalPadding, double keyboardInset)
{
    return std::clamp(windowHeight - verticalPadding - keyboardInset - 24, 48.0, 560.0);
}

MousePressRecorder::MousePressRecorder(QWidget *root, Clock &clock)
    : QObject(root)
    , m_root(root)
    , m_clock(clock)
{
    // Installed on the application, since a filter on the root alone would miss presses delivered
    // to its child widgets.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

MousePressRecorder::~MousePressRecorder()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void MousePressRecorder::record(QPointF globalPosition)
{
    m_position = globalPosition;
    m_at = m_clock.monotonic();
}

std::optional<QPointF> MousePressRecorder::recentPress() const
{
    if (!m_position || m_clock.monotonic() - m_at > std::chrono::seconds(2))
        return std::nullopt;
    return m_position;
}

bool MousePressRecorder::eventFilter(QObject *watched, QEvent *event)
{
    // A press handed on to parent widgets is recorded again with the same
    // global position, which changes nothing. Touch presses do not count.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()
        && static_cast<QWidget *>(watched)->window() == m_root->window()) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // A press without a pointing device counts as a mouse press.
        if (mouse->pointingDevice() == nullptr || mouse->pointingDevice()->type() == QInputDevice::DeviceType::Mouse)
            record(mouse->globalPosition());
    }
    // The press is never consumed and goes on to its widget.
    return false;
}

std::optional<QPointF> recentMousePressPosition(const QWidget *context)
{
    auto *recorder = nearestAttached<MousePressRecorder>(context);
    return recorder ? recorder->recentPress() : std::nullopt;
}

} // namespace velmina
