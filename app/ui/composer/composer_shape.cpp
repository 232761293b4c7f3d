/*
 * Computes the field's corner radii from its height, turns them into a closed path, and holds the
 * shared pattern for numbered list lines.
 */
#include "ui/composer/composer_shape.h"

#include <algorithm>

namespace velmina {

AdaptiveComposerBorderRadius::Radii AdaptiveComposerBorderRadius::radiiFor(double h) const
{
    double r;
    if (h <= collapsedHeight) {
        r = h / 2;
    } else {
        // Linear from 24 at collapsedHeight to largestRadius at 140: with the default values a
        // height of 92 gives 24 - 6 * 48 / 96 = 21.
        r = h >= 140 ? largestRadius
                     : 24 + (largestRadius - 24) * (h - collapsedHeight) / (140 - collapsedHeight);
        // Without this cap a height of 45 would get about 23.9, more than half the height, and the
        // corner arcs would overlap.
        r = std::clamp(r, 0.0, h / 2);
    }
    return {r, bottomFactor * r};
}

QPainterPath AdaptiveComposerBorderRadius::pathFor(const QRectF &rect) const
{
    const Radii radii = radiiFor(rect.height());
    const double t = radii.top;
    const double b = radii.bottom;
    QPainterPath path;
    path.moveTo(rect.left() + t, rect.top());
    path.lineTo(rect.right() - t, rect.top());
    // Qt measures angles counter-clockwise from three o'clock, so each corner sweeps -90 to follow
    // the clockwise outline.
    path.arcTo(QRectF(rect.right() - 2 * t, rect.top(), 2 * t, 2 * t), 90, -90);
    path.lineTo(rect.right(), rect.bottom() - b);
    path.arcTo(QRectF(rect.right() - 2 * b, rect.bottom() - 2 * b, 2 * b, 2 * b), 0, -90);
    path.lineTo(rect.left() + b, rect.bottom());
    path.arcTo(QRectF(rect.left(), rect.bottom() - 2 * b, 2 * b, 2 * b), 270, -90);
    path.lineTo(rect.left(), rect.top() + t);
    path.arcTo(QRectF(rect.left(), rect.top(), 2 * t, 2 * t), 180, -90);
    path.closeSubpath();
    return path;
}

const QRegularExpression &numberedListLinePattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(^(\s*)(\d{1,6})([.)])([ \t]+)(.*)$)"));
    return pattern;
}

} // namespace velmina
