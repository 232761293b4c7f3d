// Photo metadata through libexif. The loader is handed a copy of one APP1
// payload whose length was checked against the file, never the file
// itself, so a hostile segment length cannot make it read past the bytes.

#include "state/media/photo_privacy.h"

#include "l10n/tr.h"

#include <QtCore/QFile>
#include <QtCore/QStringList>
#include <QtCore/QtEndian>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#ifdef VELMINA_HAVE_LIBEXIF
#include <libexif/exif-data.h>
#include <libexif/exif-mem.h>
#else
// Completes the type that the header only forward-declares. In a build without libexif no object
// of it is made: the functions below hand out null pointers instead.
struct _ExifData {};
#endif

namespace velmina::photo_privacy {

namespace {

// The list includes 37500, the maker note, so a photo whose sole device trace is a maker note is
// still reported as device data, though a copy never carries that tag.
constexpr std::array<int, 13> kDeviceTags{271, 272, 305, 316, 37500, 42032, 42033, 42034, 42035, 42036, 42037,
                                          50708, 50735};
constexpr std::array<int, 9> kDateTags{306, 36867, 36868, 36880, 36881, 36882, 37520, 37521, 37522};
constexpr int kOrientationTag = 274;
constexpr int kExifPointerTag = 34665;
constexpr int kGpsPointerTag = 34853;
constexpr int kMakerNoteTag = 37500;
constexpr int kInteropPointerTag = 40965;
constexpr int kMakeTag = 271;
constexpr int kModelTag = 272;
// "Exif" and a zero 16-bit word before the TIFF structure.
constexpr char kExifHeader[6] = {'E', 'x', 'i', 'f', 0, 0};
// The largest payload one segment holds (its length counts its own two bytes).
constexpr qsizetype kMaxSegmentPayload = 65535 - 2;

#ifdef VELMINA_HAVE_LIBEXIF

bool hasKind(const QList<PhotoData> &kinds, PhotoData kind) { return kinds.contains(kind); }

// Deleter for ExifDataPtr. It drops one libexif reference instead of deleting, because libexif
// allocates and counts these objects itself. A shared_ptr built with a null pointer and a deleter
// still calls the deleter, hence the test.
struct ExifFree {
    void operator()(ExifData *data) const
    {
        if (data)
            exif_data_unref(data);
    }
};

// libexif left to itself "fixes" data to the standard, adding tags the
// photo never had, and drops tags it does not know; both would change what
// a photo is said to carry and what a copy keeps.
ExifData *rawExifData()
{
    ExifData *data = exif_data_new();
    if (!data)
        return nullptr;
    // libexif turns the first two options on in new data and consults them while loading, so they
    // have to be cleared here, before either caller loads or adds anything.
    exif_data_unset_option(data, EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
    exif_data_unset_option(data, EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
    exif_data_set_option(data, EXIF_DATA_OPTION_DONT_CHANGE_MAKER_NOTE);
    return data;
}

QString entryText(ExifEntry *entry)
{
    // Text is read straight from the entry's bytes. It need not end in a zero, so the search is
    // bounded by the entry's size: the eight bytes "Cam 1" plus three zeros give "Cam 1". Other
    // formats, such as numbers, go through libexif's own formatting below, cut to the buffer.
    if (entry->format == EXIF_FORMAT_ASCII || entry->format == EXIF_FORMAT_UNDEFINED) {
        const char *begin = reinterpret_cast<const char *>(entry->data);
        if (!begin)
            return {};
        const auto end = std::find(begin, begin + entry->size, '\0');
        return QString::fromUtf8(begin, end - begin).trimmed();
    }
    std::array<char, 1024> buffer{};
    exif_entry_get_value(entry, buffer.data(), static_cast<unsigned int>(buffer.size()));
    return QString::fromUtf8(buffer.data()).trimmed();
}

// "2024:05:17 10:22:31" reads 17.05.2024; a first ten characters that are
// not three parts give the whole value.
QString dateText(const QString &value)
{
    const QStringList parts = value.left(10).split(QLatin1Char(':'));
    if (parts.size() != 3)
        return value;
    return parts[2] + QLatin1Char('.') + parts[1] + QLatin1Char('.') + parts[0];
}

// The first text recorded for a kind wins and later ones are dropped. scanExifData relies on this:
// it records make and model first, and its general device text then changes nothing.
void record(PhotoDataScan &scan, PhotoData kind, const QString &text)
{
    for (const auto &found : scan)
        if (found.first == kind)
            return;
    scan.emplace_back(kind, text);
}

bool recorded(const PhotoDataScan &scan, PhotoData kind)
{
    return std::any_of(scan.begin(), scan.end(), [kind](const auto &found) { return found.first == kind; });
}

// Adds a deep copy of one entry to another directory, so the copy does not depend on the source's
// lifetime. When memory runs out the entry is left out and nothing leaks.
void copyEntry(ExifMem *mem, ExifContent *into, const ExifEntry *entry)
{
    ExifEntry *copy = exif_entry_new_mem(mem);
    if (!copy)
        return;
    copy->tag = entry->tag;
    copy->format = entry->format;
    copy->components = entry->components;
    copy->size = entry->size;
    copy->data = nullptr;
    if (entry->size) {
        // The bytes must come from the same allocator the entry was made with, because the entry
        // frees them through it.
        copy->data = static_cast<unsigned char *>(exif_mem_alloc(mem, entry->size));
        if (!copy->data) {
            exif_entry_unref(copy);
            return;
        }
        std::memcpy(copy->data, entry->data, entry->size);
    }
    // The directory takes its own reference, so the one held here is released next. libexif
    // refuses a second entry with the same tag in a directory; that release then frees the refused
    // copy.
    exif_content_add_entry(into, copy);
    exif_entry_unref(copy);
}

#endif

// CRC-32 as PNG chunks carry it.
quint32 pngCrc(const QByteArray &bytes)
{
    // Built once, on the first call. Each slot holds the effect of one byte pushed through eight
    // right shifts with the reflected CRC-32 polynomial, so the loop below needs one lookup per
    // byte. The four bytes "IEND" give 0xae426082.
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes)
        crc = table[(crc ^ quint8(byte)) & 0xff] ^ (crc >> 8);
    return crc ^ 0xffffffffu;
}

QByteArray bigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

} // namespace

QList<PhotoData> allKinds() { return {PhotoData::location, PhotoData::device, PhotoData::date, PhotoData::other}; }

bool isStructuralTag(int tag) { return tag == kOrientationTag || tag == kExifPointerTag || tag == kGpsPointerTag; }

// The Exif and GPS pointers are offsets that libexif works out anew when it saves. The
// interoperability directory is not copied, so its pointer would lead nowhere, and a maker note
// may hold offsets into the old structure. A copy also carries no orientation.
bool isNeverCopiedTag(int tag) { return isStructuralTag(tag) || tag == kMakerNoteTag || tag == kInteropPointerTag; }

// Never answers location: that kind is decided by the GPS directory an entry stands in, not by its
// number, so GPS entries must not be sorted with this. A tag in neither list counts as other.
PhotoData kindOfTag(int tag)
{
    if (std::find(kDeviceTags.begin(), kDeviceTags.end(), tag) != kDeviceTags.end())
        return PhotoData::device;
    if (std::find(kDateTags.begin(), kDateTags.end(), tag) != kDateTags.end())
        return PhotoData::date;
    return PhotoData::other;
}

namespace {

// Walks the marker segments from the start marker, each skipped by its
// length, and hands each to `visit` (marker, payload offset, payload size)
// until it answers true. Stops at the end marker, the first scan or a
// segment that runs past the bytes. Gives the offset of the first scan's
// marker, or -1 when none was reached.
template <typename Visit>
qsizetype walkSegments(const QByteArray &jpeg, Visit visit)
{
    // Read as unsigned bytes: where plain char is signed, a comparison with 0xff would never hold.
    const auto *bytes = reinterpret_cast<const quint8 *>(jpeg.constData());
    const qsizetype size = jpeg.size();
    if (size < 4 || bytes[0] != 0xff || bytes[1] != 0xd8)
        return -1;
    qsizetype at = 2;
    while (at + 2 <= size) {
        if (bytes[at] != 0xff)
            return -1;
        // Fill bytes may stand before a marker.
        while (at + 1 < size && bytes[at + 1] == 0xff)
            ++at;
        // The fill bytes may have run to the end, leaving no room for a marker code.
        if (at + 2 > size)
            return -1;
        const quint8 marker = bytes[at + 1];
        if (marker == 0xda)
            return at;
        at += 2;
        if (marker == 0xd9)
            return -1;
        // These markers stand alone. Reading a length after them would take the next marker's
        // bytes for a size and lose the chain.
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
            continue; // no length
        if (at + 2 > size)
            return -1;
        // The length counts its own two bytes but not the marker. With the marker at 2 and a
        // length of 16, `at` is 4 here, the payload is the 14 bytes from 6, and the next marker is
        // expected at 20. A length below 2 would make the payload size negative.
        const qsizetype length = qFromBigEndian<quint16>(bytes + at);
        if (length < 2 || at + length > size)
            return -1;
        // Stopping early also gives -1, so a caller that wants the scan's offset must pass a
        // visitor that answers false throughout.
        if (visit(marker, at + 2, length - 2))
            return -1;
        at += length;
    }
    return -1;
}

} // namespace

QByteArray exifSegmentOf(const QByteArray &jpeg)
{
    QByteArray found;
    walkSegments(jpeg, [&](quint8 marker, qsizetype offset, qsizetype payloadSize) {
        const char *payload = jpeg.constData() + offset;
        // The size is tested first, which keeps the comparison inside the payload. The 8 further
        // bytes are the TIFF header, so the least accepted payload is 14 bytes. Other APP1
        // segments are passed over and the walk goes on.
        if (marker != 0xe1 || payloadSize < qsizetype(sizeof kExifHeader) + 8 ||
            std::memcmp(payload, kExifHeader, sizeof kExifHeader) != 0)
            return false;
        found = QByteArray(payload, payloadSize);
        return true;
    });
    return found;
}

bool jpegLooksWhole(const QByteArray &jpeg)
{
    // The search for the end marker has to start at the scan: an embedded thumbnail is often a
    // JPEG with an end marker of its own, and the walk steps over it with its segment.
    const qsizetype scan = walkSegments(jpeg, [](quint8, qsizetype, qsizetype) { return false; });
    // Entropy-coded data never holds FF D9 (a data FF is followed by 00),
    // so the end marker after the first scan is the image's own.
    return scan > 0 && jpeg.indexOf(QByteArrayLiteral("\xff\xd9"), scan) > scan;
}

ExifDataPtr readJpegExif(const QByteArray &bytes)
{
#ifdef VELMINA_HAVE_LIBEXIF
    const QByteArray segment = exifSegmentOf(bytes);
    if (segment.isEmpty())
        return nullptr;
    ExifData *data = rawExifData();
    if (!data)
        return nullptr;
    // Owned before loading, so each later exit releases it. Loading reports no failure: damaged
    // data can leave an object with few entries or none, and a non-null result does not promise
    // any.
    ExifDataPtr owned(data, ExifFree{});
    exif_data_load_data(data, reinterpret_cast<const unsigned char *>(segment.constData()),
                        static_cast<unsigned int>(segment.size()));
    return owned;
#else
    Q_UNUSED(bytes);
    return nullptr;
#endif
}

PhotoDataScan scanExifData(const ExifDataPtr &exif)
{
    PhotoDataScan scan;
#ifdef VELMINA_HAVE_LIBEXIF
    if (!exif)
        return scan;
    ExifData *data = exif.get();
    if (ExifContent *gps = data->ifd[EXIF_IFD_GPS]; gps && gps->count > 0)
        record(scan, PhotoData::location, l10n::tr(QStringLiteral("Записано место съёмки")));
    QStringList device;
    for (const int tag : {kMakeTag, kModelTag})
        if (ExifEntry *entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], ExifTag(tag))) {
            // A model equal to the make is not repeated: "Cam" and "Cam" give "Cam". Only whole
            // texts are compared, so "Cam" and "Cam 5" give "Cam Cam 5".
            const QString text = entryText(entry);
            if (!text.isEmpty() && !device.contains(text))
                device.append(text);
        }
    if (!device.isEmpty())
        record(scan, PhotoData::device, device.join(QLatin1Char(' ')));
    for (const ExifIfd ifd : {EXIF_IFD_0, EXIF_IFD_EXIF}) {
        ExifContent *content = data->ifd[ifd];
        if (!content)
            continue;
        for (unsigned int i = 0; i < content->count; ++i) {
            ExifEntry *entry = content->entries[i];
            if (!entry || isStructuralTag(entry->tag))
                continue;
            switch (kindOfTag(entry->tag)) {
            case PhotoData::date:
                if (!recorded(scan, PhotoData::date)) {
                    const QString value = entryText(entry);
                    // Date tags also cover short values such as an offset "+03:00", six characters
                    // long. They are passed over without being recorded, so a full date further on
                    // can still be taken.
                    if (value.size() >= 10)
                        record(scan, PhotoData::date, dateText(value));
                }
                break;
            case PhotoData::device:
                record(scan, PhotoData::device, l10n::tr(QStringLiteral("Данные камеры")));
                break;
            default:
                record(scan, PhotoData::other, l10n::tr(QStringLiteral("Настройки съёмки и подписи")));
                break;
            }
        }
    }
#else
    Q_UNUSED(exif);
#endif
    return scan;
}

