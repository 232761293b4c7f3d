/*
 * Turns a byte count into display text, scaled to the largest binary unit it reaches, up to GB; a
 * negative count stays in plain bytes.
 */
#include "utils/byte_size.h"

namespace velmina {

QString formatByteSize(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    const double size = double(bytes);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg(size / 1024.0, 0, 'f', 1);
    if (bytes < 1024LL * 1024 * 1024)
        return QStringLiteral("%1 MB").arg(size / (1024.0 * 1024.0), 0, 'f', 1);
    return QStringLiteral("%1 GB").arg(size / (1024.0 * 1024.0 * 1024.0), 0, 'f', 1);
}

} // namespace velmina
