#pragma once

// The audio devices calls may use: the inputs (microphones) and the outputs
// (speakers), each an id and the label the system gives it. The desktop's
// are the call media's (services/call_audio_devices.h); tests give their
// own.

#include <QtCore/QString>

#include <vector>

namespace velmina {

struct AudioDeviceEntry {
    QString id;
    QString label;
};

class AudioDeviceLister {
public:
    virtual ~AudioDeviceLister() = default;
    // Throws when the system cannot list them.
    virtual std::vector<AudioDeviceEntry> inputs() = 0;
    virtual std::vector<AudioDeviceEntry> outputs() = 0;
};

} // namespace velmina
