#pragma once

// Turns SIGTERM into a Qt signal on the event loop. The handler only writes
// one byte to a pipe; the rest happens when the loop reads it, since nothing
// but a few system calls is safe inside a signal handler.

#include <QtCore/QObject>

class QSocketNotifier;

namespace velmina {

class TerminationSignal : public QObject {
    Q_OBJECT
public:
    // One at a time per process: the handler has only a global to write to.
    explicit TerminationSignal(QObject *parent = nullptr);
    // Puts the previous handling of SIGTERM back.
    ~TerminationSignal() override;

    bool installed() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void received();

private:
    void drain();

    int m_readFd = -1;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace velmina
