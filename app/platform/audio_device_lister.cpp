#include "platform/audio_device_lister.h"

#if __has_include(<QtMultimedia/QMediaDevices>)
#include <QtMultimedia/QAudioDevice>
#include <QtMultimedia/QMediaDevices>
#define VELMINA_HAS_MEDIA_DEVICES 1
#endif

namespace velmina {
namespace {

class SystemAudioDeviceLister final : public AudioDeviceLister {
public:
    std::vector<AudioDeviceEntry> inputs() override
    {
#ifdef VELMINA_HAS_MEDIA_DEVICES
        return entries(QMediaDevices::audioInputs());
#else
        return {};
#endif
    }
    std::vector<AudioDeviceEntry> outputs() override
    {
#ifdef VELMINA_HAS_MEDIA_DEVICES
        return entries(QMediaDevices::audioOutputs());
#else
        return {};
#endif
    }

private:
#ifdef VELMINA_HAS_MEDIA_DEVICES
    static std::vector<AudioDeviceEntry> entries(const QList<QAudioDevice> &devices)
    {
        std::vector<AudioDeviceEntry> listed;
        for (const QAudioDevice &device : devices)
            listed.push_back({QString::fromUtf8(device.id()), device.description()});
        return listed;
    }
#endif
};

} // namespace

std::unique_ptr<AudioDeviceLister> makeSystemAudioDeviceLister() { return std::make_unique<SystemAudioDeviceLister>(); }

} // namespace velmina
