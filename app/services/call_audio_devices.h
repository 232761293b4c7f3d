#pragma once

// The audio devices calls play on and capture from, as the call media
// library's device providers see them (PulseAudio's, PipeWire's or ALSA's
// on Linux, WASAPI's on Windows): what the call settings offer, so that a
// chosen device is one the call can find again. A device is known by the
// name its provider shows; the same name from two providers is one device.

#include "platform/audio_device_lister.h"

#include <memory>

namespace velmina {

// Lists nothing where the platform has no call media library.
std::unique_ptr<AudioDeviceLister> makeCallAudioDeviceLister();

// Whether `id` names a device of its own rather than the system's default.
inline bool namesChosenAudioDevice(const QString &id)
{
    return !id.trimmed().isEmpty() && id != QLatin1String("default");
}

} // namespace velmina
