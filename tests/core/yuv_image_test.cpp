/*
 * Checks imageFromYuv420 against three kinds of input: single colours with known results, random
 * frames, and sizes or planes that allow no picture. Frame builds its padded planes from a seed,
 * and its two methods present the same samples either as three separate planes or as interleaved
 * chroma pairs, so pictures made from different layouts can be compared exactly. oneColour is the
 * small reference: the colour test measures it against literal values, and the layout test then
 * uses it to judge a single pixel of a larger frame.
 */
#include "platform/yuv_image.h"

#include <QtCore/QRandomGenerator>

#include <gtest/gtest.h>
#include <vector>

using namespace velmina;

namespace {

// One frame's planes, laid out as each 4:2:0 kind lays them, with rows
// padded past the width as decoders pad them.
struct Frame {
    QSize size;
    std::vector<uchar> luma, u, v;
    int lumaStride, chromaStride;

    Frame(QSize frameSize, quint32 seed) : size(frameSize)
    {
        // The padding makes each stride differ from its row width, so a reader that steps by width
        // would pick up wrong samples. A 5x3 frame gets a luma stride of 12 and a chroma stride of
        // 3 + 5 = 8.
        lumaStride = size.width() + 7;
        chromaStride = (size.width() + 1) / 2 + 5;
        // Odd sizes round up, so a 5x3 frame has two chroma rows and a 1x1 frame still has one
        // sample in each chroma plane.
        const int chromaRows = (size.height() + 1) / 2;
        QRandomGenerator random(seed);
        luma.resize(size_t(lumaStride * size.height()));
        u.resize(size_t(chromaStride * chromaRows));
        v.resize(u.size());
        for (auto *plane : {&luma, &u, &v})
            for (uchar &value : *plane)
                value = uchar(random.bounded(256));
    }
    YuvPlanes planar(bool swapped) const
    {
        // The planes point into this Frame's vectors, so the Frame must outlive any use of them.
        YuvPlanes planes{luma.data(), lumaStride, u.data(), chromaStride, v.data(), chromaStride};
        if (swapped)
            std::swap(planes.u, planes.v);
        return planes;
    }
    // The chroma pairs of NV12 (u first) or NV21 (v first).
    std::vector<uchar> pairs(bool vFirst) const
    {
        // The padding is interleaved along with the samples, so a row of pairs is twice
        // chromaStride long. Callers have to pass that doubled stride.
        std::vector<uchar> out(u.size() * 2);
        for (size_t i = 0; i < u.size(); ++i) {
            out[2 * i] = vFirst ? v[i] : u[i];
            out[2 * i + 1] = vFirst ? u[i] : v[i];
        }
        return out;
    }
};

QImage oneColour(uchar y, uchar u, uchar v, YuvMatrix matrix, bool fullRange)
{
    // A 2x2 picture is the smallest with one full chroma block: four equal luma samples share a
    // single u and v, hence strides of 2 and 1.
    const uchar luma[4] = {y, y, y, y};
    YuvPlanes planes{luma, 2, &u, 1, &v, 1};
    planes.matrix = matrix;
    planes.fullRange = fullRange;
    return imageFromYuv420(QSize(2, 2), planes);
}

TEST(YuvImage, KnownColoursComeOutUnderEachMatrixAndRange)
{
    struct Case {
        uchar y, u, v;
        YuvMatrix matrix;
        bool fullRange;
        QColor expected;
    };
    // For the first clamping case, the limited-range Bt601 formula gives red 1.164 * (0 - 16) +
    // 1.596 * (255 - 128), about 184, and blue about 238, while green falls to about -172 and must
    // come out as 0.
    const Case cases[] = {
        {16, 128, 128, YuvMatrix::Bt601, false, QColor(0, 0, 0)},
        {235, 128, 128, YuvMatrix::Bt601, false, QColor(255, 255, 255)},
        {81, 90, 240, YuvMatrix::Bt601, false, QColor(255, 0, 0)},
        {145, 54, 34, YuvMatrix::Bt601, false, QColor(0, 255, 0)},
        {41, 240, 110, YuvMatrix::Bt601, false, QColor(0, 0, 255)},
        {63, 102, 240, YuvMatrix::Bt709, false, QColor(255, 0, 0)},
        {173, 42, 26, YuvMatrix::Bt709, false, QColor(0, 255, 0)},
        {0, 128, 128, YuvMatrix::Bt601, true, QColor(0, 0, 0)},
        {255, 128, 128, YuvMatrix::Bt709, true, QColor(255, 255, 255)},
        {76, 85, 255, YuvMatrix::Bt601, true, QColor(255, 0, 0)},
        // Values past the range clamp rather than wrap.
        {0, 255, 255, YuvMatrix::Bt601, false, QColor(184, 0, 238)},
        {255, 0, 0, YuvMatrix::Bt601, false, QColor(74, 255, 20)},
    };
    for (const Case &c : cases) {
        const QImage image = oneColour(c.y, c.u, c.v, c.matrix, c.fullRange);
        ASSERT_EQ(image.size(), QSize(2, 2));
        const QColor seen = image.pixelColor(1, 1);
        // Rounding to 8-bit samples loses a little: 81/90/240 works out to a red of about 254, not
        // 255. The casts to int make a failure print numbers instead of characters.
        EXPECT_LE(std::abs(seen.red() - c.expected.red()), 2) << int(c.y) << "/" << int(c.u) << "/" << int(c.v);
        EXPECT_LE(std::abs(seen.green() - c.expected.green()), 2) << int(c.y) << "/" << int(c.u) << "/" << int(c.v);
        EXPECT_LE(std::abs(seen.blue() - c.expected.blue()), 2) << int(c.y) << "/" << int(c.u) << "/" << int(c.v);
    }
}

TEST(YuvImage, EveryLayoutOfOneFrameGivesTheSamePicture)
{
    // Odd sizes too: the last column and row share the chroma of a half pair.
    for (const QSize size : {QSize(64, 36), QSize(5, 3), QSize(1, 1)}) {
        // The seed comes from the size, 6436 for 64x36, so a failing frame is the same on the next
        // run.
        const Frame frame(size, quint32(size.width() * 100 + size.height()));
        const QImage i420 = imageFromYuv420(size, frame.planar(false));
        ASSERT_EQ(i420.size(), size);
        // YV12 lists v before u; told so, the same planes read alike.
        YuvPlanes yv12 = frame.planar(true);
        std::swap(yv12.u, yv12.v);
        EXPECT_EQ(imageFromYuv420(size, yv12), i420) << size.width() << "x" << size.height();
        for (const bool vFirst : {false, true}) {
            const std::vector<uchar> pairs = frame.pairs(vFirst);
            // No third plane is given here; the two flags set below say that the second one holds
            // both chroma parts and in which order.
            YuvPlanes nv{frame.luma.data(), frame.lumaStride, pairs.data(), frame.chromaStride * 2};
            nv.interleaved = true;
            nv.vFirst = vFirst;
            EXPECT_EQ(imageFromYuv420(size, nv), i420) << size.width() << "x" << size.height() << (vFirst ? " NV21" : " NV12");
        }
        // Each pixel takes the chroma of its own 2x2 block.
        const int x = size.width() - 1, y = size.height() - 1;
        // For 5x3 the last pixel is x = 4, y = 2, so it reads luma[28] and chroma sample 1 * 8 + 2
        // = 10. planar() sets neither matrix nor range, so this exact comparison also expects
        // their defaults to be Bt601 and limited range.
        const QImage alone = oneColour(frame.luma[size_t(y * frame.lumaStride + x)],
                                       frame.u[size_t(y / 2 * frame.chromaStride + x / 2)],
                                       frame.v[size_t(y / 2 * frame.chromaStride + x / 2)], YuvMatrix::Bt601, false);
        EXPECT_EQ(i420.pixel(x, y), alone.pixel(0, 0));
    }
}

TEST(YuvImage, AnEmptySizeOrAMissingPlaneGivesNoPicture)
{
    const Frame frame(QSize(4, 4), 7);
    // A default QSize is -1 by -1, so this covers a negative size and the next line a zero width.
    // The planes are valid in both, which leaves the size as the reason for the null image.
    EXPECT_TRUE(imageFromYuv420(QSize(), frame.planar(false)).isNull());
    EXPECT_TRUE(imageFromYuv420(QSize(0, 4), frame.planar(false)).isNull());
    YuvPlanes noV = frame.planar(false);
    noV.v = nullptr;
    EXPECT_TRUE(imageFromYuv420(QSize(4, 4), noV).isNull());
    EXPECT_TRUE(imageFromYuv420(QSize(4, 4), YuvPlanes{}).isNull());
}

} // namespace
