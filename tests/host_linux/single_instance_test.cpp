/*
 * Runs the hand-off from a later start to the first instance over a local socket, both between
 * objects in this process and with the built host as a child process. The fixture's first instance
 * listens on a path in the test's folder and puts what it receives into one shared vector; a later
 * start on that path answers false once it has handed over. Hand-offs arrive through the event
 * loop, so a test waits for their count before it reads the vector. A second fixture holds the
 * lock file itself, which leaves a later start retrying its connection under the fake clock.
 */
#include "channel/second_instance.h"
#include "single_instance.h"
#include "support/fake_clock.h"
#include "support/test_support.h"
#include "utils/async.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace velmina {
namespace {

using testing::FakeClock;
using testing::TempDir;
using testing::processEventsUntil;
using ::testing::ElementsAre;

QString hostBinary()
{
    // The build has to define VELMINA_BINARY_DIR as a string literal, since the preprocessor joins
    // it to the rest of the path.
    return QStringLiteral(VELMINA_BINARY_DIR "/bin/Velmina");
}

// Starts the built host and waits for it to end; -1 when it did not end in
// time (it is killed then).
int runHost(const QString &program, const QStringList &arguments, const TempDir &home)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child needs no display server this way.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Everything the host could touch stays in the test's folder.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.file(QStringLiteral("data")));
    process.setProcessEnvironment(environment);
    // What the host writes to its error channel shows up in the test's own log.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        return -1;
    // The event loop must turn while the child runs: a first instance in this process takes the
    // child's connection there, and a blocking wait would leave the child without its listener.
    const bool ended = processEventsUntil([&] { return process.state() == QProcess::NotRunning; }, 20000);
    if (!ended) {
        process.kill();
        // Reaps the killed child before the QProcess goes out of scope.
        process.waitForFinished();
        return -1;
    }
    // A crash gives -1 too, so it can't pass for the exit codes 0 and 1 the tests expect.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

class SingleInstanceTest : public ::testing::Test {
protected:
    QString socketPath() const { return dir.file(QStringLiteral("velmina-test")); }

    // A first instance in this process, recording what later starts hand it.
    std::unique_ptr<SingleInstance> startFirst()
    {
        // The caller has to keep the returned instance: once it is destroyed the path is free for
        // the next start.
        auto first = std::make_unique<SingleInstance>(clock, socketPath());
        // Set before ensure(), so there is no moment when the instance listens without a receiver.
        first->setReceiver([this](std::vector<std::string> arguments) { received.push_back(std::move(arguments)); });
        EXPECT_TRUE(testing::runTask(first->ensure({})));
        EXPECT_TRUE(first->listening());
        return first;
    }

    // A later start in this process; it has handed off when it answers false.
    bool startSecond(std::vector<std::string> arguments)
    {
        SingleInstance second(clock, socketPath());
        return testing::runTask(second.ensure(std::move(arguments)));
    }

    bool waitForHandOffs(std::size_t count)
    {
        // More hand-offs than asked also end the wait; a test that must rule out extra ones
        // compares the whole vector.
        return processEventsUntil([&] { return received.size() >= count; });
    }

