/*
 * Draws glyphs and named pictures by reading an SVG from the compiled-in resources, putting the
 * wanted colour into its text and rendering it to a square pixmap. The paint calls fit a square
 * into their rectangle and ask for a pixmap of that size. Glyphs and pictures differ in how they
 * form a path and a cache key, then share one renderer, which keeps its results in Qt's global
 * QPixmapCache. The path builders register the resources first, so drawing needs no set-up call.
 */
#include "theme/velmina_icons.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtGui/QPainter>
#include <QtGui/QPixmapCache>
#include <QtSvg/QSvgRenderer>
#include <functional>
#include <utility>

// Outside any namespace, as the resource macro asks.
static void initAppResources()
{
    Q_INIT_RESOURCE(app);
}

namespace velmina {

void ensureAppResources()
{
    // The comma operator turns the void call into a value for the static, so registration runs
    // during the first call and later calls skip it, even when threads race.
    static const bool done = (initAppResources(), true);
    (void)done;
}

namespace {

using Pair = std::pair<VelminaIcon, VelminaIcon>;

VelminaIcon I(char32_t cp) { return iconly(cp); }
VelminaIcon H(char32_t cp) { return hugeIcon(cp); }

// Built in order so that a later pair for the same source wins. Only the
// pairs that substitute another glyph are written; an icon mapped to itself
// reads the same as one that is absent.
const QHash<VelminaIcon, VelminaIcon> &outlineIcons()
{
    static const QHash<VelminaIcon, VelminaIcon> map = [] {
        const Pair pairs[] = {
            {I(0xE908), I(0xE907)}, {H(0xF33F), I(0xE932)}, {H(0xF6AD), I(0xE94A)}, {H(0xF53B), I(0xE94E)},
            {H(0xF3E2), I(0xE94D)}, {H(0xF633), H(0xF26E)}, {H(0xF26A), H(0xF473)}, {H(0xF282), I(0xE903)},
            {H(0xF401), H(0xF400)}, {H(0xF33A), I(0xE924)}, {H(0xF5BF), I(0xE91D)}, {H(0xF57D), I(0xE961)},
            {H(0xF610), I(0xE961)}, {H(0xF4EC), H(0xF4EA)}, {H(0xF60C), I(0xE960)}, {H(0xF17A), I(0xE930)},
            {H(0xF56B), I(0xE92C)}, {H(0xF1CB), I(0xE963)}, {H(0xF537), I(0xE94E)}, {H(0xF421), H(0xF41F)},
            {H(0xF142), H(0xF1C5)}, {H(0xF4DC), I(0xE901)}, {H(0xF1C2), I(0xE93B)}, {H(0xF52F), I(0xE94E)},
            {I(0xE924), I(0xE936)}, {H(0xF4CF), I(0xE95B)}, {H(0xF251), I(0xE922)}, {H(0xF4D2), I(0xE95B)},
            {H(0xF495), H(0xF494)}, {H(0xF7D0), H(0xF6B1)}, {H(0xF38A), I(0xE928)}, {H(0xF332), H(0xF4DF)},
            {H(0xF4D7), I(0xE949)}, {H(0xF400), H(0xF2E1)}, {H(0xF3E7), I(0xE938)}, {H(0xF21C), I(0xE95C)},
            {H(0xF57F), H(0xF580)}, {H(0xF2BF), H(0xF296)}, {H(0xF24B), I(0xE922)}, {H(0xF286), I(0xE912)},
            {H(0xF42B), I(0xE934)}, {H(0xF30A), I(0xE929)}, {H(0xF478), H(0xF479)}, {H(0xF621), H(0xF790)},
            {H(0xF4A0), H(0xF49E)}, {H(0xF3DB), VelminaIcons::materialRedoRounded()},
            {H(0xF592), H(0xF582)}, {H(0xF148), I(0xE911)}, {H(0xF3FA), H(0xF30B)}, {H(0xF57C), H(0xF617)},
            {H(0xF530), H(0xF53C)}, {H(0xF7C5), H(0xF524)}, {H(0xF14B), H(0xF149)}, {H(0xF11F), H(0xF123)},
            {H(0xF50C), H(0xF504)}, {H(0xF284), I(0xE908)}, {H(0xF285), I(0xE90D)}, {H(0xF33C), I(0xE936)},
            {H(0xF63D), I(0xE928)}, {H(0xF47A), H(0xF4E2)}, {H(0xF32C), I(0xE93C)}, {H(0xF4CA), H(0xF38A)},
            {H(0xF6B9), I(0xE94C)}, {I(0xE935), I(0xE934)}, {H(0xF4F2), I(0xE947)}, {H(0xF566), H(0xF6A3)},
            {H(0xF41E), H(0xF41F)}, {H(0xF414), H(0xF413)}, {H(0xF1C3), I(0xE93A)},
            // Filled forms of glyphs whose line forms the settings tiles use.
            {H(0xF5D4), H(0xF5D3)}, {H(0xF26F), H(0xF26E)}, {H(0xF4EB), H(0xF4EA)}, {H(0xF672), H(0xF671)},
            {H(0xF14D), H(0xF14A)},
        };
        QHash<VelminaIcon, VelminaIcon> m;
        for (const auto &[from, to] : pairs)
            m.insert(from, to);
        return m;
    }();
    return map;
}

// An unknown family gives an empty folder, which resourcePath passes on as an empty path and
// hasArtwork reports as false.
QString folderOf(const QString &family)
{
    if (family == IconFamily::iconly)
        return QStringLiteral("iconly");
    if (family == IconFamily::huge)
        return QStringLiteral("huge");
    if (family == IconFamily::materialOutlined)
        return QStringLiteral("material_outlined");
    if (family == IconFamily::materialRounded)
        return QStringLiteral("material_rounded");
    return {};
}

// The file's text with its "currentColor" strokes and fills in the colour.
QByteArray tintedSvg(const QString &path, const QColor &color)
{
    QFile file(path);
    // Empty bytes make the SVG renderer invalid, and that is what brings up the placeholder square
    // in tintedPixmap.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    // HexRgb drops the alpha, so a translucent colour goes in as plain #rrggbb and its alpha
    // follows below as an opacity on the root element: alpha 51 gives 51 / 255 = 0.2.
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    if (color.alpha() < 255) {
        svg.replace("<svg ", QStringLiteral("<svg opacity=\"%1\" ").arg(color.alphaF()).toLatin1());
    }
    return svg;
}

} // namespace

VelminaIcon VelminaIcons::outline(const VelminaIcon &icon)
{
    // The result is not looked up again, and some targets are themselves sources: H(0xF33A) gives
    // I(0xE924), while I(0xE924) gives I(0xE936). Applying this twice can therefore change the
    // glyph once more.
    return outlineIcons().value(icon, icon);
}

QString VelminaIcons::resourcePath(const VelminaIcon &icon)
{
    ensureAppResources();
    const QString folder = folderOf(icon.family);
    if (folder.isEmpty())
        return {};
    // Lower-case hex, padded to at least four digits: 0xE14A becomes e14a and 0x41 would become
    // 0041. The artwork's file names must follow this form exactly.
    return QStringLiteral(":/velmina/icons/%1/%2.svg").arg(folder).arg(static_cast<uint>(icon.codePoint), 4, 16, QLatin1Char('0'));
}

bool VelminaIcons::hasArtwork(const VelminaIcon &icon)
{
    const QString path = resourcePath(icon);
    return !path.isEmpty() && QFile::exists(path);
}

namespace {

// The artwork at `path` drawn `size` across in the colour, cached by `key`;
// without artwork a plain outlined square, so a missing file shows.
QPixmap tintedPixmap(const QString &path, const QString &key, int size, const QColor &color, qreal devicePixelRatio)
{
    QPixmap cached;
    // The key has to carry everything that changes the pixels, since a hit returns without looking
    // at the other arguments. The placeholder is cached under it as well.
    if (QPixmapCache::find(key, &cached))
        return cached;
    // Device pixels: size 24 at ratio 1.5 gives an edge of 36. The minimum of 1 keeps the pixmap
    // from being null when the size is zero.
    const int edge = std::max(1, qRound(size * devicePixelRatio));
    QPixmap pixmap(edge, edge);
    pixmap.fill(Qt::transparent);
    {
        // The enclosing block ends the painter before the pixmap is altered and shared with the
        // cache.
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const QByteArray svg = tintedSvg(path, color);
        QSvgRenderer renderer(svg);
        if (renderer.isValid()) {
            renderer.render(&p, QRectF(0, 0, edge, edge));
        } else {
            QPen pen(color, std::max(1.0, edge / 14.0));
            p.setPen(pen);
            const double inset = edge * 0.22;
            p.drawRoundedRect(QRectF(inset, inset, edge - 2 * inset, edge - 2 * inset), edge * 0.08, edge * 0.08);
        }
    }
    // Set after drawing, because a painter on a pixmap with a ratio works in logical units and the
    // edge-sized rectangle above would overshoot. From here on, an edge of 36 at 1.5 counts as 24
    // units wide.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

void paintCentred(QPainter &painter, const QRectF &rect, const std::function<QPixmap(int, qreal)> &make)
{
    // The shorter side decides: a 40 by 24 rectangle gives a 24 square whose top left lies 8 to
    // the right of the rectangle's. An empty rectangle returns before any pixmap is made.
    const int size = qRound(std::min(rect.width(), rect.height()));
    if (size <= 0)
        return;
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QPointF topLeft(rect.center().x() - size / 2.0, rect.center().y() - size / 2.0);
    painter.drawPixmap(topLeft, make(size, dpr));
}

} // namespace

QPixmap VelminaIcons::pixmap(const VelminaIcon &icon, int size, const QColor &color, qreal devicePixelRatio)
{
    const QString key = QStringLiteral("velmina-icon:%1:%2:%3:%4:%5")
                            .arg(icon.family)
                            .arg(static_cast<uint>(icon.codePoint))
                            .arg(size)
                            .arg(color.rgba())
                            .arg(devicePixelRatio);
    return tintedPixmap(resourcePath(icon), key, size, color, devicePixelRatio);
}

QString VelminaIcons::picturePath(const QString &name)
{
    ensureAppResources();
    return QStringLiteral(":/velmina/images/%1.svg").arg(name);
}

QPixmap VelminaIcons::picture(const QString &name, int size, const QColor &color, qreal devicePixelRatio)
{
    // The prefix differs from the one for glyphs, so the two kinds cannot share a cache entry.
    const QString key =
        QStringLiteral("velmina-picture:%1:%2:%3:%4").arg(name).arg(size).arg(color.rgba()).arg(devicePixelRatio);
    return tintedPixmap(picturePath(name), key, size, color, devicePixelRatio);
}

void VelminaIcons::paintPicture(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color)
{
    paintCentred(painter, rect, [&](int size, qreal dpr) { return picture(name, size, color, dpr); });
}

void VelminaIcons::paint(QPainter &painter, const QRectF &rect, const VelminaIcon &icon, const QColor &color)
{
    paintCentred(painter, rect, [&](int size, qreal dpr) { return pixmap(icon, size, color, dpr); });
}

} // namespace velmina
