/*
 * Turns the media channels' loosely typed arguments into requests with defaults, and does the
 * arithmetic and text building around decoding and encoding. The functions keep no state between
 * calls, so they may run on any thread. The picture functions depend on each other: the turned
 * size comes from the normalised angle, and the turned pixels from both. Sizes and rates are
 * worked out in double or 64 bits and brought back into range before they become integers again.
 */
#include "media_rules.h"

#include "channel/arguments.h"
#include "channel/utf.h"

#include <algorithm>
#include <cmath>
#include <climits>
#include <cstdio>

namespace velmina {

FrameRequest FrameRequestFrom(const channel::EncodableValue &arguments)
{
    // webBodyLimit is not read from the arguments, so a call cannot raise it above its default.
    FrameRequest request;
    request.source = channel::readString(arguments, "source");
    request.headers = channel::readString(arguments, "headers");
    request.timeMs = channel::readInt64(arguments, "timeMs", 0);
    request.maxWidth = channel::readInt(arguments, "maxWidth", 0);
    request.maxHeight = channel::readInt(arguments, "maxHeight", 0);
    request.quality = channel::readInt(arguments, "quality", 75);
    request.png = channel::readBool(arguments, "png", false);
    return request;
}

FrameRequest MediaInfoRequest(std::string path)
{
    FrameRequest request;
    request.source = std::move(path);
    // The picture itself is thrown away, so it is encoded tiny. FrameResult's sides are those
    // before scaling, so the limit does not change the size that is reported.
    request.maxWidth = 16;
    return request;
}

std::int64_t FramePosition(std::int64_t timeMs)
{
    return std::max<std::int64_t>(0, timeMs);
}

namespace {

// Only the text is lowered, so the prefix must already be in lower case. The fold covers ASCII
// letters alone and does not depend on the locale.
bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

bool IsSlash(char c)
{
    return c == '\\' || c == '/';
}

} // namespace

FrameSourceKind ClassifyFrameSource(std::string_view source)
{
    // A system call that takes a zero-terminated string would stop at an embedded NUL and open
    // something other than the text checked here.
    if (source.empty() || source.find('\0') != std::string_view::npos)
        return FrameSourceKind::Refused;
    // Tested before the colon rule below, which would refuse these two schemes as well.
    if (StartsWithNoCase(source, "http://") || StartsWithNoCase(source, "https://"))
        return FrameSourceKind::HttpUrl;
    // \\server\share, \\?\ and \\.\ (and their forward-slash forms).
    if (source.size() >= 2 && IsSlash(source[0]) && IsSlash(source[1]))
        return FrameSourceKind::Refused;
    // Any scheme but a drive letter's colon.
    const std::size_t colon = source.find(':');
    if (colon != std::string_view::npos) {
        const bool drive = colon == 1 && ((source[0] >= 'A' && source[0] <= 'Z') || (source[0] >= 'a' && source[0] <= 'z')) &&
                           (source.size() == 2 || IsSlash(source[2]));
        if (!drive)
            return FrameSourceKind::Refused;
    }
    return FrameSourceKind::LocalFile;
}

int NormalisedRotation(int degrees)
{
    // In C++ the remainder keeps the sign of the dividend: -90 stays -90, becomes 270 after the
    // addition, and the last remainder leaves it at 270. Taking the first remainder before adding
    // also keeps the sum from overflowing.
    return ((degrees % 360) + 360) % 360;
}

PictureSize DisplayedSize(int width, int height, int rotation)
{
    if (NormalisedRotation(rotation) % 180 == 90)
        return {height, width};
    return {width, height};
}

PictureSize EncodedSize(int width, int height, int maxWidth, int maxHeight)
{
    // Starting at 1.0 and only taking minimums means a picture is never enlarged, and the tighter
    // limit decides both sides. 1920 × 1080 with maxWidth 320 and no height limit gives 320 × 180.
    // The lower bound matters for thin pictures: 4000 × 10 at maxWidth 100 would round to a height
    // of 0.
    double scale = 1.0;
    if (maxWidth > 0 && width > 0)
        scale = std::min(scale, static_cast<double>(maxWidth) / width);
    if (maxHeight > 0 && height > 0)
        scale = std::min(scale, static_cast<double>(maxHeight) / height);
    return {std::max(1, static_cast<int>(width * scale + 0.5)), std::max(1, static_cast<int>(height * scale + 0.5))};
}

float JpegQuality(int quality)
{
    return static_cast<float>(std::clamp(quality, 1, 100)) / 100.0f;
}

bool BgraBufferFits(int width, int height, int stride, std::size_t size)
{
    // A negative stride, as bottom-up pictures have, is refused here too, since it would turn into
    // a huge number in the unsigned arithmetic below.
    if (width < 1 || height < 1 || stride < 1)
        return false;
    // Widened before multiplying: the row length and stride × height can both pass the range of
    // int, and a wrapped product would let a short buffer through.
    const std::uint64_t row = static_cast<std::uint64_t>(width) * 4;
    return static_cast<std::uint64_t>(stride) >= row &&
           static_cast<std::uint64_t>(stride) * static_cast<std::uint64_t>(height) <= size;
}

std::string RotatedBgra(const std::uint8_t *pixels, int width, int height, int stride, int rotation,
                        PictureSize &out)
{
    // The pixels are read without any bounds check, so the buffer must have passed BgraBufferFits
    // with the same sizes. An angle that is not a multiple of 90 gives an unturned copy.
    const int turn = NormalisedRotation(rotation);
    out = DisplayedSize(width, height, turn);
    std::string turned(static_cast<std::size_t>(out.width) * out.height * 4, '\0');
    for (int y = 0; y < height; ++y) {
        const std::uint8_t *row = pixels + static_cast<std::size_t>(y) * stride;
        for (int x = 0; x < width; ++x) {
            int tx = x;
            int ty = y;
            // Each source pixel is sent to its new place. For a 3 × 2 picture turned by 90 the
            // output is 2 × 3: the top left pixel (0, 0) lands at (1, 0), the top right, and (2,
            // 0) lands at (1, 2), the bottom right.
            if (turn == 90) {
                tx = height - 1 - y;
                ty = x;
            } else if (turn == 180) {
                tx = width - 1 - x;
                ty = height - 1 - y;
            } else if (turn == 270) {
                tx = y;
                ty = width - 1 - x;
            }
            std::copy_n(row + static_cast<std::size_t>(x) * 4, 4,
                        turned.data() + (static_cast<std::size_t>(ty) * out.width + tx) * 4);
        }
    }
    return turned;
}

std::string Nv12ToBgra(const std::uint8_t *data, std::size_t size, int width, int height, int stride)
{
    // The last pair of a row of odd width lies one byte past the last luma.
    const int chromaRow = width + (width & 1);
    if (!data || width < 1 || height < 1 || width > INT_MAX - 1 || stride < chromaRow)
        return {};
    const std::uint64_t luma = static_cast<std::uint64_t>(stride) * height;
    // Rounded up, as the last luma row of an odd height still has a chroma row: 5 rows of luma
    // need 3 of chroma.
    const std::uint64_t chroma = static_cast<std::uint64_t>(stride) * ((height + 1) / 2);
    if (luma + chroma > size)
        return {};
    std::string out(static_cast<std::size_t>(width) * height * 4, '\0');
    const std::uint8_t *uv = data + luma;
    const auto clamp = [](int value) { return static_cast<char>(std::clamp(value, 0, 255)); };
    for (int y = 0; y < height; ++y) {
        const std::uint8_t *row = data + static_cast<std::size_t>(y) * stride;
        const std::uint8_t *pair = uv + static_cast<std::size_t>(y / 2) * stride;
        char *target = out.data() + static_cast<std::size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            // Fixed point with 8 fraction bits: the factors are multiplied by 256, 128 rounds, and
            // the shift divides. Luma 16 gives c = 0 and so 0; luma 235 gives (298 × 219 + 128) >>
            // 8 = 255.
            const int c = 298 * (row[x] - 16);
            // Two neighbouring pixels share one chroma pair, so the index is rounded down to even:
            // pixels 4 and 5 both read bytes 4 and 5. Likewise y / 2 above gives two rows the same
            // chroma row.
            const int d = pair[(x & ~1)] - 128;
            const int e = pair[(x & ~1) + 1] - 128;
            // Strong chroma can push a channel below 0 or above 255; without the clamp the
            // narrowing to a byte would wrap it into a wrong colour.
            target[x * 4 + 0] = clamp((c + 516 * d + 128) >> 8);
            target[x * 4 + 1] = clamp((c - 100 * d - 208 * e + 128) >> 8);
            target[x * 4 + 2] = clamp((c + 409 * e + 128) >> 8);
            target[x * 4 + 3] = static_cast<char>(255);
        }
    }
    return out;
}

