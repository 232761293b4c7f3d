#pragma once

// The drawn decorations of the winter tree. Each toy is designed once in a
// 100 × 100 box, recorded once per art id for the life of the process and
// replayed scaled to whatever box a caller gives, so a toy painted on every
// tile and every branch costs one replay.

#include <QtCore/QList>
#include <QtCore/QPointF>
#include <QtCore/QSizeF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QPen>

class QPainter;

namespace velmina {

// One toy of the catalogue: its art id and its (untranslated) name, which is
// also the toy's accessibility name.
struct TreeToyArt {
    QString art;
    QString name;
};
// The 18 toys always offered, then the 8 the winter games give, in the
// shelf's order. The one table of toy names.
const QList<TreeToyArt> &treeFreeToys();
const QList<TreeToyArt> &treeRewardToys();
// The name of an art id of either table; none for any other id.
QString treeToyName(const QString &art);

class TreeToyPainter {
public:
    explicit TreeToyPainter(QString art) : m_art(std::move(art)) {}
    const QString &art() const { return m_art; }
    // The design box filled into (0, 0, size); nothing for an empty box.
    void paint(QPainter &painter, QSizeF size) const;
    bool shouldRepaint(const TreeToyPainter &old) const { return old.m_art != m_art; }

private:
    QString m_art;
};

// How many art ids have been recorded so far (one picture each).
int treeToyRecordings();

// Draws one toy in design units; the recordings are made with it.
void paintToyArt(QPainter &painter, const QString &art);
// A stroking pen with round caps and joins.
QPen strokePaint(QColor color, double width);
// The gold ring and cap a hanging toy hangs from, at the point.
void drawHanger(QPainter &painter, QPointF point);
// A ribbon bow about 96 × 80 at scale 1, with the painter's brush.
void drawBow(QPainter &painter, QPointF centre, QColor color, double scale);
// A faceted five-pointed star, its first point straight up.
void drawStar(QPainter &painter, QPointF centre, QColor color, QColor shade, double radius);

} // namespace velmina