PhotoDataScan scanPhotoData(const QByteArray &bytes)
{
    // A failure gives the same empty scan as a photo without metadata; callers cannot tell the two
    // apart.
    try {
        return scanExifData(readJpegExif(bytes));
    } catch (...) {
        return {};
    }
}

PhotoDataScan scanPhotoFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return scanPhotoData(file.readAll());
}

ExifDataPtr copyPhotoMetadata(const ExifDataPtr &source, const QList<PhotoData> &removal)
{
#ifdef VELMINA_HAVE_LIBEXIF
    if (!source)
        return nullptr;
    ExifData *copy = rawExifData();
    if (!copy)
        return nullptr;
    ExifDataPtr owned(copy, ExifFree{});
    // Entries are copied byte for byte, so they keep the source's order.
    exif_data_set_byte_order(copy, exif_data_get_byte_order(source.get()));
    ExifMem *mem = exif_mem_new_default();
    bool any = false;
    // The byte order was set while the copy was still empty, since libexif swaps the bytes of
    // entries already present when the order changes. Only the main, Exif and GPS directories are
    // visited, so the source's thumbnail and its directory stay behind.
    for (const ExifIfd ifd : {EXIF_IFD_0, EXIF_IFD_EXIF}) {
        ExifContent *from = source->ifd[ifd];
        for (unsigned int i = 0; from && i < from->count; ++i) {
            const ExifEntry *entry = from->entries[i];
            if (!entry || isNeverCopiedTag(entry->tag) || hasKind(removal, kindOfTag(entry->tag)))
                continue;
            copyEntry(mem, copy->ifd[ifd], entry);
            any = true;
        }
    }
    // GPS entries are kept or dropped as a whole. Their small tag numbers are not meant for
    // kindOfTag, which would call them other.
    if (!hasKind(removal, PhotoData::location)) {
        ExifContent *from = source->ifd[EXIF_IFD_GPS];
        for (unsigned int i = 0; from && i < from->count; ++i)
            if (from->entries[i]) {
                copyEntry(mem, copy->ifd[EXIF_IFD_GPS], from->entries[i]);
                any = true;
            }
    }
    // Each entry holds its own reference to the allocator, so releasing this one leaves the copies
    // intact.
    exif_mem_unref(mem);
    return any ? owned : nullptr;
#else
    Q_UNUSED(source);
    Q_UNUSED(removal);
    return nullptr;
#endif
}

