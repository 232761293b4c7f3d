/*
 * Tells moving images from still ones by signature and chunk names, without decoding pixels. One
 * loop walks both WebP and PNG chunks; the helpers do no range checks of their own, so the size
 * tests before them must hold.
 */
#include "utils/animated_image.h"

#include <cstdint>

namespace velmina {
namespace {

bool namedAt(QByteArrayView bytes, std::uint64_t offset, const char (&name)[5])
{
    return bytes.sliced(qsizetype(offset), 4) == QByteArrayView(name, 4);
}

std::uint64_t byteAt(QByteArrayView bytes, std::uint64_t offset)
{
    // Goes through an unsigned type because char may be signed, and 0x89 would then widen to a
    // huge number.
    return static_cast<std::uint8_t>(bytes[qsizetype(offset)]);
}

std::uint64_t littleEndian32(QByteArrayView bytes, std::uint64_t offset)
{
    return byteAt(bytes, offset) | byteAt(bytes, offset + 1) << 8 | byteAt(bytes, offset + 2) << 16 |
           byteAt(bytes, offset + 3) << 24;
}

std::uint64_t bigEndian32(QByteArrayView bytes, std::uint64_t offset)
{
    return byteAt(bytes, offset) << 24 | byteAt(bytes, offset + 1) << 16 | byteAt(bytes, offset + 2) << 8 |
           byteAt(bytes, offset + 3);
}

} // namespace

bool looksAnimatedImage(QByteArrayView bytes)
{
    const auto n = static_cast<std::uint64_t>(bytes.size());
    // The signature tests read up to byte 11, the end of "WEBP".
    if (n < 12)
        return false;
    if (bytes.first(6) == QByteArrayView("GIF87a") || bytes.first(6) == QByteArrayView("GIF89a"))
        return true;
    const bool webp = namedAt(bytes, 0, "RIFF") && namedAt(bytes, 8, "WEBP");
    const bool png = byteAt(bytes, 0) == 0x89 && bytes.sliced(1, 3) == QByteArrayView("PNG");
    if (!webp && !png)
        return false;
    // Offsets are 64-bit: a 32-bit length near its top would wrap a narrower
    // sum back into the bytes and the walk would read a chunk that is not
    // there, or never end.
    std::uint64_t offset = webp ? 12 : 8;
    while (offset + 12 <= n) {
        const std::uint64_t nameAt = webp ? offset : offset + 4;
        if (namedAt(bytes, nameAt, "ANIM") || namedAt(bytes, nameAt, "acTL"))
            return true;
        if (webp) {
            const std::uint64_t length = littleEndian32(bytes, offset + 4);
            // RIFF pads odd payloads to an even length: 5 bytes advance the offset by 8 + 5 + 1 =
            // 14.
            offset += 8 + length + (length & 1);
        } else {
            // The 12 covers length, name and checksum: a 13-byte IHDR at offset 8 leads to 33.
            // Even a zero length moves forward, so the loop ends.
            offset += 12 + bigEndian32(bytes, offset);
        }
    }
    return false;
}

} // namespace velmina
