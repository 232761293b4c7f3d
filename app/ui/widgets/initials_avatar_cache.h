#pragma once

// The initials avatars a list paints on every repaint, kept as pictures in
// device pixels: drawing one afresh shapes its letters and clips to its
// circle, a third of a chat row's paint. A picture is keyed by everything it
// is drawn from (the letters, the disc, the ink and the font, the size and
// the pixel ratio), so a changed name, colour, theme, size or ratio draws a
// new one; the least recently painted go first once they hold more than
// `bytes` (4 MB: about 330 of a chat row's at a ratio of 1, 80 at 2). The
// badge or presence dot ringed on an avatar's corner is kept the same way
// (a stroked circle was most of an avatar's paint once its initials were
// kept); those few small pictures are held apart, within 256 KB. One a
// list, owned by the view that paints it.

#include "theme/velmina_icons.h"

#include <QtCore/QCache>
#include <QtCore/QHashFunctions>
#include <QtCore/QString>
#include <QtGui/QColor>
#include <QtGui/QFont>
#include <QtGui/QImage>

#include <functional>
#include <optional>

class QPainter;
class QRectF;

namespace velmina {

// What a disc of initials is drawn from, besides its size and pixel ratio:
// compared and hashed as it is, since a list looks one up for every row it
// paints.
struct InitialsAvatarFace {
    QString initials;
    QColor disc;
    QColor ink;
    QFont font; // the application's, before its size and weight are set
    bool operator==(const InitialsAvatarFace &) const = default;
};

inline size_t qHash(const InitialsAvatarFace &face, size_t seed = 0) noexcept
{
    return qHashMulti(seed, face.initials, face.disc.rgba(), face.ink.rgba(), face.font);
}

// What the badge or dot on an avatar's corner is drawn from, besides its
// size and pixel ratio: the ring round it, its fill and the icon on it (a
// dot has none).
struct AvatarMarkFace {
    QColor ring;
    double ringWidth = 0;
    QColor fill;
    std::optional<VelminaIcon> icon{};
    QColor iconColour{};
    bool operator==(const AvatarMarkFace &) const = default;
};

inline size_t qHash(const AvatarMarkFace &face, size_t seed = 0) noexcept
{
    return qHashMulti(seed, face.ring.rgba(), face.ringWidth, face.fill.rgba(),
                      face.icon ? qHash(*face.icon) : 0, face.iconColour.rgba());
}

class InitialsAvatarCache {
public:
    explicit InitialsAvatarCache(qsizetype bytes = 4 * 1024 * 1024);

    // Paints the square from the picture kept for `face`, drawing it with
    // `draw` (into a square at 0, 0 of the same size) when none is. False,
    // with nothing painted, where a picture would not land on whole device
    // pixels or the painter blends it otherwise than one drawing would.
    bool paint(QPainter &painter, const QRectF &square, const InitialsAvatarFace &face,
               const std::function<void(QPainter &, const QRectF &)> &draw);
    bool paint(QPainter &painter, const QRectF &square, const AvatarMarkFace &face,
               const std::function<void(QPainter &, const QRectF &)> &draw);

    // The initials' pictures kept.
    int size() const { return static_cast<int>(m_pictures.size()); }
    // Pictures drawn since the start.
    int drawn() const { return m_drawn; }

private:
    // A picture's key: its face at its size in device pixels and ratio.
    template <typename Face>
    struct Key {
        Face face;
        int width = 0;
        int height = 0;
        double ratio = 1;
        bool operator==(const Key &) const = default;
        friend size_t qHash(const Key &key, size_t seed = 0) noexcept
        {
            return qHashMulti(seed, key.face, key.width, key.height, key.ratio);
        }
    };
    template <typename Face>
    bool paintKept(QCache<Key<Face>, QImage> &pictures, QPainter &painter, const QRectF &square, const Face &face,
                   const std::function<void(QPainter &, const QRectF &)> &draw);

    QCache<Key<InitialsAvatarFace>, QImage> m_pictures;
    QCache<Key<AvatarMarkFace>, QImage> m_marks{256 * 1024};
    int m_drawn = 0;
};

} // namespace velmina
