#pragma once

#include <QtCore/QRectF>
#include <QtCore/QRegularExpression>
#include <QtGui/QPainterPath>

namespace velmina {

// The corner shape of the message composer's field: a pill while collapsed,
// easing to the largest radius as the field grows to 140 px.
struct AdaptiveComposerBorderRadius {
    double largestRadius = 18;
    double collapsedHeight = 44;
    double bottomFactor = 1;

    struct Radii {
        double top;
        double bottom;
    };
    Radii radiiFor(double height) const;
    QPainterPath pathFor(const QRectF &rect) const;

    friend bool operator==(const AdaptiveComposerBorderRadius &, const AdaptiveComposerBorderRadius &) = default;
};

// A numbered list line: indentation, 1–6 digits, "." or ")", a blank or tab
// gap, then the rest. The composer continues such lists on Enter.
const QRegularExpression &numberedListLinePattern();

} // namespace velmina
