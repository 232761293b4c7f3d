/*
 * Plays a short particle animation over a window and then removes itself. show places a square on
 * the root widget, builds the burst there and enters it in a map keyed by that root. The
 * constructor does the costly work once: mood, particles, tinted atlas and centre emoji. After
 * that a repeating timer only asks for repaints, and paintFrame computes each picture from the
 * progress value, with no motion carried between frames, so a dropped frame causes no drift.
 */
#include "ui/bubbles/reaction_burst.h"

#include "ui/widgets/animated_emoji.h"

#include "theme/text_style.h"
#include "ui/layout/overlay_host.h"

#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtGui/QPainterPath>
#include <QtGui/QRadialGradient>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>

namespace velmina {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr int kCell = 56;
constexpr Duration kBurstFrame = std::chrono::milliseconds(16);

// The values are QPointers, so an entry whose burst is already destroyed reads as null instead of
// dangling.
QHash<const QWidget *, QPointer<ReactionBurst>> &burstsByRoot()
{
    static QHash<const QWidget *, QPointer<ReactionBurst>> bursts;
    return bursts;
}

double burstClamp01(double v)
{
    return std::clamp(v, 0.0, 1.0);
}

// Fast start, slow end: 0.5 gives 0.875. The easing helpers do not clamp, so callers pass values
// in 0..1.
double burstEaseOutCubic(double t)
{
    return 1 - std::pow(1 - t, 3);
}

double burstEaseInCubic(double t)
{
    return t * t * t;
}

double burstEaseOut(double t)
{
    // The toolkit's plain ease-out.
    return 1 - (1 - t) * (1 - t);
}

BurstSprite moodSprite(ReactionMood mood)
{
    switch (mood) {
    case ReactionMood::love:
        return BurstSprite::heart;
    case ReactionMood::party:
        return BurstSprite::ribbon;
    case ReactionMood::nature:
    case ReactionMood::calm:
        return BurstSprite::glow;
    case ReactionMood::fire:
    case ReactionMood::magic:
    case ReactionMood::joy:
        return BurstSprite::star;
    }
    return BurstSprite::star;
}

// Draws five cells side by side, 280 x 56 px. Their order must match the numbers of BurstSprite,
// because paintFrame turns the enum value straight into a column.
QImage whiteAtlasRow(const QString &emoji)
{
    QImage row(5 * kCell, kCell, QImage::Format_ARGB32_Premultiplied);
    row.fill(Qt::transparent);
    QPainter p(&row);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // 0: the emoji in its own colours (its copies fly untinted): a text
    // font draws a heart as a black outline glyph.
    QFont font = p.font();
    font.setFamilies(emojiFallbackFamilies());
    font.setPixelSize(int(std::lround(41.44)));
    p.setFont(font);
    p.drawText(QRectF(0, 0, kCell, kCell), Qt::AlignCenter, emoji);
    // 1: a soft disc.
    QRadialGradient glow(QPointF(84, 28), 26);
    glow.setColorAt(0, Qt::white);
    glow.setColorAt(0.38, QColor(255, 255, 255, 230));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawEllipse(QPointF(84, 28), 26, 26);
    p.setBrush(Qt::white);
    // 2: a four-pointed star.
    {
        const QPointF c(140, 28);
        QPainterPath star;
        star.moveTo(c + QPointF(0, -25));
        // Each turn adds one side. For k = 1 it ends at angle 0, the right tip 25 px out, and its
        // control point at -45 degrees, 5 px from the centre, pulls the side inwards. k = 4 ends
        // at the top and closes the star.
        for (int k = 1; k <= 4; ++k) {
            const double end = k * kPi / 2 - kPi / 2;
            const double control = end - kPi / 4;
            star.quadTo(c + QPointF(5 * std::cos(control), 5 * std::sin(control)),
                        c + QPointF(25 * std::cos(end), 25 * std::sin(end)));
        }
        p.drawPath(star);
    }
    // 3: a heart.
    {
        const QPointF c(196, 30);
        QPainterPath heart;
        heart.moveTo(c + QPointF(0, 18));
        heart.cubicTo(c + QPointF(-32, -4), c + QPointF(-18, -26), c + QPointF(0, -10));
        heart.cubicTo(c + QPointF(18, -26), c + QPointF(32, -4), c + QPointF(0, 18));
        p.drawPath(heart);
    }
    // 4: a ribbon.
    p.drawRoundedRect(QRectF(252 - 10, 28 - 23, 20, 46), 9, 9);
    return row;
}

} // namespace

