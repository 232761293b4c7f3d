// Background removal over real PNG bytes: what a tap or the border clears,
// what stays, and when the picture comes back unchanged.

#include "ui/stickers/workshop/sticker_background.h"

#include <QtCore/QBuffer>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

// Draws pictures in memory, encodes them as PNG, passes the bytes to removeSampledBackground and
// reads the alpha of chosen pixels in the decoded answer. A sample point stands for a tap;
// std::nullopt lets the border decide the colour. The result has three outcomes to tell apart: a
// new PNG, the very bytes that went in, and an empty optional for input that is not a picture. The
// tests share no state, as every picture is built afresh.
QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return bytes;
}

QImage decoded(const QByteArray &bytes) { return QImage::fromData(bytes).convertToFormat(QImage::Format_RGBA8888); }

// A flat green field with a red ring; inside the ring the same green.
QImage ringOnField()
{
    // The pen is 24 wide on a radius of 150, so the ring covers distances of about 138 to 162 from
    // the centre. The probes rely on this: (256, 106) lies 150 above the centre, in the middle of
    // the stroke.
    QImage image(kStickerFrame, kStickerFrame, QImage::Format_RGBA8888);
    image.fill(QColor(20, 200, 40));
    QPainter painter(&image);
    painter.setPen(QPen(QColor(220, 30, 30), 24));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(256, 256), 150, 150);
    return image;
}

TEST(RemoveSampledBackground, TheFlatBorderColourGoesAndAnEnclosedPatchStays)
{
    const std::optional<QByteArray> result = removeSampledBackground(pngOf(ringOnField()), std::nullopt);
    ASSERT_TRUE(result);
    const QImage out = decoded(*result);
    EXPECT_EQ(qAlpha(out.pixel(5, 5)), 0);
    EXPECT_EQ(qAlpha(out.pixel(506, 300)), 0);
    EXPECT_EQ(qAlpha(out.pixel(256, 256)), 255) << "the green inside the ring is not reached from the border";
    EXPECT_EQ(qAlpha(out.pixel(256, 106)), 255) << "the ring itself stays";
    // This can be read only because both PNG and RGBA8888 keep colour apart from alpha; a
    // premultiplied format would lose it at alpha 0.
    EXPECT_EQ(QColor(out.pixel(5, 5)).green(), 200) << "a cleared pixel keeps its colour";
}

TEST(RemoveSampledBackground, ATapClearsOnlyTheOpaqueAreaTapped)
{
    const std::optional<QByteArray> result = removeSampledBackground(pngOf(ringOnField()), QPointF(256.7, 256.2));
    ASSERT_TRUE(result);
    const QImage out = decoded(*result);
    EXPECT_EQ(qAlpha(out.pixel(256, 256)), 0);
    EXPECT_EQ(qAlpha(out.pixel(5, 5)), 255);
}

TEST(RemoveSampledBackground, ThinSamplesChangeNothing)
{
    // The fill also paints over the ring, so this picture has alpha 150 everywhere.
    QImage halfClear = ringOnField();
    halfClear.fill(QColor(20, 200, 40, 150));
    QImage clearCorner = ringOnField();
    // The neighbours along the edges stay opaque, so the box round the visible pixels is still the
    // whole frame and these two pixels are its corners.
    clearCorner.setPixelColor(0, 0, QColor(0, 0, 0, 0));
    clearCorner.setPixelColor(511, 511, QColor(20, 200, 40, 120));
    const struct {
        const char *what;
        QImage image;
        std::optional<QPointF> sample;
    } cases[] = {
        {"a tap on alpha below 200", halfClear, QPointF(256, 256)},
        {"half-transparent bounding-box corners", halfClear, std::nullopt},
        {"one corner of the box below 200", clearCorner, std::nullopt},
        {"a tap on a clear pixel", clearCorner, QPointF(0, 0)},
    };
    for (const auto &c : cases) {
        const QByteArray input = pngOf(c.image);
        // The comparison is byte for byte, and an empty optional fails it too.
        EXPECT_EQ(removeSampledBackground(input, c.sample), input) << c.what;
    }
}

TEST(RemoveSampledBackground, TheFillIsFourConnected)
{
    QImage noise(kStickerFrame, kStickerFrame, QImage::Format_RGBA8888);
    for (int y = 0; y < kStickerFrame; ++y)
        for (int x = 0; x < kStickerFrame; ++x)
            noise.setPixelColor(x, y, (x + y) % 2 ? QColor(0, 0, 0) : QColor(255, 255, 255));
    // A checkerboard: a tapped black square touches only white squares
    // side by side, so it is cleared alone.
    const QByteArray input = pngOf(noise);
    const QByteArray sampled = removeSampledBackground(input, QPointF(1, 0)).value();
    const QImage out = decoded(sampled);
    EXPECT_EQ(qAlpha(out.pixel(1, 0)), 0);
    // (0, 1) is black like the tapped (1, 0) and meets it only at a corner, so a fill with eight
    // neighbours would clear it.
    EXPECT_EQ(qAlpha(out.pixel(0, 1)), 255) << "a diagonal neighbour is not reached";
    EXPECT_EQ(qAlpha(out.pixel(2, 0)), 255);
}

TEST(RemoveSampledBackground, AnEmptyPictureComesBackAsANewPngAndJunkFails)
{
    QImage clear(kStickerFrame, kStickerFrame, QImage::Format_RGBA8888);
    clear.fill(Qt::transparent);
    // With no visible pixel there is no border colour to sample, yet this counts as success and
    // not as failure.
    const std::optional<QByteArray> result = removeSampledBackground(pngOf(clear), std::nullopt);
    ASSERT_TRUE(result);
    const QImage out = decoded(*result);
    EXPECT_EQ(out.size(), QSize(kStickerFrame, kStickerFrame));
    EXPECT_EQ(qAlpha(out.pixel(100, 100)), 0);
    EXPECT_FALSE(removeSampledBackground(QByteArray("not a picture"), std::nullopt));
}

TEST(RemoveSampledBackground, APictureOfAnotherSizeIsTakenAt512)
{
    QImage small(64, 64, QImage::Format_RGBA8888);
    small.fill(QColor(10, 10, 240));
    const QImage out = decoded(removeSampledBackground(pngOf(small), std::nullopt).value());
    EXPECT_EQ(out.size(), QSize(kStickerFrame, kStickerFrame));
    // Pixel 300 exists only after the 64-pixel picture has been enlarged to the frame.
    EXPECT_EQ(qAlpha(out.pixel(300, 300)), 0);
}

} // namespace
} // namespace velmina::testing
