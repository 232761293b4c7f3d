#include "services/livekit/livekit_room.h"

#include "api/tls_recheck.h"
#include "services/livekit/livekit_signal_frames.h"
#include "utils/clock.h"
#include "utils/completion.h"

#include <QtCore/QLoggingCategory>
#include <QtCore/QPointer>
#include <QtCore/QUrlQuery>
#include <QtWebSockets/QWebSocket>
#include <map>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcLiveKit, "livekit")

namespace velmina {

namespace {

namespace lk = velmina::livekit;

// The room's frames are small; a larger one is refused by the socket.
constexpr quint64 kMaxSignalFrame = 1 << 20;
// What the server's join leaves out.
constexpr int kDefaultPingIntervalSeconds = 10;
constexpr int kDefaultPingTimeoutSeconds = 20;
// A track the server does not confirm in this time is not published.
constexpr Duration kPublishTimeout = 10s;

QString fromStd(const std::string &text) { return QString::fromStdString(text); }

struct ParticipantRecord {
    QString sid;
    GroupCallParticipant participant;
};

class LiveKitRoom final : public GroupCallRoom {
public:
    LiveKitRoom(Clock &clock, LiveKitRoomOptions options) : m_clock(clock), m_options(std::move(options)) {}

    ~LiveKitRoom() override { closeSocket(); }

    bool isConnected() const override { return m_connected; }

