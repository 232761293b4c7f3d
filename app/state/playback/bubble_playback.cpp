/*
 * Gives the chat bubbles a per-item view of the one shared player. Calls from a bubble go to the
 * controller, and the controller's single changed signal comes back through onChanged(), which
 * turns it into itemChanged for the rows concerned. The controller is held weakly, so once it is
 * destroyed the methods answer with defaults or do nothing.
 */
#include "state/playback/bubble_playback.h"

#include "state/playback/voice_playback_controller.h"
#include "utils/async.h"

#include <chrono>

namespace velmina {

// m_shownSpeed starts from the controller's own index, so the first unrelated change does not emit
// speedChanged.
ControllerBubblePlayback::ControllerBubblePlayback(VoicePlaybackController &controller, QObject *parent)
    : VoicePlayback(parent), m_controller(&controller), m_shownSpeed(controller.speedIndex())
{
    connect(&controller, &VoicePlaybackStrip::changed, this, &ControllerBubblePlayback::onChanged);
}

VoiceItemState ControllerBubblePlayback::itemState(const QString &id) const
{
    // An item that is not current gets the default state, whatever the player is doing for another
    // one.
    VoiceItemState state;
    if (!m_controller || !m_controller->isCurrentItem(id))
        return state;
    state.current = true;
    state.playing = m_controller->state() == PlayerState::playing;
    state.paused = m_controller->state() == PlayerState::paused;
    state.positionMs = m_controller->positionMs();
    state.durationMs = m_controller->durationMs();
    return state;
}

int ControllerBubblePlayback::speedIndex() const { return m_controller ? m_controller->speedIndex() : 0; }

QCoro::Task<std::optional<QString>> ControllerBubblePlayback::playItem(BubbleVoiceItem item)
{
    const QPointer<VoicePlaybackController> controller = m_controller;
    if (!controller || item.id.isEmpty() || item.source.isEmpty())
        co_return std::nullopt;
    const WaitGuard noted(controller->aliveToken());
    // The current item is toggled: playing pauses and paused resumes. While it is still loading
    // its state is stopped, and the toggle then starts it again.
    if (controller->isCurrentItem(item.id)) {
        auto toggling = controller->togglePlayPause();
        co_return co_await noted.waitFor(std::move(toggling));
    }
    std::optional<VoicePlaybackItem> queued;
    // The item is copied, since the queue may be replaced while the start waits. There is no
    // break, so the last of several equal ids is taken.
    for (const VoicePlaybackItem &candidate : controller->queue())
        if (candidate.id == item.id)
            queued = candidate;
    if (!queued) {
        VoicePlaybackItem named;
        named.id = item.id;
        named.url = item.source;
        // Empty texts and an empty wave stay unset in the item instead of being stored as empty
        // values.
        if (!item.durationLabel.isEmpty())
            named.durationLabel = item.durationLabel;
        if (!item.title.isEmpty())
            named.title = item.title;
        if (!item.artist.isEmpty())
            named.artist = item.artist;
        named.isVoice = item.voice;
        named.isMusic = !item.voice;
        if (!item.wave.empty())
            named.waveform = item.wave;
        queued = std::move(named);
    }
    auto starting = controller->startItem(std::move(*queued));
    co_return co_await noted.waitFor(std::move(starting));
}

void ControllerBubblePlayback::seek(qint64 ms)
{
    // The seek acts on whatever item is current, as no id is passed. Nobody waits for it; the
    // controller's seek() swallows the player's failures itself.
    if (m_controller)
        spawnDetached(m_controller->seek(std::chrono::milliseconds(ms)));
}

void ControllerBubblePlayback::cycleSpeed()
{
    if (m_controller)
        m_controller->cycleSpeed();
}

// The controller says only that something changed: the rows of the item
// that was shown and of the one now current redraw, nothing else.
void ControllerBubblePlayback::onChanged()
{
    if (!m_controller)
        return;
    const std::optional<QString> current =
        m_controller->currentItem() ? std::optional(m_controller->currentItem()->id) : std::nullopt;
    // When A gives way to B, both rows are told. A position tick of B tells B alone, and a stop
    // tells just the item that was shown.
    if (m_shownId && m_shownId != current)
        Q_EMIT itemChanged(*m_shownId);
    m_shownId = current;
    if (current)
        Q_EMIT itemChanged(*current);
    // Position ticks arrive through the same signal, so the speed is compared first and
    // speedChanged goes out on a real change alone.
    if (m_controller->speedIndex() != m_shownSpeed) {
        m_shownSpeed = m_controller->speedIndex();
        Q_EMIT speedChanged();
    }
}

} // namespace velmina
