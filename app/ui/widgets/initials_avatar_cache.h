#pragma once

// The initials avatars a list paints on every repaint, kept as pictures in
// device pixels: drawing one afresh shapes its letters and clips to its
// circle, a third of a chat row's paint. A picture is keyed by everything it
// is drawn from (what `paintInitialsAvatar` gives as its key, the size and
// the pixel ratio), so a changed name, colour, theme, size or ratio draws a
// new one; the least recently painted go first once they hold more than
// `bytes` (4 MB: about 330 of a chat row's at a ratio of 1, 80 at 2). One
// a list, owned by the view that paints it.

#include <QtCore/QCache>
#include <QtCore/QString>
#include <QtGui/QImage>

#include <functional>

class QPainter;
class QRectF;

namespace velmina {

class InitialsAvatarCache {
public:
    explicit InitialsAvatarCache(qsizetype bytes = 4 * 1024 * 1024);

    // Paints the square from the picture kept under `key`, drawing it with
    // `draw` (into a square at 0, 0 of the same size) when none is. False,
    // with nothing painted, where a picture would not land on whole device
    // pixels or the painter blends it otherwise than one drawing would.
    bool paint(QPainter &painter, const QRectF &square, const QString &key,
               const std::function<void(QPainter &, const QRectF &)> &draw);

    int size() const { return static_cast<int>(m_pictures.size()); }
    // Pictures drawn since the start.
    int drawn() const { return m_drawn; }

private:
    QCache<QString, QImage> m_pictures;
    int m_drawn = 0;
};

} // namespace velmina
