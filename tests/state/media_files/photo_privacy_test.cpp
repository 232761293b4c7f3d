// Photo data kind by kind: what a JPEG's EXIF says, what a clean copy
// keeps, and that hostile segment lengths never reach the EXIF reader.

#include "l10n/tr.h"
#include "state/media/media_preparation.h"
#include "state/media/photo_privacy.h"
#include "support/test_photo.h"
#include "support/test_support.h"

#include <QtCore/QBuffer>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QtEndian>
#include <QtGui/QImage>
#include <QtGui/QImageReader>
#include <QtGui/QImageWriter>
#include <gtest/gtest.h>

namespace velmina::testing {
namespace {

using namespace photo_privacy;

// Writes a scan as "kind=text" pairs joined by "|", in the order the scan lists them, so one
// comparison checks kinds, texts and order together. An empty scan gives an empty string.
QString scanText(const PhotoDataScan &scan)
{
    QStringList parts;
    for (const auto &[kind, text] : scan)
        parts.append(photoDataName(kind) + QLatin1Char('=') + text);
    return parts.join(QLatin1Char('|'));
}

// Copies the fixture's EXIF without the given kinds, puts the result into a JPEG that has no EXIF
// of its own and lists the tags found there. Since the target starts bare, each tag in the answer
// must have come through the copy.
QString layoutAfterRemoving(const QList<PhotoData> &removal)
{
    const ExifDataPtr copy = copyPhotoMetadata(readJpegExif(makeTestPhoto()), removal);
    return exifLayoutOf(jpegWithExif(makeTestPhoto({.exif = false}), exifPayload(copy)));
}

// Builds one JPEG segment: 0xff, the marker, a two-byte big-endian length and the payload.
// lengthDelta makes the stated length wrong while the payload stays whole, which is how the
// damaged cases are made.
QByteArray segment(quint8 marker, const QByteArray &payload, int lengthDelta = 0)
{
    QByteArray bytes("\xff", 1);
    bytes.append(char(marker));
    QByteArray length(2, '\0');
    // The length field counts its own two bytes, so a payload of 10 bytes states 12.
    qToBigEndian(quint16(payload.size() + 2 + lengthDelta), length.data());
    return bytes + length + payload;
}

TEST(PhotoPrivacy, FixtureScansAsLocationDeviceDateOtherInThatOrder)
{
    const PhotoDataScan scan = scanPhotoData(makeTestPhoto());
    // The date is stored year first and shown day first, as 17.05.2024. The expected words go
    // through the same translation call as the scan's, so the test doesn't depend on the language
    // in use.
    EXPECT_EQ(scanText(scan).toStdString(), (QStringLiteral("location=") + l10n::tr(QStringLiteral("Записано место съёмки")) +
                                  QStringLiteral("|device=Velmina Optics VX-1|date=17.05.2024|other=") +
                                  l10n::tr(QStringLiteral("Настройки съёмки и подписи"))).toStdString());
    EXPECT_EQ(foundSummary(scan),
              l10n::trFormat(QStringLiteral("Нашли: {0}"),
                             {QStringList{photoDataTitle(PhotoData::location).toLower(),
                                          photoDataTitle(PhotoData::device).toLower(),
                                          photoDataTitle(PhotoData::date).toLower(),
                                          photoDataTitle(PhotoData::other).toLower()}
                                  .join(QStringLiteral(", "))}));
    // An empty scan gets a sentence of its own, not the "found" line with an empty list.
    EXPECT_EQ(foundSummary({}), l10n::tr(QStringLiteral("Скрытых данных не нашли")));
}

TEST(PhotoPrivacy, DeviceDateAndEmptyCases)
{
    struct Case {
        const char *name;
        TestPhotoSpec spec;
        const char *expected;
    };
    // Fields left out of a row keep the defaults of TestPhotoSpec, which include a place, a
    // device, a date and an exposure time. Each row that has EXIF therefore switches off the kinds
    // it isn't about. In the first one the make equals the model once its spaces are trimmed, so
    // the device is shown once, not twice.
    const Case cases[] = {
        {"make equal to model once",
         {.gps = false, .make = QStringLiteral(" Pixel "), .model = QStringLiteral("Pixel"), .dateTimeOriginal = {},
          .exposureTime = false},
         "device=Pixel"},
        {"orientation only",
         {.gps = false, .make = {}, .model = {}, .dateTimeOriginal = {}, .exposureTime = false, .orientation = 6},
         ""},
        {"a date not in three parts is kept whole",
         {.gps = false, .make = {}, .model = {}, .dateTimeOriginal = QStringLiteral("2024-05-17 morning"),
          .exposureTime = false},
         "date=2024-05-17 morning"},
        {"a short date is ignored",
         {.gps = false, .make = {}, .model = {}, .dateTimeOriginal = QStringLiteral("2024:05"), .exposureTime = false},
         ""},
        {"no exif at all", {.exif = false}, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(scanText(scanPhotoData(makeTestPhoto(c.spec))), QString::fromUtf8(c.expected)) << c.name;

    // An image that isn't a JPEG and carries no EXIF must come back as an empty scan, not as an
    // error.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(8, 8, QImage::Format_RGB32).save(&buffer, "PNG");
    EXPECT_TRUE(scanPhotoData(png).empty());
}

TEST(PhotoPrivacy, KeptMetadataFollowsTheRemovalSet)
{
    // The fixture: IFD0 Make, Model, Orientation; Exif ExposureTime,
    // DateTimeOriginal; GPS 1-4.
    const QString withOrientation = exifLayoutOf(makeTestPhoto({.orientation = 6}));
    // 274 is the orientation tag. Seeing it in the source first gives meaning to the later check
    // that the copy lacks it.
    EXPECT_TRUE(withOrientation.contains(u"274"));
    // 271 and 272 are make and model, 33434 is the exposure time and 36867 the original date. With
    // the device gone nothing is left in IFD0, so that group drops out of the text altogether.
    EXPECT_EQ(layoutAfterRemoving({PhotoData::device, PhotoData::date}), QStringLiteral("exif:33434;gps:1,2,3,4"));
    EXPECT_EQ(layoutAfterRemoving({PhotoData::location}), QStringLiteral("ifd0:271,272;exif:33434,36867"));
    EXPECT_EQ(layoutAfterRemoving({}), QStringLiteral("ifd0:271,272;exif:33434,36867;gps:1,2,3,4"));
    // Nothing is asked to be removed here, yet the orientation still goes. The private copy turns
    // the pixels themselves, so a kept tag would make a viewer turn them a second time.
    const ExifDataPtr turned = copyPhotoMetadata(readJpegExif(makeTestPhoto({.orientation = 6})), {});
    EXPECT_FALSE(exifLayoutOf(jpegWithExif(makeTestPhoto({.exif = false}), exifPayload(turned))).contains(u"274"))
        << "the orientation is never kept";
    // With each kind removed the result is a null pointer, not an empty block, so a caller has to
    // expect null.
    EXPECT_EQ(copyPhotoMetadata(readJpegExif(makeTestPhoto()), allKinds()), nullptr);
}

TEST(PhotoPrivacy, SegmentsAreBoundsCheckedBeforeTheReaderSeesThem)
{
    const QByteArray exif = exifSegmentOf(makeTestPhoto());
    // The identifier is six bytes long with its two zeros, hence the explicit length. The TIFF
    // block taken below starts right after it, so the test stops if this doesn't hold.
    ASSERT_TRUE(exif.startsWith(QByteArray("Exif\0\0", 6)));
    const QByteArray soi("\xff\xd8", 2);
    const QByteArray tiff = exif.mid(6);
    struct Case {
        const char *name;
        QByteArray bytes;
        bool found;
    };
    // "length past the end" states 40 bytes more than there are. "length below two" works out as
    // size + 2 - size - 1 = 1, less than the length field itself takes. The marker 0xe1 is shared
    // with XMP, so the identifier has to be checked too, and 0xda starts the image data, where the
    // search must end.
    const Case cases[] = {
        {"whole", soi + segment(0xe1, exif), true},
        {"after an APP0", soi + segment(0xe0, "JFIF\0") + segment(0xe1, exif), true},
        {"length past the end", soi + segment(0xe1, exif, 40), false},
        {"length below two", soi + segment(0xe1, exif, -exif.size() - 1), false},
        {"cut inside the payload", (soi + segment(0xe1, exif)).left(exif.size() / 2), false},
        {"not exif", soi + segment(0xe1, "http://ns.adobe.com/xap/1.0/"), false},
        {"after the scan", soi + segment(0xda, "\0") + segment(0xe1, exif), false},
        {"no start marker", segment(0xe1, exif), false},
        {"a lone marker byte", soi + QByteArray("\xff"), false},
    };
    for (const Case &c : cases) {
        // The segment finder and the EXIF reader are held to the same answer for each row, so
        // neither may accept bytes the other turns down.
        EXPECT_EQ(!exifSegmentOf(c.bytes).isEmpty(), c.found) << c.name;
        EXPECT_EQ(readJpegExif(c.bytes) != nullptr, c.found) << c.name;
    }
    // A TIFF structure whose directory offset points far away loads as
    // nothing found, never a read past the block.
    QByteArray broken = tiff;
    // Bytes 4 to 7 of a TIFF header hold the offset of the first directory. The new value lies
    // close to 2 GiB, far beyond this small block.
    qToLittleEndian(quint32(0x7ffffff0), broken.data() + 4);
    // The segment around the damaged block has a correct length, so the bounds check lets it
    // through and the EXIF reader itself has to cope with the offset.
    EXPECT_TRUE(scanPhotoData(soi + segment(0xe1, QByteArray("Exif\0\0", 6) + broken)).empty());
}

class PrivateCopyTest : public ::testing::Test {
protected:
    TempDir dir;
    // Built from dir, so it must stay declared after it: members are initialised in the order they
    // are declared.
    QString temp = dir.file(QStringLiteral("temp"));

    // Sources go into dir itself and not into temp, so tempFiles() sees what the copying left and
    // nothing else.
    QString put(const QString &name, const QByteArray &bytes)
    {
        const QString path = dir.file(name);
        writeFile(path, bytes);
        return path;
    }
    QStringList tempFiles() const { return QDir(temp).entryList(QDir::Files); }
    // Gives each copy its own base name, out1, out2 and so on, so a later copy in the same test
    // doesn't overwrite an earlier one.
    int m_copies = 0;
    // The service gets a base path without an extension and returns the one it chose, which is
    // joined on here to give the finished path. No removal set and an empty one differ: without a
    // set all four kinds are removed, while an empty list keeps them.
    QString copy(const QString &source, const QString &name, int maxSide = 1920,
                 std::optional<QList<PhotoData>> removal = std::nullopt)
    {
        // Repeated for each copy because a test may delete the folder in between, as
        // FormatsAndFailures does.
        QDir().mkpath(temp);
        const QString base = temp + QStringLiteral("/out") + QString::number(++m_copies);
        return base + QLatin1Char('.') +
               MediaPreparationService::writePrivatePhotoCopy(source, base, name, maxSide, 84, removal);
    }
    // Returns the message of a PhotoCopyError, or "no failure" when the copy succeeds. An
    // exception of another type isn't caught here and fails the test.
    QString failure(const QString &source, const QString &name)
    {
        try {
            copy(source, name);
        } catch (const MediaPreparationService::PhotoCopyError &error) {
            return QString::fromUtf8(error.what());
        }
        return QStringLiteral("no failure");
    }
};

TEST_F(PrivateCopyTest, LargePhotoIsScaledUprightAndKeepsOnlyChosenKinds)
{
    // Stored 3000 x 4000, turned right by its tag: 4000 x 3000 upright.
    QImage stored(3000, 4000, QImage::Format_RGB32);
    stored.fill(QColor(30, 90, 160));
    const QString source = put(QStringLiteral("big.jpg"), makeTestPhoto({.image = stored, .orientation = 6}));
    const QString all = copy(source, QStringLiteral("big.jpg"));
    QImageReader reader(all);
    // With automatic turning off, the reader reports the pixels as they are stored, so the size
    // below shows that the copy itself was turned.
    reader.setAutoTransform(false);
    // The upright 4000 x 3000 is scaled so that its longer side is 1920: 3000 * 1920 / 4000 =
    // 1440.
    EXPECT_EQ(reader.read().size(), QSize(1920, 1440));
    EXPECT_EQ(exifLayoutOf(readFile(all)), QString()) << "all four removed: no EXIF at all";

    const QString location = copy(source, QStringLiteral("big.jpg"), 1920, QList<PhotoData>{PhotoData::location});
    EXPECT_EQ(exifLayoutOf(readFile(location)), QStringLiteral("ifd0:271,272;exif:33434,36867"));
    // A limit of 1 << 30 is far above both sides, so nothing is scaled and the full 4000 x 3000
    // remains.
    const QString nothing = copy(source, QStringLiteral("big.jpg"), 1 << 30, QList<PhotoData>{});
    EXPECT_EQ(exifLayoutOf(readFile(nothing)), QStringLiteral("ifd0:271,272;exif:33434,36867;gps:1,2,3,4"));
    QImageReader kept(nothing);
    kept.setAutoTransform(false);
    EXPECT_EQ(kept.read().size(), QSize(4000, 3000)) << "the turn is in the pixels even when tags are kept";
}

TEST_F(PrivateCopyTest, FormatsAndFailures)
{
    QImage glass(40, 40, QImage::Format_ARGB32);
    // Alpha 100 of 255 makes the image see-through. JPEG has no alpha channel, so the copy has to
    // be a PNG to keep it.
    glass.fill(QColor(0, 0, 255, 100));
    QByteArray alphaPng;
    {
        QBuffer buffer(&alphaPng);
        buffer.open(QIODevice::WriteOnly);
        glass.save(&buffer, "PNG");
    }
    EXPECT_TRUE(copy(put(QStringLiteral("a.png"), alphaPng), QStringLiteral("a.png")).endsWith(u".png"));
    // The source file holds JPEG data; the ending of the given name, in any letter case, picks the
    // format.
    EXPECT_TRUE(copy(put(QStringLiteral("b.jpg"), makeTestPhoto()), QStringLiteral("B.PNG")).endsWith(u".png"))
        << "an opaque image named .PNG is written as PNG";
    // A PNG keeps what is kept as an eXIf chunk.
    const QString png = copy(put(QStringLiteral("c.jpg"), makeTestPhoto()), QStringLiteral("c.png"), 1920,
                             QList<PhotoData>{PhotoData::location});
    const QByteArray pngBytes = readFile(png);
    EXPECT_TRUE(pngBytes.contains("eXIf"));
    EXPECT_FALSE(QImage::fromData(pngBytes).isNull());
    // Clears away the successful copies, so the check at the end speaks for the failures below
    // alone.
    QDir(temp).removeRecursively();

    // A GIF of two frames, 2 x 2 pixels each. The length is summed by block because the data is
    // full of zero bytes: header 6, screen 7, two colours 6, loop extension 19, two frames of 23
    // and the end byte, 85 in all.
    const QByteArray gif("GIF89a\x02\x00\x02\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff"
                         "\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
                         "\x21\xf9\x04\x00\x0a\x00\x00\x00\x2c\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02\x02\x44\x01\x00"
                         "\x21\xf9\x04\x00\x0a\x00\x00\x00\x2c\x00\x00\x00\x00\x02\x00\x02\x00\x00\x02\x02\x44\x01\x00;",
                         6 + 7 + 6 + 19 + 23 + 23 + 1);
    EXPECT_EQ(failure(put(QStringLiteral("anim.gif"), gif), QStringLiteral("anim.gif")),
              QStringLiteral("Unsupported still photo"));
    // Bytes that are no image at all get the same message as the animation.
    EXPECT_EQ(failure(put(QStringLiteral("noise.jpg"), QByteArray(300, 'z')), QStringLiteral("noise.jpg")),
              QStringLiteral("Unsupported still photo"));
    QImage big(400, 300, QImage::Format_RGB32);
    big.fill(QColor(200, 10, 10));
    const QByteArray whole = makeTestPhoto({.image = big});
    // The first two thirds still hold the start of the JPEG, so it is recognised, but its pixel
    // data ends early. That is reported as unreadable, not as unsupported.
    EXPECT_EQ(failure(put(QStringLiteral("cut.jpg"), whole.left(whole.size() * 2 / 3)), QStringLiteral("cut.jpg")),
              QStringLiteral("Unreadable photo"));
    EXPECT_TRUE(tempFiles().isEmpty()) << "no partial file";
}

} // namespace
} // namespace velmina::testing
