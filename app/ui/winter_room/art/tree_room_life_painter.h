#pragma once

// What moves in the winter room, in a transparent layer between the still
// room and the tree: snow behind the window, the glows of the tree and its
// topper, sparkles on the crown, the fire, and the won train and cat. A pure
// function of the time: equal times give equal frames.

#include "state/winter/winter_theme_preferences.h"
#include "state/winter/winter_tree_store.h"

#include <QtCore/QPointF>
#include <QtCore/QSizeF>
#include <QtGui/QColor>
#include <vector>

class QPainter;

namespace velmina {

struct TreeRoomLayout;

struct RoomSparkle {
    QPointF centre;
    double radius = 0;
    double brightness = 0; // 0..1: its white's alpha is 0.85 of this
};
std::vector<RoomSparkle> roomSparkles(const TreeRoomLayout &layout, double time);

struct RoomTrainCar {
    int index = 0; // 0 is the locomotive
    QPointF at;
    double direction = 1; // 1 to the right
    double scale = 1;     // of the unit, 0.56 at the back to 1 at the front
    QRgb colour = 0;
};
// The track's centre and half axes.
struct RoomTrack {
    QPointF centre;
    double rx = 0, ry = 0;
};
RoomTrack roomTrack(const TreeRoomLayout &layout);
// The cars in drawing order (the back of the oval first).
std::vector<RoomTrainCar> roomTrainCars(const TreeRoomLayout &layout, double time);

class TreeRoomLifePainter {
public:
    TreeRoomLifePainter(QString room, TreeMood mood, bool fireplace, bool lights, WinterGarlandPalette palette)
        : m_room(std::move(room)), m_mood(mood), m_fireplace(fireplace), m_lights(lights), m_palette(palette)
    {
    }
    void paint(QPainter &painter, QSizeF size, double time) const;
    bool shouldRepaint(const TreeRoomLifePainter &old) const
    {
        return old.m_room != m_room || old.m_mood != m_mood || old.m_fireplace != m_fireplace ||
               old.m_lights != m_lights || old.m_palette != m_palette;
    }

private:
    void paintFire(QPainter &p, const TreeRoomLayout &l, double t) const;

    QString m_room;
    TreeMood m_mood;
    bool m_fireplace;
    bool m_lights;
    WinterGarlandPalette m_palette;
};

} // namespace velmina
