#pragma once

// The electric lights of the winter tree: six draped wires across the crown
// with 39 bulbs in the palette's colours, steady, twinkling or in a wave on
// the clock's slow beat. Drawn in the room layout's tree box.

#include "state/winter/winter_theme_preferences.h"

#include <QtCore/QPointF>
#include <QtCore/QSizeF>
#include <optional>
#include <vector>

class QPainter;

namespace velmina {

class WinterBeat;

struct TreeLightWire {
    QPointF from, control, to;
};
struct TreeLightBulb {
    QPointF centre;
    int row = 0;
    int colour = 0; // the running bulb number; its palette colour is this mod n
    double glow = 1;
};
struct TreeLightsShape {
    std::vector<TreeLightWire> wires;
    std::vector<TreeLightBulb> bulbs;
    double radius = 0;
};
// Without a time every bulb is fully lit, whatever the motion.
TreeLightsShape treeLightsShape(QSizeF box, WinterGarlandMotion motion, std::optional<double> time);

class TreeLightsPainter {
public:
    // `beat` (may be none): the slow beat whose value is the time shown.
    TreeLightsPainter(WinterGarlandPalette palette, WinterGarlandMotion motion, const WinterBeat *beat)
        : m_palette(palette), m_motion(motion), m_beat(beat)
    {
    }
    void paint(QPainter &painter, QSizeF size) const;
    bool shouldRepaint(const TreeLightsPainter &old) const
    {
        return old.m_palette != m_palette || old.m_motion != m_motion || old.m_beat != m_beat;
    }

private:
    WinterGarlandPalette m_palette;
    WinterGarlandMotion m_motion;
    const WinterBeat *m_beat;
};

} // namespace velmina
