/*
 * Judges a picture by its source text alone, without loading it.
 */
#include "services/posts/animated_images.h"

#include <QtCore/QUrl>

namespace velmina {

bool isAnimatedImageSource(const QString &source)
{
    const QString text = source.trimmed().toLower();
    if (text.startsWith(QLatin1String("data:image/gif")) || text.startsWith(QLatin1String("data:image/webp")))
        return true;
    // The path drops a query, so "cat.GIF?size=2", lower-cased above, is judged as "cat.gif"; text
    // that does not parse is tested whole.
    const QUrl url(text, QUrl::StrictMode);
    const QString path = url.isValid() ? url.path() : text;
    return path.endsWith(QLatin1String(".gif")) || path.endsWith(QLatin1String(".webp"));
}

} // namespace velmina