    FakeClock clock;
    TempDir dir;
    // One entry for each hand-off, in order of arrival, empty lists included. The receivers write
    // here through the fixture, so an instance must not outlive it.
    std::vector<std::vector<std::string>> received;
};

TEST_F(SingleInstanceTest, SecondStartOfTheRealHostHandsItsArgumentsOverAndExits)
{
    // The first instance is this process, listening where the host looks
    // (the runtime folder the child is given).
    SingleInstance first(clock, QDir(dir.path()).filePath(QStringLiteral("velmina-%1").arg(::getuid())));
    first.setReceiver([this](std::vector<std::string> arguments) { received.push_back(std::move(arguments)); });
    ASSERT_TRUE(testing::runTask(first.ensure({})));

    // The empty piece must vanish, while the space and the Cyrillic letters must come through as
    // one UTF-8 argument.
    const QStringList arguments = {QStringLiteral("velmina://chat/42?msg=7"), QString(), QStringLiteral("--autostart"),
                                   QStringLiteral("Привет, мир")};
    // Zero is the exit after a hand-off; a host that stayed up as an instance of its own would run
    // into the time limit and give -1.
    EXPECT_EQ(runHost(hostBinary(), arguments, dir), 0);
    ASSERT_TRUE(waitForHandOffs(1));
    // Empty arguments do not survive the hand-off.
    EXPECT_THAT(received[0], ElementsAre("velmina://chat/42?msg=7", "--autostart", "Привет, мир"));
}

TEST_F(SingleInstanceTest, HostWithoutItsAppLibraryExitsWithOne)
{
    // A copy of the host alone in a folder: no libapp.so beside it.
    const QString lonely = dir.file(QStringLiteral("bin/Velmina"));
    // QFile::copy does not create missing folders.
    QDir().mkpath(QFileInfo(lonely).absolutePath());
    ASSERT_TRUE(QFile::copy(hostBinary(), lonely));
    // One is told apart from the 0 of a hand-off and the -1 of a crash or a timeout.
    EXPECT_EQ(runHost(lonely, {}, dir), 1);
}

TEST_F(SingleInstanceTest, ArgumentsArriveInOrderWithoutEmptyPieces)
{
    auto first = startFirst();
    // A line break separates arguments in the hand-off, so "b\nc" arrives as two pieces: five
    // arguments go in, two empty ones drop out, and four come back.
    EXPECT_FALSE(startSecond({"", "a", "", "b\nc", "Ёж"}));
    // A start without arguments still counts as a hand-off and reaches the receiver as an empty
    // list.
    EXPECT_FALSE(startSecond({}));
    ASSERT_TRUE(waitForHandOffs(2));
    EXPECT_THAT(received[0], ElementsAre("a", "b", "c", "Ёж"));
    EXPECT_TRUE(received[1].empty());
}

TEST_F(SingleInstanceTest, SocketIsOpenOnlyToItsUser)
{
    auto first = startFirst();
    // The mode of the socket file decides who may connect on Linux; the owner's own bits are left
    // unchecked.
    const QFile::Permissions permissions = QFileInfo(socketPath()).permissions();
    EXPECT_FALSE(permissions & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup));
    EXPECT_FALSE(permissions & (QFile::ReadOther | QFile::WriteOther | QFile::ExeOther));
}

TEST_F(SingleInstanceTest, LeftoverSocketOfACrashedInstanceDoesNotStopTheNext)
{
    // A plain file holds the path and nobody listens on it; startFirst() checks that the instance
    // listens all the same.
    testing::writeFile(socketPath(), "stale");
    auto first = startFirst();
    EXPECT_FALSE(startSecond({"x"}));
    ASSERT_TRUE(waitForHandOffs(1));
    EXPECT_THAT(received[0], ElementsAre("x"));
}

TEST_F(SingleInstanceTest, EndedInstanceLetsTheNextStartRun)
{
    // The first instance is destroyed within this statement; the checks in startFirst() then prove
    // that the next one runs and does not hand off.
    startFirst().reset();
    auto next = startFirst();
    EXPECT_TRUE(next->listening());
}

TEST_F(SingleInstanceTest, WhatIsNotAHandOffIsIgnored)
{
    auto first = startFirst();
    auto send = [&](const QByteArray &bytes) {
        QLocalSocket socket;
        socket.connectToServer(socketPath());
        ASSERT_TRUE(socket.waitForConnected(5000));
        socket.write(bytes);
        // The waiting is done in the condition; the loop also ends when a wait fails, as it may
        // when the receiver hangs up early.
        while (socket.bytesToWrite() > 0 && socket.waitForBytesWritten(5000)) {
        }
        socket.disconnectFromServer();
    };
    // One valid stream serves twice: with its first byte changed it must be dropped, and untouched
    // it must be taken.
    std::vector<std::uint8_t> valid = channel::encodeSecondInstanceStream({"ok"});
    QByteArray wrongMagic(reinterpret_cast<const char *>(valid.data()), static_cast<qsizetype>(valid.size()));
    wrongMagic[0] = 'X';
    send(wrongMagic);
    // Two bytes more than the longest stream allowed.
    send(QByteArray(static_cast<qsizetype>(channel::kSecondInstanceMaxStreamBytes) + 2, 'A'));
    send(QByteArray());
    send(QByteArray(reinterpret_cast<const char *>(valid.data()), static_cast<qsizetype>(valid.size())));
    // A last hand-off marks the end: had anything before been taken, it
    // would be among the first two.
    EXPECT_FALSE(startSecond({"end"}));
    ASSERT_TRUE(waitForHandOffs(2));
    // The whole vector is compared, so "ok" in front proves that the three bad streams left
    // nothing behind and did not stop the listener.
    EXPECT_THAT(received, ElementsAre(ElementsAre("ok"), ElementsAre("end")));
}

