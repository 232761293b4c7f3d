/*
 * Clears the background of a sticker picture by flood fill, working on raw RGBA pixels of a square
 * kSide frame. The input is decoded and stretched to that frame, then one tapped pixel or the four
 * corners of the visible area supply the colours to remove. The fill spreads from the tap or from
 * the whole border, and the result is encoded as PNG. Bytes that don't decode give nullopt, and a
 * sample that is too transparent gives the input back untouched.
 */
#include "ui/stickers/workshop/sticker_background.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <QtGui/QImageWriter>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace velmina {
namespace {

constexpr int kSide = kStickerFrame;
constexpr int kPixels = kSide * kSide;
// Below this a sample is too transparent to name a background colour.
constexpr int kOpaqueSample = 200;
// Straight-line distance in RGB, exclusive: a pixel off by 28 in each channel (about 48.5)
// matches, one off by 30 (about 52) does not.
constexpr double kColourReach = 50.0;

struct Rgb {
    int r, g, b;
};

QByteArray encodedPng(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Qt's PNG writer takes zlib's level 6 from this quality.
    writer.setQuality(30);
    if (!writer.write(image))
        return {};
    return bytes;
}

bool nearAny(const std::uint8_t *pixel, const std::vector<Rgb> &samples)
{
    for (const Rgb &s : samples) {
        const double dr = pixel[0] - s.r, dg = pixel[1] - s.g, db = pixel[2] - s.b;
        if (std::sqrt(dr * dr + dg * dg + db * db) < kColourReach)
            return true;
    }
    return false;
}

} // namespace

std::optional<QByteArray> removeSampledBackground(const QByteArray &pngBytes, std::optional<QPointF> sample)
{
    QImage decoded = QImage::fromData(pngBytes);
    if (decoded.isNull())
        return std::nullopt;
    // Fixes the byte order to R, G, B, A, which the pixel[0] to pixel[3] accesses below rely on.
    // Proportions are not kept, and a tap is read in the coordinates of this scaled frame.
    QImage image = decoded.scaled(kSide, kSide, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                       .convertToFormat(QImage::Format_RGBA8888);
    const auto pixelAt = [&image](int x, int y) { return image.scanLine(y) + qsizetype(x) * 4; };

    int left = kSide, top = kSide, right = -1, bottom = -1;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            if (pixelAt(x, y)[3] > 0) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // No visible pixel was found, so the box has no corners to sample; the scaled frame is
    // returned, not the input bytes.
    if (right < 0)
        return encodedPng(image);

    std::vector<std::array<int, 2>> samplePixels;
    if (sample)
        samplePixels.push_back({std::clamp(int(std::floor(sample->x())), 0, kSide - 1),
                                std::clamp(int(std::floor(sample->y())), 0, kSide - 1)});
    else
        samplePixels = {{left, top}, {right, top}, {left, bottom}, {right, bottom}};
    std::vector<Rgb> colours;
    for (const auto &[x, y] : samplePixels) {
        const std::uint8_t *pixel = pixelAt(x, y);
        // One faint sample is enough to stop: a round picture, whose box corners are clear, comes
        // back unchanged.
        if (pixel[3] < kOpaqueSample)
            return pngBytes;
        colours.push_back({pixel[0], pixel[1], pixel[2]});
    }

    // Flat arrays: a flag a pixel and a queue with room for every pixel, so
    // the fill allocates twice and never grows.
    std::vector<std::uint8_t> visited(kPixels, 0);
    std::vector<std::uint32_t> queue(kPixels);
    std::size_t head = 0, tail = 0;
    const auto enqueue = [&](int x, int y) {
        const std::uint32_t index = std::uint32_t(y) * kSide + std::uint32_t(x);
        if (visited[index])
            return;
        // Marked on entry, not on removal, so a pixel is queued at most once and tail cannot pass
        // kPixels.
        visited[index] = 1;
        queue[tail++] = index;
    };
    if (sample) {
        enqueue(samplePixels.front()[0], samplePixels.front()[1]);
    } else {
        for (int i = 0; i < kSide; ++i) {
            enqueue(i, 0);
            enqueue(i, kSide - 1);
            enqueue(0, i);
            enqueue(kSide - 1, i);
        }
    }
    bool changed = false;
    while (head < tail) {
        const std::uint32_t index = queue[head++];
        const int x = int(index % kSide), y = int(index / kSide);
        std::uint8_t *pixel = pixelAt(x, y);
        // From a tap the fill stays within the opaque area tapped; from the
        // border it also crosses what is already clear.
        if (sample && pixel[3] == 0)
            continue;
        // Compared with the samples, not the neighbouring pixel, so the fill can't drift along a
        // gradient. Pixels that don't match block it, which keeps enclosed areas of the
        // background's colour.
        if (pixel[3] != 0 && !nearAny(pixel, colours))
            continue;
        if (pixel[3] > 0) {
            pixel[3] = 0;
            changed = true;
        }
        if (x > 0)
            enqueue(x - 1, y);
        if (x < kSide - 1)
            enqueue(x + 1, y);
        if (y > 0)
            enqueue(x, y - 1);
        if (y < kSide - 1)
            enqueue(x, y + 1);
    }
    if (!changed)
        return pngBytes;
    return encodedPng(image);
}

} // namespace velmina
