/*
 * Registers a GStreamer device provider that offers one speaker and one microphone, so audio code
 * can run on a host without sound hardware. The microphone produces a steady tone. The speaker
 * discards what it gets, but first counts the buffers that are loud enough, and a test reads that
 * count to tell whether sound arrived. Without the GStreamer headers, nothing is offered and the
 * count stays zero.
 */
#include "support/generated_audio_devices.h"

#if __has_include(<gst/gst.h>)
#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>

namespace velmina::testing {
namespace {

// Atomic because the handoff signal comes from a streaming thread while a test reads the count
// from its own.
std::atomic<long long> loudBuffers{0};

void onPlayed(GstElement *, GstBuffer *buffer, GstPad *, gpointer)
{
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ))
        return;
    int loudest = 0;
    const auto *samples = reinterpret_cast<const gint16 *>(map.data);
    // Two bytes make one sample, so a buffer of 960 bytes is read as 480 samples.
    for (gsize i = 0; i < map.size / 2; ++i)
        loudest = std::max(loudest, std::abs(static_cast<int>(samples[i])));
    gst_buffer_unmap(buffer, &map);
    // Counts a buffer once, however many samples reach the limit. A peak of 3276 does not count,
    // while -3277 does.
    if (loudest >= 3277)
        ++loudBuffers;
}

// One device: its element is made from its direction.
struct GeneratedDevice {
    GstDevice parent;
};
struct GeneratedDeviceClass {
    GstDeviceClass parent;
};

GstElement *createElement(GstDevice *device, const gchar *name)
{
    gchar *klass = gst_device_get_device_class(device);
    // The class text decides the direction: "Audio/Sink" gives the speaker, "Audio/Source" the
    // microphone.
    const bool speaker = g_str_has_suffix(klass, "Sink");
    g_free(klass);
    if (!speaker)
        return gst_parse_bin_from_description(
            "audiotestsrc is-live=true wave=sine freq=523 volume=0.8 ! audio/x-raw,format=S16LE,rate=48000,channels=1",
            TRUE, nullptr);
    // Plays at the clock's pace, as a device does; S16 as the call's
    // output gives it.
    GstElement *sink = gst_element_factory_make("fakesink", name);
    // The handoff signal is off by default, so without this onPlayed would not be called.
    g_object_set(sink, "sync", TRUE, "signal-handoffs", TRUE, nullptr);
    g_signal_connect(sink, "handoff", G_CALLBACK(onPlayed), nullptr);
    return sink;
}

GType generatedDeviceType()
{
    // A type name can be registered only once per process, so the result is kept in a static.
    static GType type = g_type_register_static_simple(
        GST_TYPE_DEVICE, "VelminaGeneratedAudioDevice", sizeof(GeneratedDeviceClass),
        [](gpointer klass, gpointer) { GST_DEVICE_CLASS(klass)->create_element = createElement; },
        sizeof(GeneratedDevice), nullptr, GTypeFlags(0));
    return type;
}

GstDevice *makeDevice(const QString &name, const char *deviceClass)
{
    GstCaps *caps = gst_caps_from_string("audio/x-raw");
    // Must stay alive until the object is made, since constData points into it.
    const QByteArray shown = name.toUtf8();
    auto *device = GST_DEVICE(g_object_new(generatedDeviceType(), "display-name", shown.constData(), "device-class",
                                           deviceClass, "caps", caps, nullptr));
    gst_caps_unref(caps);
    return device;
}

struct GeneratedProvider {
    GstDeviceProvider parent;
};
struct GeneratedProviderClass {
    GstDeviceProviderClass parent;
};

// The caller owns the list and its devices, so each floating reference is turned into a full one.
GList *probe(GstDeviceProvider *)
{
    GList *devices = nullptr;
    devices = g_list_append(devices, gst_object_ref_sink(makeDevice(kGeneratedSpeaker, "Audio/Sink")));
    devices = g_list_append(devices, gst_object_ref_sink(makeDevice(kGeneratedMicrophone, "Audio/Source")));
    return devices;
}

GType generatedProviderType()
{
    static GType type = g_type_register_static_simple(
        GST_TYPE_DEVICE_PROVIDER, "VelminaGeneratedAudioDevices", sizeof(GeneratedProviderClass),
        [](gpointer klass, gpointer) {
            auto *provider = GST_DEVICE_PROVIDER_CLASS(klass);
            provider->probe = probe;
            gst_device_provider_class_set_static_metadata(provider, "Generated audio devices", "Audio/Sink/Source",
                                                          "A speaker and a microphone for the tests", "Velmina");
        },
        sizeof(GeneratedProvider), nullptr, GTypeFlags(0));
    return type;
}

} // namespace

// The first call does the work, even with several threads calling. Later calls return the same
// result, also if registration failed.
bool offerGeneratedAudioDevices()
{
    static std::once_flag once;
    static bool offered = false;
    std::call_once(once, [] {
        gst_init(nullptr, nullptr);
        offered = gst_device_provider_register(nullptr, "velminagenerated", GST_RANK_PRIMARY, generatedProviderType());
    });
    return offered;
}

long long generatedSpeakerLoudBuffers() { return loudBuffers.load(); }

} // namespace velmina::testing

#else

namespace velmina::testing {

// Returning false tells a test that it has no generated devices to use.
bool offerGeneratedAudioDevices() { return false; }
long long generatedSpeakerLoudBuffers() { return 0; }

} // namespace velmina::testing

#endif