// The match is on the exact string, so the red heart is listed with and without its variation
// selector. An unlisted emoji gets joy.
ReactionMood reactionMoodOf(const QString &emoji)
{
    static const QHash<QString, ReactionMood> moods = [] {
        QHash<QString, ReactionMood> out;
        const auto put = [&](ReactionMood mood, std::initializer_list<const char *> list) {
            for (const char *e : list)
                out.insert(QString::fromUtf8(e), mood);
        };
        put(ReactionMood::love, {"❤️", "❤", "😍", "😘", "🥰", "💋", "💔", "🫶", "💜", "🖤", "🤍"});
        put(ReactionMood::fire, {"🔥", "😡", "😤", "🤯", "😈", "❌"});
        put(ReactionMood::party, {"🎉", "🥳", "🎁", "👏", "🤩", "🌈", "💯", "🤝", "✅"});
        put(ReactionMood::magic, {"⭐", "💎", "⚡", "🌙", "🙏", "😇", "😮", "😱", "👀"});
        put(ReactionMood::nature, {"🍀", "🌸", "💚", "💛", "☀️", "☕"});
        put(ReactionMood::calm, {"😢", "😭", "💙", "😴", "👎", "🫥", "🤔"});
        return out;
    }();
    return moods.value(emoji, ReactionMood::joy);
}

// The palettes are function statics, so the returned reference stays valid. paintFrame reads
// entries 0 and 1, so a palette needs at least two colours; the sizes differ, with four for party
// and three for the others.
const std::vector<QColor> &reactionMoodPalette(ReactionMood mood)
{
    static const std::vector<QColor> love{QColor(255, 77, 109), QColor(255, 143, 171), QColor(255, 200, 221)};
    static const std::vector<QColor> fire{QColor(255, 120, 0), QColor(255, 196, 0), QColor(255, 72, 48)};
    static const std::vector<QColor> party{QColor(255, 190, 11), QColor(58, 134, 255), QColor(255, 0, 110),
                                           QColor(131, 56, 236)};
    static const std::vector<QColor> magic{QColor(155, 93, 229), QColor(0, 187, 249), QColor(254, 228, 64)};
    static const std::vector<QColor> nature{QColor(56, 176, 0), QColor(255, 209, 102), QColor(255, 143, 171)};
    static const std::vector<QColor> calm{QColor(72, 149, 239), QColor(144, 224, 239), QColor(202, 240, 248)};
    static const std::vector<QColor> joy{QColor(255, 190, 11), QColor(251, 86, 7), QColor(58, 134, 255)};
    switch (mood) {
    case ReactionMood::love:
        return love;
    case ReactionMood::fire:
        return fire;
    case ReactionMood::party:
        return party;
    case ReactionMood::magic:
        return magic;
    case ReactionMood::nature:
        return nature;
    case ReactionMood::calm:
        return calm;
    case ReactionMood::joy:
        return joy;
    }
    return joy;
}

BurstGroups burstGroups(bool lite)
{
    const double f = lite ? 0.5 : 1;
    // Lite halves the groups: 34, 10, 14 and 18 become 17, 5, 7 and 9. The floor of 1 keeps the
    // counts usable as divisors when makeBurstParticles spaces the angles.
    const auto n = [f](int full) { return std::max(1, int(std::lround(full * f))); };
    return {n(34), n(10), n(14), n(18)};
}

