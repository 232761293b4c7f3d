#pragma once

// The media service's rules as plain functions, without Windows calls, so
// they are tested on Linux as well as under Wine: the argument reading of
// the three media channels, the transcoder's size, rate, bitrate and audio
// choices, the frame encoder's rotation, scale and buffer checks, the
// output file's name and the JSON texts the app reads back.

#include "channel/encodable_value.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmina {

// ---- video frames

// A web source is read whole into memory before it is decoded: an answer
// that says or turns out to be longer than this is no video for a frame.
inline constexpr std::uint64_t kWebBodyLimitBytes = 256ull * 1024 * 1024;

struct FrameRequest {
    std::string source;  // a local path or an http(s) URL
    std::string headers; // "Name: value\r\n" lines for a URL, sent as they are
    std::int64_t timeMs = 0;
    std::int32_t maxWidth = 0;  // 0 or less: no limit
    std::int32_t maxHeight = 0; // 0 or less: no limit
    std::int32_t quality = 75;
    bool png = false;
    // The most a web source may bring (see kWebBodyLimitBytes).
    std::uint64_t webBodyLimit = kWebBodyLimitBytes;
};

struct FrameResult {
    channel::EncodableBytes bytes; // a whole JPEG or PNG file
    std::int32_t width = 0;  // as displayed (after rotation), before scaling
    std::int32_t height = 0;
    std::int64_t durationMs = 0; // 0: the media does not tell
};

// "frame"'s arguments with their defaults.
FrameRequest FrameRequestFrom(const channel::EncodableValue &arguments);
// getMediaInfo's grab: only the sizes and the duration are kept.
FrameRequest MediaInfoRequest(std::string path);
// Where a grab seeks to: a negative position counts as the start.
std::int64_t FramePosition(std::int64_t timeMs);

// What a frame source may open. Remote sources go over http or https only;
// a file URL, a UNC or device path, or any other scheme is refused, so the
// app's text never reaches a share, a device or another handler.
enum class FrameSourceKind { LocalFile, HttpUrl, Refused };
FrameSourceKind ClassifyFrameSource(std::string_view source);

// 0..359, -90 counting as 270.
int NormalisedRotation(int degrees);
struct PictureSize {
    int width = 0;
    int height = 0;
    bool operator==(const PictureSize &) const = default;
};
// The size as shown: the sides swap for a quarter turn.
PictureSize DisplayedSize(int width, int height, int rotation);
// Scaled down to fit the limits that are above 0, never enlarged, at least
// 1 × 1.
PictureSize EncodedSize(int width, int height, int maxWidth, int maxHeight);
// The JPEG encoder's quality, 0.01 .. 1.0.
float JpegQuality(int quality);
// A BGRA buffer of `size` bytes holds `height` rows of `stride` bytes, each
// with room for `width` pixels; anything less would be read past its end.
bool BgraBufferFits(int width, int height, int stride, std::size_t size);
// A quarter, half or three-quarter turn of a BGRA picture, clockwise, into
// tightly packed rows; `out` gets the turned size.
std::string RotatedBgra(const std::uint8_t *pixels, int width, int height, int stride, int rotation,
                        PictureSize &out);

// An NV12 picture (a luma plane of `stride` × height, then interleaved
// chroma at half height) as opaque BGRA rows of width × 4 bytes, with the
// studio-range BT.601 matrix; empty when the buffer is too short or a row
// is too narrow for its chroma pairs (an odd width needs one byte more).
std::string Nv12ToBgra(const std::uint8_t *data, std::size_t size, int width, int height, int stride);

// ---- transcoding

struct TranscodeRequest {
    std::wstring path;
    std::int32_t targetShortSide = 0; // 0 or less: keep the source size
    std::int32_t frameRate = 0;       // 0 or less: keep the source's
    bool includeAudio = true;
    std::int64_t startMs = 0;
    std::int64_t endMs = -1; // used only when above startMs
};

struct TranscodeResult {
    std::wstring path;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int64_t durationMs = 0;
    std::int64_t fileSize = -1;
};

// The compression quality's shorter side; an unknown quality counts as 0.
std::int32_t TargetShortSide(std::int32_t quality);
// compressVideo's request: quality, frame rate, audio and the time range.
TranscodeRequest CompressionRequest(const channel::EncodableValue &arguments);
// trimVideo's request on the last loaded source, at the source's size and
// rate.
TranscodeRequest TrimRequest(const channel::EncodableValue &arguments, std::wstring source);
// The system's UTF-16 from the channel's UTF-8; ill-formed bytes become
// U+FFFD.
std::wstring WideText(std::string_view utf8);
std::string NarrowText(std::wstring_view text);

// Shorter side at most the target, proportions kept, sides even and at
// least 2.
PictureSize TranscodedSize(int width, int height, int targetShortSide);
// The source's rate when it is sensible (above 1, at most 240), else 30;
// capped by `cap` when that is above 0.
double TranscodedFrameRate(std::uint32_t numerator, std::uint32_t denominator, int cap);
// The rate as thousandths.
std::uint32_t FrameRateNumerator(double rate);
// 0.085 bit per pixel and frame within 350 000 .. 6 000 000, never above the
// source's own bitrate (0: unknown), never below 200 000.
std::uint32_t VideoBitrate(int width, int height, double rate, std::uint32_t sourceBitrate);

struct AudioPlan {
    std::uint32_t bitrate = 128000;
    std::uint32_t sampleRate = 48000;
    std::uint32_t channels = 2;
    bool operator==(const AudioPlan &) const = default;
};
// None: the output gets no audio track.
std::optional<AudioPlan> TranscodedAudio(bool includeAudio, bool sourceHasAudio, std::uint32_t sampleRate,
                                         std::uint32_t channels);

// A GUID as the system writes it, without its braces, then ".mp4".
std::wstring OutputFileName(std::uint32_t data1, std::uint16_t data2, std::uint16_t data3,
                            const std::array<std::uint8_t, 8> &data4);

// ---- JSON texts

// The text as a JSON string: quotes and backslashes escaped, control bytes
// as \u00XX, every other byte (multi-byte UTF-8 among them) as it is.
std::string JsonQuote(std::string_view text);
std::string CompressionJson(const TranscodeResult &result);
std::string MediaInfoJson(std::string_view path, const FrameResult &frame);

} // namespace velmina
