#pragma once

// Plays one ringtone at a time from a sound file of the app.

#include <QtCore/QString>
#include <memory>

namespace velmina {

class RingtonePlayer {
public:
    virtual ~RingtonePlayer() = default;
    // Stops what plays and starts the file; false when it cannot.
    virtual bool play(const QString &path, bool loop) = 0;
    virtual void stop() = 0;
};

// GStreamer when the build has it; otherwise a player that never plays.
std::unique_ptr<RingtonePlayer> createRingtonePlayer();

} // namespace velmina
