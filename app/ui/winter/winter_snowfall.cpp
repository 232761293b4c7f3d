/*
 * Draws falling snow over a parent widget as a sprite layer. refresh() reads the scope, the call
 * and sign-in state and the performance settings, then starts, freezes, fades or removes the snow.
 * Flakes have no stored state: snowFrame() computes all of them from the size, the time and the
 * look, and currentFrame() keeps the result until one of these inputs changes. The same frame
 * serves both the region handed to the sprite layer and the painting, with flake shapes taken from
 * a shared atlas that is drawn on first use.
 */
#include "ui/winter/winter_snowfall.h"

#include "config/performance_settings.h"
#include "theme/theme_scope.h"
#include "ui/winter/winter_clock.h"
#include "ui/winter/winter_theme_scope.h"

#include <QtCore/QEvent>
#include <QtGui/QImage>
#include <QtGui/QPixmap>
#include <QtGui/QRadialGradient>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

namespace velmina {

namespace {

constexpr QRgb kDarkFlake = 0xFFF2FAFF;
constexpr QRgb kLightFlake = 0xFF6E93AB;

// Rounds towards minus infinity, so negative input also lands in 0..1: -0.25 gives 0.75. A flake
// drifting to the left therefore wraps just like one drifting right.
double fracOf(double x) { return x - std::floor(x); }

// Lays out three cells of 36 × 36 px: the soft flake at x = 0 and the two crystals at 36 and 72.
// snowFrame() picks cells by these offsets, so both must change together.
QPixmap drawFlakeAtlas(QRgb color)
{
    QImage atlas(108, 36, QImage::Format_ARGB32_Premultiplied);
    atlas.fill(Qt::transparent);
    QPainter p(&atlas);
    p.setRenderHint(QPainter::Antialiasing);
    // Drawn in white, then coloured whole: every pixel has the flake colour
    // at the cell's own alpha.
    const QColor base = Qt::white;
    QColor soft = base, clear = base;
    soft.setAlpha(0xD9);
    clear.setAlpha(0);
    QRadialGradient fluff(QPointF(18, 18), 17);
    fluff.setColorAt(0, base);
    fluff.setColorAt(0.45, soft);
    fluff.setColorAt(1, clear);
    p.setPen(Qt::NoPen);
    p.setBrush(fluff);
    p.drawEllipse(QPointF(18, 18), 17, 17);
    // Crystals: six arms with one pair of side branches, or two smaller.
    auto crystal = [&p, &base](QPointF centre, std::initializer_list<double> starts, double branch) {
        for (int arm = 0; arm < 6; ++arm) {
            const double a = arm * std::numbers::pi / 3;
            // Arm 0 points straight up, since y grows downwards, and the others follow in steps of
            // 60 degrees. The side vector is at right angles to the arm.
            const QPointF dir(std::sin(a), -std::cos(a)), side(std::cos(a), std::sin(a));
            QPen pen(base, 2.4, Qt::SolidLine, Qt::RoundCap);
            p.setPen(pen);
            p.drawLine(centre, centre + dir * 15);
            pen.setWidthF(1.8);
            p.setPen(pen);
            for (double start : starts) {
                const QPointF from = centre + dir * start;
                p.drawLine(from, from + dir * branch + side * branch);
                p.drawLine(from, from + dir * branch - side * branch);
            }
        }
    };
    crystal(QPointF(54, 18), {9}, 4.6);
    crystal(QPointF(90, 18), {7, 12}, 3.4);
    // SourceIn keeps the alpha already drawn and replaces the colour, so the fill tints the flakes
    // and leaves the gaps clear.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(atlas.rect(), QColor::fromRgb(color));
    p.end();
    return QPixmap::fromImage(atlas);
}

std::optional<QPixmap> &atlasSlot(bool dark)
{
    static std::optional<QPixmap> atlases[2];
    return atlases[dark ? 1 : 0];
}

// Scales the flake count. Normal pressure gives 1.0 if the device is unknown or its class is below
// 5, critical pressure gives 0.5, and everything else gives 0.72, including a class 5 device at
// normal pressure.
double performanceFactor(const PerformanceSettings *performance)
{
    if (!performance)
        return 1.0;
    const RuntimePerformancePressure pressure = performance->runtimePressure();
    const auto &device = performance->deviceInfo();
    if (pressure == RuntimePerformancePressure::normal && (!device || device->performanceClass() < 5))
        return 1.0;
    return pressure == RuntimePerformancePressure::critical ? 0.5 : 0.72;
}

} // namespace

int snowFlakeCount(QSizeF size, WinterSnow snow, double density)
{
    // The count grows with the area only within limits: 1280 × 720 comes to 2.8 and is held at
    // 2.2, while a tiny widget still counts as 0.1. Density is applied after the clamp, so it can
    // go beyond that limit.
    const double area = std::clamp(size.width() * size.height() / 329160.0, 0.1, 2.2);
    return std::max(4, static_cast<int>(std::lround(winterFlakeCount(snow) * density * area)));
}

// A pure function of its arguments: the same time gives the same picture, and any moment can be
// drawn without stepping through those before it.
SnowFrame snowFrame(QSizeF size, double tau, WinterSnow snow, WinterFlake flake, WinterWind wind, bool dark,
                    double density)
{
    SnowFrame frame;
    const double W = size.width(), H = size.height();
    if (W <= 0 || H <= 0)
        return frame;
    const int n = snowFlakeCount(size, snow, density);
    frame.fragments.reserve(n);
    frame.color = dark ? kDarkFlake : kLightFlake;
    const double gust = wind == WinterWind::gusts ? 1 + 0.7 * std::sin(0.45 * tau) + 0.3 * std::sin(1.1 * tau + 2) : 1;
    const double drift = winterDriftSpeed(wind);
    const double fall = snow == WinterSnow::storm ? 1.7 : 1;
    for (int i = 0; i < n; ++i) {
        // Fractions of multiples of fixed constants scatter the flakes evenly and repeatably
        // without a random generator. Flake 0 gets t = 0.11 and a = 0.37; flake 1 gets about 0.865
        // and 0.988. A larger t makes a flake faster, bigger and more opaque, which reads as
        // nearer.
        const double t = fracOf(0.7548776662 * i + 0.11);
        const double a = fracOf(0.6180339887 * i + 0.37);
        const double b = fracOf(0.4433 * i + 0.7 * t);
        const double sway = std::sin((0.5 * a + 0.45) * tau + i);
        // The path wraps over a width 60 px larger than the widget, from -30 to W + 30, so a flake
        // changes sides out of view. Sway of less than 15 px is added after the wrap.
        const double x = fracOf((a * (W + 60) + drift * gust * (26 * t + 9) * tau) / (W + 60)) * (W + 60) - 30
                       + sway * (9 * t + 6);
        // Falls at 20 to 62 px per second, 1.7 times that in a storm, and wraps between 20 px
        // above the top and 20 px below the bottom.
        const double y = fracOf((b * (H + 40) + (42 * t + 20) * fall * tau) / (H + 40)) * (H + 40) - 20;
        const bool crystal = flake == WinterFlake::crystal || (flake == WinterFlake::mixed && i % 5 == 0);
        // Odd and even crystals turn in opposite directions. Soft flakes are round, so they are
        // left unturned.
        const double angle = crystal ? i + (i % 2 ? -0.3 : 0.35) * tau * (t + 0.5) : 0;
        // Dividing by 18, half a cell, turns a wanted radius in pixels into a scale: crystals get
        // 2.8 to 6.4 px, soft flakes 1.2 to 3.3 px.
        const double scale = crystal ? (3.6 * t + 2.8) / 18 : (2.1 * t + 1.2) / 18;
        // Fades flakes near both ends of the fall so that the wrap does not show. In a tall
        // widget, y = 15 is 35 px from the upper end and gives 0.5.
        const double fade = std::clamp(std::min(y + 20, H + 20 - y) / 70, 0.0, 1.0);
        const double alpha = dark ? (0.5 * t + 0.28) * fade : (0.32 * t + 0.2) * fade;
        // In a mixed fall the crystals are flakes 0, 5, 10 and so on, which alternate between even
        // and odd, so both crystal cells still appear.
        const double left = crystal ? (i % 2 ? 72 : 36) : 0;
        // The cell's centre lands on (x, y), turned and scaled about it.
        frame.fragments.push_back(QPainter::PixmapFragment::create(
            QPointF(x, y), QRectF(left, 0, 36, 36), scale, scale, angle * 180 / std::numbers::pi,
            std::clamp(std::round(alpha * 255), 0.0, 255.0) / 255.0));
    }
    return frame;
}

QRegion snowFrameRegion(const SnowFrame &frame)
{
    // Flakes are marked on a grid of 8 px tiles and each row's runs of
    // tiles become one band of the region: a union of hundreds of small
    // rectangles one by one costs more than the frame's whole drawing.
    constexpr int kTile = 8;
    struct Box {
        int left, top, right, bottom; // tiles, inclusive
    };
    std::vector<Box> boxes;
    boxes.reserve(frame.fragments.size());
    int columns = 0, rows = 0;
    for (const QPainter::PixmapFragment &f : frame.fragments) {
        // Opacity was rounded to whole steps of 1/255, so the faintest flakes are exactly zero and
        // need no region.
        if (f.opacity <= 0)
            continue;
        // A turned cell reaches √2 of its half side; a pixel more for the
        // smoothing at its rim.
        const double reach = 18 * f.scaleX * std::numbers::sqrt2 + 1;
        // Left and top are held at 0 because they index the grid. Right and bottom stay as they
        // are, so that a flake wholly off the left or top edge shows up as negative and is skipped
        // below.
        const int left = std::max(0, static_cast<int>(std::floor((f.x - reach) / kTile)));
        const int top = std::max(0, static_cast<int>(std::floor((f.y - reach) / kTile)));
        const int right = static_cast<int>(std::floor((f.x + reach) / kTile));
        const int bottom = static_cast<int>(std::floor((f.y + reach) / kTile));
        if (right < 0 || bottom < 0)
            continue;
        boxes.push_back({left, top, right, bottom});
        columns = std::max(columns, right + 1);
        rows = std::max(rows, bottom + 1);
    }
    if (boxes.empty())
        return {};
    // The grid's size comes from the largest right and bottom tile of the same boxes, so the fill
    // below stays inside it without further checks.
    std::vector<char> marked(static_cast<std::size_t>(columns) * rows, 0);
    for (const Box &b : boxes)
        for (int y = b.top; y <= b.bottom; ++y)
            std::fill_n(marked.begin() + static_cast<std::ptrdiff_t>(y) * columns + b.left, b.right - b.left + 1, 1);
    std::vector<QRect> bands;
    for (int y = 0; y < rows; ++y) {
        const char *row = marked.data() + static_cast<std::ptrdiff_t>(y) * columns;
        for (int x = 0; x < columns;) {
            if (!row[x]) {
                ++x;
                continue;
            }
            const int from = x;
            while (x < columns && row[x])
                ++x;
            // Tiles 2 to 4 of row 3 become one rectangle at (16, 24), 24 px wide and 8 px high.
            bands.emplace_back(from * kTile, y * kTile, (x - from) * kTile, kTile);
        }
    }
    QRegion region;
    // setRects() takes the list as it is, so it must be sorted by row and then by x, without
    // overlaps. The scan order above gives exactly that.
    region.setRects(bands.data(), static_cast<int>(bands.size()));
    return region;
}

// The reference holds until dropWinterFlakeAtlas() empties the slot; the next call after that
// draws the atlas again.
const QPixmap &winterFlakeAtlas(bool dark)
{
    std::optional<QPixmap> &slot = atlasSlot(dark);
    if (!slot)
        slot = drawFlakeAtlas(dark ? kDarkFlake : kLightFlake);
    return *slot;
}

void dropWinterFlakeAtlas()
{
    atlasSlot(false).reset();
    atlasSlot(true).reset();
}

WinterSnowfall::WinterSnowfall(QWidget *parent, bool preview, Deps deps)
    : SpriteLayer(parent)
    , m_deps(std::move(deps))
    , m_preview(preview)
{
    setObjectName(QStringLiteral("WinterSnowfall"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // Decoration: nothing for assistive technology to read.
    setAccessibleName(QString());
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    WinterThemeScope::follow(this, [this] { refresh(); });
    if (WinterThemeScope *s = scope())
        connect(s, &WinterThemeScope::roomsChanged, this, &WinterSnowfall::refresh);
    refresh();
    // Above what the parent holds now; what comes later (the app lock's
    // cover, dialogs) lies above the snow.
    raise();
}

WinterSnowfall::WinterSnowfall(QWidget *parent, bool preview)
    : WinterSnowfall(parent, preview, Deps{})
{
}

WinterSnowfall::~WinterSnowfall() = default;

WinterThemeScope *WinterSnowfall::scope() const
{
    return WinterThemeScope::nearest(parentWidget() ? parentWidget() : this);
}

bool WinterSnowfall::moving() const { return m_time && m_time->animates(); }

double WinterSnowfall::time() const { return m_time ? m_time->value() : 2.4; }

void WinterSnowfall::refresh()
{
    WinterThemeScope *s = scope();
    const WinterThemePreferences *prefs = s ? &s->preferences() : nullptr;
    // A callback that is not set counts as no call here, and as signed in on the next line.
    // Preview ignores both.
    const bool inCall = !m_preview && m_deps.inCall && m_deps.inCall();
    const bool signedIn = m_preview || !m_deps.signedIn || m_deps.signedIn();
    m_snowing = signedIn && prefs && (prefs->active() || m_preview) && prefs->snow() != WinterSnow::off
             && !(inCall && !prefs->option(WinterSwitch::calls));
    if (!m_snowing) {
        // Dropping the time also drops its listener, so the clock can stop if nothing else uses
        // it. The fade state is cleared as well, so that the next start does not resume an old
        // fade.
        m_time.reset();
        m_fade.reset();
        m_opacity = m_fadeTarget = 0;
        m_indoors = false;
        setVisible(false);
        return;
    }
    // Indoor pages fade the snow out, unless a call runs over them.
    const bool hidden = !m_preview && s->rooms() >= 1 && !inCall;
    // The scope is not null from here on, because m_snowing requires its preferences. During a
    // call the snow is always light, whatever strength is chosen.
    m_snow = inCall ? WinterSnow::light : prefs->snow();
    const PerformanceSettings *performance = s->performance();
    // Preview overrides the performance limits and the battery saver, but not winterAnimates().
    const bool mayMove =
        (m_preview || !performance || (!performance->isConstrained() && !performance->batterySaverActive()))
        && winterAnimates(this);
    if (!m_time) {
        m_time = std::make_unique<WinterTime>(s->clock(), mayMove && !hidden);
        connect(m_time.get(), &WinterTime::changed, this, &WinterSnowfall::repaintFlakes);
    } else {
        // Going indoors freezes the flakes at once, so they fade out standing still.
        m_time->setAnimate(mayMove && !hidden);
    }
    // Snow that starts (the look switched on) is there at once; going in
    // and out of doors fades it.
    if (!isVisible() && !m_fade && hidden == m_indoors)
        m_opacity = m_fadeTarget = hidden ? 0 : 1;
    // Kept for the next refresh(), which compares against it to tell a passage through a door from
    // a fresh start.
    m_indoors = hidden;
    fadeTo(hidden ? 0 : 1);
    // Only showing happens here. Hiding after a fade is left to stepFade(), so the snow stays
    // visible until it has faded out.
    if (m_opacity > 0 || m_fade)
        setVisible(true);
    repaintFlakes();
}

void WinterSnowfall::fadeTo(double target)
{
    // refresh() may run many times during a fade; one already heading for this target must not
    // start over.
    if (target == m_fadeTarget && (m_fade || m_opacity == target))
        return;
    m_fadeTarget = target;
    // Starting from the current opacity avoids a jump when a fade is turned round: from 0.4 back
    // to 1, the halfway point is 0.7. The new fade takes the full kFade again.
    m_fadeFrom = m_opacity;
    if (m_opacity == target) {
        m_fade.reset();
        return;
    }
    Clock &clock = scope()->clock().source();
    m_fadeStart = clock.monotonic();
    m_fade = clock.repeating(std::chrono::milliseconds(16), [this] { stepFade(); });
}

void WinterSnowfall::stepFade()
{
    Clock &clock = scope()->clock().source();
    // Progress comes from elapsed time, not from counted ticks, so late ticks make the fade
    // coarser but not longer.
    const double t = std::clamp(std::chrono::duration<double>(clock.monotonic() - m_fadeStart).count()
                                    / std::chrono::duration<double>(kFade).count(),
                                0.0, 1.0);
    m_opacity = m_fadeFrom + (m_fadeTarget - m_fadeFrom) * t;
    // Only the flakes are painted, so only they change.
    if (isVisible())
        showFrame();
    if (t < 1)
        return;
    m_fade.reset();
    if (m_opacity <= 0)
        setVisible(false);
}

// Needs a scope, which the callers check first. The key holds every input of snowFrame(), so a new
// input there must also join the key, or stale frames would be shown.
const SnowFrame &WinterSnowfall::currentFrame()
{
    WinterThemeScope *s = scope();
    const WinterThemePreferences &prefs = s->preferences();
    const FrameKey key{.size = QSizeF(size()),
                       .time = time(),
                       .density = (m_preview ? 2.2 : 1.0) * performanceFactor(s->performance()),
                       .dark = themeOf(this).dark,
                       .snow = m_snow,
                       .flake = prefs.flake(),
                       .wind = prefs.wind()};
    if (!(key == m_frameKey)) {
        m_frame = snowFrame(key.size, key.time, key.snow, key.flake, key.wind, key.dark, key.density);
        m_frameKey = key;
        // The region is worked out only when spriteRegion() asks for it, so a new frame just marks
        // the old one as out of date.
        m_coveredStale = true;
    }
    return m_frame;
}

void WinterSnowfall::repaintFlakes()
{
    if (!m_snowing || !isVisible() || !scope())
        return;
    // Nothing when the frame is the same.
    const FrameKey key = m_frameKey;
    currentFrame();
    // An unchanged frame is still shown if nothing of it has been drawn yet.
    if (key == m_frameKey && !drawnRegion().isEmpty())
        return;
    showFrame();
}

bool WinterSnowfall::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return false;
}

QRegion WinterSnowfall::spriteRegion()
{
    // An empty region tells the layer that no flakes cover anything; paintSprites() has the same
    // test.
    if (!m_snowing || !scope() || m_opacity <= 0)
        return {};
    const SnowFrame &frame = currentFrame();
    if (m_coveredStale) {
        m_covered = snowFrameRegion(frame);
        m_coveredStale = false;
    }
    return m_covered;
}

void WinterSnowfall::paintSprites(QPainter &painter)
{
    if (!m_snowing || !scope() || m_opacity <= 0)
        return;
    const SnowFrame &frame = currentFrame();
    // The fade multiplies each flake's own opacity, so the cached frame need not be rebuilt while
    // fading.
    painter.setOpacity(m_opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawPixmapFragments(frame.fragments.data(), static_cast<int>(frame.fragments.size()),
                                winterFlakeAtlas(m_frameKey.dark));
}

} // namespace velmina
