#pragma once

// Whether a picture's source names an animated image: the avatar views keep
// such a picture whole (every frame) instead of a still of it.

#include <QtCore/QString>

namespace velmina {

// A "data:image/gif" or "data:image/webp" text, or a path (of a link: its
// path alone, whatever query or fragment follows) ending in ".gif" or
// ".webp"; blanks around it and letter case do not matter.
bool isAnimatedImageSource(const QString &source);

} // namespace velmina
