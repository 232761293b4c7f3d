// Photos are picked from anywhere: no JPEG header may make the segment
// walk or libexif read outside the bytes, and whatever EXIF loads must copy
// and save back into a block that reads again.

#include "state/media/photo_privacy.h"

#include <cstdint>
#include <cstdlib>

using namespace velmina;
using namespace velmina::photo_privacy;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QByteArray segment = exifSegmentOf(bytes);
    if (!segment.isEmpty() && !bytes.contains(segment))
        std::abort();
    (void)jpegLooksWhole(bytes);
    const ExifDataPtr exif = readJpegExif(bytes);
    (void)scanExifData(exif);
    for (const QList<PhotoData> &removal :
         {QList<PhotoData>{}, QList<PhotoData>{PhotoData::location}, QList<PhotoData>{PhotoData::device, PhotoData::date}}) {
        const QByteArray payload = exifPayload(copyPhotoMetadata(exif, removal));
        if (payload.isEmpty())
            continue;
        const QByteArray again = jpegWithExif(QByteArray("\xff\xd8\xff\xd9", 4), payload);
        if (exifSegmentOf(again) != payload)
            std::abort();
        (void)scanPhotoData(again);
    }
    return 0;
}
