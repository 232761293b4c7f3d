#pragma once

// The burst played when the user adds a reaction: for three seconds a large
// copy of the emoji pops, bounces and rises while rings, a glow and a spray
// of particles in the emoji's mood fly out; at the end the emoji shrinks
// back to where it came from. It lies over the whole window, takes no
// input, and one window shows one burst at a time (a new one replaces it).
//
// Particles are drawn in one drawPixmapFragments call from an atlas of five
// white 56 px sprites, one row per palette colour pre-tinted (Qt has no
// per-fragment colour). Frames follow the injected clock.

#include "utils/clock.h"

#include <QtCore/QPointF>
#include <QtCore/QRectF>
#include <QtGui/QColor>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QWidget>
#include <memory>
#include <optional>
#include <vector>

namespace velmina {

class AnimatedReactionEmoji;

enum class ReactionMood { love, fire, party, magic, nature, calm, joy };

ReactionMood reactionMoodOf(const QString &emoji);
// The mood's colours; the first two colour the rings and the glow.
const std::vector<QColor> &reactionMoodPalette(ReactionMood mood);

enum class BurstSprite { emoji = 0, glow = 1, star = 2, heart = 3, ribbon = 4 };

struct BurstParticle {
    BurstSprite sprite = BurstSprite::star;
    int colour = -1; // index into the palette; -1 for white
    double delay = 0, life = 1, angle = 0, speed = 0, drag = 1, gravity = 0, wobble = 0, size = 0.3, spin = 0;
    QPointF origin;
};

// The groups in order: spray, emoji copies, risers, twinkles. The same mood
// and size always give the same burst.
std::vector<BurstParticle> makeBurstParticles(ReactionMood mood, bool expanded, bool lite);
struct BurstGroups {
    int spray = 0, copies = 0, risers = 0, twinkles = 0;
};
BurstGroups burstGroups(bool lite);

// The burst's square in an overlay of `overlay` for a start at `point`, and
// the offset from its centre back to that point.
struct BurstPlacement {
    QRectF square;
    QPointF offset;
};
std::optional<BurstPlacement> placeReactionBurst(QSizeF overlay, QPointF point, bool expanded);

class ReactionBurst : public QWidget {
    Q_OBJECT
public:
    static constexpr Duration kLength = std::chrono::seconds(3);

    // Starts a burst over the context's window at the global point (none:
    // the context's centre); nothing when motion is off or reduced, or the
    // point is not on a laid-out window.
    static ReactionBurst *show(QWidget *context, const QString &emoji, std::optional<QPoint> globalPos, bool expanded,
                               Clock &clock, bool lite, bool motionAllowed);
    // The burst shown over the window of `root` now.
    static ReactionBurst *current(const QWidget *root);

    ReactionBurst(const QString &emoji, bool expanded, bool lite, QPointF offset, Clock &clock, QWidget *parent);
    ~ReactionBurst() override;

    double progress() const;
    ReactionMood mood() const { return m_mood; }
    const std::vector<BurstParticle> &particles() const { return m_particles; }
    const QImage &atlas() const { return m_atlas; }
    // The emoji in the middle, drawn once at twice its size.
    const QImage &centre() const { return m_centre; }
    // Paints the frame at `progress` (0..1) into a square of this size.
    void paintFrame(QPainter &painter, double progress);
    // The particles drawn by the last frame.
    int drawnLastFrame() const { return m_drawn; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void tick();

    QString m_emoji;
    bool m_expanded;
    bool m_lite;
    QPointF m_offset;
    Clock &m_clock;
    Duration m_start;
    ReactionMood m_mood;
    std::vector<BurstParticle> m_particles;
    QImage m_atlas;
    QPixmap m_atlasPixmap;
    QImage m_centre;
    // Where the window has animated emoji, the centre plays in a loop.
    std::unique_ptr<AnimatedReactionEmoji> m_centrePlayer;
    std::vector<QPainter::PixmapFragment> m_fragments;
    int m_drawn = 0;
    Timer m_ticker;
};

} // namespace velmina