// Sets the starting parameters only; nothing moves here. Delays and lives are in seconds, angles
// in radians with y pointing down, speeds in pixels per second, and paintFrame derives the
// positions from them.
std::vector<BurstParticle> makeBurstParticles(ReactionMood mood, bool expanded, bool lite)
{
    // A compact fire burst, for example, is seeded with 1 * 97 + 5 = 102. All random values come
    // from this one engine in order, so adding or moving a draw changes the values drawn after it.
    std::mt19937 engine(unsigned(int(mood) * 97 + (expanded ? 13 : 5)));
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const std::vector<QColor> &palette = reactionMoodPalette(mood);
    std::uniform_int_distribution<int> pickOne(0, int(palette.size()) - 1);
    const auto r = [&] { return unit(engine); };
    const auto pick = [&] { return pickOne(engine); };
    const double k = expanded ? 1.12 : 1;
    const BurstSprite own = moodSprite(mood);
    const BurstGroups groups = burstGroups(lite);
    std::vector<BurstParticle> out;
    out.reserve(std::size_t(groups.spray + groups.copies + groups.risers + groups.twinkles));
    for (int i = 0; i < groups.spray; ++i) {
        BurstParticle p;
        p.sprite = i % 3 == 0 ? BurstSprite::star : own;
        p.colour = pick();
        p.delay = 0.05 + 0.11 * r();
        p.life = 1.1 + 0.8 * r();
        // Even spacing plus a jitter of up to 0.12 rad either way. With 34 particles the step is
        // about 0.185 rad, so neighbours can even swap places.
        p.angle = i * 2 * kPi / groups.spray - 0.12 + 0.24 * r();
        p.speed = (260 + 380 * r()) * k;
        p.drag = 2.6 + 0.8 * r();
        p.gravity = mood == ReactionMood::fire ? -26 : 55 + 65 * r();
        p.wobble = 2 + 7 * r();
        p.size = 0.22 + (p.sprite == BurstSprite::ribbon ? 0.34 : 0.28) * r();
        p.spin = -5 + 10 * r();
        out.push_back(p);
    }
    for (int i = 0; i < groups.copies; ++i) {
        BurstParticle p;
        // The colour stays at -1, which selects the untinted row. In the tinted rows the emoji
        // cell is just a flat silhouette.
        p.sprite = BurstSprite::emoji;
        p.delay = 0.08 + 0.14 * r();
        p.life = 1.3 + 0.7 * r();
        p.angle = i * 2 * kPi / groups.copies + 0.1 + 0.35 * r();
        p.speed = (320 + 200 * r()) * k;
        p.drag = 2.5 + 0.5 * r();
        p.gravity = 10 + 36 * r();
        p.wobble = 4 + 8 * r();
        p.size = 0.4 + 0.34 * r();
        p.spin = -1.4 + 2.8 * r();
        out.push_back(p);
    }
    for (int i = 0; i < groups.risers; ++i) {
        BurstParticle p;
        const bool odd = i % 2 == 1;
        p.sprite = odd ? own : BurstSprite::emoji;
        if (odd)
            p.colour = pick();
        p.delay = 0.7 + 0.085 * i;
        p.life = 1.05 + 0.4 * r();
        p.angle = -kPi / 2 - 0.3 + 0.6 * r();
        p.speed = (150 + 80 * r()) * k;
        p.drag = 0.9 + 0.4 * r();
        p.gravity = 0;
        p.wobble = (14 + 16 * r()) * (odd ? -1 : 1);
        p.size = 0.32 + 0.34 * r();
        p.spin = -0.8 + 1.6 * r();
        // Drawn in its own statement: C++ leaves the evaluation order of two arguments open, so
        // two draws inside one QPointF call could swap between compilers.
        const double ox = -46 + 92 * r();
        p.origin = QPointF(ox, 8 + 26 * r());
        out.push_back(p);
    }
    for (int i = 0; i < groups.twinkles; ++i) {
        BurstParticle p;
        const double theta = 2 * kPi * r();
        const double rho = (48 + 64 * r()) * k;
        p.colour = i % 2 == 1 ? pick() : -1;
        p.sprite = BurstSprite::star;
        p.delay = 0.3 + 1.8 * r();
        p.life = 0.4 + 0.35 * r();
        p.angle = 0;
        // A speed of exactly 0 also makes paintFrame choose the sine fade for twinkles. The drag
        // must still not be 0, because it is a divisor there.
        p.speed = 0;
        p.drag = 1;
        p.gravity = -12;
        p.wobble = 0;
        p.size = 0.2 + 0.26 * r();
        p.spin = -1.6 + 3.2 * r();
        p.origin = QPointF(rho * std::cos(theta), 0.84 * rho * std::sin(theta) - 18);
        out.push_back(p);
    }
    return out;
}