    QCoro::Task<> connect(QString url, QString token) override
    {
        QUrl address(url.trimmed());
        if (address.scheme() != QStringLiteral("wss") || address.host().isEmpty())
            throw std::runtime_error("the room address is not wss");
        if (token.isEmpty())
            throw std::runtime_error("no room token");
        QString path = address.path();
        if (path.endsWith(QLatin1Char('/')))
            path.chop(1);
        address.setPath(path + QStringLiteral("/rtc"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("access_token"), token);
        query.addQueryItem(QStringLiteral("auto_subscribe"), QStringLiteral("1"));
        query.addQueryItem(QStringLiteral("protocol"), QStringLiteral("9"));
        address.setQuery(query);

        closeSocket();
        m_joined = Completion<bool>();
        auto *ws = new QWebSocket();
        m_socket = ws;
        ws->setSslConfiguration(m_options.ssl);
        ws->setMaxAllowedIncomingFrameSize(kMaxSignalFrame);
        ws->setMaxAllowedIncomingMessageSize(kMaxSignalFrame);
        QObject::connect(ws, &QWebSocket::binaryMessageReceived, this, [this](const QByteArray &frame) { onFrame(frame); });
        QObject::connect(ws, &QWebSocket::textMessageReceived, this,
                         [](const QString &) { qCInfo(lcLiveKit) << "text frame dropped"; });
        QObject::connect(ws, &QWebSocket::disconnected, this, [this, ws] {
            if (m_socket == ws)
                onClosed(QStringLiteral("closed by the server"));
        });
        QObject::connect(ws, &QWebSocket::sslErrors, this, [this, ws, host = address.host()](const QList<QSslError> &errors) {
            if (chainTrustedByOwnCas(errors, ws->sslConfiguration().peerCertificateChain(),
                                     m_options.ssl.caCertificates(), host))
                ws->ignoreSslErrors(errors);
        });
        Timer timeout = m_clock.singleShot(std::chrono::milliseconds(m_options.joinTimeoutMs), [this, ws] {
            if (m_socket == ws)
                onClosed(QStringLiteral("no join answer"));
        });
        ws->open(address);
        QPointer<LiveKitRoom> self(this);
        auto waiting = m_joined.wait();
        const bool joined = co_await std::move(waiting);
        if (!self)
            throw std::runtime_error("the room went away");
        timeout.reset();
        if (!joined)
            throw std::runtime_error(("the room refused the join: " + m_closeReason).toStdString());
    }

    std::optional<GroupCallParticipant> localParticipant() const override
    {
        if (!m_connected)
            return std::nullopt;
        GroupCallParticipant p = m_local.participant;
        p.publications.clear();
        for (const auto &[cid, publication] : m_ownTracks)
            p.publications.append(publication.publication);
        return p;
    }

    QList<GroupCallParticipant> remoteParticipants() const override
    {
        QList<GroupCallParticipant> list;
        for (const ParticipantRecord &record : m_remote)
            list.append(record.participant);
        return list;
    }

    QCoro::Task<> setMicrophoneEnabled(bool enabled) override
    {
        co_await setOwnTrack(QStringLiteral("microphone"), lk::AUDIO, lk::MICROPHONE, enabled, 0, 0);
    }

    QCoro::Task<> setCameraEnabled(bool enabled, CameraCaptureOptions options) override
    {
        co_await setOwnTrack(QStringLiteral("camera"), lk::VIDEO, lk::CAMERA, enabled, options.width, options.height);
    }

    QCoro::Task<> setScreenShareEnabled(bool enabled, std::optional<ScreenCaptureOptions> options) override
    {
        const ScreenCaptureOptions chosen = options.value_or(ScreenCaptureOptions{});
        co_await setOwnTrack(QStringLiteral("screen"), lk::VIDEO, lk::SCREEN_SHARE, enabled, chosen.width, chosen.height);
    }

    QCoro::Task<> disconnect() override
    {
        if (m_socket && m_connected) {
            lk::SignalRequest request;
            request.mutable_leave()->set_can_reconnect(false);
            send(request);
            m_socket->flush();
        }
        const bool was = m_connected;
        closeSocket();
        if (was)
            Q_EMIT changed();
        co_return;
    }

    QCoro::Task<> dispose() override
    {
        closeSocket();
        co_return;
    }

private:
    struct OwnTrack {
        GroupCallTrackPublication publication;
        Completion<bool> published;
    };

    QCoro::Task<> setOwnTrack(QString name, lk::TrackType type, lk::TrackSource source, bool enabled, int width,
                              int height)
    {
        if (!m_connected)
            throw std::runtime_error("the room is not connected");
        const QString cid = name;
        auto found = m_ownTracks.find(cid);
        if (found != m_ownTracks.end() && !found->second.publication.id.isEmpty()) {
            // Published once: later switches mute and unmute it.
            found->second.publication.muted = !enabled;
            lk::SignalRequest request;
            request.mutable_mute()->set_sid(found->second.publication.id.toStdString());
            request.mutable_mute()->set_muted(!enabled);
            send(request);
            Q_EMIT changed();
            co_return;
        }
        if (!enabled)
            co_return;
        OwnTrack &track = m_ownTracks[cid];
        track.published = Completion<bool>();
        lk::SignalRequest request;
        lk::AddTrackRequest *add = request.mutable_add_track();
        add->set_cid(cid.toStdString());
        add->set_name(name.toStdString());
        add->set_type(type);
        add->set_source(source);
        add->set_width(static_cast<quint32>(std::max(width, 0)));
        add->set_height(static_cast<quint32>(std::max(height, 0)));
        send(request);
        Timer timeout = m_clock.singleShot(kPublishTimeout, [done = track.published.completer()] { done(false); });
        QPointer<LiveKitRoom> self(this);
        auto waiting = track.published.wait();
        const bool published = co_await std::move(waiting);
        if (!self)
            throw std::runtime_error("the room went away");
        timeout.reset();
        if (!published) {
            m_ownTracks.erase(cid);
            throw std::runtime_error("the room did not publish the track");
        }
    }

    void send(const lk::SignalRequest &request)
    {
        if (!m_socket)
            return;
        const std::string bytes = request.SerializeAsString();
        m_socket->sendBinaryMessage(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    }

    void onFrame(const QByteArray &frame)
    {
        const std::optional<lk::SignalResponse> decoded =
            decodeRoomSignalFrame(frame.constData(), static_cast<std::size_t>(frame.size()));
        if (!decoded) {
            qCWarning(lcLiveKit) << "undecodable frame of" << frame.size() << "bytes dropped";
            return;
        }
        const lk::SignalResponse &response = *decoded;
        armPongTimeout();
        switch (response.message_case()) {
        case lk::SignalResponse::kJoin:
            onJoin(response.join());
            break;
        case lk::SignalResponse::kUpdate:
            if (m_connected)
                onParticipants(response.update());
            break;
        case lk::SignalResponse::kSpeakersChanged:
            if (m_connected)
                onSpeakers(response.speakers_changed());
            break;
        case lk::SignalResponse::kTrackPublished:
            onTrackPublished(response.track_published());
            break;
        case lk::SignalResponse::kLeave:
            onClosed(QStringLiteral("the server ended the session"));
            break;
        default:
            // Pongs only keep the link alive; the rest carries media this
            // client does not negotiate.
            break;
        }
    }

    void onJoin(const lk::JoinResponse &join)
    {
        if (m_connected)
            return;
        m_connected = true;
        m_local.sid = fromStd(join.participant().sid());
        m_local.participant = roomParticipantFrom(join.participant(), std::nullopt);
        m_remote.clear();
        for (const lk::ParticipantInfo &info : join.other_participants())
            upsert(info);
        const int interval = join.ping_interval() > 0 ? join.ping_interval() : kDefaultPingIntervalSeconds;
        m_pingTimeout = std::chrono::seconds(join.ping_timeout() > 0 ? join.ping_timeout() : kDefaultPingTimeoutSeconds);
        m_pingTimer = m_clock.repeating(std::chrono::seconds(interval), [this] { sendPing(); });
        armPongTimeout();
        m_joined.complete(true);
        Q_EMIT changed();
    }

    void upsert(const lk::ParticipantInfo &info)
    {
        const QString sid = fromStd(info.sid());
        if (sid.isEmpty() || sid == m_local.sid)
            return;
        for (auto it = m_remote.begin(); it != m_remote.end(); ++it) {
            if (it->sid != sid)
                continue;
            if (info.state() == lk::ParticipantInfo::DISCONNECTED)
                m_remote.erase(it);
            else
                it->participant = roomParticipantFrom(info, it->participant.lastSpokeAtMicros);
            return;
        }
        if (info.state() != lk::ParticipantInfo::DISCONNECTED)
            m_remote.append({sid, roomParticipantFrom(info, std::nullopt)});
    }

    void onParticipants(const lk::ParticipantUpdate &update)
    {
        for (const lk::ParticipantInfo &info : update.participants()) {
            if (fromStd(info.sid()) == m_local.sid)
                m_local.participant = roomParticipantFrom(info, m_local.participant.lastSpokeAtMicros);
            else
                upsert(info);
        }
        Q_EMIT changed();
    }

    void onSpeakers(const lk::SpeakersChanged &speakers)
    {
        const qint64 now = m_clock.nowMicros();
        for (const lk::SpeakerInfo &speaker : speakers.speakers()) {
            if (!speaker.active())
                continue;
            const QString sid = fromStd(speaker.sid());
            if (sid == m_local.sid)
                m_local.participant.lastSpokeAtMicros = now;
            for (ParticipantRecord &record : m_remote) {
                if (record.sid == sid)
                    record.participant.lastSpokeAtMicros = now;
            }
        }
        Q_EMIT changed();
    }

    void onTrackPublished(const lk::TrackPublishedResponse &published)
    {
        auto found = m_ownTracks.find(fromStd(published.cid()));
        if (found == m_ownTracks.end())
            return;
        found->second.publication = {fromStd(published.track().sid()), fromStd(published.track().sid()),
                                     published.track().muted()};
        found->second.published.complete(true);
        Q_EMIT changed();
    }

    void sendPing()
    {
        lk::SignalRequest request;
        const qint64 now = m_clock.nowMillis();
        request.mutable_ping_req()->set_timestamp(now);
        send(request);
    }

    // Any frame shows the link alive; silence past the server's time-out
    // ends the room as a lost connection.
    void armPongTimeout()
    {
        if (!m_connected)
            return;
        m_pongTimer = m_clock.singleShot(m_pingTimeout, [this] { onClosed(QStringLiteral("the server stopped answering")); });
    }

    void onClosed(const QString &reason)
    {
        const bool was = m_connected;
        m_closeReason = reason;
        qCInfo(lcLiveKit) << "room link ended:" << reason;
        closeSocket();
        if (was)
            Q_EMIT changed();
    }

    void closeSocket()
    {
        m_pingTimer.reset();
        m_pongTimer.reset();
        m_connected = false;
        m_remote.clear();
        if (QWebSocket *ws = m_socket) {
            m_socket = nullptr;
            QObject::disconnect(ws, nullptr, this, nullptr);
            ws->abort();
            ws->deleteLater();
        }
        // Waiters may resume inside these calls: nothing of this object is
        // walked while they do.
        std::map<QString, OwnTrack> tracks;
        tracks.swap(m_ownTracks);
        Completion<bool> joined = std::move(m_joined);
        m_joined = Completion<bool>();
        joined.complete(false);
        for (auto &[cid, track] : tracks)
            track.published.complete(false);
    }

    Clock &m_clock;
    LiveKitRoomOptions m_options;
    QPointer<QWebSocket> m_socket;
    bool m_connected = false;
    QString m_closeReason;
    Completion<bool> m_joined;
    ParticipantRecord m_local;
    QList<ParticipantRecord> m_remote;
    std::map<QString, OwnTrack> m_ownTracks;
    Duration m_pingTimeout = std::chrono::seconds(kDefaultPingTimeoutSeconds);
    Timer m_pingTimer;
    Timer m_pongTimer;
};

} // namespace

std::unique_ptr<GroupCallRoom> makeLiveKitRoom(Clock &clock, LiveKitRoomOptions options)
{
    return std::make_unique<LiveKitRoom>(clock, std::move(options));
}

bool liveKitRoomAvailable() { return true; }

} // namespace velmina
