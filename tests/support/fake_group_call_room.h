#pragma once

// A group call room for tests: it connects (or refuses) at once or when
// told, keeps a local participant once connected and the remote ones a test
// sets, records what the service asked of it, and can hold the screen and
// disconnect steps open so a test sees what happens meanwhile.

#include "services/group_call_room.h"
#include "utils/completion.h"

#include <QtCore/QStringList>
#include <QtGui/QImage>
#include <map>
#include <memory>
#include <stdexcept>

namespace velmina::testing {

// A video of one still picture, and the renderer that shows it: what a
// room's stream and its media layer's renderer are to the call page.
class PictureTrack final : public MediaTrack {
public:
    QString kind() const override { return QStringLiteral("video"); }
    bool enabled() const override { return true; }
    void setEnabled(bool) override {}
    void stop() override {}
};
class PictureStream final : public MediaStream {
public:
    explicit PictureStream(QImage picture)
        : picture(std::move(picture))
    {
    }
    QString label() const override { return QStringLiteral("picture"); }
    std::vector<MediaTrackPtr> audioTracks() const override { return {}; }
    std::vector<MediaTrackPtr> videoTracks() const override { return {m_track}; }
    void addTrack(MediaTrackPtr) override {}
    void removeTrack(const MediaTrackPtr &) override {}
    void dispose() override {}
    QImage picture;

private:
    MediaTrackPtr m_track = std::make_shared<PictureTrack>();
};
class PictureRenderer final : public VideoRenderer {
public:
    QCoro::Task<> initialize() override { co_return; }
    void setSource(MediaStreamPtr stream) override { m_source = std::move(stream); }
    MediaStreamPtr source() const override { return m_source; }
    void dispose() override { m_source.reset(); }
    QImage frame() const override
    {
        const auto *pictures = dynamic_cast<const PictureStream *>(m_source.get());
        return pictures ? pictures->picture : QImage();
    }

private:
    MediaStreamPtr m_source;
};

class FakeGroupCallRoom final : public GroupCallRoom {
public:
    struct Script {
        bool refuse = false;
        bool holdConnect = false;
        bool holdScreen = false;
        bool holdDisconnect = false;
        QString localIdentity = QStringLiteral("me");
    };
    // What every room of a factory writes to, so a test reads it after the
    // service has let the room go.
    struct Log {
        QStringList steps;
        int made = 0;
        int disposed = 0;
        FakeGroupCallRoom *live = nullptr;
    };

    FakeGroupCallRoom(Script script, std::shared_ptr<Log> log)
        : m_script(std::move(script))
        , m_log(std::move(log))
    {
        ++m_log->made;
        m_log->live = this;
    }
    ~FakeGroupCallRoom() override
    {
        if (m_log->live == this)
            m_log->live = nullptr;
    }

    bool isConnected() const override { return m_connected; }
    QCoro::Task<> connect(QString url, QString token) override
    {
        m_log->steps << QStringLiteral("connect %1").arg(url);
        m_token = token;
        if (m_script.holdConnect) {
            auto waiting = connectGate.wait();
            co_await std::move(waiting);
        }
        if (m_script.refuse)
            throw std::runtime_error("refused");
        m_connected = true;
        Q_EMIT changed();
    }
    std::optional<GroupCallParticipant> localParticipant() const override
    {
        if (!m_connected)
            return std::nullopt;
        return GroupCallParticipant{.identity = m_script.localIdentity, .name = m_script.localIdentity};
    }
    QList<GroupCallParticipant> remoteParticipants() const override { return remotes; }
    QCoro::Task<> setMicrophoneEnabled(bool enabled) override
    {
        m_log->steps << QStringLiteral("microphone %1").arg(enabled);
        co_return;
    }
    QCoro::Task<> setCameraEnabled(bool enabled, CameraCaptureOptions options) override
    {
        m_log->steps << QStringLiteral("camera %1 %2x%3").arg(enabled).arg(options.width).arg(options.height);
        co_return;
    }
    QCoro::Task<> setScreenShareEnabled(bool enabled, std::optional<ScreenCaptureOptions> options) override
    {
        m_log->steps << QStringLiteral("screen %1 %2").arg(enabled).arg(options ? options->sourceId : QStringLiteral("-"));
        if (m_script.holdScreen) {
            auto waiting = screenGate.wait();
            co_await std::move(waiting);
        }
    }
    QCoro::Task<> disconnect() override
    {
        m_log->steps << QStringLiteral("disconnect");
        if (m_script.holdDisconnect) {
            auto waiting = disconnectGate.wait();
            co_await std::move(waiting);
        }
        m_connected = false;
    }
    QCoro::Task<> dispose() override
    {
        ++m_log->disposed;
        m_log->steps << QStringLiteral("dispose");
        co_return;
    }

    MediaStreamPtr videoStream(const QString &identity, const QString &publicationId) const override
    {
        const auto found = streams.find(identity + QLatin1Char('/') + publicationId);
        return m_connected && found != streams.end() ? found->second : MediaStreamPtr();
    }
    std::unique_ptr<VideoRenderer> createRenderer() const override { return std::make_unique<PictureRenderer>(); }

    void announce() { Q_EMIT changed(); }
    const QString &token() const { return m_token; }

    QList<GroupCallParticipant> remotes;
    // The videos by "identity/publication".
    std::map<QString, MediaStreamPtr> streams;
    Completion<> connectGate;
    Completion<> screenGate;
    Completion<> disconnectGate;

private:
    Script m_script;
    std::shared_ptr<Log> m_log;
    bool m_connected = false;
    QString m_token;
};

// Rooms that follow one script and share one log.
struct FakeGroupCallRooms {
    FakeGroupCallRoom::Script script;
    std::shared_ptr<FakeGroupCallRoom::Log> log = std::make_shared<FakeGroupCallRoom::Log>();
    GroupCallRoomFactory factory()
    {
        return [this] { return std::make_unique<FakeGroupCallRoom>(script, log); };
    }
};

} // namespace velmina::testing
