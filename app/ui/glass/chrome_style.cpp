/*
 * Turns a performance mode, a glass switch and a theme brightness into the fill, light edge and
 * blur of glass chrome. resolve gathers these inputs from the widget's scopes and hands them to
 * compute, which takes its numbers from a fixed table. Nothing is cached, so a style keeps the
 * values it was computed with.
 */
#include "ui/glass/chrome_style.h"

#include "theme/media_settings.h"
#include "theme/theme_scope.h"
#include "ui/glass/glass_scope.h"

namespace velmina {

namespace {

// Both alpha lists must be as long as stops, since compute pairs them by index.
struct EdgeRow {
    double blurSigma;
    double width;
    std::vector<double> darkAlphas;
    std::vector<double> lightAlphas;
    std::vector<double> stops;
};

const EdgeRow &rowFor(VelminaPerformanceMode mode)
{
    // Rows stand in the order of the enum's values, because the mode itself is the index.
    static const EdgeRow rows[] = {
        {0, 0.45, {0.08, 0.022}, {0.17, 0.055}, {0, 1}},
        {12, 0.5, {0.095, 0.045, 0.024}, {0.21, 0.1, 0.06}, {0, 0.45, 1}},
        {18, 0.6, {0.11, 0.055, 0.028}, {0.24, 0.12, 0.071}, {0, 0.45, 1}},
    };
    return rows[int(mode)];
}

} // namespace

QColor edgeLightColor(bool dark) { return QColor::fromRgba(dark ? 0xFFD7E1ED : 0xFFFFFFFF); }

VelminaChromeStyle VelminaChromeStyle::compute(const QColor &baseColor, VelminaPerformanceMode mode, bool glassOn,
                                               bool dark)
{
    VelminaChromeStyle style;
    style.mode = mode;
    style.color = baseColor;
    // This replaces the base colour's own alpha in both cases.
    style.color.setAlphaF(glassOn ? 0.9f : 1.0f);
    // Without glass the edge stays empty and width and blur stay 0.
    if (!glassOn)
        return style;
    const EdgeRow &row = rowFor(mode);
    style.blurSigma = row.blurSigma;
    style.borderWidth = row.width;
    const std::vector<double> &alphas = dark ? row.darkAlphas : row.lightAlphas;
    for (size_t i = 0; i < alphas.size(); ++i) {
        QColor c = edgeLightColor(dark);
        c.setAlphaF(float(alphas[i]));
        style.edgeGradient.append({row.stops[i], c});
    }
    return style;
}

VelminaChromeStyle VelminaChromeStyle::resolve(const QWidget *widget, std::optional<QColor> baseColor,
                                               std::optional<VelminaPerformanceMode> mode)
{
    const VelminaPerformanceMode m = mode ? *mode
        : VelminaGlassScope::modeOf(widget) ? *VelminaGlassScope::modeOf(widget)
                                            : VelminaGlassScope::performanceModeOf(widget);
    const bool glassOn = VelminaGlassScope::enabledOf(widget) && !highContrastOf(widget);
    const VelminaTheme &theme = themeOf(widget);
    return compute(baseColor.value_or(theme.colors.surface), m, glassOn, theme.dark);
}

} // namespace velmina
