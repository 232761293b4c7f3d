/*
 * Checks that a message sent from a worker thread through the call actions port is received on the
 * thread that owns the receiving port, and that the name belongs to one port at a time until it is
 * removed.
 */
#include "services/call_actions_port.h"

#include "support/test_support.h"

#include <QtCore/QThread>
#include <gtest/gtest.h>

using namespace velmina;
using namespace velmina::testing;

TEST(CallActionsPortTest, ASendFromAWorkerThreadArrivesOnTheUiLoop)
{
    // The registry is shared by the whole process, so an earlier registration would make the first
    // one below fail.
    removeCallActionsPort();
    MessageReceivePort first;
    MessageReceivePort second;
    ASSERT_TRUE(registerCallActionsPort(MessageSendPort(&first)));
    EXPECT_FALSE(registerCallActionsPort(MessageSendPort(&second))) << "the name is taken";

    QStringList received;
    Qt::HANDLE receivedOn = nullptr;
    QObject::connect(&first, &MessageReceivePort::received, [&](const QString &message) {
        received << message;
        receivedOn = QThread::currentThreadId();
    });
    QObject::connect(&second, &MessageReceivePort::received, [&](const QString &) { ADD_FAILURE(); });

    std::unique_ptr<QThread> worker(QThread::create([] {
        const auto port = MessagePortRegistry::process().lookup(callActionsPortName());
        if (port)
            port->send(QStringLiteral("end_call"));
    }));
    worker->start();
    worker->wait();
    // The worker has already finished here; the message still needs this thread's event loop to be
    // delivered.
    ASSERT_TRUE(processEventsUntil([&] { return !received.isEmpty(); }));
    EXPECT_EQ(received, QStringList{QStringLiteral("end_call")});
    EXPECT_EQ(receivedOn, QThread::currentThreadId());

    EXPECT_TRUE(removeCallActionsPort());
    // Removing a name that is not registered reports false.
    EXPECT_FALSE(removeCallActionsPort());
    EXPECT_FALSE(MessagePortRegistry::process().lookup(callActionsPortName()).has_value());
}