std::optional<BurstPlacement> placeReactionBurst(QSizeF overlay, QPointF point, bool expanded)
{
    // A NaN would pass through the clamps below unchanged, so it is turned away here.
    if (!std::isfinite(point.x()) || !std::isfinite(point.y()) || overlay.isEmpty())
        return std::nullopt;
    const double w = overlay.width();
    const double h = overlay.height();
    const double side = std::min(expanded ? 460.0 : 400.0, 1.25 * w);
    const double margin = std::min(w / 2, 76.0);
    // std::clamp needs its bounds in order: margin is at most half the width, and at a height of
    // 200 the y range becomes 120..120 instead of 120..110. With w = 360 and a compact burst, a
    // point at x = 20 gives centre 76, a square from -124 to 276 and an x offset of -56.
    const QPointF centre(std::clamp(point.x(), margin, w - margin), std::clamp(point.y(), 120.0, std::max(h - 90, 120.0)));
    return BurstPlacement{QRectF(centre.x() - side / 2, centre.y() - side / 2, side, side), point - centre};
}

ReactionBurst *ReactionBurst::current(const QWidget *root)
{
    return burstsByRoot().value(root).data();
}

// Returns nullptr when no burst is started. The widget is a child of the root and also deletes
// itself at the end, so a caller must not count on the pointer staying valid.
ReactionBurst *ReactionBurst::show(QWidget *context, const QString &emoji, std::optional<QPoint> globalPos,
                                   bool expanded, Clock &clock, bool lite, bool motionAllowed)
{
    if (!context || !context->isVisible() || !motionAllowed)
        return nullptr;
    OverlayHost *host = OverlayHost::of(context);
    QWidget *root = host ? host->root() : context->window();
    if (!root || root->size().isEmpty())
        return nullptr;
    const QPoint global = globalPos.value_or(context->mapToGlobal(context->rect().center()));
    const std::optional<BurstPlacement> placed = placeReactionBurst(root->size(), root->mapFromGlobal(global), expanded);
    if (!placed)
        return nullptr;
    // One burst a window: a new one takes the old one's place at once.
    if (ReactionBurst *old = current(root))
        delete old;
    auto *burst = new ReactionBurst(emoji, expanded, lite, placed->offset, clock, root);
    burst->setGeometry(placed->square.toAlignedRect());
    // Qualified, because the static show of this class hides QWidget::show.
    burst->QWidget::show();
    burst->raise();
    burstsByRoot().insert(root, burst);
    return burst;
}

