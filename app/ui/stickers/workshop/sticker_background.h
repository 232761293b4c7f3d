#pragma once

// Background removal of the sticker image editor: a plain function over
// bytes, run on a worker; it shares nothing with the page.

#include <QtCore/QByteArray>
#include <QtCore/QPointF>
#include <optional>

namespace velmina {

inline constexpr int kStickerFrame = 512;

// Clears (alpha 0, colour kept) the one-coloured area reached from `sample`,
// or from the picture's border without one, in a 512 × 512 picture. The
// input comes back unchanged when a sample is not opaque enough or nothing
// matched; none when the bytes do not decode.
std::optional<QByteArray> removeSampledBackground(const QByteArray &pngBytes, std::optional<QPointF> sample);

} // namespace velmina
