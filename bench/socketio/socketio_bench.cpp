// How many server events per second the Socket.IO client takes in: the pure
// decoders on one typical frame, and the whole client (WebSocket framing,
// both decoders, listener dispatch) fed by a peer on loopback.

#include "api/socketio/engineio_packet.h"
#include "api/socketio/socketio_client.h"
#include "api/socketio/socketio_packet.h"
#include "utils/clock.h"

#include <QtCore/QCoreApplication>
#include <QtNetwork/QHostAddress>
#include <QtWebSockets/QWebSocket>
#include <QtWebSockets/QWebSocketServer>
#include <benchmark/benchmark.h>

using namespace velmina;
using namespace velmina::socketio;

namespace {

// Measures event intake at two depths with the same frame: first the two decoders called directly
// on the string, then a client connected to a local WebSocket peer. Both ends of that connection
// live on one thread, so bytes move only while the benchmark turns the event loop, and each wait
// below has to keep processing events.
const std::string kEventFrame =
    R"(42["receive_message",{"_id":"6650a1f0c0ffee00000000a1","chatId":"6650a1f0c0ffee00000000c1",)"
    R"("sender":{"_id":"6650a1f0c0ffee0000000002","username":"Boris Petrov"},"content":"Привет! Как дела?",)"
    R"("type":"text","createdAt":"2026-01-01T10:20:30.123Z","reactions":[],"readBy":[]}])";

void BM_DecodeEventFrame(benchmark::State &state)
{
    for (auto _ : state) {
        auto engine = decodeEnginePacket(kEventFrame);
        auto packet = decodePacket(engine->data);
        benchmark::DoNotOptimize(packet);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeEventFrame);

// A peer that opens the session, accepts the CONNECT and then sends batches
// of event frames on request.
class Peer {
public:
    Peer()
        : m_server(QStringLiteral("bench"), QWebSocketServer::NonSecureMode)
    {
        // Port 0 lets the system pick a free port, which origin() then reads, so the peer must be
        // listening before the client gets its address.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QWebSocketServer::newConnection, [this] {
            m_socket = m_server.nextPendingConnection();
            QObject::connect(m_socket, &QWebSocket::textMessageReceived, [this](const QString &text) {
                // "40" is an Engine.IO message (4) holding a Socket.IO CONNECT (0); it is answered
                // in kind with a session id, and other text is ignored.
                if (text.startsWith(QLatin1String("40")))
                    m_socket->sendTextMessage(QStringLiteral(R"(40{"sid":"bench"})"));
            });
            // The intervals are in milliseconds, so the first ping is due only after ten minutes.
            m_socket->sendTextMessage(
                QStringLiteral(R"(0{"sid":"s","upgrades":[],"pingInterval":600000,"pingTimeout":600000,"maxPayload":1000000})"));
        });
    }
    QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    // Needs the socket set by the connection handler, so call it only once a client has connected.
    void sendBatch(int count)
    {
        const QString frame = QString::fromStdString(kEventFrame);
        for (int i = 0; i < count; ++i)
            m_socket->sendTextMessage(frame);
    }

private:
    QWebSocketServer m_server;
    QWebSocket *m_socket = nullptr;
};

void BM_ClientReceivesEvents(benchmark::State &state)
{
    const int batch = static_cast<int>(state.range(0));
    SystemClock clock;
    Peer peer;
    ClientOptions options;
    options.origin = peer.origin();
    options.allowInsecure = true; // a loopback peer without TLS
    SocketIoClient client(options, clock);
    std::int64_t received = 0;
    client.on(QStringLiteral("receive_message"), [&](const Json &args) {
        benchmark::DoNotOptimize(args);
        ++received;
    });
    client.connect();
    while (!client.isConnected())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    for (auto _ : state) {
        // The counter runs on across iterations: with a batch of 1000, the second iteration starts
        // at 1000 and waits for 2000.
        const std::int64_t target = received + batch;
        peer.sendBatch(batch);
        while (received < target)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    state.SetItemsProcessed(state.iterations() * batch);
    client.disconnect();
}
// Wall time is used because the loop also waits on the sockets, which CPU time would leave out.
BENCHMARK(BM_ClientReceivesEvents)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
