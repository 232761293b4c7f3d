#pragma once

// Taps, long presses and double taps on the painted message rows. The list
// reports presses as they come; this tells them apart on the list's
// viewport: a press held 500 ms without moving is a long press (its release
// then does nothing), a press released where it started is a tap, and a
// double click is a double tap (its release is no second tap). The hold is
// timed on the injected clock. A press that moves sideways more than up or
// down, on a row that may be swiped and not on its selectable text, drives
// the swipe to reply instead.

#include "utils/clock.h"

#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QPointF>
#include <functional>
#include <optional>

class QMouseEvent;

namespace velmina {

class MessageListView;
class SwipeToReply;

class MessageRowGestures : public QObject {
    Q_OBJECT
public:
    static constexpr Duration kLongPress = std::chrono::milliseconds(500);

    MessageRowGestures(MessageListView &list, Clock &clock, QObject *parent = nullptr);

    // The swipe driven by sideways drags and which rows it may take.
    void setSwipe(SwipeToReply *swipe, std::function<bool(const QString &key)> swipeable);

Q_SIGNALS:
    // A primary press released in place; `withMouse` false for touch.
    void tapped(const QString &key, const QString &target, QPoint globalPos, bool withMouse);
    void longPressed(const QString &key, const QString &target, QPoint globalPos);
    void doubleTapped(const QString &key, const QString &target, QPoint globalPos);
    // A swipe let go while armed: reply to the row's message.
    void swipeReplied(const QString &key);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Press {
        QString key;
        QString target;
        QPointF at;
        QPoint globalAt;
        bool withMouse = true;
        bool consumed = false; // held long, moved away or a double click
        bool swiping = false;
        QPointF last;
        Duration lastAt{};
        double velocity = 0; // px/s of the last sideways move
    };
    bool moveSwipe(QMouseEvent *mouse);
    MessageListView &m_list;
    Clock &m_clock;
    std::optional<Press> m_press;
    Timer m_hold;
    SwipeToReply *m_swipe = nullptr;
    std::function<bool(const QString &)> m_swipeable;
};

} // namespace velmina
