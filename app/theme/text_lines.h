#pragma once

// Text that painted cards and blocks lay out themselves, line by line,
// instead of leaving it to a label.

#include <QtCore/QStringList>
#include <QtGui/QFont>

namespace velmina {

// The base font at a pixel size (rounded, at least 1) and weight.
QFont pixelFont(const QFont &base, double px, QFont::Weight weight);

// Lines of `text` wrapped at `width`, at most `maxLines`, the last of them
// taking the rest of the text, elided. A word wider than the width breaks
// inside itself rather than running past it. None for an empty text or
// no width.
QStringList wrappedLines(const QString &text, const QFont &font, double width, int maxLines);

} // namespace velmina
