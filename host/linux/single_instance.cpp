#include "single_instance.h"

#include "channel/second_instance.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtNetwork/QLocalSocket>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace velmina {

namespace {

constexpr int kConnectTimeoutMs = 1000;
constexpr int kSendTimeoutMs = 5000;

bool ownedByMe(const QFileInfo &info)
{
    return info.exists() && info.ownerId() == ::getuid();
}

} // namespace

QString instanceSocketPath()
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QFileInfo runtime(folder);
    if (folder.isEmpty() || !runtime.isDir() || !ownedByMe(runtime))
        folder = QDir::tempPath();
    return QDir(folder).filePath(QStringLiteral("velmina-%1").arg(::getuid()));
}

SingleInstance::SingleInstance(Clock &clock, QString socketPath, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_socketPath(std::move(socketPath))
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::acceptConnections);
}

SingleInstance::~SingleInstance()
{
    m_server.close();
    // The lock file stays: removing it could let two later starts lock two
    // different files.
    if (m_lockFd >= 0)
        ::close(m_lockFd);
}

QCoro::Task<bool> SingleInstance::ensure(std::vector<std::string> arguments)
{
    if (tryLock()) {
        // A socket left by a crashed instance would refuse the listen.
        QLocalServer::removeServer(m_socketPath);
        m_server.listen(m_socketPath);
        co_return true;
    }
    const std::vector<std::uint8_t> message = channel::encodeSecondInstanceStream(arguments);
    for (int attempt = 1; attempt <= kConnectAttempts; ++attempt) {
        if (handOff(message))
            co_return false;
        if (attempt < kConnectAttempts)
            co_await m_clock.sleep(kConnectPause);
    }
    // The holder of the lock never listened: run as a full instance.
    co_return true;
}

bool SingleInstance::tryLock()
{
    const QByteArray path = QFile::encodeName(m_socketPath + QStringLiteral(".lock"));
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_lockFd = fd;
    return true;
}

bool SingleInstance::handOff(const std::vector<std::uint8_t> &message) const
{
    // Only a socket of this user's own is told anything: in a shared
    // temporary folder another user could have put one there first.
    if (!ownedByMe(QFileInfo(m_socketPath)))
        return false;
    QLocalSocket socket;
    socket.connectToServer(m_socketPath, QIODevice::WriteOnly);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    socket.write(reinterpret_cast<const char *>(message.data()), static_cast<qint64>(message.size()));
    // The running instance may be busy; after the time-out the arguments are
    // lost, and this start still ends.
    while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(kSendTimeoutMs)) {
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kSendTimeoutMs);
    return true;
}

void SingleInstance::acceptConnections()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        auto buffer = std::make_shared<QByteArray>();
        auto readSome = [socket, buffer] {
            buffer->append(socket->readAll());
            if (buffer->size() > static_cast<qsizetype>(channel::kSecondInstanceMaxStreamBytes)) {
                // Longer than any hand-off: not one, and not worth reading on.
                buffer->clear();
                socket->abort();
            }
        };
        connect(socket, &QLocalSocket::readyRead, socket, readSome);
        connect(socket, &QLocalSocket::disconnected, this, [this, socket, buffer, readSome] {
            if (socket->bytesAvailable() > 0)
                readSome();
            const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t *>(buffer->constData()),
                                                      static_cast<std::size_t>(buffer->size()));
            if (auto arguments = channel::decodeSecondInstanceStream(bytes); arguments && m_receiver)
                m_receiver(std::move(*arguments));
            socket->deleteLater();
        });
    }
}

} // namespace velmina
