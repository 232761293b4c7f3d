// Clipboard bitmaps are written by other processes: no bytes may make the
// conversion read outside them, or give a file whose offsets point past it.

#include "platform/clipboard_dib.h"

#include <QtCore/QBuffer>
#include <QtCore/QtEndian>
#include <QtGui/QImage>
#include <cstdint>
#include <cstdlib>

using namespace velmina;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray dib(reinterpret_cast<const char *>(data), qsizetype(size));
    const std::optional<QByteArray> bmp = clipboardDibToBmp(dib);
    if (!bmp)
        return 0;
    if (bmp->size() != dib.size() + 14 || !bmp->startsWith("BM"))
        std::abort();
    const quint32 offset = qFromLittleEndian<quint32>(bmp->constData() + 10);
    if (offset > quint64(bmp->size()))
        std::abort();
    // The decoder sees only what the checks let through.
    QImage image;
    image.loadFromData(*bmp, "BMP");
    return 0;
}
