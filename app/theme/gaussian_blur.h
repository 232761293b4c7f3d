#pragma once

#include <QtGui/QImage>

namespace velmina {

// A separable Gaussian blur of sigma pixels on both axes with mirrored edges,
// so a blurred edge keeps its own colour instead of fading to transparent.
// Works on premultiplied ARGB32 (other formats are converted); a sigma of 0
// or less returns the image unchanged.
QImage gaussianBlur(const QImage &image, double sigma);

// The same blur at a reduced working resolution: the image is scaled down
// until the remaining sigma is at most maxWorkingSigma, blurred there and
// scaled back. A wide glass blur costs a fraction of the exact one and looks
// the same, since a blur keeps no detail finer than its sigma.
QImage fastGaussianBlur(const QImage &image, double sigma, double maxWorkingSigma = 3.0);

} // namespace velmina
