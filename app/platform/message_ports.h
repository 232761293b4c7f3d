#pragma once

// Named message ports shared by every thread of the process: a receiver
// registers a port under a name on its own thread; any thread looks the
// name up and sends, and the message is delivered on the receiver's thread.
// The registry is process-wide by nature (a background worker has nothing
// else to find the UI loop by), so it is the one static here.

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <mutex>
#include <optional>

namespace velmina {

// The receiving end; lives on the thread whose loop receives.
class MessageReceivePort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void received(const QString &message);
};

// The sending end: a copyable handle; a send after the receiver has gone
// is dropped.
class MessageSendPort {
public:
    MessageSendPort() = default;
    explicit MessageSendPort(MessageReceivePort *receiver)
        : m_receiver(receiver)
    {
    }
    // Queued onto the receiver's thread, also when sent from it.
    bool send(const QString &message) const;
    bool isOpen() const { return !m_receiver.isNull(); }
    bool sameAs(const MessageSendPort &other) const { return m_receiver == other.m_receiver; }

private:
    QPointer<MessageReceivePort> m_receiver;
};

class MessagePortRegistry {
public:
    static MessagePortRegistry &process();

    // False, and the first registration stays, when the name is taken.
    bool registerPort(const QString &name, const MessageSendPort &port);
    // Whether a port was registered under the name.
    bool removePort(const QString &name);
    std::optional<MessageSendPort> lookup(const QString &name) const;

private:
    mutable std::mutex m_lock;
    QHash<QString, MessageSendPort> m_ports;
};

} // namespace velmina
