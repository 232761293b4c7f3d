#pragma once

// The call layer's way to a chosen device: the element that plays on or
// captures from it (services/call_audio_devices.h).

#include <QtCore/QString>

#include <gst/gst.h>

namespace velmina {

// A floating element for the input (microphone) or output (speaker) device
// named `id`, made by its provider; null for the default or when no
// provider offers that device now.
GstElement *makeCallAudioDeviceElement(bool input, const QString &id);

} // namespace velmina
