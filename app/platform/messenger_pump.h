#pragma once

// Runs the deliveries of a QueuedMessenger on the Qt event loop of the thread
// this object lives on. A post from any thread schedules one queued call that
// pumps; the messenger itself refuses to pump from inside a delivery, so a
// handler is never entered again before it has returned.

#include <QtCore/QObject>

namespace velmina::channel {
class QueuedMessenger;
}

namespace velmina {

class MessengerPump : public QObject {
    Q_OBJECT
public:
    // The messenger must outlive this object, and threads that post to it
    // must be done before this object goes.
    explicit MessengerPump(channel::QueuedMessenger &messenger, QObject *parent = nullptr);
    ~MessengerPump() override;

private:
    void pump();

    channel::QueuedMessenger &m_messenger;
};

} // namespace velmina
