#pragma once

// A speaker and a microphone of the test's own making that GStreamer's
// device monitor lists beside the system's (test machines have neither):
// the speaker keeps a device's pace and measures what it is given, the
// microphone plays a loud tone. Calls that choose them play on and capture
// from them as from any provider's device.

#include <QtCore/QString>

namespace velmina::testing {

inline const QString kGeneratedSpeaker = QStringLiteral("Тестовые колонки");
inline const QString kGeneratedMicrophone = QStringLiteral("Тестовый микрофон");

// Offers both devices from now on in this process; a second call does
// nothing. False where the call media library is missing.
bool offerGeneratedAudioDevices();

// Buffers the speaker took whose loudest sample reaches a tenth of full
// scale: sound, not the output's silence. Counted from the start.
long long generatedSpeakerLoudBuffers();

} // namespace velmina::testing
