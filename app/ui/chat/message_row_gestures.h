#pragma once

// Taps, long presses and double taps on the painted message rows. The list
// reports presses as they come; this tells them apart on the list's
// viewport: a press held 500 ms without moving is a long press (its release
// then does nothing), a press released where it started is a tap, and a
// double click is a double tap (its release is no second tap). The hold is
// timed on the injected clock.

#include "utils/clock.h"

#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QPointF>
#include <optional>

namespace velmina {

class MessageListView;

class MessageRowGestures : public QObject {
    Q_OBJECT
public:
    static constexpr Duration kLongPress = std::chrono::milliseconds(500);

    MessageRowGestures(MessageListView &list, Clock &clock, QObject *parent = nullptr);

Q_SIGNALS:
    // A primary press released in place; `withMouse` false for touch.
    void tapped(const QString &key, const QString &target, QPoint globalPos, bool withMouse);
    void longPressed(const QString &key, const QString &target, QPoint globalPos);
    void doubleTapped(const QString &key, const QString &target, QPoint globalPos);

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
    };
    MessageListView &m_list;
    Clock &m_clock;
    std::optional<Press> m_press;
    Timer m_hold;
};

} // namespace velmina
