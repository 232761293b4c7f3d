#pragma once

// The garland round an avatar while the winter look and its avatar garlands
// are on: the chosen bulb colours, the wire of the theme. Avatars smaller
// than 30 px never get one.

#include "state/winter/winter_theme_preferences.h"

#include <QtCore/QRectF>
#include <optional>

class QPainter;
class QWidget;

namespace velmina {

struct WinterAvatarGarland {
    static constexpr double kLeast = 30;

    WinterGarlandPalette palette = WinterGarlandPalette::festive;
    bool dark = false;

    // The garland avatars under the widget wear now; none while it is off.
    // `preview` shows it whatever the season.
    static std::optional<WinterAvatarGarland> of(const QWidget *widget, bool preview = false);
    // In front of a round avatar in the square box.
    void paint(QPainter &painter, const QRectF &avatar) const;
    friend bool operator==(const WinterAvatarGarland &, const WinterAvatarGarland &) = default;
};

} // namespace velmina
