#pragma once

// Wraps one voice or audio bubble so that it is built again only when the
// playback of its own message changes (a position tick of another message
// leaves it alone); a change of speed reaches every bubble.

#include "state/playback/voice_playback_controller.h"

#include <QtCore/QMetaObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <functional>

namespace velmina {

struct VoicePlaybackProjection {
    bool current = false;
    bool playing = false;
    bool paused = false;
    qint64 positionMs = 0;
    qint64 durationMs = 0;
    QString speedLabel;
    friend bool operator==(const VoicePlaybackProjection &, const VoicePlaybackProjection &) = default;
};

class VoiceMessagePlaybackBuilder {
public:
    // `builder` builds the bubble again (its row's repaint); it is not
    // called here at first.
    VoiceMessagePlaybackBuilder(VoicePlaybackController *controller, QString messageId,
                                std::function<void()> builder);
    ~VoiceMessagePlaybackBuilder();
    VoiceMessagePlaybackBuilder(const VoiceMessagePlaybackBuilder &) = delete;
    VoiceMessagePlaybackBuilder &operator=(const VoiceMessagePlaybackBuilder &) = delete;

    // Another controller: the old one is no longer heard.
    void setController(VoicePlaybackController *controller);
    const VoicePlaybackProjection &projection() const { return m_projection; }
    const QString &messageId() const { return m_messageId; }

    static VoicePlaybackProjection projectionOf(const VoicePlaybackController &controller, const QString &id);

private:
    void listen();
    void changed();

    QPointer<VoicePlaybackController> m_controller;
    QString m_messageId;
    std::function<void()> m_builder;
    VoicePlaybackProjection m_projection;
    QMetaObject::Connection m_connection;
};

} // namespace velmina
