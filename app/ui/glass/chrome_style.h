#pragma once

#include "config/performance_settings.h"

#include <QtGui/QColor>
#include <QtGui/QGradient>
#include <optional>

class QWidget;

namespace velmina {

// The resolved look of glass chrome: fill, light edge and backdrop blur.
struct VelminaChromeStyle {
    VelminaPerformanceMode mode = VelminaPerformanceMode::balanced;
    QColor color;
    // Top-to-bottom stops of the light edge; empty when glass is off.
    QGradientStops edgeGradient;
    double borderWidth = 0;
    double blurSigma = 0;

    bool hasBlur() const { return blurSigma > 0; }
    bool isTranslucent() const { return color.alphaF() < 1.0; }

    // The style for a base colour in a mode, with glass on or off.
    static VelminaChromeStyle compute(const QColor &baseColor, VelminaPerformanceMode mode, bool glassOn, bool dark);
    // The same read from the widget's scopes: the mode given, else the glass
    // scope's, else the performance settings'; glass on while the scope
    // allows it and the window does not ask for high contrast; the base
    // colour given, else the theme's surface.
    static VelminaChromeStyle resolve(const QWidget *widget, std::optional<QColor> baseColor = std::nullopt,
                                      std::optional<VelminaPerformanceMode> mode = std::nullopt);
};

// The light of the edge: a cool white in a dark theme, white in a light one.
QColor edgeLightColor(bool dark);

} // namespace velmina
