#pragma once

// One host per user. The first start takes an exclusive lock and listens on
// a local socket that only its user may open; a later start finds the lock
// taken, hands its arguments over the socket (the "VEL1" stream form) and
// exits. The lock dies with its process, so a crash leaves nothing stale.

#include "utils/clock.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtNetwork/QLocalServer>
#include <functional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmina {

// "velmina-<uid>" in the user's runtime folder ($XDG_RUNTIME_DIR when it is
// a folder of this user), else in the temporary folder.
QString instanceSocketPath();

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // How many times a later start looks for a first instance that holds the
    // lock but does not listen yet, and the pause after each miss.
    static constexpr int kConnectAttempts = 40;
    static constexpr Duration kConnectPause = std::chrono::milliseconds(100);

    using Receiver = std::function<void(std::vector<std::string> arguments)>;

    SingleInstance(Clock &clock, QString socketPath, QObject *parent = nullptr);
    ~SingleInstance() override;

    // True: this process runs as the instance (and listens when it holds the
    // lock). False: the arguments went to the running instance.
    QCoro::Task<bool> ensure(std::vector<std::string> arguments);

    // Receives the arguments of each later start, on this thread's event loop.
    void setReceiver(Receiver receiver) { m_receiver = std::move(receiver); }
    bool listening() const { return m_server.isListening(); }

private:
    bool tryLock();
    bool handOff(const std::vector<std::uint8_t> &message) const;
    void acceptConnections();

    Clock &m_clock;
    QString m_socketPath;
    int m_lockFd = -1;
    QLocalServer m_server;
    Receiver m_receiver;
};

} // namespace velmina
