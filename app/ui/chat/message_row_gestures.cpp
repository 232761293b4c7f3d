/*
 * Turns the raw mouse events of the list's viewport into taps, long presses, double taps and
 * swipes. One record, made on the left press and taken away on release, carries the state between
 * events; whichever gesture claims it first marks it consumed, and that silences the others. The
 * moves and the release of a running swipe are kept from the list, while other events travel on to
 * it.
 */
#include "ui/chat/message_row_gestures.h"

#include "ui/chat/swipe_to_reply.h"
#include "ui/message_list/message_list_view.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPointingDevice>
#include <QtWidgets/QApplication>

#include <cmath>

namespace velmina {

MessageRowGestures::MessageRowGestures(MessageListView &list, Clock &clock, QObject *parent)
    : QObject(parent), m_list(list), m_clock(clock)
{
    // An event filter sees the viewport's events before the viewport does, and returning true from
    // it withholds them.
    list.viewport()->installEventFilter(this);
}

void MessageRowGestures::setSwipe(SwipeToReply *swipe, std::function<bool(const QString &key)> swipeable)
{
    m_swipe = swipe;
    m_swipeable = std::move(swipeable);
}

bool MessageRowGestures::moveSwipe(QMouseEvent *mouse)
{
    if (!m_swipe || !m_press || !(mouse->buttons() & Qt::LeftButton))
        return false;
    Press &press = *m_press;
    const QPointF at = mouse->position();
    if (!press.swiping) {
        // A press already taken by a long press or a drag cannot turn into a swipe later.
        if (press.consumed)
            return false;
        const QPointF moved = at - press.at;
        // Sideways first; text is selected by dragging, not swiped.
        if (std::abs(moved.x()) <= QApplication::startDragDistance() || std::abs(moved.x()) <= std::abs(moved.y()) ||
            press.target == QLatin1String("selectable-text") || !m_swipeable || !m_swipeable(press.key))
            return false;
        press.swiping = true;
        press.consumed = true;
        m_hold.reset();
        m_swipe->begin(press.key);
        // Measuring from the press point gives the first update the whole way already moved:
        // pressed at x 300 and recognised at 285, it passes -15.
        press.last = press.at;
        press.lastAt = m_clock.monotonic();
    }
    const Duration now = m_clock.monotonic();
    const double dx = at.x() - press.last.x();
    const double seconds = double((now - press.lastAt).count()) / 1e6;
    // Two moves at the same clock reading would divide by zero, so the previous velocity stands.
    // 12 px in 16 ms gives 750 px/s.
    if (seconds > 0)
        press.velocity = dx / seconds;
    press.last = at;
    press.lastAt = now;
    m_swipe->update(dx);
    return true;
}

bool MessageRowGestures::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_list.viewport())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        m_hold.reset();
        // A further button pressed during a swipe ends it here, since the record that its release
        // would need is dropped next.
        if (m_press && m_press->swiping && m_swipe)
            m_swipe->cancel();
        m_press.reset();
        if (mouse->button() != Qt::LeftButton)
            break;
        const auto hit = m_list.hitAt(mouse->position());
        if (!hit)
            break;
        const QPointingDevice *device = mouse->pointingDevice();
        m_press = Press{hit->key, hit->target, mouse->position(), mouse->globalPosition().toPoint(),
                        !device || device->type() == QInputDevice::DeviceType::Mouse};
        m_hold = m_clock.singleShot(kLongPress, [this] {
            m_hold.reset();
            if (!m_press || m_press->consumed)
                return;
            m_press->consumed = true;
            // The signal gets values from a copy, so a receiver that leads to `m_press` being
            // cleared does not pull them away.
            const Press press = *m_press;
            Q_EMIT longPressed(press.key, press.target, press.globalAt);
        });
        break;
    }
    case QEvent::MouseMove:
        if (moveSwipe(static_cast<QMouseEvent *>(event)))
            return true;
        // A press that wanders off is a drag (the list's or a selection's).
        if (m_press && !m_press->consumed &&
            (static_cast<QMouseEvent *>(event)->position() - m_press->at).manhattanLength() >
                QApplication::startDragDistance()) {
            // Consumed keeps the release from being a tap, and dropping the timer keeps the hold
            // from firing.
            m_press->consumed = true;
            m_hold.reset();
        }
        break;
    case QEvent::MouseButtonDblClick: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        m_hold.reset();
        // Qt sends press, release, double click, release: the first release has already emitted a
        // tap, so receivers get that tap before the double tap.
        if (m_press)
            m_press->consumed = true;
        if (mouse->button() != Qt::LeftButton)
            break;
        if (const auto hit = m_list.hitAt(mouse->position()))
            Q_EMIT doubleTapped(hit->key, hit->target, mouse->globalPosition().toPoint());
        break;
    }
    case QEvent::MouseButtonRelease: {
        m_hold.reset();
        // The record is cleared before signals go out, so code they run finds no press in
        // progress.
        const std::optional<Press> press = std::exchange(m_press, std::nullopt);
        if (press && press->swiping && m_swipe) {
            if (m_swipe->end(press->velocity))
                Q_EMIT swipeReplied(press->key);
            // The list does not see the release that ends a swipe, just as it did not see the
            // swipe's moves.
            return true;
        }
        if (press && !press->consumed && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton)
            Q_EMIT tapped(press->key, press->target, press->globalAt, press->withMouse);
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace velmina
