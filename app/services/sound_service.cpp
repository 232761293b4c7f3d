/*
 * Starts a ring through the host and falls back to a repeating beep when the host is absent,
 * declines or throws. Asking the host can suspend, so a generation number tells a waiting call
 * whether it was stopped or replaced, and a weak flag whether the object still exists. Every start
 * goes through the stop path first.
 */
#include "services/sound_service.h"

namespace velmina {

SoundService::SoundService(Clock &clock, Host host) : m_clock(clock), m_host(std::move(host)) {}

SoundService::~SoundService()
{
    *m_alive = false;
    if (m_repeat)
        m_repeat->cancel();
}

QCoro::Task<> SoundService::playRingtone(bool incoming)
{
    stopRingtone();
    // Read after the stop, which has just raised it.
    const int generation = m_generation;
    const std::weak_ptr<bool> alive = m_alive;
    bool playing = false;
    try {
        if (m_host.playRingtone) {
            auto asking = m_host.playRingtone(incoming ? QStringLiteral("ringtone_incoming.mp3")
                                                       : QStringLiteral("ringtone_outgoing.mp3"));
            playing = co_await std::move(asking);
        }
    } catch (...) {
        playing = false;
    }
    // Must come before any member is read: the object may have been destroyed during the wait.
    if (!alive.lock())
        co_return;
    if (generation == m_generation) {
        if (!playing)
            playFallbackTone(incoming);
        co_return;
    }
    // Stopped or replaced while the host was asked: a ring the host started
    // late is ended again.
    if (playing && m_host.stopRingtone)
        m_host.stopRingtone();
}

void SoundService::stopRingtone()
{
    // A playRingtone still waiting now sees a different number and starts no fallback.
    ++m_generation;
    if (m_host.stopRingtone)
        m_host.stopRingtone();
    if (m_repeat) {
        m_repeat->cancel();
        m_repeat.reset();
    }
}

QCoro::Task<> SoundService::stop()
{
    stopRingtone();
    co_return;
}

void SoundService::playFallbackTone(bool incoming)
{
    if (m_repeat)
        m_repeat->cancel();
    playTone();
    m_repeat = m_clock.repeating(incoming ? kIncomingRepeat : kOutgoingRepeat, [this] { playTone(); });
}

void SoundService::playTone()
{
    try {
        if (m_host.beep)
            m_host.beep();
    } catch (...) {
    }
}

} // namespace velmina
