#pragma once

// The fir of the winter room without its decorations: trunk, tub, seven
// tiers with needles, light and snow, and the topper at the tip; and the
// topper alone in a tile. The tiers' outline, `crownHalfWidth`, is the shape
// toys and lights are placed by.

#include "state/winter/winter_tree_store.h"

#include <QtCore/QPointF>
#include <QtCore/QSizeF>
#include <random>

class QPainter;

namespace velmina {

// The crown's half width as a fraction of the box's width at the height
// fraction y: 0 above 0.1, then growing by 0.52 per unit from 0.045,
// capped at 0.46.
double crownHalfWidth(double y);

// The seeded generator of the needles. The engine's output is fixed by the
// standard but its distributions are not, so the doubles are made from its
// bits here: every library draws the same needles.
class CrownRandom {
public:
    explicit CrownRandom(unsigned long long seed) : m_engine(seed) {}
    // Uniform in [0, 1): the top 53 bits.
    double next() { return double(m_engine() >> 11) * 0x1.0p-53; }
    bool coin() { return (m_engine() >> 63) != 0; }

private:
    std::mt19937_64 m_engine;
};

class TreeCrownPainter {
public:
    TreeCrownPainter(TreeBranches branches, TreeTopper topper) : m_branches(branches), m_topper(topper) {}
    void paint(QPainter &painter, QSizeF size) const;
    // The topper alone, placed as on a tree of that size.
    void paintTopper(QPainter &painter, QSizeF size) const;

private:
    TreeBranches m_branches;
    TreeTopper m_topper;
};

// One topper centred in a tile, at the size it has on a tree five times as
// wide as the tile's shorter side.
class TreeTopperPainter {
public:
    explicit TreeTopperPainter(TreeTopper topper) : m_topper(topper) {}
    void paint(QPainter &painter, QSizeF size) const;
    bool shouldRepaint(const TreeTopperPainter &old) const { return old.m_topper != m_topper; }
    // The translation the topper is drawn under, and the tree width it
    // takes its size from.
    struct Placement {
        QPointF offset;
        double treeWidth;
    };
    static Placement placement(QSizeF size);

private:
    TreeTopper m_topper;
};

} // namespace velmina