// The lock is taken but nobody listens yet: the first instance is starting.
class StartingInstanceTest : public SingleInstanceTest {
protected:
    void SetUp() override
    {
        // The name has to match the lock file SingleInstance uses: the socket's path with ".lock"
        // added.
        lockFd = ::open(QFile::encodeName(socketPath() + QStringLiteral(".lock")).constData(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE(lockFd, 0);
        // flock belongs to the open file description, so a second open of the file conflicts even
        // within this process, as it would from another one.
        ASSERT_EQ(::flock(lockFd, LOCK_EX | LOCK_NB), 0);
    }
    // Closing the only descriptor gives the lock up.
    void TearDown() override { ::close(lockFd); }

    int lockFd = -1;
};

TEST_F(StartingInstanceTest, LaterStartRunsAsAnInstanceWhenNobodyEverListens)
{
    SingleInstance second(clock, socketPath());
    std::optional<bool> runs;
    // The lambda captures nothing and takes all it needs as parameters: those live in the
    // coroutine's frame, while captures would die with the temporary lambda at the first
    // suspension.
    spawnDetached([](SingleInstance &second, std::optional<bool> &runs, std::vector<std::string> arguments)
                      -> QCoro::Task<> { runs = co_await second.ensure(std::move(arguments)); }(second, runs, {"a"}));
    // 40 attempts with a pause after each miss but the last.
    clock.advance(SingleInstance::kConnectPause * (SingleInstance::kConnectAttempts - 2));
    // Between 40 attempts lie 39 pauses; 38 have passed, so the last attempt is still to come.
    EXPECT_FALSE(runs.has_value());
    clock.advance(SingleInstance::kConnectPause);
    ASSERT_TRUE(runs.has_value());
    // With the lock held elsewhere and nobody to hand over to, the start runs rather than losing
    // the user's request.
    EXPECT_TRUE(*runs);
}

TEST_F(StartingInstanceTest, LaterStartWaitsForTheFirstToListen)
{
    SingleInstance second(clock, socketPath());
    std::optional<bool> runs;
    spawnDetached([](SingleInstance &second, std::optional<bool> &runs, std::vector<std::string> arguments)
                      -> QCoro::Task<> { runs = co_await second.ensure(std::move(arguments)); }(second, runs, {"velmina://chat/1"}));
    // Shorter than the whole series of pauses, so the start is still trying.
    clock.advance(std::chrono::seconds(2));
    EXPECT_FALSE(runs.has_value());

    // The first instance comes up and listens the way the host does.
    QLocalServer server;
    server.setSocketOptions(QLocalServer::UserAccessOption);
    ASSERT_TRUE(server.listen(socketPath()));
    // One pause brings the next attempt, the first that finds a listener.
    clock.advance(SingleInstance::kConnectPause);
    ASSERT_TRUE(runs.has_value());
    EXPECT_FALSE(*runs);

    ASSERT_TRUE(processEventsUntil([&] { return server.hasPendingConnections(); }));
    QLocalSocket *socket = server.nextPendingConnection();
    QByteArray bytes;
    // The stream may come in pieces; the sender's closing marks its end.
    ASSERT_TRUE(processEventsUntil([&] {
        bytes += socket->readAll();
        return socket->state() == QLocalSocket::UnconnectedState;
    }));
    bytes += socket->readAll();
    const auto arguments = channel::decodeSecondInstanceStream(
        std::span(reinterpret_cast<const std::uint8_t *>(bytes.constData()), static_cast<std::size_t>(bytes.size())));
    ASSERT_TRUE(arguments);
    EXPECT_THAT(*arguments, ElementsAre("velmina://chat/1"));
}

TEST(InstanceSocketPathTest, UserRuntimeFolderElseTemporaryFolder)
{
    // The value and whether it was set are kept apart, because qgetenv gives an empty array in
    // both cases.
    const QByteArray saved = qgetenv("XDG_RUNTIME_DIR");
    const bool hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    TempDir runtime;
    const QString name = QStringLiteral("velmina-%1").arg(::getuid());

    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    EXPECT_EQ(instanceSocketPath(), QDir(runtime.path()).filePath(name));
    // A runtime folder that is named but doesn't exist counts as none.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.file(QStringLiteral("missing"))));
    EXPECT_EQ(instanceSocketPath(), QDir(QDir::tempPath()).filePath(name));
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(instanceSocketPath(), QDir(QDir::tempPath()).filePath(name));

    // Without an earlier value the variable simply stays unset, as the last step left it.
    if (hadRuntime)
        qputenv("XDG_RUNTIME_DIR", saved);
}

} // namespace
} // namespace velmina
