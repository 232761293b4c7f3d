#pragma once

// A device-independent bitmap from the clipboard (another process wrote it)
// turned into a BMP file: the 14-byte file header in front of the DIB.
// Sizes are worked out in 64 bits and checked against the bytes present, so
// no header value can point outside them.

#include <QtCore/QByteArray>
#include <optional>

class QMimeData;

namespace velmina {

struct DibLayout {
    quint32 headerSize = 0;
    quint16 bitCount = 0;
    quint32 compression = 0;
    quint64 paletteEntries = 0;
    quint64 maskBytes = 0;
    quint64 pixelDataOffset = 0; // from the start of the BMP file
};

// None when the bytes are shorter than 40, the header says less than 40 or
// more than the bytes hold, or the header, masks and palette do not fit.
std::optional<DibLayout> dibLayout(const QByteArray &dib);
std::optional<QByteArray> clipboardDibToBmp(const QByteArray &dib);

// The clipboard's picture: a JPEG it holds as it is (a photo copied from a
// viewer keeps its bytes), else its bitmap as PNG: a DIB (V5 first)
// converted as above, else the image the platform offers; none when there
// is none or it does not decode.
std::optional<QByteArray> readClipboardImage();
// The same of given clipboard data.
std::optional<QByteArray> clipboardImageOf(const QMimeData &data);

} // namespace velmina
