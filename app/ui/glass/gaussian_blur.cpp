/*
 * Blurs an image with a Gaussian in two one-dimensional passes. gaussianBlur builds integer
 * weights and mirrored index tables, then runs blurLines over the rows into a temporary image and
 * over its columns into the result. fastGaussianBlur shrinks the picture first when sigma is
 * large, blurs the small copy and scales it back.
 */
#include "ui/glass/gaussian_blur.h"

#include <QtCore/QtMath>
#include <algorithm>
#include <cmath>
#include <vector>

namespace velmina {

namespace {

// Weights in 1/65536 that add up to exactly 65536, so a flat colour stays
// the same colour.
std::vector<quint32> kernelFor(double sigma, int radius)
{
    std::vector<double> w(2 * radius + 1);
    double sum = 0;
    for (int i = -radius; i <= radius; ++i) {
        w[i + radius] = std::exp(-(i * i) / (2 * sigma * sigma));
        sum += w[i + radius];
    }
    std::vector<quint32> fixed(w.size());
    quint32 total = 0;
    for (size_t i = 0; i < w.size(); ++i) {
        fixed[i] = quint32(std::lround(w[i] / sum * 65536.0));
        total += fixed[i];
    }
    // total may lie above 65536; the unsigned difference then wraps and the addition wraps back,
    // giving the smaller weight that is needed.
    fixed[radius] += 65536 - total; // rounding goes to the centre tap
    return fixed;
}

// The source index for every position from -radius to n + radius - 1,
// mirrored at both ends (as often as a short line needs).
std::vector<int> mirroredIndexes(int n, int radius)
{
    std::vector<int> out(n + 2 * radius);
    const int period = 2 * n;
    for (int k = -radius; k < n + radius; ++k) {
        // The added period and second remainder make negative positions positive. With n = 3 and
        // radius 2 the positions -2..4 read pixels 1, 0, 0, 1, 2, 2, 1, so the edge pixel is
        // repeated once.
        int m = ((k % period) + period) % period;
        out[k + radius] = m < n ? m : period - 1 - m;
    }
    return out;
}

// One pass along lines of `length` pixels: `count` lines, pixels `step`
// apart inside a line, lines `lineStep` apart.
void blurLines(const quint32 *src, quint32 *dst, int count, int length, qsizetype step, qsizetype lineStep,
               const std::vector<quint32> &kernel, const std::vector<int> &index)
{
    const int taps = int(kernel.size());
    std::vector<quint32> line(index.size());
    for (int l = 0; l < count; ++l) {
        const quint32 *in = src + l * lineStep;
        // The line is copied out with its mirrored margins first, so the inner loop needs no
        // bounds check and walks adjacent memory even for columns.
        for (size_t k = 0; k < index.size(); ++k)
            line[k] = in[index[k] * step];
        quint32 *out = dst + l * lineStep;
        for (int x = 0; x < length; ++x) {
            quint64 a = 0, r = 0, g = 0, b = 0;
            const quint32 *p = line.data() + x;
            for (int t = 0; t < taps; ++t) {
                const quint32 px = p[t];
                const quint64 w = kernel[t];
                a += w * (px >> 24);
                r += w * ((px >> 16) & 0xff);
                g += w * ((px >> 8) & 0xff);
                b += w * (px & 0xff);
            }
            // Adding 32768 rounds to nearest. The weights sum to 65536, so a channel of 255 gives
            // 255 again and no channel spills into its neighbour.
            out[x * step] = quint32(((a + 32768) >> 16) << 24 | ((r + 32768) >> 16) << 16
                                    | ((g + 32768) >> 16) << 8 | ((b + 32768) >> 16));
        }
    }
}

} // namespace

QImage gaussianBlur(const QImage &image, double sigma)
{
    if (image.isNull() || !(sigma > 0))
        return image;
    QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = src.width();
    const int h = src.height();
    // Three sigmas on each side hold nearly the whole bell; sigma 2 gives radius 6 and 13 taps.
    const int radius = std::max(1, int(std::ceil(3 * sigma)));
    const std::vector<quint32> kernel = kernelFor(sigma, radius);
    QImage tmp(w, h, QImage::Format_ARGB32_Premultiplied);
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(image.devicePixelRatio());
    const qsizetype stride = src.bytesPerLine() / 4;
    blurLines(reinterpret_cast<const quint32 *>(src.constBits()), reinterpret_cast<quint32 *>(tmp.bits()), h, w, 1,
              stride, kernel, mirroredIndexes(w, radius));
    blurLines(reinterpret_cast<const quint32 *>(tmp.constBits()), reinterpret_cast<quint32 *>(out.bits()), w, h,
              stride, 1, kernel, mirroredIndexes(h, radius));
    return out;
}

QImage fastGaussianBlur(const QImage &image, double sigma, double maxWorkingSigma)
{
    if (image.isNull() || !(sigma > 0))
        return image;
    // Sigma 18 with a limit of 4 gives factor 4 and a working sigma of 4.5, so the limit can be
    // passed a little. Below twice the limit the factor is 1 and the full-size path runs.
    const int factor = std::max(1, int(std::floor(sigma / std::max(maxWorkingSigma, 0.5))));
    if (factor == 1)
        return gaussianBlur(image, sigma);
    // Rounded up, so a side never shrinks to 0 pixels.
    const QSize small((image.width() + factor - 1) / factor, (image.height() + factor - 1) / factor);
    const QImage reduced = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                               .scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage out = gaussianBlur(reduced, sigma / factor)
                     .scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    out.setDevicePixelRatio(image.devicePixelRatio());
    return out;
}

} // namespace velmina