QByteArray exifPayload(const ExifDataPtr &exif)
{
#ifdef VELMINA_HAVE_LIBEXIF
    if (!exif)
        return {};
    unsigned char *buffer = nullptr;
    unsigned int size = 0;
    exif_data_save_data(exif.get(), &buffer, &size);
    QByteArray payload;
    // The saved block already starts with the "Exif" header. One over 65533 bytes is dropped
    // whole, since cutting it would break its offsets.
    if (buffer && size > 0 && qsizetype(size) <= kMaxSegmentPayload)
        payload = QByteArray(reinterpret_cast<const char *>(buffer), qsizetype(size));
    std::free(buffer);
    return payload;
#else
    Q_UNUSED(exif);
    return {};
#endif
}

QByteArray jpegWithExif(const QByteArray &jpeg, const QByteArray &payload)
{
    if (payload.isEmpty() || jpeg.size() < 2 || payload.size() > kMaxSegmentPayload)
        return jpeg;
    QByteArray out;
    out.reserve(jpeg.size() + payload.size() + 4);
    out.append(jpeg.left(2));
    out.append(char(0xff)).append(char(0xe1));
    QByteArray length(2, '\0');
    // A 100-byte payload gets the length 102, and the file grows by 104 bytes with the marker.
    // Segments already in the JPEG follow the new one, which exifSegmentOf therefore meets first.
    qToBigEndian(quint16(payload.size() + 2), length.data());
    out.append(length).append(payload).append(jpeg.mid(2));
    return out;
}