std::int32_t TargetShortSide(std::int32_t quality)
{
    // Indexed by the quality. The 0 at index 3 is no size but TranscodeRequest's "keep the source
    // size".
    static constexpr std::int32_t sides[] = {720, 540, 640, 0, 480, 540, 720, 1080};
    if (quality < 0 || quality > 7)
        return sides[0];
    return sides[quality];
}

std::wstring WideText(std::string_view utf8)
{
    const std::u16string units = channel::utf8ToUtf16Lossy(utf8);
    // On Windows a wchar_t is one UTF-16 unit; elsewhere (the rules' own
    // tests) the units are kept one per character.
    return std::wstring(units.begin(), units.end());
}

std::string NarrowText(std::wstring_view text)
{
    std::u16string units;
    units.reserve(text.size());
    for (const wchar_t unit : text)
        units.push_back(static_cast<char16_t>(unit));
    // Text that cannot be converted, such as one with an unpaired surrogate, gives an empty
    // string, whereas WideText replaces what is ill-formed.
    return channel::utf16ToUtf8(units).value_or(std::string());
}

TranscodeRequest CompressionRequest(const channel::EncodableValue &arguments)
{
    TranscodeRequest request;
    request.path = WideText(channel::readString(arguments, "path"));
    request.targetShortSide = TargetShortSide(channel::readInt(arguments, "quality", 0));
    request.frameRate = channel::readInt(arguments, "frameRate", 30);
    request.includeAudio = channel::readBool(arguments, "includeAudio", true);
    // Seconds to milliseconds in 64 bits: a large start must not wrap into a
    // negative one.
    const std::int64_t start = channel::readInt(arguments, "startTime", 0);
    request.startMs = start * 1000;
    const std::int64_t seconds = channel::readInt(arguments, "duration", 0);
    // The duration counts from the start: start 5 and duration 10 give 5000 and 15000. Without a
    // positive duration, -1 leaves the end open.
    request.endMs = seconds > 0 ? (start + seconds) * 1000 : -1;
    return request;
}

