#include "platform/messenger_pump.h"

#include "channel/queued_messenger.h"

namespace velmina {

MessengerPump::MessengerPump(channel::QueuedMessenger &messenger, QObject *parent)
    : QObject(parent)
    , m_messenger(messenger)
{
    // A posted call bound to this object: dropped by Qt if the object is gone
    // before it runs.
    m_messenger.setWakeUp([this] {
        QMetaObject::invokeMethod(this, &MessengerPump::pump, Qt::QueuedConnection);
    });
    // Posted before there was anyone to wake.
    if (m_messenger.hasPending())
        QMetaObject::invokeMethod(this, &MessengerPump::pump, Qt::QueuedConnection);
}

MessengerPump::~MessengerPump()
{
    m_messenger.setWakeUp({});
}

void MessengerPump::pump()
{
    // What the deliveries post meanwhile finds the queue emptied by this pump
    // and schedules the next call itself.
    m_messenger.pump();
}

} // namespace velmina
