#pragma once

// A small Socket.IO client (protocol 5 over Engine.IO 4, WebSocket transport
// only) on the root namespace. It knows nothing of the app: it opens one
// connection, sends the auth payload with CONNECT, answers the server's pings,
// delivers events and acknowledgements, and reconnects with back-off.
//
// Events a server sends before its CONNECT answer (the protocol allows it;
// some servers greet from their connect handler) are kept and delivered
// right after "connect". An event that asks for an acknowledgement reaches
// listeners bound with onWithReply, which may answer it once.
// Binary events and acknowledgements are not spoken: they are refused with a
// log line and the link stays.
//
// Events for listeners are the server's events plus the client's own:
//   "connect"            []            the namespace is connected
//   "disconnect"         [reason]      a connected link ended: "io server disconnect",
//                                      "io client disconnect", "ping timeout",
//                                      "transport close", "transport error", "parse error"
//   "connect_error"      [error]       the first attempt failed, or the server refused
//                                      the CONNECT (error = the server's payload,
//                                      else {"message": reason})
//   "reconnect_error"    [error]       a reconnection attempt failed (the transport's
//                                      own cause when it gave one: refused, TLS …)
//   "connect_timeout"    [ms]          an attempt took longer than the time-out
//   "reconnect_attempt"  [n]           attempt n starts
//   "reconnect"          [n]           attempt n connected
//   "reconnect_failed"   []            the attempts are used up
//   "ping"               []            the server's heartbeat arrived
//
// Every timer runs on the injected Clock; the random source of the back-off
// is injected too, so tests can pin both.

#include "api/socketio/socketio_packet.h"
#include "utils/clock.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringEncoder>
#include <QtNetwork/QAbstractSocket>
#include <QtNetwork/QSslConfiguration>
#include <climits>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class QWebSocket;

namespace velmina {
class WorkerBell;
}

namespace velmina::socketio {

struct ClientOptions {
    // "https://host:port"; the path "/socket.io/" is the client's.
    QString origin;
    // Plain "http://" origins are refused unless allowed: the auth payload
    // must not travel in clear.
    bool allowInsecure = false;
    // Sent with CONNECT when it is an object.
    Json auth;
    bool reconnection = true;
    std::int64_t reconnectionAttempts = INT_MAX;
    Duration reconnectionDelay = std::chrono::milliseconds(1000);
    Duration reconnectionDelayMax = std::chrono::milliseconds(5000);
    double randomizationFactor = 0.5;
    // Limit of one attempt, from opening the transport to the namespace CONNECT.
    Duration timeout = std::chrono::milliseconds(20000);
    QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
    // The largest frame taken from the server, and the most the link is read
    // ahead of the listeners: a frame is only taken whole, so one slice must
    // hold the largest. While listeners are busy, the backlog beyond one
    // slice waits in the network (TCP holds the server back), not in memory.
    std::int64_t maxFrameBytes = 4 * 1024 * 1024;

    // Reads Socket.IO's option names from a map ("auth", "reconnection",
    // "reconnectionAttempts", "reconnectionDelay", "reconnectionDelayMax",
    // "randomizationFactor", "timeout"; times in ms); other keys are ignored.
    static ClientOptions fromMap(const QString &origin, const Json &options, const QSslConfiguration &ssl);
};

// Wait before reconnection attempt `attempt` (0 for the first): the delay
// doubled per attempt, varied by ±factor with `random` in [0, 1), capped at
// the maximum.
Duration reconnectDelay(int attempt, const ClientOptions &options, double random);

// The WebSocket URL of an origin: "wss://host:port/socket.io/?EIO=4&transport=websocket"
// ("ws://" for "http://"); empty for any other scheme.
QString webSocketUrl(const QString &origin);

class SocketIoClient final : public QObject {
    Q_OBJECT
public:
    using Listener = std::function<void(const Json &args)>;
    // Answers an event that asked for an acknowledgement with a list of
    // values; only the first answer on the same link is sent.
    using Reply = std::function<void(const Json &values)>;
    // `reply` is empty when the event asked for no acknowledgement.
    using ReplyListener = std::function<void(const Json &args, const Reply &reply)>;
    using AckCallback = std::function<void(const Json &args)>;
    using ListenerId = std::uint64_t;
    // A server event no listener is bound to, with its name.
    using UnclaimedListener = std::function<void(const QString &event, const Json &args)>;

    SocketIoClient(ClientOptions options, Clock &clock, std::function<double()> random = {},
                   QObject *parent = nullptr);
    ~SocketIoClient() override;

