/*
 * Keeps a snapshot of how one message is playing and calls the builder when that snapshot changes.
 * listen() takes the first snapshot and subscribes; changed() then compares a fresh one with it on
 * each signal of the controller.
 */
#include "state/playback/voice_message_playback_builder.h"

namespace velmina {

VoiceMessagePlaybackBuilder::VoiceMessagePlaybackBuilder(VoicePlaybackController *controller, QString messageId,
                                                         std::function<void()> builder)
    : m_controller(controller), m_messageId(std::move(messageId)), m_builder(std::move(builder))
{
    listen();
}

VoiceMessagePlaybackBuilder::~VoiceMessagePlaybackBuilder()
{
    // This class is no QObject and the connection's context is the controller, so Qt would not
    // drop it here. The lambda holds this and would run on a destroyed object.
    QObject::disconnect(m_connection);
}

void VoiceMessagePlaybackBuilder::setController(VoicePlaybackController *controller)
{
    if (controller != m_controller) {
        QObject::disconnect(m_connection);
        m_controller = controller;
        listen();
        return;
    }
    // The snapshot is refreshed without calling the builder, and a difference taken up here does
    // not trigger it later either.
    if (m_controller)
        m_projection = projectionOf(*m_controller, m_messageId);
}

VoicePlaybackProjection VoiceMessagePlaybackBuilder::projectionOf(const VoicePlaybackController &controller,
                                                                  const QString &id)
{
    VoicePlaybackProjection projection;
    // The state and times are filled for the current message alone. While A moves from 1000 to
    // 1200 ms, B's snapshot stays equal and B is not rebuilt. The speed label is filled for both.
    projection.current = controller.isCurrentItem(id);
    if (projection.current) {
        projection.playing = controller.state() == PlayerState::playing;
        projection.paused = controller.state() == PlayerState::paused;
        projection.positionMs = controller.positionMs();
        projection.durationMs = controller.durationMs();
    }
    projection.speedLabel = controller.speedLabel();
    return projection;
}

// Does not drop an earlier connection: setController() does that first, otherwise each signal
// would be handled twice.
void VoiceMessagePlaybackBuilder::listen()
{
    if (!m_controller) {
        m_projection = {};
        return;
    }
    m_projection = projectionOf(*m_controller, m_messageId);
    m_connection = QObject::connect(m_controller, &VoicePlaybackStrip::changed, m_controller, [this] { changed(); });
}

void VoiceMessagePlaybackBuilder::changed()
{
    if (!m_controller)
        return;
    VoicePlaybackProjection next = projectionOf(*m_controller, m_messageId);
    if (next == m_projection)
        return;
    // Stored before the call, so a builder that reads projection() sees the new values.
    m_projection = std::move(next);
    if (m_builder)
        m_builder();
}

} // namespace velmina
