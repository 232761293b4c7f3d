#pragma once

// The room around the winter tree: its one geometry, `TreeRoomLayout`, and
// the painter of everything in it that does not move (wall, window, floor,
// fireplace, rug, gifts and the nutcracker), in the colours of the mood.

#include "state/winter/winter_tree_store.h"

#include <QtCore/QRectF>
#include <QtCore/QSizeF>
#include <QtGui/QColor>

class QPainter;

namespace velmina {

struct TreeRoomLayout {
    explicit TreeRoomLayout(QSizeF size);
    QSizeF size;
    double floorY;
    QRectF window;
    QRectF fireplace; // its right edge lies beyond the box
    QRectF tree;      // the crown's, the lights' and the toys' box
    // The unit the room's figures scale by: a tree 330 wide is 1.
    double unit() const { return tree.width() / 330; }
};

// The fireplace's opening, where the fire burns.
QRectF firebox(const QRectF &fireplace);

struct TreeRoomColors {
    QRgb wallTop, wallBottom, floor, skyTop, skyBottom, trim, fabric;
    static TreeRoomColors of(TreeMood mood);
};

// Where the moon (evening and night) or the sun (morning) shines in the
// window, and where the nutcracker's feet stand.
QPointF roomSkyLight(const TreeRoomLayout &layout);
QPointF nutcrackerFeet(const TreeRoomLayout &layout);

class TreeRoomPainter {
public:
    // `room`: the owned extras the tree shows, joined with ",".
    TreeRoomPainter(QString room, TreeMood mood, bool fireplace, int gifts)
        : m_room(std::move(room)), m_mood(mood), m_fireplace(fireplace), m_gifts(gifts)
    {
    }
    void paint(QPainter &painter, QSizeF size) const;

private:
    void paintWall(QPainter &p, const TreeRoomLayout &l, const TreeRoomColors &c) const;
    void paintWindow(QPainter &p, const TreeRoomLayout &l, const TreeRoomColors &c) const;
    void paintFireplace(QPainter &p, const TreeRoomLayout &l, const TreeRoomColors &c) const;
    void paintFloor(QPainter &p, const TreeRoomLayout &l, const TreeRoomColors &c) const;

    QString m_room;
    TreeMood m_mood;
    bool m_fireplace;
    int m_gifts;
};

} // namespace velmina
