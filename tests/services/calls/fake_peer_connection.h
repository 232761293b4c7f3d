/*
 * Implements the peer connection interfaces in memory. The factory, its connections and its
 * streams share one script by reference, so the script must outlive them. Most asynchronous
 * methods first await the script's step and record their effect afterwards, so a step that fails
 * leaves no effect and a held one shows its effect only after the release. Tests read the recorded
 * fields directly and play the layer's part through report and gather.
 */
#pragma once

// A scripted peer connection layer: records every call, fails a named step
// on demand and holds a named step open until released, so the media
// service's waits can be crossed by a teardown at the step a test names.

#include "services/peer_connection.h"
#include "utils/completion.h"

#include <QtCore/QStringList>
#include <map>
#include <memory>
#include <stdexcept>

namespace velmina::testing {

// A step is logged first, then fails if it is listed, and only then can be held. A name that is
// both failing and held therefore throws and never waits.
struct FakeLayerScript {
    QStringList log;
    // Steps ("getUserMedia", "createPeerConnection", "createOffer", "close", "setRemoteDescription" …).
    QStringList failing;
    // Holds one occurrence: the name is cleared when the step is reached, and later calls of the
    // same step pass through.
    QString holding;
    // Null until a step is held. It stays set after the release, so a test that holds several
    // steps in turn resets it in between.
    std::shared_ptr<Completion<>> held;
    int closes = 0;
    // Streams created and not yet disposed of; zero after a teardown means none leaked.
    int liveStreams = 0;

    // The name refers to a temporary of the caller. The task runs at once up to its first
    // suspension, so the name may be read only before the wait, as here.
    QCoro::Task<> step(const QString &name)
    {
        log << name;
        if (failing.contains(name))
            throw std::runtime_error(("failed: " + name).toStdString());
        if (holding == name) {
            holding.clear();
            held = std::make_shared<Completion<>>();
            // This copy keeps the completion alive through the wait even if a test resets the
            // shared field.
            auto keep = held;
            auto waiting = keep->wait();
            co_await std::move(waiting);
        }
    }
    // Does nothing when no step was held.
    void release()
    {
        if (held)
            held->complete();
    }
};

class FakeTrack final : public MediaTrack {
public:
    explicit FakeTrack(QString kind)
        : m_kind(std::move(kind))
    {
    }
    QString kind() const override { return m_kind; }
    bool enabled() const override { return m_enabled; }
    void setEnabled(bool enabled) override { m_enabled = enabled; }
    void stop() override { stopped = true; }
    bool stopped = false;

private:
    QString m_kind;
    bool m_enabled = true;
};

class FakeStream final : public MediaStream {
public:
    FakeStream(QString label, FakeLayerScript &script)
        : m_label(std::move(label))
        , m_script(script)
    {
        ++m_script.liveStreams;
    }
    QString label() const override { return m_label; }
    std::vector<MediaTrackPtr> audioTracks() const override { return of("audio"); }
    std::vector<MediaTrackPtr> videoTracks() const override { return of("video"); }
    void addTrack(MediaTrackPtr track) override { tracks.push_back(std::move(track)); }
    void removeTrack(const MediaTrackPtr &track) override { std::erase(tracks, track); }
    void dispose() override
    {
        // Repeated disposal lowers the count once only.
        if (!disposed)
            --m_script.liveStreams;
        disposed = true;
        // Thrown after the bookkeeping, so a failing disposal still counts as done. It bypasses
        // step, so it is not logged and cannot be held.
        if (m_script.failing.contains(QStringLiteral("dispose")))
            throw std::runtime_error("dispose failed");
    }
    std::vector<MediaTrackPtr> tracks;
    bool disposed = false;

private:
    // Returns a new list of the same shared tracks: enabling or stopping one acts on the stream's
    // own track, while changing the list does not.
    std::vector<MediaTrackPtr> of(const char *kind) const
    {
        std::vector<MediaTrackPtr> out;
        for (const auto &t : tracks)
            if (t->kind() == QLatin1String(kind))
                out.push_back(t);
        return out;
    }
    QString m_label;
    FakeLayerScript &m_script;
};

class FakeSender final : public RtpSender {
public:
    QCoro::Task<> replaceTrack(MediaTrackPtr track) override
    {
        current = std::move(track);
        co_return;
    }
    MediaTrackPtr current;
};

class FakePeerConnection final : public PeerConnection {
public:
    explicit FakePeerConnection(FakeLayerScript &script)
        : m_script(script)
    {
    }
    void setHandlers(Handlers h) override { handlers = std::move(h); }
    QCoro::Task<SessionDescription> createOffer(Json constraints) override
    {
        // Recorded before the step, so failed offers count too. The size also numbers the text,
        // which makes each offer differ: the first is "v=0 offer 1", and if the second fails, the
        // next successful one is "v=0 offer 3".
        offerConstraints.push_back(constraints);
        auto s = m_script.step(QStringLiteral("createOffer"));
        co_await std::move(s);
        co_return SessionDescription{QStringLiteral("v=0 offer %1").arg(offerConstraints.size()), QStringLiteral("offer")};
    }
    QCoro::Task<SessionDescription> createAnswer() override
    {
        auto s = m_script.step(QStringLiteral("createAnswer"));
        co_await std::move(s);
        co_return SessionDescription{QStringLiteral("v=0 answer"), QStringLiteral("answer")};
    }
    QCoro::Task<> setLocalDescription(SessionDescription d) override
    {
        auto s = m_script.step(QStringLiteral("setLocalDescription"));
        co_await std::move(s);
        local = d;
    }
    QCoro::Task<> setRemoteDescription(SessionDescription d) override
    {
        auto s = m_script.step(QStringLiteral("setRemoteDescription"));
        co_await std::move(s);
        // Reached only when the step succeeded, so the size is the number of descriptions really
        // applied.
        remote.push_back(d);
    }
    QCoro::Task<std::optional<SessionDescription>> localDescription() override { co_return local; }
    QCoro::Task<RtpSenderPtr> addTrack(MediaTrackPtr track, MediaStreamPtr) override
    {
        // The kind is part of the step's name, as in "addTrack audio", so the audio and video
        // tracks can be held or failed separately.
        auto s = m_script.step(QStringLiteral("addTrack ") + track->kind());
        co_await std::move(s);
        auto sender = std::make_shared<FakeSender>();
        sender->current = track;
        senders.push_back(sender);
        co_return sender;
    }
    QCoro::Task<> addCandidate(IceCandidateValue c) override
    {
        // Not a scripted step: adding a candidate cannot fail or be held, and it does not appear
        // in the log.
        added.push_back(c);
        co_return;
    }
    QCoro::Task<> setConfiguration(Json configuration) override
    {
        configurations.push_back(configuration);
        co_return;
    }
    QCoro::Task<> close() override
    {
        ++m_script.closes;
        // Marked before the step, unlike the other methods, so a connection whose close fails or
        // waits already counts as closed.
        closed = true;
        auto s = m_script.step(QStringLiteral("close"));
        co_await std::move(s);
    }
    QString connectionState() const override { return state; }
    std::vector<MediaStreamPtr> remoteStreams() const override { return {}; }

