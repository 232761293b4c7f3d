#pragma once

// A sine tone written as an audio file with FFmpeg's encoders: the stand-in
// microphone of machines without one, and the tests' own sample sounds, so
// no recording is ever fetched or committed. A build without FFmpeg writes
// nothing (false).

#include <QtCore/QString>

namespace velmina {

struct ToneSpec {
    QString muxer = QStringLiteral("wav");         // "ogg", "ipod" (.m4a), "wav", "mp3"
    QString encoder = QStringLiteral("pcm_s16le"); // "libvorbis", "libopus", "aac", "libmp3lame" …
    double seconds = 1.0;                          // at least one encoder frame is written
    double frequency = 440.0;
    int sampleRate = 44100;
    double level = 0.3;
    // A soft swell and fade instead of a flat tone.
    bool shaped = false;
    int bitRate = 96'000;
};

// False when the encoder or the muxer is missing or a write failed.
bool writeTone(const QString &path, const ToneSpec &spec);

} // namespace velmina