QByteArray pngWithExif(const QByteArray &png, const QByteArray &payload)
{
    // The signature (8) and the IHDR chunk (4 length, 4 type, 13, 4 CRC).
    constexpr qsizetype kAfterHeader = 8 + 25;
    if (payload.size() <= qsizetype(sizeof kExifHeader) || png.size() < kAfterHeader ||
        png.mid(12, 4) != QByteArrayLiteral("IHDR"))
        return png;
    // An eXIf chunk holds the bare TIFF structure, so the six header bytes go. The CRC covers type
    // and data, while the length counts data alone: a 106-byte payload gives a length of 100 and a
    // 112-byte chunk.
    const QByteArray body = QByteArrayLiteral("eXIf") + payload.mid(sizeof kExifHeader);
    QByteArray chunk = bigEndian32(quint32(body.size() - 4)) + body + bigEndian32(pngCrc(body));
    return png.left(kAfterHeader) + chunk + png.mid(kAfterHeader);
}

void mergeScan(PhotoDataScan &into, const PhotoDataScan &more)
{
    // `into` grows during the loop, so a kind that occurs twice in `more` is also added once.
    for (const auto &entry : more)
        if (std::none_of(into.begin(), into.end(), [&entry](const auto &found) { return found.first == entry.first; }))
            into.push_back(entry);
}

QString foundSummary(const PhotoDataScan &found)
{
    if (found.empty())
        return l10n::tr(QStringLiteral("Скрытых данных не нашли"));
    QStringList labels;
    for (const auto &entry : found)
        labels.append(photoDataTitle(entry.first).toLower());
    return l10n::trFormat(QStringLiteral("Нашли: {0}"), {labels.join(QStringLiteral(", "))});
}

} // namespace velmina::photo_privacy
