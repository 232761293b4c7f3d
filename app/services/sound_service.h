#pragma once

// Rings during calls: the host plays a ring-tone file of the app's sounds in
// a loop; when it cannot, the system's alert sound repeats on a timer
// (every 1.5 s for an incoming call, 2.5 s for an outgoing one).

#include "utils/clock.h"

#include <QtCore/QString>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

namespace velmina {

class SoundService {
public:
    static constexpr Duration kIncomingRepeat = std::chrono::milliseconds(1500);
    static constexpr Duration kOutgoingRepeat = std::chrono::milliseconds(2500);

    struct Host {
        // True when the host plays the file (a bare name of its sounds).
        std::function<QCoro::Task<bool>(QString file)> playRingtone;
        std::function<void()> stopRingtone;
        // The system's alert sound.
        std::function<void()> beep;
    };

    SoundService(Clock &clock, Host host);
    ~SoundService();

    // Rings until stopped; a ring in progress is stopped first.
    QCoro::Task<> playRingtone(bool incoming);
    void stopRingtone();
    QCoro::Task<> stop();

    bool fallbackRinging() const { return static_cast<bool>(m_repeat); }

private:
    void playFallbackTone(bool incoming);
    void playTone();

    Clock &m_clock;
    Host m_host;
    Timer m_repeat;
    int m_generation = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
