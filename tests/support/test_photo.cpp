/*
 * Encodes a small JPEG, lays out a little-endian TIFF block by hand and has photo_privacy put it
 * into the JPEG; the reverse way lists the tags that reading finds. The block is built in two
 * passes: the directories are first gathered as tag lists and measured, then written one after
 * another with their final offsets. Measuring and writing must agree on the layout to the byte, or
 * the pointers in the first directory miss the others.
 */
#include "support/test_photo.h"

#include "state/media/photo_privacy.h"

#include <QtCore/QBuffer>
#include <QtCore/QStringList>
#include <QtGui/QImageWriter>
#include <libexif/exif-data.h>
#include <QtCore/QtEndian>
#include <vector>

namespace velmina::testing {

namespace {

// One TIFF entry: its tag, type (2 ASCII, 3 SHORT, 4 LONG, 5 RATIONAL),
// count and value bytes (little-endian).
struct Tag {
    quint16 tag;
    quint16 type;
    quint32 count;
    QByteArray value;
};

QByteArray le16(quint16 v)
{
    QByteArray b(2, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray le32(quint32 v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

Tag text(quint16 tag, const QString &value)
{
    // The closing zero is part of an ASCII value and of its count: "N" counts 2.
    const QByteArray bytes = value.toUtf8() + QByteArray(1, '\0');
    return {tag, 2, quint32(bytes.size()), bytes};
}

Tag rationals(quint16 tag, std::initializer_list<std::pair<quint32, quint32>> values)
{
    QByteArray bytes;
    for (const auto &[n, d] : values)
        bytes += le32(n) + le32(d);
    // The count is of fractions, not bytes: three of them count 3 and take 24 bytes.
    return {tag, 5, quint32(values.size()), bytes};
}

qsizetype ifdSize(const std::vector<Tag> &tags)
{
    // Two bytes of entry count, 12 per entry, 4 for the link to the next directory, then the
    // values too long for their entry, each padded to even length. Entries of 15 and 5 bytes give
    // 2 + 24 + 4 + 16 + 6 = 52.
    qsizetype size = 2 + 12 * qsizetype(tags.size()) + 4;
    for (const Tag &t : tags)
        if (t.value.size() > 4)
            size += t.value.size() + (t.value.size() & 1);
    return size;
}

// The directory at `offset` with its values after it, entries in the
// order given (the order a scan meets them in).
QByteArray ifdAt(const std::vector<Tag> &tags, quint32 offset)
{
    QByteArray head = le16(quint16(tags.size()));
    QByteArray data;
    const quint32 dataStart = offset + 2 + 12 * quint32(tags.size()) + 4;
    for (const Tag &t : tags) {
        head += le16(t.tag) + le16(t.type) + le32(t.count);
        // A value of up to four bytes stands in the entry itself, zero-filled; a longer one leaves
        // its offset there, counted from the TIFF header.
        if (t.value.size() <= 4) {
            head += t.value + QByteArray(4 - t.value.size(), '\0');
        } else {
            head += le32(dataStart + quint32(data.size()));
            data += t.value;
            if (data.size() & 1)
                data += '\0';
        }
    }
    // A zero link ends the chain: the other directories are reached through pointer tags.
    return head + le32(0) + data;
}

} // namespace

QByteArray makeTestPhoto(const TestPhotoSpec &spec)
{
    QImage image = spec.image;
    if (image.isNull()) {
        image = QImage(64, 48, QImage::Format_RGB32);
        image.fill(QColor(120, 120, 120));
    }
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(90);
        writer.write(image);
    }
    if (!spec.exif)
        return jpeg;
    std::vector<Tag> ifd0;
    if (!spec.make.isEmpty())
        ifd0.push_back(text(271, spec.make));
    if (!spec.model.isEmpty())
        ifd0.push_back(text(272, spec.model));
    if (spec.orientation)
        ifd0.push_back({274, 3, 1, le16(quint16(spec.orientation))});
    std::vector<Tag> exif;
    if (!spec.dateTimeOriginal.isEmpty())
        exif.push_back(text(36867, spec.dateTimeOriginal));
    if (spec.exposureTime)
        exif.push_back(rationals(33434, {{1, 125}}));
    std::vector<Tag> gps;
    // Degrees, minutes and seconds as fractions: 55° 45' 21" N (2100/100 is 21) and 37° 37' 12" E.
    if (spec.gps)
        gps = {text(1, QStringLiteral("N")), rationals(2, {{55, 1}, {45, 1}, {2100, 100}}),
               text(3, QStringLiteral("E")), rationals(4, {{37, 1}, {37, 1}, {1200, 100}})};
    // Pointers first with a placeholder, to know where the directories go.
    if (!exif.empty())
        ifd0.push_back({34665, 4, 1, le32(0)});
    if (!gps.empty())
        ifd0.push_back({34853, 4, 1, le32(0)});
    // The first directory follows the 8-byte header. With the default spec it takes 76 bytes and
    // the Exif one 58, so they start at 8 and 84, and GPS at 142.
    const quint32 exifAt = 8 + quint32(ifdSize(ifd0));
    const quint32 gpsAt = exifAt + (exif.empty() ? 0 : quint32(ifdSize(exif)));
    // The real offsets are as long as the placeholders, so the sizes measured above still hold.
    for (Tag &t : ifd0) {
        if (t.tag == 34665)
            t.value = le32(exifAt);
        if (t.tag == 34853)
            t.value = le32(gpsAt);
    }
    QByteArray tiff = QByteArrayLiteral("II*\0") + le32(8) + ifdAt(ifd0, 8);
    if (!exif.empty())
        tiff += ifdAt(exif, exifAt);
    if (!gps.empty())
        tiff += ifdAt(gps, gpsAt);
    // The length is given because the prefix ends in zero bytes; offsets count from after these
    // six.
    return photo_privacy::jpegWithExif(jpeg, QByteArray("Exif\0\0", 6) + tiff);
}

QString exifLayoutOf(const QByteArray &jpeg)
{
    const ExifDataPtr exif = photo_privacy::readJpegExif(jpeg);
    if (!exif)
        return {};
    QStringList parts;
    for (const auto &[ifd, name] : {std::pair{EXIF_IFD_0, "ifd0"}, std::pair{EXIF_IFD_EXIF, "exif"},
                                    std::pair{EXIF_IFD_GPS, "gps"}}) {
        ExifContent *content = exif->ifd[ifd];
        if (!content || !content->count)
            continue;
        QStringList tags;
        for (unsigned int i = 0; i < content->count; ++i)
            tags.append(QString::number(content->entries[i]->tag));
        parts.append(QLatin1String(name) + QLatin1Char(':') + tags.join(QLatin1Char(',')));
    }
    return parts.join(QLatin1Char(';'));
}

} // namespace velmina::testing
