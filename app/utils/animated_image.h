#pragma once

#include <QtCore/QByteArrayView>

namespace velmina {

// Whether picked bytes carry motion: every GIF does, a WebP with an "ANIM"
// chunk and a PNG with an "acTL" chunk do. Only the chunk headers are read;
// a chunk that runs past the end of the bytes ends the walk.
bool looksAnimatedImage(QByteArrayView bytes);

} // namespace velmina
