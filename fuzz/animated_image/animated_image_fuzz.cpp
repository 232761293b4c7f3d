// Picked files are anything: no chunk length may make the walk read outside
// the bytes or run on without end, and the answer depends on the bytes alone.

#include "utils/animated_image.h"

#include <QtCore/QByteArray>

#include <cstdint>
#include <cstdlib>

using namespace velmina;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const bool animated = looksAnimatedImage(bytes);
    if (size < 12 && animated)
        std::abort();
    if (looksAnimatedImage(QByteArray(bytes)) != animated)
        std::abort();
    return 0;
}