TranscodeRequest TrimRequest(const channel::EncodableValue &arguments, std::wstring source)
{
    TranscodeRequest request;
    request.path = std::move(source);
    request.targetShortSide = 0;
    request.frameRate = 0;
    request.includeAudio = channel::readBool(arguments, "includeAudio", true);
    // These arguments are already in milliseconds, unlike the seconds of CompressionRequest, so
    // they are not multiplied.
    request.startMs = std::max<std::int64_t>(0, channel::readInt(arguments, "startTimeMs", 0));
    request.endMs = channel::readInt(arguments, "endTimeMs", -1);
    return request;
}

PictureSize TranscodedSize(int width, int height, int targetShortSide)
{
    double w = width;
    double h = height;
    const int shorter = std::min(width, height);
    // A target at or above the shorter side changes nothing, so a small video is not enlarged.
    // 1280 × 720 at 480 scales to 853 × 480.
    if (targetShortSide > 0 && targetShortSide < shorter) {
        const double scale = static_cast<double>(targetShortSide) / shorter;
        w = std::trunc(w * scale + 0.5);
        h = std::trunc(h * scale + 0.5);
    }
    // Clearing the lowest bit rounds down to even, 853 to 852. This applies to unscaled sizes as
    // well, so an odd source side loses one pixel even when the source size is kept.
    const auto even = [](double side) { return std::max(2, static_cast<int>(side) & ~1); };
    return {even(w), even(h)};
}

double TranscodedFrameRate(std::uint32_t numerator, std::uint32_t denominator, int cap)
{
    double rate = 30.0;
    if (denominator != 0) {
        rate = static_cast<double>(numerator) / denominator;
        // The fallback comes before the cap, so a nonsensical rate is capped too. 30000/1001 stays
        // about 29.97, 1/1 becomes 30, and a source at 24 with a cap of 30 stays at 24.
        if (rate <= 1.0 || rate > 240.0)
            rate = 30.0;
    }
    if (cap > 0)
        rate = std::min(rate, static_cast<double>(cap));
    return rate;
}

