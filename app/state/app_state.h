#pragma once

#include <QtCore/QObject>

#include <qcoro/qcorotask.h>

namespace velmina {

class Clock;

// The one shared state object of the app. Its fields and operations arrive
// area by area (session, chats, sending, calls); for now it only has what
// start-up needs.
class AppState : public QObject {
    Q_OBJECT
public:
    explicit AppState(Clock &clock, QObject *parent = nullptr);
    ~AppState() override;

    // Started once after the first frame and not awaited: notification
    // set-up, then a bounded wait for the session restore.
    QCoro::Task<> postStart();

    bool isDisposed() const { return m_disposed; }
    void dispose();

Q_SIGNALS:
    void changed();

private:
    Clock &m_clock;
    bool m_disposed = false;
};

} // namespace velmina
