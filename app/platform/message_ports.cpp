#include "platform/message_ports.h"

#include <QtCore/QMetaObject>

namespace velmina {

bool MessageSendPort::send(const QString &message) const
{
    // The receiver is the context of the queued call: one that goes before
    // the call runs takes the call with it.
    MessageReceivePort *receiver = m_receiver.data();
    if (!receiver)
        return false;
    return QMetaObject::invokeMethod(
        receiver, [receiver, message] { Q_EMIT receiver->received(message); }, Qt::QueuedConnection);
}

MessagePortRegistry &MessagePortRegistry::process()
{
    static MessagePortRegistry registry;
    return registry;
}

bool MessagePortRegistry::registerPort(const QString &name, const MessageSendPort &port)
{
    const std::lock_guard lock(m_lock);
    if (m_ports.contains(name))
        return false;
    m_ports.insert(name, port);
    return true;
}

bool MessagePortRegistry::removePort(const QString &name)
{
    const std::lock_guard lock(m_lock);
    return m_ports.remove(name) > 0;
}

std::optional<MessageSendPort> MessagePortRegistry::lookup(const QString &name) const
{
    const std::lock_guard lock(m_lock);
    const auto found = m_ports.constFind(name);
    if (found == m_ports.constEnd())
        return std::nullopt;
    return *found;
}

} // namespace velmina
