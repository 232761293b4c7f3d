#pragma once

// The system's audio playback as the app's player needs it: one media file
// at a time, opened from a local path, audio only. `createSystemNativeAudio`
// gives Qt Multimedia's player (GStreamer on Linux, Media Foundation on
// Windows); tests give a fake that they drive by hand.

#include <QtCore/QString>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

namespace velmina {

class NativeAudioPlayer {
public:
    enum class State { stopped, playing, paused };

    virtual ~NativeAudioPlayer() = default;

    virtual void setVolume(double volume) = 0;
    virtual void setRate(double rate) = 0;
    // Only the audio of the file is decoded: video and subtitles stay off.
    virtual void setMedia(const QString &path) = 0;
    // Opens the media from its start; the duration in milliseconds, or none
    // when the media cannot be opened.
    virtual QCoro::Task<std::optional<qint64>> prepare() = 0;
    virtual void setState(State state) = 0;
    virtual qint64 positionMs() const = 0;
    virtual QCoro::Task<> seek(qint64 positionMs) = 0;
    // The one listener of the player's own state changes (the end of the
    // media reads as stopped); an empty function removes it.
    virtual void setStateListener(std::function<void(State)> listener) = 0;
};

class NativeAudio {
public:
    virtual ~NativeAudio() = default;
    virtual std::unique_ptr<NativeAudioPlayer> createPlayer() = 0;
    // Whether the machine has a device to play to.
    virtual bool hasOutputDevice() const = 0;
};

std::unique_ptr<NativeAudio> createSystemNativeAudio();

} // namespace velmina
