/*
 * Carries SIGTERM from the handler to the event loop: the handler writes to a pipe, a notifier
 * watches its other end, and drain empties it and emits the Qt signal. The global write end also
 * marks that an instance is installed.
 */
#include "termination_signal.h"

#include <QtCore/QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace velmina {

namespace {

volatile std::sig_atomic_t g_writeFd = -1;
struct sigaction g_previous;

void onTerminate(int)
{
    // write may change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    const char byte = 1;
    // A full pipe already holds a wake-up; losing this byte loses nothing.
    [[maybe_unused]] const ssize_t written = ::write(g_writeFd, &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationSignal::TerminationSignal(QObject *parent)
    : QObject(parent)
{
    if (g_writeFd != -1)
        return;
    int fds[2];
    // Non-blocking on both ends: the handler cannot hang on a full pipe, and the read loop in
    // drain ends when the pipe is empty.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_readFd = fds[0];
    g_writeFd = fds[1];
    struct sigaction action = {};
    action.sa_handler = onTerminate;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(SIGTERM, &action, &g_previous) != 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        m_readFd = -1;
        g_writeFd = -1;
        return;
    }
    m_notifier = new QSocketNotifier(m_readFd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignal::drain);
}

TerminationSignal::~TerminationSignal()
{
    // Without a notifier this object installed nothing, and the globals may belong to another
    // instance. Otherwise the old handling returns first, before the descriptor the handler writes
    // to is closed.
    if (!m_notifier)
        return;
    ::sigaction(SIGTERM, &g_previous, nullptr);
    ::close(g_writeFd);
    g_writeFd = -1;
    delete m_notifier;
    ::close(m_readFd);
}

void TerminationSignal::drain()
{
    char bytes[64];
    bool any = false;
    // Signals that pile up before this read are merged into one emission.
    while (::read(m_readFd, bytes, sizeof bytes) > 0)
        any = true;
    if (any)
        Q_EMIT received();
}

} // namespace velmina
