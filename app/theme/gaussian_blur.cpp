#include "theme/gaussian_blur.h"

#include <QtCore/QtMath>
#include <algorithm>
#include <cmath>
#include <vector>

namespace velmina {

namespace {

// Weights in 1/65536 that add up to exactly 65536, so a flat colour stays
// the same colour. They are symmetric: tap radius - i equals tap radius + i.
std::vector<float> kernelFor(double sigma, int radius)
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
    fixed[radius] += 65536 - total; // rounding goes to the centre tap
    return std::vector<float>(fixed.begin(), fixed.end());
}

// The source index for every position from -radius to n + radius - 1,
// mirrored at both ends (as often as a short line needs).
std::vector<int> mirroredIndexes(int n, int radius)
{
    std::vector<int> out(n + 2 * radius);
    const int period = 2 * n;
    for (int k = -radius; k < n + radius; ++k) {
        int m = ((k % period) + period) % period;
        out[k + radius] = m < n ? m : period - 1 - m;
    }
    return out;
}

// Both passes work on whole lines of channel values (the four bytes of a
// pixel side by side; every channel is blurred alike, so their order does not
// matter) held as floats. Every product of a weight and a channel, and every
// partial sum, is an integer below 255 x 65536 < 2^24, so float arithmetic is
// exact: the result is the one integer sums would give, and the loops over a
// line vectorise.
//
// out[i] = sum over taps t of kernel[t] x in[t][i], the symmetric taps
// paired; n is a multiple of 4 (whole pixels), taken four at a time so that
// the compiler turns each group into one vector operation.
void weightedSum(float *__restrict out, const float *const *in, const std::vector<float> &kernel, qsizetype n)
{
    const int radius = int(kernel.size()) / 2;
    const float centre = kernel[radius];
    const float *__restrict mid = in[radius];
    for (qsizetype i = 0; i < n; i += 4) {
        for (int c = 0; c < 4; ++c)
            out[i + c] = centre * mid[i + c];
    }
    for (int t = 0; t < radius; ++t) {
        const float k = kernel[t];
        const float *__restrict a = in[t];
        const float *__restrict b = in[2 * radius - t];
        for (qsizetype i = 0; i < n; i += 4) {
            for (int c = 0; c < 4; ++c)
                out[i + c] += k * (a[i + c] + b[i + c]);
        }
    }
}

// Rounds sums of weights in 1/65536 back to channel values.
inline int rounded(float sum) { return int((sum + 32768.0f) * (1.0f / 65536.0f)); }

} // namespace

QImage gaussianBlur(const QImage &image, double sigma)
{
    if (image.isNull() || !(sigma > 0))
        return image;
    const QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = src.width();
    const int h = src.height();
    const int radius = std::max(1, int(std::ceil(3 * sigma)));
    const std::vector<float> kernel = kernelFor(sigma, radius);
    const qsizetype lineSize = qsizetype(w) * 4;

    // Along the rows, into a float image: each row mirrored into a padded
    // line, the taps then being that line shifted by whole pixels.
    std::vector<float> rows(lineSize * h);
    {
        const std::vector<int> index = mirroredIndexes(w, radius);
        std::vector<float> line(index.size() * 4);
        std::vector<const float *> taps(kernel.size());
        for (size_t t = 0; t < taps.size(); ++t)
            taps[t] = line.data() + t * 4;
        for (int y = 0; y < h; ++y) {
            const uchar *in = src.constScanLine(y);
            for (size_t k = 0; k < index.size(); ++k) {
                const uchar *px = in + index[k] * 4;
                for (int c = 0; c < 4; ++c)
                    line[k * 4 + c] = px[c];
            }
            float *out = rows.data() + y * lineSize;
            weightedSum(out, taps.data(), kernel, lineSize);
            for (qsizetype i = 0; i < lineSize; i += 4) {
                for (int c = 0; c < 4; ++c)
                    out[i + c] = float(rounded(out[i + c]));
            }
        }
    }

    // Down the columns, a row at a time: the taps are whole rows.
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(image.devicePixelRatio());
    const std::vector<int> index = mirroredIndexes(h, radius);
    std::vector<const float *> taps(kernel.size());
    std::vector<float> sum(lineSize);
    for (int y = 0; y < h; ++y) {
        for (size_t t = 0; t < taps.size(); ++t)
            taps[t] = rows.data() + index[y + t] * lineSize;
        weightedSum(sum.data(), taps.data(), kernel, lineSize);
        uchar *dst = out.scanLine(y);
        for (qsizetype i = 0; i < lineSize; i += 4) {
            for (int c = 0; c < 4; ++c)
                dst[i + c] = uchar(rounded(sum[i + c]));
        }
    }
    return out;
}

QImage fastGaussianBlur(const QImage &image, double sigma, double maxWorkingSigma)
{
    if (image.isNull() || !(sigma > 0))
        return image;
    const int factor = std::max(1, int(std::floor(sigma / std::max(maxWorkingSigma, 0.5))));
    if (factor == 1)
        return gaussianBlur(image, sigma);
    const QSize small((image.width() + factor - 1) / factor, (image.height() + factor - 1) / factor);
    const QImage reduced = image.convertToFormat(QImage::Format_ARGB32_Premultiplied)
                               .scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QImage out = gaussianBlur(reduced, sigma / factor)
                     .scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    out.setDevicePixelRatio(image.devicePixelRatio());
    return out;
}

} // namespace velmina
