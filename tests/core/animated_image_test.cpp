// Which picked files carry motion: the magic numbers, the chunk walk of WebP
// and PNG, and files whose chunk lengths run past their end.

#include "utils/animated_image.h"

#include <QtCore/QtEndian>
#include <gtest/gtest.h>

using namespace velmina;

namespace {

// PNG stores its chunk lengths most significant byte first, RIFF least significant first: 13
// becomes 00 00 00 0D here and 0D 00 00 00 in littleEndian. The buffer has to hold four bytes
// beforehand, since the Qt call writes through a bare pointer.
QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

QByteArray littleEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

// A PNG chunk: length, name, data, a CRC the walk never reads.
QByteArray pngChunk(const char *name, const QByteArray &data, std::optional<quint32> length = std::nullopt)
{
    // The declared length may differ from the data that follows, which is how the cases below
    // build chunks that claim to run past the end.
    return bigEndian(length.value_or(quint32(data.size()))) + QByteArray(name, 4) + data + QByteArray(4, '\0');
}

QByteArray png(const QByteArray &chunks) { return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunks; }

QByteArray webpChunk(const char *name, const QByteArray &data, std::optional<quint32> length = std::nullopt)
{
    // The declared length leaves out the pad byte, as RIFF asks: three bytes of ICCP data declare
    // 3 but occupy 4. A walk that skips just the declared length would start reading the next name
    // one byte early and miss the ANIM behind it.
    QByteArray chunk = QByteArray(name, 4) + littleEndian(length.value_or(quint32(data.size()))) + data;
    if (data.size() % 2)
        chunk += '\0';
    return chunk;
}

QByteArray webp(const QByteArray &chunks)
{
    // The RIFF size counts the "WEBP" tag and the chunks, not the eight bytes before them, hence
    // the 4.
    return "RIFF" + littleEndian(quint32(4 + chunks.size())) + "WEBP" + chunks;
}

TEST(LooksAnimatedImage, TellsMotionFromStillness)
{
    const QByteArray header = pngChunk("IHDR", QByteArray(13, '\1'));
    // The GIF rows are true on their signature, with nothing but zeros behind it. In the WebP wrap
    // row the first chunk starts at 12, and 12 + 8 + 0xFFFFFFF8 is 2^32 + 12, which in 32 bits is
    // offset 12 again.
    const struct {
        const char *what;
        QByteArray bytes;
        bool animated;
    } cases[] = {
        {"a GIF87a, even a still one", QByteArray("GIF87a") + QByteArray(8, '\0'), true},
        {"a GIF89a", QByteArray("GIF89a") + QByteArray(8, '\0'), true},
        {"a WebP with ANIM after VP8X", webp(webpChunk("VP8X", QByteArray(10, '\0')) + webpChunk("ANIM", QByteArray(6, '\0'))), true},
        {"a WebP whose odd chunk is padded", webp(webpChunk("ICCP", QByteArray(3, 'x')) + webpChunk("ANIM", QByteArray(6, '\0'))), true},
        {"a plain WebP", webp(webpChunk("VP8 ", QByteArray(20, '\0'))), false},
        {"a PNG with acTL before its data", png(header + pngChunk("acTL", QByteArray(8, '\0')) + pngChunk("IDAT", "x")), true},
        {"a PNG with ANIM", png(header + pngChunk("ANIM", QByteArray(8, '\0'))), true},
        {"a plain PNG", png(header + pngChunk("IDAT", "x") + pngChunk("IEND", {})), false},
        {"a PNG whose acTL lies after a chunk that runs past the end",
         png(pngChunk("IHDR", QByteArray(13, '\1'), 4000) + pngChunk("acTL", QByteArray(8, '\0'))), false},
        // With 32-bit sums this length brings the walk back to offset 8 (an
        // endless walk) and the next one lands on the acTL chunk.
        {"a PNG whose chunk length wraps a 32-bit offset",
         png(pngChunk("IHDR", QByteArray(13, '\1'), 0xFFFFFFF4u) + pngChunk("acTL", QByteArray(8, '\0'))), false},
        {"a WebP whose chunk length wraps a 32-bit offset",
         webp(webpChunk("VP8X", QByteArray(10, '\0'), 0xFFFFFFF8u) + webpChunk("ANIM", QByteArray(6, '\0'))), false},
        {"a JPEG", QByteArray("\xff\xd8\xff\xe0") + QByteArray(20, '\0'), false},
        {"11 bytes of a GIF", QByteArray("GIF89a\0\0\0\0\0", 11), false},
        {"nothing", QByteArray(), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(looksAnimatedImage(c.bytes), c.animated) << c.what;
}

TEST(LooksAnimatedImage, ElevenBytesAreNeverAnimated)
{
    // Eleven zeros are appended before the cut because first(11) needs at least that many bytes,
    // and the shortest start has four.
    for (const QByteArray &start : {QByteArray("GIF89a"), QByteArray("GIF87a"), QByteArray("\x89PNG")})
        EXPECT_FALSE(looksAnimatedImage((start + QByteArray(11, '\0')).first(11))) << start.toStdString();
}

} // namespace
