// The UI thread's share of one large server event: a frame of the given
// size (4 MiB less 64 bytes, the largest the client takes, among them) sent
// by a peer on a thread of its own over loopback, from its first bytes to
// the listener. The figure is the whole wait; the counter "longest_turn_ms"
// is the UI thread's longest single delivery meanwhile, by the tests' own
// watch (tests/support/ui_turn_watch: the thread's own CPU time, whole
// milliseconds), which is what a person sees as the window standing still.
// Budget: 50 ms at -Og for the 4 MiB frame, and no growth with the frame
// beyond what Qt's own read of it costs. BM_DecodeLargeEventFrame is the
// decode alone (now on a worker), for where the time goes.

#include "api/socketio/engineio_packet.h"
#include "api/socketio/socketio_client.h"
#include "api/socketio/socketio_packet.h"
#include "support/run_benchmarks.h"
#include "support/ui_turn_watch.h"
#include "utils/clock.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QThread>
#include <QtNetwork/QHostAddress>
#include <QtWebSockets/QWebSocket>
#include <QtWebSockets/QWebSocketServer>
#include <benchmark/benchmark.h>
#include <atomic>

using namespace velmina;
using namespace velmina::socketio;
using velmina::testing::UiTurnWatch;

namespace {

QString eventFrame(qsizetype textBytes)
{
    return QStringLiteral(R"(42["big","%1"])").arg(QString(textBytes, QLatin1Char('a')));
}

qsizetype textBytesOf(benchmark::State &state) { return static_cast<qsizetype>(state.range(0)) - 64; }

void BM_DecodeLargeEventFrame(benchmark::State &state)
{
    const std::string frame = eventFrame(textBytesOf(state)).toStdString();
    for (auto _ : state) {
        auto engine = decodeEnginePacket(frame);
        auto packet = decodePacket(engine->data);
        benchmark::DoNotOptimize(packet);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame.size()));
}
BENCHMARK(BM_DecodeLargeEventFrame)->Arg(64 * 1024)->Arg(1024 * 1024)->Arg(4 * 1024 * 1024)->Unit(benchmark::kMillisecond);

// A peer on a thread of its own: the frame is made and written there, so
// nothing of the sending side falls in the UI thread's turns.
class Peer {
public:
    Peer()
    {
        m_thread.start();
        m_host.moveToThread(&m_thread);
        QMetaObject::invokeMethod(
            &m_host,
            [this] {
                m_server = new QWebSocketServer(QStringLiteral("bench"), QWebSocketServer::NonSecureMode, &m_host);
                m_server->listen(QHostAddress::LocalHost, 0);
                m_port = m_server->serverPort();
                QObject::connect(m_server, &QWebSocketServer::newConnection, &m_host, [this] {
                    m_socket = m_server->nextPendingConnection();
                    QObject::connect(m_socket, &QWebSocket::textMessageReceived, &m_host, [this](const QString &text) {
                        if (text.startsWith(QLatin1String("40")))
                            m_socket->sendTextMessage(QStringLiteral(R"(40{"sid":"bench"})"));
                    });
                    m_socket->sendTextMessage(QStringLiteral(
                        R"(0{"sid":"s","upgrades":[],"pingInterval":600000,"pingTimeout":600000,"maxPayload":1000000})"));
                });
            },
            Qt::BlockingQueuedConnection);
    }
    ~Peer()
    {
        QMetaObject::invokeMethod(&m_host, [this] { delete m_server; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }
    void send(qsizetype textBytes)
    {
        QMetaObject::invokeMethod(&m_host, [this, textBytes] { m_socket->sendTextMessage(eventFrame(textBytes)); });
    }

private:
    QThread m_thread;
    QObject m_host;
    QWebSocketServer *m_server = nullptr;
    QWebSocket *m_socket = nullptr;
    quint16 m_port = 0;
};

void BM_LargeFrameUiShare(benchmark::State &state)
{
    const qsizetype textBytes = textBytesOf(state);
    UiTurnWatch *watch = UiTurnWatch::ofApplication();
    Peer peer;
    SystemClock clock;
    SocketIoClient client(ClientOptions{.origin = peer.origin(), .allowInsecure = true}, clock); // no TLS on loopback
    std::size_t received = 0;
    client.on(QStringLiteral("big"), [&](const Json &args) { received = args.at(0).get_ref<const std::string &>().size(); });
    client.connect();
    while (!client.isConnected())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    qint64 longest = 0;
    for (auto _ : state) {
        received = 0;
        watch->restart();
        peer.send(textBytes);
        while (received == 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        longest = std::max(longest, watch->longest().ms);
    }
    if (received != static_cast<std::size_t>(textBytes))
        state.SkipWithError("the frame did not arrive whole");
    state.counters["longest_turn_ms"] = static_cast<double>(longest);
    client.disconnect();
}
BENCHMARK(BM_LargeFrameUiShare)
    ->Arg(64 * 1024)
    ->Arg(1024 * 1024)
    ->Arg(4 * 1024 * 1024)
    ->Iterations(10)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    velmina::testing::WatchedApplication app(argc, argv);
    return runBenchmarks(argc, argv);
}
