/*
 * Wraps one Socket.IO client for one signed-in session: makes it with fixed options, binds
 * handlers to its events and sends the chat's events. Incoming arguments are reduced to one
 * payload and dropped once the session that made the socket has ended. Handlers belong to the
 * current client, so they are to be bound after connect, which clears them as disconnect does.
 * Emits without a client do nothing. The two calls that wait for an answer race the
 * acknowledgement against a time limit and turn every outcome into a JSON value.
 */
#include "api/velmina_socket.h"

#include "config/endpoint_manager.h"
#include "l10n/tr.h"
#include "api/http_transport.h"
#include "api/socketio/socketio_client.h"
#include "utils/completion.h"

namespace velmina {

namespace {

constexpr auto kAckLimit = std::chrono::seconds(15);

// The payload as handlers see it: nothing, the single value, or the list of
// all values when several came.
Json payloadOf(const Json &args)
{
    if (!args.is_array() || args.empty())
        return nullptr;
    // So [] becomes null, [5] becomes 5 and [5, 6] stays a list. A single argument that is itself
    // a list looks the same as several arguments.
    return args.size() == 1 ? args.front() : args;
}

Json failure(const QString &error) { return Json{{"success", false}, {"error", error.toStdString()}}; }

// A key that is absent and one that holds null are treated alike. The pointer leads into the map
// and is valid only as long as that map.
const Json *present(const Json &map, std::string_view key)
{
    const auto it = map.find(key);
    return it == map.end() || it->is_null() ? nullptr : &*it;
}

// GCC 12 cannot compile QStringLiteral or a braced JSON literal inside a
// coroutine, so the values of the two waiting emits come from plain functions.
QString sendMessageEvent() { return QStringLiteral("send_message"); }
QString clearChatEvent() { return QStringLiteral("clear_chat_everyone"); }
Json socketNotConnected() { return failure(QStringLiteral("Socket not connected")); }
Json sendTimedOut() { return failure(QStringLiteral("Timeout sending message")); }
Json noConnectionToClear() { return failure(l10n::tr(QStringLiteral("Нет соединения с сервером"))); }
Json clearNotConfirmed()
{
    return failure(l10n::tr(QStringLiteral("Сервер не подтвердил очистку. Обновите чат и проверьте результат.")));
}
Json chatPayload(const QString &chatId) { return Json{{"chatId", chatId.toStdString()}}; }
Json clearUnreadable() { return failure(l10n::tr(QStringLiteral("Не удалось подтвердить очистку истории"))); }

} // namespace

void SocketClientDeleter::operator()(socketio::SocketIoClient *client) const
{
    // The client may be released from within one of its own callbacks. Deleting it at once would
    // destroy an object whose code is still running, so this is left to the event loop.
    client->deleteLater();
}

SocketFactory makeSocketFactory(Clock &clock, QSslConfiguration ssl, std::function<double()> random)
{
    // The clock is held by reference and must outlive the factory; the ssl settings and the random
    // source are held by value.
    return [&clock, ssl = std::move(ssl), random = std::move(random)](const QString &origin, const Json &options) {
        return SocketClientPtr(
            new socketio::SocketIoClient(socketio::ClientOptions::fromMap(origin, options, ssl), clock, random));
    };
}

SocketFactory makeSocketFactory(HttpTransport &transport)
{
    return makeSocketFactory(transport.clock(), transport.sslConfiguration());
}

bool isSameSocketSession(const QString &currentToken, const QString &currentUserId, const QString &socketToken,
                         const QString &socketUserId)
{
    // Empty values never match: without the two checks, a socket with no user and no token would
    // count as the session of a signed-out app.
    return !socketUserId.isEmpty() && socketUserId == currentUserId && !socketToken.isEmpty()
        && socketToken == currentToken;
}

VelminaSocket::VelminaSocket(Clock &clock, const EndpointManager &endpoints, SocketFactory socketFactory, QString token,
                             QString userId, std::function<bool()> isCurrentSession, VelminaSocketCallbacks callbacks)
    : m_clock(clock)
    , m_endpoints(endpoints)
    , m_socketFactory(std::move(socketFactory))
    , m_token(std::move(token))
    , m_userId(std::move(userId))
    , m_isCurrentSession(std::move(isCurrentSession))
    , m_callbacks(std::move(callbacks))
{
}

VelminaSocket::~VelminaSocket()
{
    // The listeners go before the disconnect, so that closing does not call handlers whose owner
    // is being destroyed.
    if (m_live) {
        m_live->offAll();
        m_live->disconnect();
    }
}

bool VelminaSocket::isConnected() const { return m_live && m_live->isConnected(); }

Json VelminaSocket::connectionOptions(const QString &token)
{
    // "reconnection" is left out on purpose: the client's default (on) applies.
    return Json{
        {"forceNew", true},
        {"transports", Json::array({"websocket"})},
        {"auth", Json{{"token", token.toStdString()}}},
        {"autoConnect", false},
        {"reconnectionAttempts", 2147483647},
        {"reconnectionDelay", 750},
        {"reconnectionDelayMax", 5000},
        {"randomizationFactor", 0.35},
        {"timeout", 12000},
    };
}

void VelminaSocket::connect()
{
    m_handlers.clear();
    m_unbound = {};
    if (m_live) {
        // Its listeners go first, so nothing of the old socket reaches a handler.
        m_live->offAll();
        m_live->disconnect();
        m_live.reset();
    }
    // The origin is read anew for each connect, so a changed endpoint takes effect here. The token
    // stays the one given to the constructor.
    m_live = m_socketFactory(m_endpoints.currentApiOrigin(), connectionOptions(m_token));
    bindCoreEvents();
}

void VelminaSocket::reconnectIfIdle()
{
    // Does nothing without a client; the handlers stay bound, unlike after connect.
    if (m_live && !m_live->isConnected())
        m_live->connect();
}

QCoro::Task<> VelminaSocket::disconnect()
{
    m_handlers.clear();
    m_unbound = {};
    if (m_live) {
        m_live->offAll();
        m_live->disconnect();
    }
    // Kept in the coroutine and not in the object, so it can still be asked after the wait, when
    // the object itself may be gone.
    const std::weak_ptr<bool> alive = m_alive;
    co_await m_clock.sleep(std::chrono::milliseconds(100));
    if (alive.expired())
        co_return; // the destructor has disposed of it
    m_live.reset();
}

void VelminaSocket::on(const QString &event, const SocketHandler &handler)
{
    if (!handler)
        return;
    auto entry = std::find_if(m_handlers.begin(), m_handlers.end(), [&](const auto &e) { return e.first == event; });
    if (entry == m_handlers.end()) {
        m_handlers.emplace_back(event, std::vector<Bound>{});
        entry = std::prev(m_handlers.end());
    }
    // The handler is stored together with the listener the client gave for it, since off needs
    // both: the handler to find the entry and the listener to unbind it. Without a client there is
    // no listener.
    Bound bound{handler, std::nullopt};
    if (m_live) {
        // The lambda holds copies of the session check and the handler and does not touch this
        // object. Without a session check, every event is passed on.
        bound.listener = m_live->on(event, [isCurrent = m_isCurrentSession, handler](const Json &args) {
            if (isCurrent && !isCurrent())
                return; // the session that made this socket has ended
            (*handler)(payloadOf(args));
        });
    }
    auto &bounds = entry->second;
    const auto same = std::find_if(bounds.begin(), bounds.end(), [&](const Bound &b) { return b.handler == handler; });
    if (same != bounds.end())
        *same = std::move(bound); // the earlier wrapper stays bound on the socket
    else
        bounds.push_back(std::move(bound));
}

void VelminaSocket::onUnbound(UnboundHandler handler)
{
    m_unbound = std::move(handler);
    if (!m_live)
        return;
    // An empty handler takes the former one off the client, instead of binding a wrapper that
    // would call nothing.
    if (!m_unbound) {
        m_live->onUnclaimed({});
        return;
    }
    m_live->onUnclaimed([isCurrent = m_isCurrentSession, handler = m_unbound](const QString &event, const Json &args) {
        if (isCurrent && !isCurrent())
            return; // the session that made this socket has ended
        handler(event, payloadOf(args));
    });
}

void VelminaSocket::off(const QString &event, const SocketHandler &handler)
{
    if (!m_live)
        return;
    const auto entry = std::find_if(m_handlers.begin(), m_handlers.end(), [&](const auto &e) { return e.first == event; });
    if (entry == m_handlers.end())
        return;
    auto &bounds = entry->second;
    // Found by identity: the caller must pass the same handler object that was given to on. A new
    // one around the same function is not found, and nothing is unbound.
    const auto it = std::find_if(bounds.begin(), bounds.end(), [&](const Bound &b) { return b.handler == handler; });
    if (it == bounds.end())
        return;
    if (it->listener)
        m_live->off(*it->listener);
    bounds.erase(it);
}

int VelminaSocket::boundCount(const QString &event) const
{
    const auto entry = std::find_if(m_handlers.begin(), m_handlers.end(), [&](const auto &e) { return e.first == event; });
    return entry == m_handlers.end() ? 0 : static_cast<int>(entry->second.size());
}

void VelminaSocket::emit(const QString &event, const Json &payload, SocketAck ack)
{
    // The event is not queued, and ack is not called. A caller that must have an outcome needs its
    // own limit, as in emitAndWait.
    if (!m_live)
        return;
    socketio::SocketIoClient::AckCallback callback;
    if (ack)
        callback = [ack = std::move(ack)](const Json &args) { ack(payloadOf(args)); };
    m_live->emit(event, Json::array({payload}), std::move(callback));
}

void VelminaSocket::emitCounted(const QString &event, const Json &payload, CountedSocketAck ack)
{
    if (!m_live)
        return;
    socketio::SocketIoClient::AckCallback callback;
    if (ack)
        callback = [ack = std::move(ack)](const Json &args) {
            // The count separates what the payload cannot: an acknowledgement with no arguments
            // and one with a single null both give null, but the first counts 0 and the second 1.
            ack(payloadOf(args), args.is_array() ? static_cast<int>(args.size()) : 0);
        };
    m_live->emit(event, Json::array({payload}), std::move(callback));
}

void VelminaSocket::emitWithoutAck(const QString &event, const std::optional<Json> &payload)
{
    if (!m_live)
        return;
    // No payload sends the event without arguments, while a payload holding null sends one
    // argument that is null.
    m_live->emit(event, payload ? Json::array({*payload}) : Json::array());
}

QCoro::Task<std::optional<Json>> VelminaSocket::emitAndWait(const QString &event, Json payload, Duration limit)
{
    // Whichever of the answer and the limit comes first decides; the other
    // finds it complete.
    Completion<std::optional<Json>> ack;
    emit(event, payload, ack.completer());
    Timer limitTimer;
    // The answer may arrive during the emit itself, and then no timer is needed. Running into the
    // limit gives an empty optional, which differs from an answer whose value is null.
    if (!ack.isCompleted())
        limitTimer = m_clock.singleShot(limit, [done = ack.completer()] { done(std::nullopt); });
    auto waiting = ack.wait();
    std::optional<Json> value = co_await std::move(waiting);
    co_return value;
}

QCoro::Task<Json> VelminaSocket::sendMessage(Json payload)
{
    if (!isConnected())
        co_return socketNotConnected();
    const auto value = co_await emitAndWait(sendMessageEvent(), std::move(payload), kAckLimit);
    if (!value)
        co_return sendTimedOut();
    co_return readSendMessageAck(*value);
}

Json VelminaSocket::readSendMessageAck(const Json &ack)
{
    // Order matters here. An error decides first, even beside a success flag; then come the two
    // forms of confirmation, and last a bare message known by its id. Anything else is a failure.
    Json value = ack;
    if (value.is_array() && !value.empty())
        value = value.back().is_null() ? value.front() : value.back();
    if (!value.is_object())
        return failure(QStringLiteral("Unexpected server response"));
    const Json map = normalizeSocketValue(value);
    if (const Json *error = present(map, "error"))
        return failure(textForm(*error));
    Json result{{"success", true}};
    // The map is const, and reading an absent key with [] is not allowed there, so contains has to
    // come first. In this form data is preferred to message; in the next one it is the other way
    // round.
    if (map.contains("status") && map["status"] == "ok") {
        if (const Json *message = present(map, "data") ? present(map, "data") : present(map, "message"))
            result["message"] = *message;
        return result;
    }
    if (map.contains("success") && map["success"] == true) {
        if (const Json *message = present(map, "message") ? present(map, "message") : present(map, "data"))
            result["message"] = *message;
        return result;
    }
    if (present(map, "_id") || present(map, "id")) {
        result["message"] = map;
        return result;
    }
    return failure(QStringLiteral("Unexpected server response"));
}

QCoro::Task<Json> VelminaSocket::clearChatForEveryone(const QString &chatId)
{
    if (!isConnected())
        co_return noConnectionToClear();
    // The chatId is a reference, but it is read into the payload before the first wait, so it need
    // not outlive the call.
    const auto value = co_await emitAndWait(clearChatEvent(), chatPayload(chatId), kAckLimit);
    if (!value)
        co_return clearNotConfirmed();
    const Json normalized = normalizeSocketValue(*value);
    // An object is handed on as the server sent it, even if it reports a refusal; the caller has
    // to look at its content. Only other kinds of value become a failure here.
    if (normalized.is_object())
        co_return normalized;
    co_return clearUnreadable();
}

void VelminaSocket::markRead(const QString &chatId, const QString &lastMessageId, SocketAck ack)
{
    emit(QStringLiteral("mark_read"), Json{{"chatId", chatId.toStdString()}, {"lastMessageId", lastMessageId.toStdString()}},
         std::move(ack));
}

void VelminaSocket::emitTypingStart(const QString &chatId, const std::optional<QString> &action)
{
    Json typing{{"chatId", chatId.toStdString()}};
    if (action)
        typing["action"] = action->toStdString();
    // Both events are sent for one start. With an action such as "recording" the first carries it
    // as action and the second as type; without one the first has no action field and the second
    // says "typing".
    emitWithoutAck(QStringLiteral("typing_start"), typing);
    emitWithoutAck(QStringLiteral("chat:activity"),
                   Json{{"chatId", chatId.toStdString()}, {"type", action ? action->toStdString() : "typing"}, {"active", true}});
}

void VelminaSocket::emitTypingStop(const QString &chatId)
{
    // Ends both events that emitTypingStart sends; the second has the same name as there and
    // differs by active being false.
    emitWithoutAck(QStringLiteral("typing_stop"), Json{{"chatId", chatId.toStdString()}});
    emitWithoutAck(QStringLiteral("chat:activity"), Json{{"chatId", chatId.toStdString()}, {"type", "typing"}, {"active", false}});
}

void VelminaSocket::toggleChecklistItem(const QString &messageId, qint64 itemIndex, SocketAck ack)
{
    emit(QStringLiteral("checklist_toggle"), Json{{"messageId", messageId.toStdString()}, {"itemIndex", itemIndex}}, std::move(ack));
}

void VelminaSocket::closePoll(const QString &messageId, SocketAck ack)
{
    emit(QStringLiteral("poll_close"), Json{{"messageId", messageId.toStdString()}}, std::move(ack));
}

void VelminaSocket::votePoll(const QString &messageId, qint64 optionIndex, bool multipleChoice, SocketAck ack)
{
    emit(QStringLiteral("poll_vote"),
         Json{{"messageId", messageId.toStdString()}, {"optionIndex", optionIndex}, {"multipleChoice", multipleChoice}},
         std::move(ack));
}

Json VelminaSocket::normalizeSocketValue(const Json &value)
{
    // Decoded JSON already has text keys; the copy keeps handlers from
    // sharing what another handler may hold on to.
    return value;
}

} // namespace velmina