std::uint32_t FrameRateNumerator(double rate)
{
    // The cast cuts off the fraction, so half is added to round: 30000/1001 becomes 29970.
    return static_cast<std::uint32_t>(rate * 1000.0 + 0.5);
}

std::uint32_t VideoBitrate(int width, int height, double rate, std::uint32_t sourceBitrate)
{
    // The pixel count in 64 bits: 4K sides multiply past 32 bits once the
    // rate joins in.
    double bits = static_cast<double>(static_cast<std::int64_t>(width) * height) * rate * 0.085;
    // The order of these steps decides which limit wins. 1280 × 720 at 30 gives 2 350 080; a
    // source of 1 000 000 lowers that to 1 000 000, while one of 100 000 ends at 200 000 because
    // the floor comes last.
    bits = std::clamp(bits, 350000.0, 6000000.0);
    if (sourceBitrate != 0)
        bits = std::min(bits, static_cast<double>(sourceBitrate));
    bits = std::max(bits, 200000.0);
    return static_cast<std::uint32_t>(bits);
}

std::optional<AudioPlan> TranscodedAudio(bool includeAudio, bool sourceHasAudio, std::uint32_t sampleRate,
                                         std::uint32_t channels)
{
    if (!includeAudio || !sourceHasAudio || sampleRate == 0)
        return std::nullopt;
    AudioPlan plan;
    // Every rate but 44 100 goes to 48 000, so 22 050 is raised and 96 000 lowered. Channels end
    // up as one or two: 0 counts as mono and 6 become stereo.
    plan.sampleRate = sampleRate == 44100 ? 44100 : 48000;
    plan.channels = std::min<std::uint32_t>(2, std::max<std::uint32_t>(1, channels));
    return plan;
}

std::wstring OutputFileName(std::uint32_t data1, std::uint16_t data2, std::uint16_t data3,
                            const std::array<std::uint8_t, 8> &data4)
{
    char text[40];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", static_cast<unsigned>(data1),
                  static_cast<unsigned>(data2), static_cast<unsigned>(data3), data4[0], data4[1], data4[2], data4[3],
                  data4[4], data4[5], data4[6], data4[7]);
    // The format always yields 36 characters, 32 digits and 4 hyphens, all ASCII, so each one
    // widens unchanged.
    std::wstring name(text, text + 36);
    name += L".mp4";
    return name;
}

std::string JsonQuote(std::string_view text)
{
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted.push_back('"');
    for (const char c : text) {
        // Where char is signed, the bytes of multi-byte UTF-8 are negative and would pass the test
        // below 0x20; as unsigned they are copied through.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted.push_back('\\');
            quoted.push_back(c);
        } else if (byte < 0x20) {
            // Escaped rather than dropped: a name with a tab in it must read
            // back as the same name, or the app opens another file.
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04X", byte);
            quoted += escape;
        } else {
            quoted.push_back(c);
        }
    }
    quoted.push_back('"');
    return quoted;
}

std::string CompressionJson(const TranscodeResult &result)
{
    // Only the path needs quoting, as the other values are numbers. It is UTF-16 here and must be
    // narrowed first, while MediaInfoJson gets UTF-8 already.
    return "{\"path\":" + JsonQuote(NarrowText(result.path)) + ",\"width\":" + std::to_string(result.width) +
           ",\"height\":" + std::to_string(result.height) + ",\"orientation\":0,\"filesize\":" +
           std::to_string(result.fileSize) + ",\"duration\":" + std::to_string(result.durationMs) +
           ",\"isCancel\":false}";
}

std::string MediaInfoJson(std::string_view path, const FrameResult &frame)
{
    // The sides are those after rotation, so the orientation is given as 0; a reader that applied
    // a turn as well would turn the picture twice.
    return "{\"path\":" + JsonQuote(path) + ",\"width\":" + std::to_string(frame.width) +
           ",\"height\":" + std::to_string(frame.height) + ",\"orientation\":0,\"duration\":" +
           std::to_string(frame.durationMs) + "}";
}

} // namespace velmina
