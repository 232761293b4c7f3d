#pragma once

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QImage>
#include <QtGui/QTransform>
#include <array>
#include <optional>

namespace velmina {

enum class GlassShape { rectangle, circle };

// Corner radii in logical pixels (top-left, top-right, bottom-right,
// bottom-left).
struct CornerRadii {
    double topLeft = 0, topRight = 0, bottomRight = 0, bottomLeft = 0;
    static CornerRadii all(double r) { return {r, r, r, r}; }
    bool operator==(const CornerRadii &) const = default;
    // The radii shrunk together so that neighbours on a side never overlap.
    CornerRadii fittedTo(const QSizeF &size) const;
};

// 0 for a box of 44 logical pixels or less on its shorter side, 1 from 160.
double lensSizeFactor(QSizeF logicalSize);

// The values the lens program reads, in its declaration order (the input
// size and the sampler come from whoever runs it).
struct LensUniforms {
    QSizeF inputSize;            // physical pixels of the backdrop input
    QPointF origin;              // uOrigin
    QSizeF extent;               // uExtent
    std::array<float, 4> radii{}; // uRadii: tl, tr, br, bl in physical pixels
    std::array<float, 4> optics{}; // bevel, refraction, size factor, strength
    std::array<float, 3> material{}; // dark, maximum beauty, circle
    std::array<float, 4> tint{};
    std::array<float, 3> interaction{}; // pointer x, y, light
    std::array<float, 4> fallback{};    // the tint as the surface fills it

    // Floats 2 to 27 in order, for a GPU program.
    std::array<float, 26> floats() const;
};

// How the lens looks for one surface.
struct VelminaLiquidLensStyle {
    bool maximumBeauty = false;
    bool dark = false;
    CornerRadii borderRadius = CornerRadii::all(18);
    GlassShape shape = GlassShape::rectangle;

    // The uniforms for a physical rectangle at a pixel scale.
    LensUniforms applyTo(const QRectF &physicalRect, QPointF alignment, const QColor &tint, double pixelScale,
                         double light) const;
    bool operator==(const VelminaLiquidLensStyle &) const = default;
};

// The box's rectangle in physical pixels, or none when the transform does
// more than move and scale evenly (rotation, skew, perspective, a mirror or
// unequal scales): the lens cannot follow it and the surface blurs instead.
// scale receives the box's own scale.
std::optional<QRectF> lensPhysicalRect(const QTransform &toDevice, const QRectF &box, double devicePixelRatio,
                                       double *scale = nullptr);

// The lens run on the CPU, pixel for pixel what the program does. The
// backdrop is the (slightly blurred) input in physical pixels; the result
// has its size: the backdrop outside the shape, the bent and lit glass
// inside, premultiplied.
namespace LiquidLens {

QImage shade(const QImage &backdrop, const LensUniforms &u);
// One output pixel (at pixel centre x + 0.5, y + 0.5), premultiplied.
QRgb shadePixel(const QImage &backdrop, const LensUniforms &u, int x, int y);

// The soft blur under the lens (logical pixels): lighter than the glass
// blur, 4.5 to 8.
double diffusionSigma(bool maximumBeauty, double sizeFactor);
// The captured backdrop blurred by that sigma at the capture's scale.
QImage diffuse(const QImage &captured, bool maximumBeauty, double sizeFactor, double scale);
// The blur used where the lens cannot run.
double fallbackSigma(double blurSigma, double sizeFactor);

} // namespace LiquidLens

} // namespace velmina
