#pragma once

// JPEGs with EXIF made by the tests themselves (libexif writes the block),
// so that no camera's photo is ever committed.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtGui/QImage>

namespace velmina::testing {

struct TestPhotoSpec {
    QImage image;         // a grey 64 x 48 picture when null
    bool gps = true;      // latitude, longitude and their references
    QString make = QStringLiteral("Velmina Optics");
    QString model = QStringLiteral("VX-1");
    QString dateTimeOriginal = QStringLiteral("2024:05:17 10:22:31");
    bool exposureTime = true;
    int orientation = 0;  // 0: no tag
    bool exif = true;     // false: a plain JPEG
};

// The JPEG's bytes with an APP1 EXIF block right after its start marker.
QByteArray makeTestPhoto(const TestPhotoSpec &spec = {});
// Which of IFD0, Exif and GPS the JPEG's EXIF holds, and the tags of each,
// as "ifd0:271,272;exif:33434;gps:1,2" (empty when it has no EXIF).
QString exifLayoutOf(const QByteArray &jpeg);

} // namespace velmina::testing
