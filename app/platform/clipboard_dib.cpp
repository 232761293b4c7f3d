/*
 * Turns clipboard data into picture bytes. readClipboardImage fetches the application's clipboard
 * data and clipboardImageOf picks the best form: an untouched JPEG, else a DIB, else the image Qt
 * offers, the last two saved as PNG. A DIB goes through dibLayout, which finds where the pixels
 * start, and clipboardDibToBmp, which puts a file header in front for Qt's BMP reader.
 */
#include "platform/clipboard_dib.h"

#include <QtCore/QBuffer>
#include <QtCore/QMimeData>
#include <QtCore/QtEndian>
#include <QtGui/QClipboard>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>

#include <limits>

namespace velmina {

namespace {

constexpr quint64 kFileHeader = 14;
constexpr quint64 kInfoHeader = 40;

quint32 u32At(const QByteArray &bytes, qsizetype at) { return qFromLittleEndian<quint32>(bytes.constData() + at); }
quint16 u16At(const QByteArray &bytes, qsizetype at) { return qFromLittleEndian<quint16>(bytes.constData() + at); }

} // namespace

std::optional<DibLayout> dibLayout(const QByteArray &dib)
{
    const quint64 length = quint64(dib.size());
    // The read helpers check no bounds, so this must come first: the furthest read below ends at
    // byte 36.
    if (length < kInfoHeader)
        return std::nullopt;
    DibLayout layout;
    layout.headerSize = u32At(dib, 0);
    layout.bitCount = u16At(dib, 14);
    layout.compression = u32At(dib, 16);
    const quint32 colorsUsed = u32At(dib, 32);
    // Older headers (12 bytes) lay their fields out differently: refused.
    if (layout.headerSize < kInfoHeader || layout.headerSize > length)
        return std::nullopt;
    // With no count given, a depth up to 8 bits means a full palette. For 8 bits that is 256
    // entries of 4 bytes, so the pixels start at 14 + 40 + 1024 = 1078; for 24 bits there is none
    // and they start at 54.
    if (colorsUsed != 0)
        layout.paletteEntries = colorsUsed;
    else if (layout.bitCount <= 8)
        layout.paletteEntries = quint64(1) << layout.bitCount;
    // Only a plain 40-byte header has its colour masks behind it; a longer one holds them within
    // headerSize, and counting them again would shift the pixels.
    if (layout.headerSize == kInfoHeader)
        layout.maskBytes = layout.compression == 3 ? 12 : layout.compression == 6 ? 16 : 0;
    // At most 2^32 + 14 + 16 + 4 × 2^32: no overflow in 64 bits.
    layout.pixelDataOffset = kFileHeader + layout.headerSize + layout.maskBytes + 4 * layout.paletteEntries;
    if (length < layout.pixelDataOffset - kFileHeader)
        return std::nullopt;
    return layout;
}

std::optional<QByteArray> clipboardDibToBmp(const QByteArray &dib)
{
    const std::optional<DibLayout> layout = dibLayout(dib);
    if (!layout)
        return std::nullopt;
    const quint64 fileSize = quint64(dib.size()) + kFileHeader;
    if (fileSize > std::numeric_limits<quint32>::max())
        return std::nullopt;
    QByteArray bmp(qsizetype(kFileHeader), '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    qToLittleEndian<quint32>(quint32(fileSize), bmp.data() + 2);
    // The cast loses nothing: dibLayout made sure that the offset is at most fileSize, which fits
    // 32 bits. Bytes 6 to 9, the reserved fields, stay zero.
    qToLittleEndian<quint32>(quint32(layout->pixelDataOffset), bmp.data() + 10);
    bmp.append(dib);
    return bmp;
}

std::optional<QByteArray> readClipboardImage()
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    const QMimeData *data = clipboard ? clipboard->mimeData() : nullptr;
    if (!data)
        return std::nullopt;
    return clipboardImageOf(*data);
}

std::optional<QByteArray> clipboardImageOf(const QMimeData &clipboard)
{
    const QMimeData *data = &clipboard;
    // Only bytes that are a JPEG from their first marker on: what goes is
    // checked again by the photo preparation, which decodes it.
    for (const char *format : {"image/jpeg", "image/jpg", "application/x-qt-windows-mime;value=\"JFIF\""}) {
        if (!data->hasFormat(QLatin1String(format)))
            continue;
        const QByteArray jpeg = data->data(QLatin1String(format));
        if (jpeg.startsWith("\xff\xd8\xff"))
            return jpeg;
    }
    QImage image;
    for (const char *format : {"application/x-qt-windows-mime;value=\"DIBV5\"",
                               "application/x-qt-windows-mime;value=\"DIB\""}) {
        if (!data->hasFormat(QLatin1String(format)))
            continue;
        if (const std::optional<QByteArray> bmp = clipboardDibToBmp(data->data(QLatin1String(format))))
            image.loadFromData(*bmp, "BMP");
        // The first DIB format present decides, even if it did not decode; a null image then falls
        // through to the platform's own below.
        break;
    }
    if (image.isNull() && data->hasImage())
        image = qvariant_cast<QImage>(data->imageData());
    if (image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || png.isEmpty())
        return std::nullopt;
    return png;
}

} // namespace velmina
