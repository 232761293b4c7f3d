/*
 * Converts a 4:2:0 frame to RGB32 in integer arithmetic, pixel by pixel. coefficientsOf picks the
 * matrix once per frame, and the loops combine each luma sample with the chroma pair shared by its
 * 2x2 block. The planes are only read during the call; the returned image owns its pixels.
 */
#include "platform/yuv_image.h"

#include <algorithm>

namespace velmina {

namespace {

// Fixed-point coefficients (scaled by 2^16) of the inverse matrix.
struct Coefficients {
    int luma;    // Y scale
    int lumaOff; // subtracted from Y
    // gu and gv are stored positive and subtracted in the green sum.
    int rv, gu, gv, bu;
};

Coefficients coefficientsOf(YuvMatrix matrix, bool fullRange)
{
    // Rounds to the nearest step: 1.402 * 65536 = 91881.47 becomes 91881.
    const auto fixed = [](double value) { return int(value * 65536.0 + (value < 0 ? -0.5 : 0.5)); };
    if (fullRange)
        return matrix == YuvMatrix::Bt709 ? Coefficients{fixed(1.0), 0, fixed(1.5748), fixed(0.1873), fixed(0.4681), fixed(1.8556)}
                                          : Coefficients{fixed(1.0), 0, fixed(1.402), fixed(0.344136), fixed(0.714136), fixed(1.772)};
    return matrix == YuvMatrix::Bt709 ? Coefficients{fixed(255.0 / 219.0), 16, fixed(1.7927), fixed(0.2132), fixed(0.5329), fixed(2.1124)}
                                      : Coefficients{fixed(255.0 / 219.0), 16, fixed(1.5960), fixed(0.3918), fixed(0.8130), fixed(2.0172)};
}

// The sums can leave the range: a negative one stays negative after the shift and becomes 0, one
// above 255 becomes 255.
inline uint clamped(int value) { return uint(std::clamp(value >> 16, 0, 255)); }

} // namespace

QImage imageFromYuv420(QSize size, const YuvPlanes &planes)
{
    if (size.isEmpty() || !planes.luma || !planes.u || (!planes.interleaved && !planes.v))
        return {};
    QImage image(size, QImage::Format_RGB32);
    if (image.isNull())
        return {};
    const Coefficients k = coefficientsOf(planes.matrix, planes.fullRange);
    const int width = size.width();
    // For NV12 the offsets are u 0 and v 1, for NV21 the reverse; separate planes use 0 for both.
    const int uOffset = planes.interleaved && planes.vFirst ? 1 : 0;
    const int vOffset = planes.interleaved ? 1 - uOffset : 0;
    const int chromaStep = planes.interleaved ? 2 : 1;
    for (int y = 0; y < size.height(); ++y) {
        const uchar *luma = planes.luma + y * planes.lumaStride;
        const uchar *uRow = planes.u + (y / 2) * planes.uStride + uOffset;
        const uchar *vRow = planes.interleaved ? planes.u + (y / 2) * planes.uStride + vOffset
                                               : planes.v + (y / 2) * planes.vStride;
        auto *out = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Pixels 4 and 5 share chroma column 2, which is byte 4 of interleaved pairs. An odd
            // width or height needs its half rounded up: width 5 reads columns 0 to 2.
            const int c = x / 2 * chromaStep;
            const int u = int(uRow[c]) - 128;
            const int v = int(vRow[c]) - 128;
            // Half a unit added before the shift rounds to the nearest.
            const int scaled = (int(luma[x]) - k.lumaOff) * k.luma + 32768;
            out[x] = 0xff000000u | (clamped(scaled + k.rv * v) << 16) | (clamped(scaled - k.gu * u - k.gv * v) << 8)
                     | clamped(scaled + k.bu * u);
        }
    }
    return image;
}

} // namespace velmina