    // The layer reporting a state, as webrtcbin's notifications do.
    void report(const QString &newState)
    {
        // Set before the handler runs, so a handler that asks for the connection state sees the
        // new value.
        state = newState;
        if (handlers.onConnectionState)
            handlers.onConnectionState(newState);
    }
    void gather(const QString &candidate, int line = 0)
    {
        // Silent when no handlers are set yet. The media id is fixed to "0"; only the text and the
        // line index vary.
        if (handlers.onIceCandidate)
            handlers.onIceCandidate(IceCandidateValue{candidate, QStringLiteral("0"), line});
    }

    Handlers handlers;
    QString state = QStringLiteral("new");
    std::optional<SessionDescription> local;
    std::vector<SessionDescription> remote;
    std::vector<IceCandidateValue> added;
    std::vector<Json> offerConstraints;
    // The first entry is the configuration given at creation; later ones come from
    // setConfiguration.
    std::vector<Json> configurations;
    std::vector<std::shared_ptr<FakeSender>> senders;
    bool closed = false;

private:
    FakeLayerScript &m_script;
};

class FakeRenderer final : public VideoRenderer {
public:
    QCoro::Task<> initialize() override { co_return; }
    void setSource(MediaStreamPtr s) override { m_source = std::move(s); }
    MediaStreamPtr source() const override { return m_source; }
    void dispose() override { m_source.reset(); }
    QImage frame() const override { return {}; }

private:
    MediaStreamPtr m_source;
};

class FakePeerConnections final : public PeerConnectionFactory {
public:
    explicit FakePeerConnections(FakeLayerScript &script)
        : m_script(script)
    {
    }
    QCoro::Task<PeerConnectionPtr> createPeerConnection(Json configuration, Json) override
    {
        // The connection is created after this wait. If a teardown crosses it, the caller receives
        // a connection that the teardown could not have seen.
        auto s = m_script.step(QStringLiteral("createPeerConnection"));
        co_await std::move(s);
        auto pc = std::make_shared<FakePeerConnection>(m_script);
        pc->configurations.push_back(configuration);
        connections.push_back(pc);
        co_return pc;
    }
    QCoro::Task<MediaStreamPtr> getUserMedia(Json constraints) override
    {
        auto s = m_script.step(QStringLiteral("getUserMedia"));
        co_await std::move(s);
        auto stream = std::make_shared<FakeStream>(QStringLiteral("local"), m_script);
        // Only a literal false leaves the track out. An object with detailed constraints gives a
        // track, and so does a missing key, which reads as null.
        if (!(constraints["audio"].is_boolean() && !constraints["audio"]))
            stream->addTrack(std::make_shared<FakeTrack>(QStringLiteral("audio")));
        if (!(constraints["video"].is_boolean() && !constraints["video"]))
            stream->addTrack(std::make_shared<FakeTrack>(QStringLiteral("video")));
        co_return stream;
    }
    QCoro::Task<MediaStreamPtr> createLocalMediaStream(QString label) override
    {
        co_return std::make_shared<FakeStream>(std::move(label), m_script);
    }
    std::unique_ptr<VideoRenderer> createRenderer() override { return std::make_unique<FakeRenderer>(); }
    void setDeviceChangeHandler(std::function<void()>) override {}

    // Returns the concrete fake, so tests can report states and read its records; null before the
    // first connection.
    std::shared_ptr<FakePeerConnection> last() const { return connections.empty() ? nullptr : connections.back(); }
    std::vector<std::shared_ptr<FakePeerConnection>> connections;

private:
    FakeLayerScript &m_script;
};

} // namespace velmina::testing
