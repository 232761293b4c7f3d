#pragma once

// The app's one realtime connection: a Socket.IO client to the API origin,
// authenticated with the session's access token. It keeps a table of every
// handler bound through on() so they can be removed again, delivers an event
// only while the session that created it is current, binds the connection's
// own events (velmina_socket_events.cpp) and offers the named emits of the
// chat features.

#include "models/message.h"
#include "models/story.h"
#include "utils/clock.h"
#include "utils/json.h"

#include <QtCore/QString>
#include <QtNetwork/QSslConfiguration>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

namespace velmina {

class EndpointManager;
class HttpTransport;

namespace socketio {
class SocketIoClient;
}

// A handler of one payload; its identity (the pointer) is what off() removes.
using SocketHandlerFn = std::function<void(const Json &payload)>;
using SocketHandler = std::shared_ptr<const SocketHandlerFn>;
inline SocketHandler makeSocketHandler(SocketHandlerFn fn) { return std::make_shared<const SocketHandlerFn>(std::move(fn)); }

// Called with the acknowledged value: the single value, or the list of all
// values when the server acknowledged with several.
using SocketAck = std::function<void(const Json &value)>;
// The same with how many values came: a single list value and two values
// read alike as a list otherwise.
using CountedSocketAck = std::function<void(const Json &value, int valueCount)>;

// A live socket is disposed of on the event loop's next turn: it may be
// replaced from inside one of its own events.
struct SocketClientDeleter {
    void operator()(socketio::SocketIoClient *client) const;
};
using SocketClientPtr = std::unique_ptr<socketio::SocketIoClient, SocketClientDeleter>;
// Makes the live socket for an origin and the connection options map.
using SocketFactory = std::function<SocketClientPtr(const QString &origin, const Json &options)>;
// Clients on `clock` that trust `ssl`; `random` drives the back-off jitter
// (the system's generator when empty).
SocketFactory makeSocketFactory(Clock &clock, QSslConfiguration ssl, std::function<double()> random = {});
// The app's factory: the REST transport's clock and trust, so the socket
// reaches exactly the servers the REST client does.
SocketFactory makeSocketFactory(HttpTransport &transport);

// The connection's own events, bound by the socket on every live socket:
// connected, disconnected, every failure to connect, and the server ending
// this connection's session. The application events are bound by their
// owner (`on`) and read with the readers of velmina_socket_events.h.
struct VelminaSocketCallbacks {
    std::function<void()> onConnect;
    std::function<void()> onDisconnect;
    std::function<void(const Json &error)> onError;
    std::function<void()> onForceLogout;
};

// True only when the socket's user id and token are both non-empty and equal
// to the current ones.
bool isSameSocketSession(const QString &currentToken, const QString &currentUserId, const QString &socketToken,
                         const QString &socketUserId);

class VelminaSocket {
public:
    // Each connect opens to the endpoints' current API origin.
    VelminaSocket(Clock &clock, const EndpointManager &endpoints, SocketFactory socketFactory, QString token,
                  QString userId, std::function<bool()> isCurrentSession, VelminaSocketCallbacks callbacks);
    ~VelminaSocket();
    VelminaSocket(const VelminaSocket &) = delete;
    VelminaSocket &operator=(const VelminaSocket &) = delete;

    const QString &token() const { return m_token; }
    const QString &userId() const { return m_userId; }
    bool hasLiveSocket() const { return static_cast<bool>(m_live); }
    bool isConnected() const;

    // The options of every live socket, in their fixed order.
    static Json connectionOptions(const QString &token);

    // Replaces the live socket by a new, unconnected one and binds the core
    // events; the owner binds its own and then calls reconnectIfIdle().
    void connect();
    void reconnectIfIdle();
    // Unbinds everything and closes the live socket; disposes of it 100 ms later.
    QCoro::Task<> disconnect();

    void on(const QString &event, const SocketHandler &handler);
    void off(const QString &event, const SocketHandler &handler);
    // The number of handlers the table holds for the event.
    int boundCount(const QString &event) const;
    // Hears every server event no handler is bound to, under the same
    // session guard; connect() and disconnect() drop it with the table.
    using UnboundHandler = std::function<void(const QString &event, const Json &payload)>;
    void onUnbound(UnboundHandler handler);

    // Without a live socket these send nothing and never call the ack.
    void emit(const QString &event, const Json &payload, SocketAck ack);
    void emitCounted(const QString &event, const Json &payload, CountedSocketAck ack);
    void emitWithoutAck(const QString &event, const std::optional<Json> &payload = std::nullopt);

    // Result maps, never exceptions: {"success", "error"?, "message"?}.
    QCoro::Task<Json> sendMessage(Json payload);
    QCoro::Task<Json> clearChatForEveryone(const QString &chatId);

    void markRead(const QString &chatId, const QString &lastMessageId, SocketAck ack);
    void emitTypingStart(const QString &chatId, const std::optional<QString> &action = std::nullopt);
    void emitTypingStop(const QString &chatId);
    void toggleChecklistItem(const QString &messageId, qint64 itemIndex, SocketAck ack);
    void closePoll(const QString &messageId, SocketAck ack);
    void votePoll(const QString &messageId, qint64 optionIndex, bool multipleChoice, SocketAck ack);

    // Map keys as texts, nested maps and lists copied; other values unchanged.
    static Json normalizeSocketValue(const Json &value);
    // How the acknowledgement of "send_message" reads as a result map.
    static Json readSendMessageAck(const Json &value);

private:
    struct Bound {
        SocketHandler handler;
        std::optional<std::uint64_t> listener; // on the live socket, when there was one
    };

    void bindCoreEvents();
    // Emits with an acknowledgement and waits for it at most `limit`;
    // absent when the time ran out.
    QCoro::Task<std::optional<Json>> emitAndWait(const QString &event, Json payload, Duration limit);

    Clock &m_clock;
    const EndpointManager &m_endpoints;
    SocketFactory m_socketFactory;
    QString m_token;
    QString m_userId;
    std::function<bool()> m_isCurrentSession;
    VelminaSocketCallbacks m_callbacks;
    UnboundHandler m_unbound;

    SocketClientPtr m_live;
    std::vector<std::pair<QString, std::vector<Bound>>> m_handlers; // insertion-ordered
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
