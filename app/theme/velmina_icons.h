#pragma once

#include <QtCore/QHashFunctions>
#include <QtCore/QRectF>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QPixmap>

class QPainter;

namespace velmina {

// Registers the resources compiled into the app (icons, the release notes,
// the start-up failure's picture) once: a static library's resources are
// not registered by themselves. Whoever opens a ":/velmina/..." file first
// calls it.
void ensureAppResources();

// A glyph reference: a code point in one of the app's icon families. The
// artwork of each glyph is an SVG file of our own drawing, named after the
// family and the code point (":/velmina/icons/iconly/e908.svg").
struct VelminaIcon {
    char32_t codePoint = 0;
    QString family;

    bool operator==(const VelminaIcon &other) const
    {
        return codePoint == other.codePoint && family == other.family;
    }
    bool operator!=(const VelminaIcon &other) const { return !(*this == other); }
};

inline size_t qHash(const VelminaIcon &icon, size_t seed = 0)
{
    return qHashMulti(seed, static_cast<uint>(icon.codePoint), icon.family);
}

namespace IconFamily {
inline const QString iconly = QStringLiteral("VelminaIconly");
inline const QString huge = QStringLiteral("VelminaHugeIcons");
// The toolkit icons are told apart by style as well as by code point.
inline const QString materialOutlined = QStringLiteral("MaterialIconsOutlined");
inline const QString materialRounded = QStringLiteral("MaterialIconsRound");
} // namespace IconFamily

inline VelminaIcon iconly(char32_t codePoint) { return {codePoint, IconFamily::iconly}; }
inline VelminaIcon hugeIcon(char32_t codePoint) { return {codePoint, IconFamily::huge}; }

class VelminaIcons {
public:
    // The glyphs the theme names.
    static VelminaIcon back() { return iconly(0xE908); }
    static VelminaIcon close() { return hugeIcon(0xF659); }
    static VelminaIcon drawer() { return iconly(0xE920); }
    static VelminaIcon materialBackspaceOutlined() { return {0xE14A, IconFamily::materialOutlined}; }
    static VelminaIcon materialCameraSwitchOutlined() { return {0xEFEB, IconFamily::materialOutlined}; }
    static VelminaIcon materialRedoRounded() { return {0xE15A, IconFamily::materialRounded}; }

    // The variant to draw where an outline look is wanted: one lookup in the
    // outline table, the icon itself when the table has no entry.
    static VelminaIcon outline(const VelminaIcon &icon);

    // Where the glyph's artwork lives, and whether it is there.
    static QString resourcePath(const VelminaIcon &icon);
    static bool hasArtwork(const VelminaIcon &icon);

    // Draws the glyph into the rectangle in one colour. A glyph without
    // artwork draws a plain outlined square, so a missing file shows.
    static void paint(QPainter &painter, const QRectF &rect, const VelminaIcon &icon, const QColor &color);
    static QPixmap pixmap(const VelminaIcon &icon, int size, const QColor &color, qreal devicePixelRatio = 1.0);

    // The app's pictures of one colour by name ("reaction_add" is
    // ":/velmina/images/reaction_add.svg"), drawn as the glyphs are.
    static QString picturePath(const QString &name);
    static QPixmap picture(const QString &name, int size, const QColor &color, qreal devicePixelRatio = 1.0);
    static void paintPicture(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color);
};

} // namespace velmina
