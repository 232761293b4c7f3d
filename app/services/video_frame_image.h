#pragma once

#include <QtGui/QImage>

namespace velmina {

// A decoded RGBA frame as an image of its own (the decoder's buffer goes
// back to it right after): what the call's video renderers show.
QImage videoFrameImage(const uchar *rgba, int width, int height, int stride);

} // namespace velmina
