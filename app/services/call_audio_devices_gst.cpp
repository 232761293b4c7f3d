/*
 * Lists the audio devices that GStreamer's providers offer and turns a chosen name back into an
 * element. Both jobs use one walk over a fresh device monitor, which hands each named device to a
 * visitor until the visitor returns true. Listing and lookup compare the same trimmed display
 * name, so a listed id finds its device again while a provider still offers it.
 */
#include "services/call_audio_devices.h"
#include "services/call_audio_devices_gst.h"

#include <QtCore/QSet>
#include <functional>

namespace velmina {
namespace {

// The providers are asked afresh each time (a device is plugged in or
// taken away between calls); without a running monitor each provider
// probes once.
void forEachDevice(bool input, const std::function<bool(GstDevice *, const QString &name)> &visit)
{
    if (!gst_is_initialized())
        gst_init(nullptr, nullptr);
    GstDeviceMonitor *monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, input ? "Audio/Source" : "Audio/Sink", nullptr);
    GList *devices = gst_device_monitor_get_devices(monitor);
    for (GList *item = devices; item; item = item->next) {
        GstDevice *device = GST_DEVICE(item->data);
        gchar *shown = gst_device_get_display_name(device);
        const QString name = QString::fromUtf8(shown ? shown : "").trimmed();
        g_free(shown);
        // A nameless device is skipped: its name would become its id, and an empty id means the
        // default.
        if (!name.isEmpty() && visit(device, name))
            break;
    }
    // The list owns a reference to each device, released here after an early stop too, so a
    // visitor must not keep the bare pointer.
    g_list_free_full(devices, gst_object_unref);
    gst_object_unref(monitor);
}

class CallAudioDeviceLister final : public AudioDeviceLister {
public:
    std::vector<AudioDeviceEntry> inputs() override { return listed(true); }
    std::vector<AudioDeviceEntry> outputs() override { return listed(false); }

private:
    static std::vector<AudioDeviceEntry> listed(bool input)
    {
        std::vector<AudioDeviceEntry> entries;
        QSet<QString> seen;
        forEachDevice(input, [&](GstDevice *, const QString &name) {
            if (!seen.contains(name)) {
                seen.insert(name);
                entries.push_back({name, name});
            }
            return false;
        });
        return entries;
    }
};

} // namespace

std::unique_ptr<AudioDeviceLister> makeCallAudioDeviceLister() { return std::make_unique<CallAudioDeviceLister>(); }

GstElement *makeCallAudioDeviceElement(bool input, const QString &id)
{
    if (!namesChosenAudioDevice(id))
        return nullptr;
    GstElement *element = nullptr;
    forEachDevice(input, [&](GstDevice *device, const QString &name) {
        if (name != id)
            return false;
        element = gst_device_create_element(device, nullptr);
        // If this device yields no element, the walk goes on to another of the same name.
        return element != nullptr;
    });
    return element;
}

} // namespace velmina