// The clock is kept by reference and has to outlive the widget. m_start is taken before the images
// are rendered, so rendering time counts as animation time.
ReactionBurst::ReactionBurst(const QString &emoji, bool expanded, bool lite, QPointF offset, Clock &clock,
                             QWidget *parent)
    : QWidget(parent), m_emoji(emoji), m_expanded(expanded), m_lite(lite), m_offset(offset), m_clock(clock),
      m_start(clock.monotonic()), m_mood(reactionMoodOf(emoji))
{
    setObjectName(QStringLiteral("reaction-burst"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    m_particles = makeBurstParticles(m_mood, expanded, lite);
    m_fragments.reserve(m_particles.size());
    // The atlas: white sprites, then one row per palette colour.
    const QImage white = whiteAtlasRow(emoji);
    const std::vector<QColor> &palette = reactionMoodPalette(m_mood);
    m_atlas = QImage(white.width(), kCell * int(1 + palette.size()), QImage::Format_ARGB32_Premultiplied);
    m_atlas.fill(Qt::transparent);
    {
        QPainter p(&m_atlas);
        p.drawImage(0, 0, white);
        for (std::size_t i = 0; i < palette.size(); ++i) {
            QImage tinted = white;
            QPainter t(&tinted);
            // SourceIn keeps the sprites' alpha and replaces their colour, so one fill tints all
            // five cells and the soft edges survive.
            t.setCompositionMode(QPainter::CompositionMode_SourceIn);
            t.fillRect(tinted.rect(), palette[i]);
            t.end();
            p.drawImage(0, kCell * int(i + 1), tinted);
        }
    }
    m_atlasPixmap = QPixmap::fromImage(m_atlas);
    // The centre emoji, drawn once at twice its size (colour emoji glyphs
    // are slow to draw every frame); it pops to at most about 1.3 times.
    const double size = expanded ? 108 : 84;
    m_centre = QImage(int(2 * size), int(2 * size), QImage::Format_ARGB32_Premultiplied);
    m_centre.fill(Qt::transparent);
    {
        QPainter p(&m_centre);
        QFont font = p.font();
        font.setFamilies(emojiFallbackFamilies());
        font.setPixelSize(int(2 * size * 0.8));
        p.setFont(font);
        p.drawText(QRectF(m_centre.rect()), Qt::AlignCenter, emoji);
    }
    // Without both services m_centrePlayer stays null and paintFrame falls back to the still
    // image.
    if (const AnimatedEmojiServices services = animatedEmojiServicesOf(parent); services.library && services.ticker)
        m_centrePlayer = std::make_unique<AnimatedReactionEmoji>(
            services, AnimatedReactionEmoji::Inputs{.emoji = emoji, .playToken = QStringLiteral("burst"),
                                                    .enabled = true, .autoplay = true, .loop = true, .size = size});
    m_ticker = m_clock.repeating(kBurstFrame, [this] { tick(); });
}

ReactionBurst::~ReactionBurst()
{
    // erase returns the following iterator, and end() is asked for again each turn because an
    // erase may change it.
    for (auto it = burstsByRoot().begin(); it != burstsByRoot().end();)
        it = it.value() == this || !it.value() ? burstsByRoot().erase(it) : std::next(it);
}

double ReactionBurst::progress() const
{
    return burstClamp01(double((m_clock.monotonic() - m_start).count()) / double(kLength.count()));
}

void ReactionBurst::tick()
{
    update();
    if (progress() >= 1) {
        // This runs inside the widget's own timer callback, so deletion is left to the event loop.
        // Until then the reset stops further ticks and hide takes the burst off the screen.
        m_ticker.reset();
        deleteLater();
        hide();
    }
}

void ReactionBurst::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintFrame(painter, progress());
}

void ReactionBurst::paintFrame(QPainter &painter, double v)
{
    // Seconds since the start, as kLength is three seconds. The particle delays and the ring times
    // use the same unit.
    const double t = 3 * v;
    const double side = width();
    const QPointF o(width() / 2.0, height() / 2.0 - 10);
    const std::vector<QColor> &palette = reactionMoodPalette(m_mood);
    // Only the rings' strokes are smoothed. The glow fades to nothing at its
    // edge, and the sprites and the emoji are pictures: smoothed edges would
    // send each of them down the rasterizer's path for shapes with a picture
    // brush, which made a frame cost several times its budget.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // The glow.
    if (!m_lite) {
        // a rises over the first 0.28 s; b stays at 1 until 1.6 s and reaches 0 at 2.7 s. At 2.15
        // s b is 0.5, so the alpha c is 0.21, half of its peak.
        const double a = burstClamp01(t / 0.28);
        const double b = burstClamp01((2.7 - t) / 1.1);
        const double c = burstEaseOut(a) * 0.42 * b;
        if (c > 0.004) {
            const double radius = side * (0.22 + 0.07 * a) * (1 + 0.05 * std::sin(5 * t));
            QRadialGradient glow(o, radius);
            QColor c0 = palette[0], c1 = palette[1], c2 = palette[1];
            c0.setAlphaF(c);
            c1.setAlphaF(0.4 * c);
            c2.setAlphaF(0);
            glow.setColorAt(0, c0);
            glow.setColorAt(0.55, c1);
            glow.setColorAt(1, c2);
            painter.setPen(Qt::NoPen);
            painter.setBrush(glow);
            painter.drawEllipse(o, radius, radius);
        }
    }
    // Two rings.
    struct Ring {
        QColor colour;
        double start, length, reach;
    };
    painter.setRenderHint(QPainter::Antialiasing);
    for (const Ring &ring : {Ring{palette[0], 0.03, 0.62, 0.36 * side}, Ring{palette[1], 0.13, 0.8, 0.46 * side}}) {
        const double p = (t - ring.start) / ring.length;
        if (p <= 0 || p >= 1)
            continue;
        // Halfway, p = 0.5 gives e = 0.875: the ring is close to its full radius while its stroke
        // has thinned from 9.4 to about 1.5 px and its alpha halved to 0.275.
        const double e = burstEaseOutCubic(p);
        QColor colour = ring.colour;
        colour.setAlphaF(0.55 * (1 - p));
        painter.setPen(QPen(colour, 9 * (1 - e) + 0.4));
        painter.setBrush(Qt::NoBrush);
        const double radius = ring.reach * e + 18;
        painter.drawEllipse(o, radius, radius);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The particles, in one call.
    m_fragments.clear();
    for (const BurstParticle &p : m_particles) {
        const double a = t - p.delay;
        if (a <= 0 || a >= p.life)
            continue;
        // The speed decays exponentially, so the distance nears speed / drag and stops growing:
        // 450 px/s with a drag of 3 ends close to 150 px out.
        const double d = (1 - std::exp(-p.drag * a)) * p.speed / p.drag;
        const double x = p.origin.x() + o.x() + d * std::cos(p.angle) + p.wobble * std::sin(4 * a + p.angle);
        const double y = p.origin.y() + o.y() + d * std::sin(p.angle) + p.gravity * a * a;
        const double q = a / p.life;
        // Moving particles grow over the first 16 percent of their life; those without speed swell
        // and shrink on a half sine.
        const double fadeIn = p.speed == 0 ? std::sin(kPi * q) : burstClamp01(q / 0.16);
        // Over the last 38 percent the opacity falls to 0 but the size only to 55 percent. At q =
        // 0.81 fadeOut is 0.5 and the size factor 0.775.
        const double fadeOut = burstClamp01((1 - q) / 0.38);
        const double s = p.size * fadeIn * (0.55 + 0.45 * fadeOut);
        if (s <= 0.004)
            continue;
        const int row = p.colour < 0 ? 0 : 1 + p.colour;
        // A fragment is placed by its centre and takes its rotation in degrees, hence the
        // conversion.
        m_fragments.push_back(QPainter::PixmapFragment::create(
            QPointF(x, y), QRectF(int(p.sprite) * kCell, row * kCell, kCell, kCell), s, s,
            p.spin * a * 180 / kPi, fadeOut));
    }
    m_drawn = int(m_fragments.size());
    if (!m_fragments.empty())
        painter.drawPixmapFragments(m_fragments.data(), int(m_fragments.size()), m_atlasPixmap);

    // The emoji in the middle.
    const double c = 3 * v;
    // A damped spring from 0 that overshoots to about 1.24 near 0.21 s. By 0.9 s the swing left is
    // under one percent, so the cut to 1 does not show.
    const double pop = c >= 0.9 ? 1 : 1 - std::exp(-6.2 * c) * std::cos(12.5 * c);
    const auto beat = [](double u) { return u > 0 && u < 1 ? std::sin(kPi * u) : 0.0; };
    // Two beats, from 1.15 to 1.49 s and from 1.55 to 1.89 s, each adding up to 16 percent to the
    // scale.
    const double beats = beat((c - 1.15) / 0.34) + beat((c - 1.55) / 0.34);
    // The return takes the last 17 percent. At v = 0.915 the eased g is only 0.125; at v = 1 it is
    // 1, so the offset equals m_offset and the scale is 0.22.
    const double g = burstEaseInCubic(burstClamp01((v - 0.83) / 0.17));
    const double h = burstEaseOutCubic(v);
    const double opacity = 1 - burstClamp01((v - 0.93) / 0.07);
    const QPointF rise(0, -30 * h + 5 * std::sin(2.2 * c));
    const QPointF offset = rise + (m_offset - rise) * g;
    const double scale = (pop + 0.16 * beats) * (1 - 0.78 * g);
    const double rotation = 0.16 * std::sin(5.4 * c) * std::exp(-1.1 * c);
    const double size = m_expanded ? 108 : 84;
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    // Uses the true centre and not o, because m_offset was measured from the centre of the square.
    // Translating before rotating and scaling lets the emoji turn about its own middle.
    painter.translate(QPointF(width() / 2.0, height() / 2.0) + offset);
    painter.rotate(rotation * 180 / kPi);
    painter.scale(scale, scale);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_centrePlayer)
        m_centrePlayer->paint(painter, QRectF(-size / 2, -size / 2, size, size));
    else
        painter.drawImage(QRectF(-size / 2, -size / 2, size, size), m_centre);
    painter.restore();
}

} // namespace velmina
