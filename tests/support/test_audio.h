#pragma once

// Short tones made by the tests themselves with FFmpeg's encoders, so no
// sample sound is ever fetched or committed.

#include <QtCore/QString>

namespace velmina::testing {

struct TestAudioSpec {
    QString muxer = QStringLiteral("wav"); // "ogg", "ipod" (.m4a), "wav", "mp3"
    QString encoder = QStringLiteral("pcm_s16le"); // "libvorbis", "libopus", "aac", "libmp3lame" …
    double seconds = 1.0;
    double frequency = 440.0;
    int sampleRate = 44100;
    // A soft swell and fade instead of a flat tone.
    bool shaped = false;
    int bitRate = 96'000;
};

// False when the encoder or the muxer is missing or a write failed.
bool makeTestAudio(const QString &path, const TestAudioSpec &spec);

} // namespace velmina::testing
