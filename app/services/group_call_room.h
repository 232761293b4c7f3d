#pragma once

// The room client of a group call as the group call service uses it: a
// connection to the call's media room with its participants, their tracks
// and who spoke last, and the user's own microphone, camera and screen in
// it. The room announces every change (connection, participants, tracks,
// speaking) through `changed`; the service throttles those.

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "services/peer_connection.h"

namespace velmina {

enum class GroupCallTrackKind { audio, video };
enum class GroupCallTrackSource { unknown, camera, microphone, screenShare };
// The room client's scale, weakest first; lost comes after excellent.
enum class GroupCallConnectionQuality { unknown, poor, good, excellent, lost };

struct GroupCallTrackPublication {
    QString id;
    // The track's own id; empty while nothing is subscribed.
    QString track;
    bool muted = false;
    GroupCallTrackKind kind = GroupCallTrackKind::audio;
    GroupCallTrackSource source = GroupCallTrackSource::unknown;
    friend bool operator==(const GroupCallTrackPublication &, const GroupCallTrackPublication &) = default;
};

struct GroupCallParticipant {
    // The server's user id.
    QString identity;
    QString name;
    // The room's metadata text as it came; read with the depth limit.
    QString metadata;
    std::optional<qint64> lastSpokeAtMicros;
    QList<GroupCallTrackPublication> publications;
    // The room client's own flags: speaking now, and how well it is connected.
    bool speaking = false;
    GroupCallConnectionQuality quality = GroupCallConnectionQuality::unknown;
    friend bool operator==(const GroupCallParticipant &, const GroupCallParticipant &) = default;
};

enum class CameraFacing { front, back };

struct CameraCaptureOptions {
    CameraFacing facing = CameraFacing::front;
    bool autoFocusAndExposure = true;
    bool stopWhileMuted = true;
    int width = 1280;
    int height = 720;
    int framesPerSecond = 30;
    int bitsPerSecond = 1'700'000;
};

struct ScreenCaptureOptions {
    QString sourceId;
    int width = 1920;
    int height = 1080;
    int framesPerSecond = 15;
    int bitsPerSecond = 2'500'000;
    bool captureAudio = false;
};

class GroupCallRoom : public QObject {
    Q_OBJECT
public:
    ~GroupCallRoom() override = default;

    // The others' sound received so far, counted in buffers; what plays it
    // is the platform's. None in a room that carries no media.
    virtual qint64 audioBuffersReceived() const { return 0; }

    virtual bool isConnected() const = 0;
    // Throws when the room cannot be reached or refuses the token.
    virtual QCoro::Task<> connect(QString url, QString token) = 0;
    // None before the connection.
    virtual std::optional<GroupCallParticipant> localParticipant() const = 0;
    virtual QList<GroupCallParticipant> remoteParticipants() const = 0;
    virtual QCoro::Task<> setMicrophoneEnabled(bool enabled) = 0;
    virtual QCoro::Task<> setCameraEnabled(bool enabled, CameraCaptureOptions options) = 0;
    // None takes the client's defaults (the first screen).
    virtual QCoro::Task<> setScreenShareEnabled(bool enabled, std::optional<ScreenCaptureOptions> options) = 0;
    virtual QCoro::Task<> disconnect() = 0;
    virtual QCoro::Task<> dispose() = 0;
    // The video of one participant's publication (the local participant's
    // own camera or screen too) for a renderer to show; none while it is
    // not subscribed, or in a room that carries no media.
    virtual MediaStreamPtr videoStream(const QString &identity, const QString &publicationId) const
    {
        (void)identity;
        (void)publicationId;
        return {};
    }
    // A renderer of the room's own media layer, the one its streams come
    // from; none in a room that carries no media.
    virtual std::unique_ptr<VideoRenderer> createRenderer() const { return {}; }

Q_SIGNALS:
    void changed();
};

// The avatar a participant's room metadata names ({"avatar": text}); empty
// when the metadata is not such an object, nests deeper than outside JSON
// may, or names none. The text stays as it came: what shows it treats it as
// plain text.
QString groupCallParticipantAvatar(const QString &metadata);

using GroupCallRoomFactory = std::function<std::unique_ptr<GroupCallRoom>()>;

// The room of a build without a room client: its connection always fails,
// so a join answers that the call cannot be reached.
std::unique_ptr<GroupCallRoom> makeUnavailableGroupCallRoom();

} // namespace velmina