    // Opens the connection unless it is connected, connecting or waiting to
    // reconnect.
    void connect();
    // Ends the connection (DISCONNECT to the server when connected) and stops
    // reconnecting. Unsent emits and pending acknowledgements are dropped.
    void disconnect();
    bool isConnected() const { return m_state == State::Connected; }
    // The namespace's id given by the server while connected.
    QString id() const { return m_sid; }

    ListenerId on(const QString &event, Listener listener);
    ListenerId onWithReply(const QString &event, ReplyListener listener);
    void off(ListenerId id);
    // Every listener goes, the unclaimed one too.
    void offAll();
    // Hears the server's events that no listener is bound to (never the
    // client's own events); one at a time, a later one replaces it.
    void onUnclaimed(UnclaimedListener listener);

    // Sends the event with `args` (a list). Before the connection is up the
    // packet waits and goes out once connected. `ack` is called with the list
    // of values the server acknowledged with; an acknowledgement still missing
    // when the link drops is never called.
    void emit(const QString &event, Json args = Json::array(), AckCallback ack = {});

private:
    enum class State { Idle, Opening, Connected, WaitingToReconnect };

    void open();
    void onFrame(const QString &text);
    // Handles the frame now, or hands a large message to a worker to decode;
    // false when it went to the worker (the frames after it wait for it).
    bool takeFrame(const QString &text);
    void onEnginePacket(std::string_view frame);
    void onMessage(std::optional<Packet> decoded, const std::string &error);
    // The worker's decode came back: delivered, then the frames behind it.
    void onDecoded();
    // The frames that came while a decode ran, in their order.
    void takeWaitingFrames();
    void onSocketPacket(Packet packet);
    void onConnected(const Packet &packet);
    // Delivers a server event; false when a listener destroyed the client.
    bool deliverEvent(Packet &&packet);
    void onTransportClosed();
    void onTransportError(QAbstractSocket::SocketError error);
    void onConnectTimeout();
    // The link or the attempt ended for `reason`; reconnects unless told not to.
    void drop(const QString &reason, bool reconnect, const Json &error = nullptr);
    void scheduleReconnect();
    void closeTransport(bool graceful);
    void armPingDeadline();
    void sendPacket(const Packet &packet);
    void sendFrame(const std::string &frame);
    void flushBuffer();
    // Calls the event's listeners; false when a listener destroyed the client.
    bool dispatch(std::string_view event, const Json &args = Json::array(), const Reply &reply = {});

    ClientOptions m_options;
    Clock &m_clock;
    // Each text frame is whole: no state carries from one to the next.
    QStringEncoder m_frameEncoder{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    std::string m_frameBytes;
    std::function<double()> m_random;

    // A large message is decoded on a worker (at most one at a time); the
    // frames that come meanwhile wait here and are taken in order after it,
    // so events reach listeners in the order the server sent them.
    struct FrameDecode;
    std::shared_ptr<FrameDecode> m_decode;
    WorkerBell *m_decodeBell = nullptr;
    // Set from a decode's start until every frame behind it was taken.
    bool m_framesWait = false;
    std::deque<QString> m_waitingFrames;
    std::int64_t m_waitingUnits = 0;

    State m_state = State::Idle;
    QPointer<QWebSocket> m_transport;
    bool m_handshakeDone = false;
    std::int64_t m_maxPayload = 0;
    Duration m_pingDeadline{0};
    QString m_sid;
    int m_attempts = 0; // reconnection attempts since the last connect
    // Raised by every change of course (open, disconnect, refusal, drop), so a
    // step that called out to listeners can tell whether it still decides.
    std::uint64_t m_generation = 0;
    // Raised by every open: a reply belongs to the link its event came on.
    std::uint64_t m_link = 0;
    // The transport's own account of why the attempt failed, when it gave one.
    QString m_transportError;
    // Events that came before the CONNECT answer, delivered after "connect".
    std::vector<Packet> m_early;

    Timer m_connectTimer;
    Timer m_pingTimer;
    Timer m_reconnectTimer;

    struct Entry {
        ListenerId id;
        std::string event; // UTF-8, as names arrive

        std::shared_ptr<ReplyListener> listener;
    };
    std::vector<Entry> m_listeners;
    UnclaimedListener m_unclaimed;
    ListenerId m_nextListenerId = 1;

    struct Buffered {
        std::string packet;
        std::optional<std::int64_t> ackId;
    };
    std::vector<Buffered> m_buffer;
    std::map<std::int64_t, AckCallback> m_acks;
    std::set<std::int64_t> m_bufferedAckIds;
    std::int64_t m_nextAckId = 0;

    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina::socketio
