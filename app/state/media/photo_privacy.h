#pragma once

// What a photo says about where, with what and when it was taken, kind by
// kind (PhotoData), and the reduced EXIF that a cleaned copy keeps. The
// EXIF comes from a JPEG's APP1 segment only; its bytes reach libexif only
// after the segment has been found whole inside the file. Without libexif
// in the build (a Windows prefix lacking it) nothing is ever found and a
// copy keeps no tags.

#include "storage/local_chat_options.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <memory>
#include <utility>
#include <vector>

struct _ExifData;

namespace velmina {

// Parsed EXIF, shared and read-only once made.
using ExifDataPtr = std::shared_ptr<_ExifData>;

// The kinds found, each with its short description, in the order first
// found.
using PhotoDataScan = std::vector<std::pair<PhotoData, QString>>;

namespace photo_privacy {

// The four kinds in order: the removal set when none is stored.
QList<PhotoData> allKinds();

// The tags that place a photo in no kind: the orientation and the pointers
// to the Exif and GPS directories.
bool isStructuralTag(int tag);
// Never copied, whatever is kept: the structural tags, the maker note and
// the pointer to the interoperability directory.
bool isNeverCopiedTag(int tag);
// The kind of a tag of the main or the Exif directory.
PhotoData kindOfTag(int tag);

// The payload of the first APP1 segment that starts "Exif\0\0" and lies
// whole inside the bytes; empty when there is none or the markers run past
// the end.
QByteArray exifSegmentOf(const QByteArray &jpeg);
// Whether a JPEG's bytes reach its end marker after the first scan (a
// file cut short does not).
bool jpegLooksWhole(const QByteArray &jpeg);
// Null unless the bytes are a JPEG with a readable EXIF block.
ExifDataPtr readJpegExif(const QByteArray &bytes);
PhotoDataScan scanExifData(const ExifDataPtr &exif);
// Any failure gives an empty scan.
PhotoDataScan scanPhotoData(const QByteArray &bytes);
// The whole file read, then scanPhotoData; empty when it cannot be read.
PhotoDataScan scanPhotoFile(const QString &path);
// New EXIF without the kinds in `removal`; null when nothing is left.
ExifDataPtr copyPhotoMetadata(const ExifDataPtr &source, const QList<PhotoData> &removal);
// The EXIF as an APP1 payload ("Exif\0\0" and the TIFF structure); empty
// when it does not fit one segment.
QByteArray exifPayload(const ExifDataPtr &exif);
// The JPEG with the payload as an APP1 segment right after its start
// marker; the JPEG itself when the payload is empty.
QByteArray jpegWithExif(const QByteArray &jpeg, const QByteArray &payload);
// The PNG with the payload's TIFF structure as an eXIf chunk after IHDR.
QByteArray pngWithExif(const QByteArray &png, const QByteArray &payload);

// Merges the scans of several photos: for each kind the first photo's text
// stays.
void mergeScan(PhotoDataScan &into, const PhotoDataScan &more);

// The sheet's subtitle for a finished check.
QString foundSummary(const PhotoDataScan &found);

} // namespace photo_privacy

} // namespace velmina
