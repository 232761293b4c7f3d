/*
 * Wraps checked RGBA rows in a QImage and deep-copies them, so the result outlives the caller's
 * buffer.
 */
#include "services/video_frame_image.h"

namespace velmina {

QImage videoFrameImage(const uchar *rgba, int width, int height, int stride)
{
    if (!rgba || width <= 0 || height <= 0 || stride < width * 4)
        return {};
    return QImage(rgba, width, height, stride, QImage::Format_RGBA8888).copy();
}

} // namespace velmina
