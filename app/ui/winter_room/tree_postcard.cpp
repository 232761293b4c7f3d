/*
 * Draws a winter tree scene as a postcard image, encodes it as PNG and stores it in a folder. The
 * data passes through decodeCardPhotos, paintWinterCard and renderWinterCard in memory, and
 * writeWinterCard takes the finished bytes, so the disk write is a separate step for the caller.
 * Failures on the way to a file come back as nullopt, while a photo that can't be decoded only
 * leaves its toy without a picture. All drawing is in logical units, a 390 by 600 room above a 78
 * unit strip, doubled by the painter's scale.
 */
#include "ui/winter_room/tree_postcard.h"

#include "l10n/tr.h"
#include "ui/winter/art/winter_art.h"
#include "ui/winter_room/art/tree_art_kit.h"
#include "ui/winter_room/art/tree_crown_painter.h"
#include "ui/winter_room/art/tree_lights_painter.h"
#include "ui/winter_room/art/tree_room_life_painter.h"
#include "ui/winter_room/art/tree_room_painter.h"
#include "ui/winter_room/art/tree_toy_painter.h"

#include <QtCore/QBuffer>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QFontMetricsF>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>
#include <QtGui/QLinearGradient>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <cmath>

namespace velmina {

namespace {

// The strip in paintWinterCard starts at y 600, where this room ends, so the two sizes must change
// together.
constexpr QSizeF kRoom(390, 600);
constexpr int kPhotoWidth = 220;
// A photo toy's file is the user's, but one that claims a giant size must
// not take the app's memory: 32 MB is far above a 220 px decode.
constexpr int kPhotoAllocationMegabytes = 32;
constexpr qint64 kPostcardLifeMillis = 24LL * 3600 * 1000;

// Expects the painter already moved to the tree box's top left corner, as toy positions are
// fractions of that box. Later toys cover earlier ones.
void paintToys(QPainter &p, const WinterCardScene &scene, const std::map<QString, QImage> &photos, QSizeF tree)
{
    const double w = tree.width(), h = tree.height();
    for (const TreeToy &toy : scene.tree.toys) {
        // A tree 200 wide and a toy scale of 1 give a diameter of 27.
        const double d = 0.135 * w * toy.scale;
        p.save();
        // Moving to the toy's centre, turning, then stepping back by half the diameter turns the
        // toy about its own centre. The cases below can then draw in a plain box from 0 to d. The
        // angle is in radians, QPainter wants degrees.
        p.translate(toy.position.x() * w, toy.position.y() * h);
        p.rotate(toy.angle * 180 / 3.141592653589793);
        p.translate(-d / 2, -d / 2);
        switch (toy.kind) {
        case TreeToyKind::photo: {
            // The disc goes down first: the photo is clipped to radius 0.43 d, which leaves a rim
            // of 0.07 d. Without a decoded photo the whole disc stays visible.
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(0xFFD9B45A));
            p.drawEllipse(QPointF(d / 2, d / 2), d / 2, d / 2);
            const auto photo = photos.find(toy.value);
            if (photo != photos.end()) {
                QPainterPath circle;
                circle.addEllipse(QPointF(d / 2, d / 2), 0.43 * d, 0.43 * d);
                p.setClipPath(circle);
                const QImage &image = photo->second;
                const int side = std::min(image.width(), image.height());
                // The largest centred square keeps the photo's proportions: a 220 by 300 image
                // gives a 220 square starting at y 40.
                const QRect square((image.width() - side) / 2, (image.height() - side) / 2, side, side);
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.drawImage(QRectF(0, 0, d, d), image, square);
            }
            break;
        }
        case TreeToyKind::emoji: {
            QFont font = p.font();
            // QFont needs a pixel size above zero, hence the floor of 1 for tiny toys.
            font.setPixelSize(std::max(1, int(std::lround(0.8 * d))));
            p.setFont(font);
            p.setPen(Qt::black);
            p.drawText(QRectF(0, 0, d, d), Qt::AlignCenter, toy.value);
            break;
        }
        case TreeToyKind::art:
            TreeToyPainter(toy.value).paint(p, QSizeF(d, d));
            break;
        }
        p.restore();
    }
}

void paintStrip(QPainter &p, const QRectF &strip)
{
    QLinearGradient band(strip.topLeft(), strip.bottomRight());
    band.setColorAt(0, QColor::fromRgba(0xFF16294A));
    band.setColorAt(0.6, QColor::fromRgba(0xFF2C3C72));
    band.setColorAt(1, QColor::fromRgba(0xFF4A3B78));
    p.fillRect(strip, band);
    for (const WinterCardMark &mark : winterCardMarks(strip)) {
        // The mark's index, not its place in the list, picks dot or snowflake, so marks left out
        // near the title don't change the look of the others.
        if (mark.index % 2) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(0x66FFFFFF));
            p.drawEllipse(mark.at, 1.5, 1.5);
        } else {
            p.setBrush(Qt::NoBrush);
            p.setPen(winterPen(QColor::fromRgba(0x40FFFFFF), 1.4));
            drawSnowflake(p, mark.at, 6 + mark.index % 4, 0.5 * mark.index);
        }
    }
    QFont font(QStringLiteral("Unbounded"));
    font.setPixelSize(28);
    font.setWeight(QFont::Bold);
    p.setFont(font);
    const QString title = l10n::tr(QStringLiteral("Velmina"));
    const QFontMetricsF metrics(font);
    const double textWidth = metrics.horizontalAdvance(title);
    const double textHeight = 28;
    // The box is exactly as wide as the measured title, so its left edge is where the lettering
    // starts and the hat below can be placed by it.
    const QRectF text(strip.center().x() - textWidth / 2, strip.center().y() - textHeight / 2 + 5, textWidth,
                      textHeight);
    p.setPen(Qt::white);
    p.drawText(text, Qt::AlignCenter, title);
    p.save();
    // Point (17, 13) of the hat's box lands by the title's upper left corner, and the hat tilts
    // about it by some 20.6 degrees counterclockwise.
    p.translate(text.left() - 1, text.top() - 6);
    p.rotate(-0.36 * 180 / 3.141592653589793);
    p.translate(-17, -13);
    paintWinterHat(p, QSizeF(kHatBoxWidth, kHatBoxHeight), WinterHat::santa);
    p.restore();
}

