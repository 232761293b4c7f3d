#pragma once

// One still of a video as JPEG or PNG: the first frame at a position, read
// through a frame source (Media Foundation's source reader) and encoded with
// Windows Imaging Component. Runs on a job thread of the media service.

#include "media_rules.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace velmina {

// One decoded frame in 32-bit BGRA as the source delivered it, with the
// rotation the stream asks for.
struct CapturedFrame {
    std::string pixels; // stride × height bytes
    int width = 0;
    int height = 0;
    int stride = 0;
    int rotation = 0;
    std::int64_t durationMs = 0; // 0: the media does not tell
};

// The capture contract: the first usable frame once; a failure as soon as
// the media cannot be opened or decoded; nothing after 12 s; the cancel flag
// checked at least every 80 ms.
class FrameSource {
public:
    static constexpr int kLimitMs = 12000;
    static constexpr int kCancelCheckMs = 80;
    static constexpr int kStopLimitMs = 2000;

    virtual ~FrameSource() = default;
    // True with `frame` filled; false on failure, time-out or cancel.
    virtual bool Capture(const FrameRequest &request, const std::atomic<bool> &cancel, CapturedFrame &frame) = 0;

    // Media Foundation's source reader; local files, and http(s) read over
    // WinHTTP with the request's header lines added as they are.
    static std::unique_ptr<FrameSource> MediaFoundation();
};

bool GrabFrame(const FrameRequest &request, const std::atomic<bool> &cancel, FrameResult &result);
bool GrabFrame(FrameSource &source, const FrameRequest &request, const std::atomic<bool> &cancel,
               FrameResult &result);

// Encodes a BGRA picture, turned by `rotation` first, scaled down to the
// limits. The turn is made here rather than by the imaging component's
// rotator, which Wine refuses for quarter turns: the picture matches the
// size the answer reports either way.
bool EncodeFrame(const std::uint8_t *pixels, std::size_t size, int width, int height, int stride, int rotation,
                 bool png, int quality, int maxWidth, int maxHeight, channel::EncodableBytes &out);

} // namespace velmina
