#pragma once

// Small videos made by the tests themselves with FFmpeg's encoders, so no
// sample file is ever fetched or committed.

#include <QtGui/QColor>
#include <QtCore/QString>
#include <functional>
#include <optional>

namespace velmina::testing {

struct TestVideoSpec {
    QString container = QStringLiteral("mov"); // a muxer name: "mov", "mp4", "matroska"
    int width = 320;
    int height = 240;
    int fps = 25;
    int minFrames = 1;
    // Frames are added until the file has at least this many bytes (noise
    // keeps an encoder from making it small) and there are `minFrames`.
    qint64 minBytes = 0;
    bool audio = true;
    // A key frame every this many frames (1: every frame is one).
    int keyFrameEvery = 1;
    // A flat picture of this colour for each frame; none: noise.
    std::function<QColor(int frame)> colour = {};
};

// Writes MPEG-4 Part 2 video (and PCM sound for "mov") at `path`; false
// when it could not.
bool makeTestVideo(const QString &path, const TestVideoSpec &spec);
// The old form: a 320 x 240 QuickTime file of at least `minBytes`.
bool makeTestVideo(const QString &path, qint64 minBytes);

struct ProbedVideo {
    QString format;   // the demuxer's name
    int codec = 0;    // AVCodecID of the first video stream
    int width = 0;
    int height = 0;
    double fps = 0;   // the stream's average rate
};
// What libavformat reads back; none when the file does not open.
std::optional<ProbedVideo> probeVideo(const QString &path);
// The colour in the middle of the first picture shown (the first frame
// decoded, in presentation order); none when there is none.
std::optional<QColor> firstFrameColour(const QString &path);

} // namespace velmina::testing
