#pragma once

// What the socket suites share: calls to the test server's switches, the raw
// faulty WebSocket peer, and a recorder of a client's events.

#include "api/socketio/socketio_client.h"
#include "support/test_server.h"
#include "utils/json.h"

#include <QtCore/QProcess>
#include <QtCore/QString>
#include <QtNetwork/QNetworkAccessManager>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velmina::testing {

inline const QString kAnna = QStringLiteral("6650a1f0c0ffee0000000001");
inline const QString kBoris = QStringLiteral("6650a1f0c0ffee0000000002");
// Their chat, seeded on the test server.
inline const QString kServerChat = QStringLiteral("6650a1f0c0ffee00000000c1");

// JSON calls to a running test server (its /__test/ switches).
class ServerControl {
public:
    explicit ServerControl(TestServer &server)
        : m_server(server)
    {
    }
    Json post(const QString &path, const Json &body = Json::object());
    Json get(const QString &path);
    // Lets a held answer go (of the route, or any) once the server holds
    // one: a release posted before the app's request came would let nothing
    // go and leave that request held for good. False when none came in time.
    bool releaseWhenHeld(const QString &route = {});
    // An access token for the user; a negative lifetime gives an expired one.
    QString token(const QString &userId, std::optional<int> expiresInSeconds = std::nullopt);
    // Emits to the user's sockets; answers how many sockets it reached.
    int emitTo(const QString &userId, const QString &event, const Json &args);
    // Events the server received from clients, oldest first.
    Json receivedEvents(const QString &event);
    // The bodies of the requests the server received on a route ("POST
    // /api/messages"), oldest first.
    std::vector<Json> receivedBodies(const QString &route);

private:
    TestServer &m_server;
    QNetworkAccessManager m_nam;
};

// tests/server/faulty_ws.mjs: a raw WebSocket peer steered by commands.
class FaultyServer {
public:
    FaultyServer();
    ~FaultyServer();
    FaultyServer(const FaultyServer &) = delete;
    FaultyServer &operator=(const FaultyServer &) = delete;

    bool start();
    QString origin() const { return QStringLiteral("https://127.0.0.1:%1").arg(m_port); }
    // Sends a command and waits until the peer has carried it out.
    void command(const Json &command);
    void mode(const QString &mode, int pingIntervalMs = 25000, int pingTimeoutMs = 20000, qint64 maxPayload = 1000000);
    void send(const QString &frame) { command({{"cmd", "send"}, {"frame", frame.toStdString()}}); }

    // Waits until an event matching the predicate was reported.
    bool waitFor(const std::function<bool(const Json &)> &match, int timeoutMs = 10000);
    // Waits until the named event was reported `times` times without
    // turning the event loop, as an app busy in a listener would.
    bool waitBlockedFor(const std::string &event, int times, int timeoutMs);
    int count(const std::string &event) const;
    // Text frames the client sent on connection n (1 = the first).
    std::vector<std::string> framesOf(int connection) const;

private:
    void readLines();

    std::unique_ptr<QProcess> m_process;
    QByteArray m_pending;
    std::vector<Json> m_events;
    int m_port = 0;
    int m_commandsDone = 0;
};

// Records every named event a client delivers, in order.
class Recorder {
public:
    void attach(socketio::SocketIoClient &client, const std::vector<std::string> &events);
    int count(const QString &event) const;
    // Arguments of the newest delivery of the event (null when none).
    Json last(const QString &event) const;
    bool waitFor(const QString &event, int times = 1, int timeoutMs = 10000) const;
    std::vector<QString> names() const;

    std::vector<std::pair<QString, Json>> events;
};

// The client's own events a test usually wants to see.
inline const std::vector<std::string> kLifecycle = {
    "connect", "disconnect", "connect_error", "reconnect_error", "connect_timeout",
    "reconnect_attempt", "reconnect", "ping"};

} // namespace velmina::testing
