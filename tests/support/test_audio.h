#pragma once

// Short tones made by the tests themselves with FFmpeg's encoders (the
// app's own tone writer), so no sample sound is ever fetched or committed.

#include "platform/tone_writer.h"

namespace velmina::testing {

using TestAudioSpec = ToneSpec;

// False when the encoder or the muxer is missing or a write failed.
inline bool makeTestAudio(const QString &path, const TestAudioSpec &spec) { return writeTone(path, spec); }

} // namespace velmina::testing
