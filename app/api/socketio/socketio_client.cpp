#include "api/socketio/socketio_client.h"

#include "api/socketio/engineio_packet.h"
#include "api/tls_recheck.h"
#include "utils/worker.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QRandomGenerator>
#include <QtCore/QUrl>
#include <QtCore/QVarLengthArray>
#include <QtWebSockets/QWebSocket>
#include <algorithm>
#include <cmath>
#include <condition_variable>

namespace velmina::socketio {

namespace {

Q_LOGGING_CATEGORY(lcSocketIo, "socketio")

std::int64_t millisOf(Duration d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); }

std::optional<double> numberOf(const Json &options, const char *key)
{
    const auto it = options.find(key);
    if (it == options.end() || !it->is_number())
        return std::nullopt;
    return it->get<double>();
}

Duration msDuration(double ms) { return std::chrono::milliseconds(static_cast<std::int64_t>(std::max(0.0, ms))); }

Json errorObject(const QString &message) { return Json{{"message", message.toStdString()}}; }

// Events a server may send before its CONNECT answer that we keep; a server
// that sends more is not one we can follow anyway.
constexpr std::size_t kMaxEarlyEvents = 256;

// A WebSocket frame's header at its longest.
constexpr qint64 kFrameHeaderBytes = 14;

// The frame buffer kept between frames at most; the service's events are
// well under it.
constexpr std::size_t kKeptFrameBytes = 64 * 1024;

// Messages from this size on (UTF-16 units, as QWebSocket hands them over)
// are converted and decoded on a worker: a 4 MiB one held the UI thread
// about 50 ms at -Og (179 ms in the test binary), nearly all of it
// nlohmann's reader. Below it the payload goes to simdjson, and a frame
// costs the UI thread well under a millisecond.
constexpr qsizetype kDecodeOnWorkerFrom = 64 * 1024;

std::string utf8Of(const QString &text)
{
    QStringEncoder encoder(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    std::string bytes(static_cast<std::size_t>(encoder.requiredSpace(text.size())), '\0');
    const char *end = encoder.appendToBuffer(bytes.data(), text);
    bytes.resize(static_cast<std::size_t>(end - bytes.data()));
    return bytes;
}

} // namespace

// What a worker made of a large frame: the decoded message, or why it did
// not decode; a frame that is not a message comes back as its bytes, for
// the UI thread to read as it reads any other.
struct SocketIoClient::FrameDecode {
    explicit FrameDecode(WorkerBell *bell)
        : line(bell)
    {
    }
    WorkerLine line;
    // Rung with the answer, for a UI thread that waits for it in place.
    std::condition_variable answered;
    bool done = false;
    bool isMessage = false;
    std::string frame;
    std::optional<Packet> message;
    std::string error;
};

ClientOptions ClientOptions::fromMap(const QString &origin, const Json &options, const QSslConfiguration &ssl)
{
    ClientOptions o;
    o.origin = origin;
    o.ssl = ssl;
    if (!options.is_object())
        return o;
    if (const auto it = options.find("auth"); it != options.end() && it->is_object())
        o.auth = *it;
    if (const auto it = options.find("reconnection"); it != options.end() && it->is_boolean())
        o.reconnection = it->get<bool>();
    if (const auto n = numberOf(options, "reconnectionAttempts"))
        o.reconnectionAttempts = static_cast<std::int64_t>(std::clamp(*n, 0.0, 9.0e15));
    if (const auto n = numberOf(options, "reconnectionDelay"))
        o.reconnectionDelay = msDuration(std::min(*n, 8.64e7));
    if (const auto n = numberOf(options, "reconnectionDelayMax"))
        o.reconnectionDelayMax = msDuration(std::min(*n, 8.64e7));
    if (const auto n = numberOf(options, "randomizationFactor"))
        o.randomizationFactor = std::clamp(*n, 0.0, 1.0);
    if (const auto n = numberOf(options, "timeout"))
        o.timeout = msDuration(std::min(*n, 8.64e7));
    return o;
}

Duration reconnectDelay(int attempt, const ClientOptions &options, double random)
{
    const double base = static_cast<double>(millisOf(options.reconnectionDelay)) * std::pow(2.0, std::clamp(attempt, 0, 60));
    const double r = std::clamp(random, 0.0, 1.0);
    double ms = base * (1.0 + options.randomizationFactor * (2.0 * r - 1.0));
    ms = std::min(ms, static_cast<double>(millisOf(options.reconnectionDelayMax)));
    return msDuration(std::floor(ms));
}

QString webSocketUrl(const QString &origin)
{
    QUrl url(origin);
    if (url.scheme() == QLatin1String("https"))
        url.setScheme(QStringLiteral("wss"));
    else if (url.scheme() == QLatin1String("http"))
        url.setScheme(QStringLiteral("ws"));
    else
        return QString();
    url.setPath(QStringLiteral("/socket.io/"));
    url.setQuery(QStringLiteral("EIO=4&transport=websocket"));
    url.setFragment(QString());
    return url.toString(QUrl::FullyEncoded);
}

SocketIoClient::SocketIoClient(ClientOptions options, Clock &clock, std::function<double()> random, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
    , m_clock(clock)
    , m_random(random ? std::move(random) : [] { return QRandomGenerator::global()->generateDouble(); })
    , m_decodeBell(new WorkerBell(this))
{
    QObject::connect(m_decodeBell, &WorkerBell::rung, this, &SocketIoClient::onDecoded);
}

SocketIoClient::~SocketIoClient()
{
    ++m_generation;
    m_reconnectTimer.reset();
    closeTransport(false);
}

void SocketIoClient::connect()
{
    if (m_state != State::Idle)
        return;
    m_attempts = 0;
    open();
}

void SocketIoClient::open()
{
    const QString url = webSocketUrl(m_options.origin);
    if (url.isEmpty() || (url.startsWith(QLatin1String("ws:")) && !m_options.allowInsecure)) {
        // No attempt can succeed: say so once and stay idle.
        qCWarning(lcSocketIo) << "origin refused: not https";
        m_state = State::Idle;
        ++m_generation;
        dispatch("connect_error", Json::array({errorObject(QStringLiteral("origin refused: not https"))}));
        return;
    }
    ++m_generation;
    ++m_link;
    m_state = State::Opening;
    m_handshakeDone = false;
    m_sid.clear();
    m_transportError.clear();
    m_early.clear();

    auto *ws = new QWebSocket();
    ws->setSslConfiguration(m_options.ssl);
    const auto maxFrame = static_cast<quint64>(std::max<std::int64_t>(m_options.maxFrameBytes, 1));
    ws->setMaxAllowedIncomingFrameSize(maxFrame);
    ws->setMaxAllowedIncomingMessageSize(maxFrame);
    ws->setReadBufferSize(static_cast<qint64>(maxFrame) + kFrameHeaderBytes);
    m_transport = ws;
    QObject::connect(ws, &QWebSocket::textMessageReceived, this, &SocketIoClient::onFrame);
    QObject::connect(ws, &QWebSocket::binaryMessageReceived, this, [](const QByteArray &bytes) {
        qCInfo(lcSocketIo) << "binary frame of" << bytes.size() << "bytes dropped";
    });
    QObject::connect(ws, &QWebSocket::disconnected, this, &SocketIoClient::onTransportClosed);
    QObject::connect(ws, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, &SocketIoClient::onTransportError);
    QObject::connect(ws, &QWebSocket::sslErrors, this, [this, ws, host = QUrl(url).host()](const QList<QSslError> &errors) {
        if (chainTrustedByOwnCas(errors, ws->sslConfiguration().peerCertificateChain(),
                                 m_options.ssl.caCertificates(), host)) {
            ws->ignoreSslErrors(errors);
            return;
        }
        if (!errors.isEmpty())
            m_transportError = QStringLiteral("TLS: ") + errors.front().errorString();
    });

    m_connectTimer = m_clock.singleShot(m_options.timeout, [this] { onConnectTimeout(); });
    ws->open(QUrl(url));
}

void SocketIoClient::disconnect()
{
    ++m_generation;
    m_reconnectTimer.reset();
    const bool wasConnected = m_state == State::Connected;
    if (wasConnected) {
        Packet bye;
        bye.type = PacketType::Disconnect;
        sendPacket(bye);
    }
    closeTransport(true);
    m_state = State::Idle;
    m_attempts = 0;
    m_sid.clear();
    m_buffer.clear();
    m_bufferedAckIds.clear();
    m_acks.clear();
    if (wasConnected)
        dispatch("disconnect", Json::array({"io client disconnect"}));
}

SocketIoClient::ListenerId SocketIoClient::on(const QString &event, Listener listener)
{
    return onWithReply(event, [listener = std::move(listener)](const Json &args, const Reply &) { listener(args); });
}

SocketIoClient::ListenerId SocketIoClient::onWithReply(const QString &event, ReplyListener listener)
{
    const ListenerId id = m_nextListenerId++;
    m_listeners.push_back({id, event.toStdString(), std::make_shared<ReplyListener>(std::move(listener))});
    return id;
}

void SocketIoClient::off(ListenerId id)
{
    std::erase_if(m_listeners, [id](const Entry &e) { return e.id == id; });
}

void SocketIoClient::offAll()
{
    m_listeners.clear();
    m_unclaimed = {};
}

void SocketIoClient::onUnclaimed(UnclaimedListener listener) { m_unclaimed = std::move(listener); }

void SocketIoClient::emit(const QString &event, Json args, AckCallback ack)
{
    Json data = Json::array({event.toStdString()});
    if (args.is_array()) {
        for (auto &arg : args)
            data.push_back(std::move(arg));
    } else {
        data.push_back(std::move(args));
    }
    Packet packet;
    packet.type = PacketType::Event;
    packet.data = std::move(data);
    if (ack) {
        packet.id = m_nextAckId++;
        m_acks.emplace(*packet.id, std::move(ack));
    }
    std::string text = encodePacket(packet);
    if (m_state == State::Connected) {
        sendFrame(encodeEnginePacket(EngineType::Message, text));
        return;
    }
    if (packet.id)
        m_bufferedAckIds.insert(*packet.id);
    m_buffer.push_back({std::move(text), packet.id});
}

void SocketIoClient::onFrame(const QString &text)
{
    if (m_framesWait) {
        // Behind a decode: taken in order once it is back. The link is read
        // on meanwhile; past one slice of frames waiting, the UI thread waits
        // for the decode instead, so the backlog stays in the network.
        m_waitingFrames.push_back(text);
        m_waitingUnits += text.size();
        if (m_decode && m_waitingUnits > m_options.maxFrameBytes) {
            {
                std::unique_lock<std::mutex> held = m_decode->line.hold();
                m_decode->answered.wait(held, [decode = m_decode.get()] { return decode->done; });
            }
            onDecoded();
        }
        return;
    }
    takeFrame(text);
}

bool SocketIoClient::takeFrame(const QString &text)
{
    if (text.size() >= kDecodeOnWorkerFrom && m_handshakeDone) {
        m_framesWait = true;
        m_decode = std::make_shared<FrameDecode>(m_decodeBell);
        startOnWorker(*QThreadPool::globalInstance(), [decode = m_decode, text] {
            std::string frame = utf8Of(text);
            std::string error;
            std::optional<Packet> message;
            auto engine = decodeEnginePacket(frame, &error);
            const bool isMessage = engine && engine->type == EngineType::Message;
            if (isMessage)
                message = decodePacket(engine->data, &error);
            decode->line.ringAfter([&] {
                decode->isMessage = isMessage;
                decode->message = std::move(message);
                decode->error = std::move(error);
                if (!isMessage)
                    decode->frame = std::move(frame);
                decode->done = true;
                decode->answered.notify_all();
            });
        });
        return false;
    }
    // The one conversion of the frame, into a buffer kept from frame to
    // frame (a frame's own would be one more allocation each); every step
    // after it reads views into these bytes until the payload is parsed.
    // A listener may get another frame in (a nested event loop), so the
    // bytes are taken out for the time of this one.
    std::string bytes = std::move(m_frameBytes);
    // Grown only: a resize fills what it adds, and the encoder overwrites it.
    const auto space = static_cast<std::size_t>(m_frameEncoder.requiredSpace(text.size()));
    if (bytes.size() < space)
        bytes.resize(space);
    const char *end = m_frameEncoder.appendToBuffer(bytes.data(), text);
    const std::size_t size = static_cast<std::size_t>(end - bytes.data());
    const std::weak_ptr<bool> alive = m_alive;
    onEnginePacket(std::string_view(bytes.data(), size));
    // After a rare large frame its buffer goes rather than being kept.
    if (!alive.expired() && bytes.capacity() <= kKeptFrameBytes)
        m_frameBytes = std::move(bytes);
    return true;
}

void SocketIoClient::onDecoded()
{
    // A ring of a decode whose link has gone may still come: only the
    // current link's finished decode is taken.
    if (!m_decode)
        return;
    std::shared_ptr<FrameDecode> decode = m_decode;
    {
        const std::unique_lock<std::mutex> held = decode->line.hold();
        if (!decode->done)
            return;
    }
    m_decode.reset();
    const std::weak_ptr<bool> alive = m_alive;
    const std::uint64_t link = m_link;
    if (decode->isMessage)
        onMessage(std::move(decode->message), decode->error);
    else
        onEnginePacket(decode->frame);
    // A listener that destroyed the client, or ended or replaced the link,
    // also dropped the frames that waited.
    if (alive.expired() || link != m_link || !m_framesWait)
        return;
    takeWaitingFrames();
}

void SocketIoClient::takeWaitingFrames()
{
    const std::weak_ptr<bool> alive = m_alive;
    const std::uint64_t link = m_link;
    while (!m_waitingFrames.empty()) {
        const QString next = std::move(m_waitingFrames.front());
        m_waitingFrames.pop_front();
        m_waitingUnits -= next.size();
        if (!takeFrame(next))
            return; // the next decode; the rest waits for it
        if (alive.expired() || link != m_link || !m_framesWait)
            return;
    }
    m_framesWait = false;
}

void SocketIoClient::onEnginePacket(std::string_view frame)
{
    std::string error;
    auto packet = decodeEnginePacket(frame, &error);
    if (!packet) {
        qCWarning(lcSocketIo) << "malformed engine packet:" << error.c_str();
        drop(QStringLiteral("parse error"), true);
        return;
    }
    if (!m_handshakeDone) {
        if (packet->type != EngineType::Open) {
            qCWarning(lcSocketIo) << "packet before the open packet";
            drop(QStringLiteral("parse error"), true);
            return;
        }
        const auto handshake = parseHandshake(packet->data, &error);
        if (!handshake) {
            qCWarning(lcSocketIo) << "malformed open packet:" << error.c_str();
            drop(QStringLiteral("parse error"), true);
            return;
        }
        m_handshakeDone = true;
        m_maxPayload = handshake->maxPayload;
        m_pingDeadline = handshake->pingInterval + handshake->pingTimeout;
        armPingDeadline();
        Packet connect;
        connect.type = PacketType::Connect;
        if (m_options.auth.is_object())
            connect.data = m_options.auth;
        sendPacket(connect);
        return;
    }
    switch (packet->type) {
    case EngineType::Ping:
        armPingDeadline();
        sendFrame(encodeEnginePacket(EngineType::Pong, packet->data));
        dispatch("ping");
        return;
    case EngineType::Message: {
        auto decoded = decodePacket(packet->data, &error);
        onMessage(std::move(decoded), error);
        return;
    }
    case EngineType::Close:
        drop(QStringLiteral("transport close"), true);
        return;
    case EngineType::Open: // a second open changes nothing
    case EngineType::Pong:
    case EngineType::Upgrade:
    case EngineType::Noop:
        return;
    }
}

void SocketIoClient::onMessage(std::optional<Packet> decoded, const std::string &error)
{
    if (!decoded) {
        qCWarning(lcSocketIo) << "malformed packet:" << error.c_str();
        drop(QStringLiteral("parse error"), true);
        return;
    }
    onSocketPacket(std::move(*decoded));
}

void SocketIoClient::onSocketPacket(Packet packet)
{
    if (packet.nsp != "/")
        return; // only the root namespace is ours
    if (packet.isBinary()) {
        qCInfo(lcSocketIo) << "binary packet with" << packet.attachments << "attachments dropped";
        return;
    }
    switch (packet.type) {
    case PacketType::Connect:
        onConnected(packet);
        return;
    case PacketType::ConnectError: {
        // The server refused us: retrying with the same credentials cannot help.
        const Json error = packet.data.value_or(Json());
        closeTransport(true);
        m_state = State::Idle;
        m_attempts = 0;
        ++m_generation;
        dispatch("connect_error", Json::array({error}));
        return;
    }
    case PacketType::Disconnect:
        drop(QStringLiteral("io server disconnect"), false);
        return;
    case PacketType::Event:
        if (m_state == State::Opening) {
            // Sent from the server's connect handler ahead of its answer.
            if (m_early.size() >= kMaxEarlyEvents) {
                qCWarning(lcSocketIo) << "event before the connect answer dropped: too many";
                return;
            }
            m_early.push_back(std::move(packet));
            return;
        }
        if (m_state == State::Connected)
            deliverEvent(std::move(packet));
        return;
    case PacketType::Ack: {
        if (!packet.id)
            return;
        const auto it = m_acks.find(*packet.id);
        if (it == m_acks.end())
            return; // already answered, or from an earlier link
        AckCallback callback = std::move(it->second);
        m_acks.erase(it);
        callback(packetArguments(std::move(packet)));
        return;
    }
    case PacketType::BinaryEvent:
    case PacketType::BinaryAck:
        return;
    }
}

void SocketIoClient::onConnected(const Packet &packet)
{
    if (m_state != State::Opening)
        return;
    m_connectTimer.reset();
    m_state = State::Connected;
    if (packet.data) {
        if (const auto sid = packet.data->find("sid"); sid != packet.data->end() && sid->is_string())
            m_sid = QString::fromStdString(sid->get<std::string>());
    }
    const int attempts = m_attempts;
    m_attempts = 0;
    std::vector<Packet> early;
    early.swap(m_early);
    const std::uint64_t generation = m_generation;
    flushBuffer();
    if (attempts > 0 && !dispatch("reconnect", Json::array({attempts})))
        return;
    if (generation != m_generation || m_state != State::Connected)
        return;
    if (!dispatch("connect"))
        return;
    for (Packet &event : early) {
        if (generation != m_generation || m_state != State::Connected || !deliverEvent(std::move(event)))
            return;
    }
}

bool SocketIoClient::deliverEvent(Packet &&packet)
{
    const auto nameView = eventName(packet);
    if (!nameView) {
        qCInfo(lcSocketIo) << "event with a numeric name dropped";
        return true;
    }
    Reply reply;
    if (packet.id) {
        auto answered = std::make_shared<bool>(false);
        reply = [self = QPointer<SocketIoClient>(this), link = m_link, id = *packet.id, answered](const Json &values) {
            if (*answered || !self || self->m_link != link || self->m_state != State::Connected)
                return;
            *answered = true;
            Packet ack;
            ack.type = PacketType::Ack;
            ack.id = id;
            ack.data = values.is_array() ? values : Json::array({values});
            self->sendPacket(ack);
        };
    }
    // The name is taken before the arguments are moved out from under it.
    const std::string name(*nameView);
    const bool claimed = std::any_of(m_listeners.begin(), m_listeners.end(), [&](const Entry &e) { return e.event == name; });
    if (!claimed) {
        if (!m_unclaimed)
            return true;
        const std::weak_ptr<bool> alive = m_alive;
        // A copy: the listener may replace itself or destroy the client.
        const UnclaimedListener listener = m_unclaimed;
        listener(QString::fromStdString(name), packetArguments(std::move(packet)));
        return !alive.expired();
    }
    return dispatch(name, packetArguments(std::move(packet)), reply);
}

void SocketIoClient::onTransportClosed()
{
    if (m_state != State::Opening) {
        drop(QStringLiteral("transport close"), true);
        return;
    }
    // A failed attempt reports its error right after the close: wait one
    // turn so that the real cause (refused, TLS) is what listeners hear.
    QMetaObject::invokeMethod(
        this, [this, link = m_link] {
            if (link != m_link || m_state != State::Opening)
                return;
            drop(QStringLiteral("transport close"), true,
                 m_transportError.isEmpty() ? Json() : errorObject(QStringLiteral("websocket error: ") + m_transportError));
        },
        Qt::QueuedConnection);
}

void SocketIoClient::onTransportError(QAbstractSocket::SocketError error)
{
    const QString text = !m_transportError.isEmpty() ? m_transportError
                         : m_transport                ? m_transport->errorString()
                                                      : QString();
    // The peer closing the connection is a close, not a failure of ours.
    const QString reason = error == QAbstractSocket::RemoteHostClosedError ? QStringLiteral("transport close")
                                                                          : QStringLiteral("transport error");
    drop(reason, true, errorObject(QStringLiteral("websocket error: ") + text));
}

void SocketIoClient::onConnectTimeout()
{
    if (m_state != State::Opening)
        return;
    qCInfo(lcSocketIo) << "connection attempt timed out";
    closeTransport(false);
    m_state = State::Idle;
    const std::uint64_t generation = ++m_generation;
    if (!dispatch("connect_timeout", Json::array({millisOf(m_options.timeout)})))
        return;
    if (generation == m_generation && m_state == State::Idle)
        scheduleReconnect();
}

void SocketIoClient::drop(const QString &reason, bool reconnect, const Json &error)
{
    const State was = m_state;
    if (was != State::Opening && was != State::Connected)
        return;
    closeTransport(true);
    m_state = State::Idle;
    m_sid.clear();
    // Acknowledgements of packets already sent will never come on a new link.
    std::erase_if(m_acks, [this](const auto &entry) { return !m_bufferedAckIds.contains(entry.first); });

    const std::uint64_t generation = ++m_generation;
    if (was == State::Connected) {
        qCInfo(lcSocketIo) << "disconnected:" << reason;
        if (!dispatch("disconnect", Json::array({reason.toStdString()})))
            return;
    } else {
        qCInfo(lcSocketIo) << "connection attempt failed:" << reason;
        const char *event = m_attempts == 0 ? "connect_error" : "reconnect_error";
        if (!dispatch(event, Json::array({error.is_null() ? errorObject(reason) : error})))
            return;
    }
    // A listener may have connected or disconnected meanwhile; that decides.
    if (reconnect && generation == m_generation && m_state == State::Idle)
        scheduleReconnect();
}

void SocketIoClient::scheduleReconnect()
{
    if (!m_options.reconnection)
        return;
    if (m_attempts >= m_options.reconnectionAttempts) {
        m_attempts = 0;
        dispatch("reconnect_failed");
        return;
    }
    const Duration delay = reconnectDelay(m_attempts, m_options, m_random());
    ++m_attempts;
    m_state = State::WaitingToReconnect;
    const std::uint64_t generation = ++m_generation;
    m_reconnectTimer = m_clock.singleShot(delay, [this, generation] {
        if (generation != m_generation || m_state != State::WaitingToReconnect)
            return;
        if (!dispatch("reconnect_attempt", Json::array({m_attempts})))
            return;
        if (generation == m_generation && m_state == State::WaitingToReconnect)
            open();
    });
}

void SocketIoClient::closeTransport(bool graceful)
{
    m_connectTimer.reset();
    m_pingTimer.reset();
    m_handshakeDone = false;
    m_early.clear();
    // A decode under way belongs to this link: its answer is dropped, and
    // so are the frames that waited for it.
    if (m_decode) {
        m_decode->line.hangUp();
        m_decode.reset();
    }
    m_framesWait = false;
    m_waitingFrames.clear();
    m_waitingUnits = 0;
    QWebSocket *ws = m_transport.data();
    m_transport.clear();
    if (!ws)
        return;
    QObject::disconnect(ws, nullptr, this, nullptr);
    // We may be inside one of the socket's own signals: close it on its next
    // turn of the event loop, never under its feet.
    QMetaObject::invokeMethod(
        ws,
        [ws, graceful] {
            if (graceful && ws->state() == QAbstractSocket::ConnectedState) {
                QObject::connect(ws, &QWebSocket::disconnected, ws, &QObject::deleteLater);
                ws->close();
            } else {
                ws->abort();
                ws->deleteLater();
            }
        },
        Qt::QueuedConnection);
}

void SocketIoClient::armPingDeadline()
{
    m_pingTimer = m_clock.singleShot(m_pingDeadline, [this] { drop(QStringLiteral("ping timeout"), true); });
}

void SocketIoClient::sendPacket(const Packet &packet)
{
    sendFrame(encodeEnginePacket(EngineType::Message, encodePacket(packet)));
}

void SocketIoClient::sendFrame(const std::string &frame)
{
    if (!m_transport)
        return;
    if (m_maxPayload > 0 && static_cast<std::int64_t>(frame.size()) > m_maxPayload) {
        // The server would close the link over it; losing one packet is better.
        qCWarning(lcSocketIo) << "packet of" << frame.size() << "bytes exceeds the server's limit; dropped";
        return;
    }
    m_transport->sendTextMessage(QString::fromStdString(frame));
}

void SocketIoClient::flushBuffer()
{
    std::vector<Buffered> buffer;
    buffer.swap(m_buffer);
    for (const Buffered &item : buffer) {
        if (item.ackId)
            m_bufferedAckIds.erase(*item.ackId);
        sendFrame(encodeEnginePacket(EngineType::Message, item.packet));
    }
}

bool SocketIoClient::dispatch(std::string_view event, const Json &args, const Reply &reply)
{
    // An event has one or two listeners: held here, not allocated per event.
    QVarLengthArray<std::pair<ListenerId, std::shared_ptr<ReplyListener>>, 4> targets;
    for (const Entry &entry : m_listeners)
        if (entry.event == event)
            targets.emplace_back(entry.id, entry.listener);
    const std::weak_ptr<bool> alive = m_alive;
    for (const auto &[id, listener] : targets) {
        if (alive.expired())
            return false;
        const bool stillBound = std::any_of(m_listeners.begin(), m_listeners.end(),
                                            [id = id](const Entry &e) { return e.id == id; });
        if (stillBound)
            (*listener)(args, reply);
    }
    return !alive.expired();
}

} // namespace velmina::socketio