// Decides what writeWinterCard may delete, so it must keep matching the file name built there.
bool isPostcardName(const QString &name)
{
    return name.startsWith(QLatin1String("velmina-elka-")) && name.endsWith(QLatin1String(".png"));
}

} // namespace

std::map<QString, QImage> decodeCardPhotos(const WinterCardScene &scene)
{
    std::map<QString, QImage> photos;
    if (!scene.photoFolder)
        return photos;
    for (const TreeToy &toy : scene.tree.toys) {
        // A name shared by several toys is kept once, and a value that isPhotoName rejects never
        // becomes a path.
        if (toy.kind != TreeToyKind::photo || photos.contains(toy.value) || !WinterTreeStore::isPhotoName(toy.value))
            continue;
        QImageReader reader(QDir(*scene.photoFolder).filePath(toy.value));
        reader.setAllocationLimit(kPhotoAllocationMegabytes);
        const QSize size = reader.size();
        // A 4000 by 3000 photo is decoded at 220 by 165. The floor of 1 matters for very flat
        // images: 1000 by 2 would otherwise round down to height 0.
        if (size.width() > 0 && size.height() > 0)
            reader.setScaledSize(QSize(kPhotoWidth, std::max(1, size.height() * kPhotoWidth / size.width())));
        const QImage image = reader.read();
        if (!image.isNull())
            photos.emplace(toy.value, image);
    }
    return photos;
}

std::vector<WinterCardMark> winterCardMarks(const QRectF &strip)
{
    std::vector<WinterCardMark> marks;
    for (int i = 0; i < 16; ++i) {
        const QPointF at(strip.left() + treeFrac(0.618 * i + 0.07) * strip.width(),
                         strip.top() + treeFrac(0.411 * i + 0.2) * strip.height());
        // Leaves the middle free for the title: on a 390 wide strip, marks between x 99 and 291
        // are dropped.
        if (std::abs(at.x() - strip.center().x()) < 96)
            continue;
        marks.push_back({i, at});
    }
    return marks;
}

QImage paintWinterCard(const WinterCardScene &scene, const std::map<QString, QImage> &photos)
{
    QImage image(kWinterCardWidth, kWinterCardHeight, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(2, 2);
    const WinterTree &tree = scene.tree;
    TreeRoomPainter(scene.roomKey, tree.mood, tree.fireplace, tree.gifts).paint(p, kRoom);
    TreeRoomLifePainter(scene.roomKey, tree.mood, tree.fireplace, tree.lights, scene.palette).paint(p, kRoom, 2.4);
    // The layout is taken from the same room size the painters above got, so the tree box fits
    // their picture.
    const QRectF box = TreeRoomLayout(kRoom).tree;
    p.save();
    p.translate(box.topLeft());
    TreeCrownPainter(tree.branches, tree.topper).paint(p, box.size());
    if (tree.lights)
        TreeLightsPainter(scene.palette, WinterGarlandMotion::steady, nullptr).paint(p, box.size());
    paintToys(p, scene, photos, box.size());
    p.restore();
    paintStrip(p, QRectF(0, 600, 390, 78));
    p.end();
    return image;
}

std::optional<QByteArray> renderWinterCard(const WinterCardScene &scene)
{
    QByteArray bytes;
    {
        // The inner scope ends the writer and buffer before the bytes are examined.
        const QImage image = paintWinterCard(scene, decodeCardPhotos(scene));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        if (!writer.write(image))
            return std::nullopt;
    }
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

std::optional<QString> writeWinterCard(const QByteArray &png, const QString &folder, qint64 nowMillis)
{
    // A link on Linux; on Windows a symbolic link or a junction.
    const auto isLink = [](const QFileInfo &info) { return info.isSymLink() || info.isJunction(); };
    // Checked before mkpath, which would accept an existing link to a directory. The folder is
    // examined again afterwards, once it must exist.
    if (folder.isEmpty() || isLink(QFileInfo(folder)))
        return std::nullopt;
    if (!QDir().mkpath(folder))
        return std::nullopt;
    const QFileInfo info(folder);
    if (isLink(info) || !info.isDir())
        return std::nullopt;
    QDir dir(folder);
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(nowMillis);
    for (const QFileInfo &old : dir.entryInfoList(QDir::Files | QDir::System | QDir::Hidden)) {
        // Age counts from the last modification: a card exactly 24 hours old goes, one dated in
        // the future stays. A failed removal doesn't stop the new card.
        if (isPostcardName(old.fileName()) && old.lastModified().msecsTo(now) >= kPostcardLifeMillis)
            QFile::remove(old.filePath());
    }
    const QString path = dir.filePath(QStringLiteral("velmina-elka-%1.png").arg(nowMillis));
    QFile file(path);
    // The owner's alone, as every file of the app's: made so, never widened
    // and narrowed after.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return std::nullopt;
    // A short write or failed flush, as on a full disk, removes the partial file, so a returned
    // path stands for a completely written card.
    if (file.write(png) != png.size() || !file.flush()) {
        file.close();
        file.remove();
        return std::nullopt;
    }
    file.close();
    return path;
}

} // namespace velmina
