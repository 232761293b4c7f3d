/*
 * Draws an emoji as a still glyph, a glyph moved by formulas or frames of a Lottie file, and
 * decides when it plays. The widget passes its surroundings to a player, which runs a progress
 * value on a shared ticker and asks for repaints. When painting, the player turns progress into a
 * pose or asks the library for a frame; the library answers with what it has, renders a missing
 * frame on a worker and signals when it is done. Workers post their results back, so the library's
 * maps change on its own thread.
 */
#include "ui/widgets/animated_emoji.h"

#include "l10n/tr.h"
#include "models/animated_emoji.h"
#include "platform/app_lifecycle.h"
#include "services/lottie_animation.h"
#include "theme/attached.h"
#include "theme/text_style.h"
#include "ui/layout/navigator.h"
#include "ui/widgets/emoji_motion_settings.h"

#include <QtCore/QThreadPool>
#include <QtGui/QFontMetricsF>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QRegion>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velmina {

namespace {

// These two lengths of one cycle hold for emoji without a file and wherever the file's own length
// isn't known.
constexpr Duration kMessagePeriod = 760ms;
constexpr Duration kReactionPeriod = 720ms;
// Frames waiting for a worker per file; older wishes are dropped first, as
// their players have moved on.
constexpr int kWantedFrames = 8;

// Eases from 0 to 1 in four parabolic arcs, each later one shallower, like a dropped object
// settling. For t = 0.5 the second arc applies: 0.5 - 1.5 / 2.75 is about -0.045, which gives
// 0.015625 + 0.75 = 0.765625.
double bounceOut(double t)
{
    constexpr double n = 7.5625;
    constexpr double d = 2.75;
    if (t < 1 / d)
        return n * t * t;
    if (t < 2 / d) {
        t -= 1.5 / d;
        return n * t * t + 0.75;
    }
    if (t < 2.5 / d) {
        t -= 2.25 / d;
        return n * t * t + 0.9375;
    }
    t -= 2.625 / d;
    return n * t * t + 0.984375;
}

// Packs the width into the upper 32 bits and the height into the lower ones, so 48×96 and 96×48
// get different keys.
quint64 pixelKey(QSize size) { return (quint64(quint32(size.width())) << 32) | quint32(size.height()); }

} // namespace

// The limits are tested from strictest to loosest and the first match wins. A performance class of
// 5 therefore gives 30 even in maximumBeauty, and battery saving gives 24 whatever the class or
// mode.
int animatedEmojiFrameRate(const AnimatedEmojiRateInputs &in)
{
    if (in.batterySaverActive || in.pressure == RuntimePerformancePressure::critical)
        return 24;
    if ((in.performanceClass && *in.performanceClass > 4) || in.pressure == RuntimePerformancePressure::elevated)
        return 30;
    switch (in.mode) {
    case VelminaPerformanceMode::maximumBeauty:
        return 60;
    case VelminaPerformanceMode::balanced:
        return 45;
    case VelminaPerformanceMode::maximumOptimization:
        return 30;
    }
    return 45;
}

// Without device information the performance class stays unset, and the pressure and the mode
// decide.
int animatedEmojiFrameRate(const PerformanceSettings &settings)
{
    AnimatedEmojiRateInputs in;
    in.batterySaverActive = settings.batterySaverActive();
    in.pressure = settings.runtimePressure();
    if (settings.deviceInfo())
        in.performanceClass = settings.deviceInfo()->performanceClass();
    in.mode = settings.effectiveMode();
    return animatedEmojiFrameRate(in);
}

// Offsets are fractions of the drawn edge and the rotation is in radians; paint() converts both.
// The formulas below come back to zero offset and an upright glyph at t = 1, which is where a
// finished run and a resting reaction stand. An emoji not listed keeps the default pose.
ProceduralEmojiPose proceduralEmojiPose(const QString &emoji, double t)
{
    constexpr double pi = std::numbers::pi;
    t = std::clamp(t, 0.0, 1.0);
    ProceduralEmojiPose pose;
    if (emoji == u"\U0001FA76") {
        // The absolute value turns one sine period into two beats, with peaks at t = 0.25 and
        // 0.75.
        const double beat = std::abs(std::sin(2 * pi * t));
        pose.scale = 1 + 0.14 * beat;
        pose.dy = -0.04 * beat;
    } else if (emoji == u"\u2600\uFE0F" || emoji == u"\u2600") {
        pose.scale = 1 + 0.16 * std::sin(pi * t);
        // One full turn per cycle, so a repeated cycle joins the last one without a jump.
        pose.rotation = 2 * pi * t;
    } else if (emoji == u"\U0001F319") {
        pose.rotation = 0.12 * std::sin(2 * pi * t);
        pose.dy = -0.12 * std::sin(pi * t);
    } else if (emoji == u"\U0001F3A7") {
        const double beat = std::abs(std::sin(3 * pi * t));
        pose.scale = 1 + 0.08 * beat;
        pose.dy = -0.12 * beat;
    } else if (emoji == u"\U0001F4CC") {
        pose.rotation = -0.2 * (1 - t);
        // Starts 0.28 of the edge too high and falls into place with the bounces: at t = 0.5 the
        // offset is -0.28 * (1 - 0.765625), about -0.066.
        pose.dy = -0.28 * (1 - bounceOut(t));
    } else if (emoji == u"\U0001F4CE") {
        pose.rotation = 0.22 * std::sin(2 * pi * t);
        // The factor (1 - t) lets the sideways swing die away towards the end of the cycle.
        pose.dx = 0.16 * std::sin(3 * pi * t) * (1 - t);
    }
    return pose;
}

void paintStillEmoji(QPainter &painter, const QRectF &square, const QString &emoji)
{
    if (emoji.isEmpty() || square.isEmpty())
        return;
    QFont font;
    font.setFamilies(emojiFallbackFamilies());
    // The colour font has one bitmap size; a large pixel size keeps the
    // scale-down sharp.
    font.setPixelSize(std::max(8, qRound(square.height())));
    const QFontMetricsF metrics(font);
    const QRectF bounds = metrics.boundingRect(emoji);
    // The floor of 1 keeps the division below defined for a glyph that reports no width.
    const double edge = std::max({bounds.width(), metrics.height(), 1.0});
    // Both factors are capped at 1, so the glyph is shrunk to fit but never enlarged.
    const double fit = std::min(1.0, square.width() / edge) * std::min(1.0, square.height() / metrics.height());
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.translate(square.center());
    painter.scale(fit, fit);
    painter.setFont(font);
    // Colour glyphs ignore the pen; a monochrome fallback must not take
    // the host's text colour either.
    painter.setPen(Qt::black);
    // The painter's origin now lies at the centre of the square, so a box centred on zero centres
    // the glyph.
    const QRectF box(-edge / 2, -metrics.height() / 2, edge, metrics.height());
    painter.drawText(box, Qt::AlignCenter, emoji);
    painter.restore();
}

// ---- library

struct AnimatedEmojiLibrary::File {
    // Leaves `loading` once, in onLoaded(), for either `loaded` or `failed`.
    Load load = Load::loading;
    // Stays null unless the file loaded. A render job holds its own reference to it.
    std::shared_ptr<LottieAnimation> animation;
    int frameCount = 0;
    Duration duration{};
    // True while a render job for this file is under way, so two workers don't render from the
    // same animation at once.
    bool busy = false;
    std::list<std::pair<int, QSize>> wanted;
    QHash<quint64, QImage> latest; // by pixel size: the newest frame rendered
};

// Takes in everything that tells two frames apart, so one frame at two pixel sizes has two cache
// entries.
size_t qHash(const AnimatedEmojiLibrary::Key &key, size_t seed) noexcept
{
    return qHashMulti(seed, key.asset, key.frame, key.pixels.width(), key.pixels.height());
}

AnimatedEmojiLibrary::AnimatedEmojiLibrary(qint64 byteBudget, QString root, QObject *parent)
    : QObject(parent)
    , m_budget(byteBudget)
    , m_root(std::move(root))
    , m_workers(std::make_unique<QThreadPool>())
{
    // With one job per file at a time, two threads let two different files render side by side.
    m_workers->setMaxThreadCount(2);
}

// Blocks until the jobs are done. The wait comes before QObject's destructor clears the QPointers,
// so a worker that is still running posts to an object that exists; what it posted is then removed
// together with the object.
AnimatedEmojiLibrary::~AnimatedEmojiLibrary()
{
    // Their answers are dropped with this object; their work is not.
    m_workers->waitForDone();
}

// The first call for an asset starts the read and returns `loading`; later calls report the state.
// A failed file keeps its entry and isn't read again. For a file that has already loaded no signal
// follows, so callers have to look at the returned state.
AnimatedEmojiLibrary::Load AnimatedEmojiLibrary::load(const QString &asset)
{
    if (const auto found = m_files.constFind(asset); found != m_files.cend())
        return (*found)->load;
    // The entry goes in before the job starts, so a second call in the meantime finds it and
    // doesn't read the file twice.
    m_files.insert(asset, std::make_shared<File>());
    const QString path = m_root + asset;
    QPointer<AnimatedEmojiLibrary> self(this);
    m_workers->start([self, asset, path] {
        std::shared_ptr<LottieAnimation> animation(LottieAnimation::fromFile(path));
        // The queued call moves the result to the library's thread, where the maps are used
        // without a lock.
        if (self)
            QMetaObject::invokeMethod(self, [self, asset, animation] {
                if (self)
                    self->onLoaded(asset, animation);
            }, Qt::QueuedConnection);
    });
    return Load::loading;
}

// The signal is sent for failures as well, so a listener has to check the state before it counts
// on frames.
void AnimatedEmojiLibrary::onLoaded(const QString &asset, std::shared_ptr<LottieAnimation> animation)
{
    const std::shared_ptr<File> file = m_files.value(asset);
    if (!file)
        return;
    file->load = animation ? Load::loaded : Load::failed;
    if (animation) {
        file->frameCount = animation->frameCount();
        file->duration = animation->duration();
        file->animation = std::move(animation);
    }
    Q_EMIT loaded(asset);
}

std::optional<Duration> AnimatedEmojiLibrary::duration(const QString &asset) const
{
    const std::shared_ptr<File> file = m_files.value(asset);
    if (!file || file->load != Load::loaded)
        return std::nullopt;
    return file->duration;
}

// Returns the exact frame if it is cached. Otherwise it queues the frame and returns the newest
// one rendered at this size, or a null image if there is none; frameReady() tells the caller to
// ask again. With 61 frames a progress of 0.5 picks index 30 and a progress of 1 picks index 60.
QImage AnimatedEmojiLibrary::frame(const QString &asset, double progress, QSize pixels)
{
    const std::shared_ptr<File> file = m_files.value(asset);
    if (!file || file->load != Load::loaded || pixels.isEmpty() || file->frameCount <= 0)
        return {};
    const int index = std::clamp(int(std::lround(std::clamp(progress, 0.0, 1.0) * (file->frameCount - 1))), 0,
                                 file->frameCount - 1);
    const Key key{asset, index, pixels};
    if (auto found = m_frames.find(key); found != m_frames.end()) {
        // splice() moves the list node to the front without invalidating the iterator stored
        // beside the image.
        m_recent.splice(m_recent.begin(), m_recent, found->second);
        // A cache hit counts as newest too, so a miss on the next frame falls back to this one and
        // not to an older render.
        file->latest.insert(pixelKey(pixels), found->first);
        return found->first;
    }
    const std::pair<int, QSize> wish{index, pixels};
    // A wish already waiting keeps its place. A ninth distinct wish pushes out the oldest.
    if (std::find(file->wanted.begin(), file->wanted.end(), wish) == file->wanted.end()) {
        file->wanted.push_back(wish);
        if (file->wanted.size() > kWantedFrames)
            file->wanted.pop_front();
    }
    renderNext(asset);
    return file->latest.value(pixelKey(pixels));
}

// Starts the oldest waiting frame, unless the file is busy. The animation can't be null here,
// since frame() accepts wishes for loaded files alone.
void AnimatedEmojiLibrary::renderNext(const QString &asset)
{
    const std::shared_ptr<File> file = m_files.value(asset);
    if (!file || file->busy || file->wanted.empty())
        return;
    const auto [index, pixels] = file->wanted.front();
    file->wanted.pop_front();
    file->busy = true;
    QPointer<AnimatedEmojiLibrary> self(this);
    std::shared_ptr<LottieAnimation> animation = file->animation;
    m_workers->start([self, asset, index, pixels, animation] {
        QImage image = animation->renderFrame(index, pixels);
        if (self)
            QMetaObject::invokeMethod(self, [self, asset, index, pixels, image = std::move(image)]() mutable {
                if (self)
                    self->onRendered(asset, index, pixels, std::move(image));
            }, Qt::QueuedConnection);
    });
}

// `busy` is cleared first, or renderNext() would return at once and the queue would stall. The
// image is stored before the signal goes out, so a listener that asks for the frame right away
// finds it.
void AnimatedEmojiLibrary::onRendered(const QString &asset, int frame, QSize pixels, QImage image)
{
    const std::shared_ptr<File> file = m_files.value(asset);
    if (!file)
        return;
    file->busy = false;
    file->latest.insert(pixelKey(pixels), image);
    store(Key{asset, frame, pixels}, std::move(image));
    Q_EMIT frameReady(asset);
    renderNext(asset);
}

// Keeps the frames in order of use and within the byte budget. An image larger than the whole
// budget is not cached, as it would push out everything else; it can still be shown through
// `latest`.
void AnimatedEmojiLibrary::store(const Key &key, QImage image)
{
    const qint64 bytes = image.sizeInBytes();
    if (bytes > m_budget)
        return;
    // A frame asked for again while it rendered comes back twice.
    if (const auto known = m_frames.find(key); known != m_frames.end()) {
        // `m_bytes` must stay the sum of the cached images, so the old size is taken off before
        // its entry goes.
        m_bytes -= known->first.sizeInBytes();
        m_recent.erase(known->second);
        m_frames.erase(known);
    }
    // The key goes in front first, so that begin() is the iterator of this very entry.
    m_recent.push_front(key);
    m_frames.insert(key, {std::move(image), m_recent.begin()});
    m_bytes += bytes;
    // Drops the least recently used frames. With a budget of 100, 90 held and 30 added, the total
    // of 120 shrinks from the back until it is 100 or less; the new frame is at the front and fits
    // the budget, so it stays.
    while (m_bytes > m_budget && !m_recent.empty()) {
        const auto oldest = m_frames.find(m_recent.back());
        m_bytes -= oldest->first.sizeInBytes();
        m_frames.erase(oldest);
        m_recent.pop_back();
    }
}

// ---- ticker

AnimatedEmojiTicker::AnimatedEmojiTicker(Clock &clock, std::function<int()> frameRate, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_frameRate(std::move(frameRate))
{
}

// The first player starts the timer and later ones share it. Asking twice is harmless, as the
// players form a set.
void AnimatedEmojiTicker::want(QObject *player)
{
    m_players.insert(player);
    if (!m_timer)
        rateChanged();
}

// The timer stops with the last player, so nothing ticks while all emoji rest. This can run inside
// the timer's own callback, when a player finishes on a tick.
void AnimatedEmojiTicker::release(QObject *player)
{
    m_players.remove(player);
    if (m_players.isEmpty())
        m_timer.reset();
}

// Replaces the timer, as the interval is fixed when it is made. A rate of 60 gives 1'000'000 / 60
// = 16666. The floor of 1 prevents a division by zero, and 30 stands in when no rate function was
// given.
void AnimatedEmojiTicker::rateChanged()
{
    m_timer.reset();
    if (m_players.isEmpty())
        return;
    const int rate = std::max(1, m_frameRate ? m_frameRate() : 30);
    m_timer = m_clock.repeating(Duration(1'000'000 / rate), [this] { Q_EMIT tick(); });
}

// Without a holder above the widget both pointers are empty, which the players and adoptServices()
// test for.
AnimatedEmojiServices animatedEmojiServicesOf(const QWidget *widget)
{
    const auto *holder = nearestAttached<AnimatedEmojiServicesHolder>(widget);
    return holder ? holder->services : AnimatedEmojiServices{};
}

// A second call on the same root updates the holder found there, so lookups don't meet two
// competing ones.
void attachAnimatedEmojiServices(QWidget *root, AnimatedEmojiServices services)
{
    if (auto *holder = root->findChild<AnimatedEmojiServicesHolder *>(QString(), Qt::FindDirectChildrenOnly))
        holder->services = services;
    else
        new AnimatedEmojiServicesHolder(services, root);
}

// ---- progress

void EmojiProgress::play(Duration now, Duration period, int repeats)
{
    m_start = now;
    m_period = period;
    // A count of 0 means endless repetition.
    m_repeats = repeats;
    m_running = true;
    m_value = 0;
}

void EmojiProgress::stop(Duration now)
{
    if (!m_running)
        return;
    // The value has to be read while the run still counts as running; afterwards value() would
    // give back the old `m_value`.
    m_value = value(now);
    m_running = false;
}

void EmojiProgress::set(double value)
{
    m_value = value;
    m_running = false;
}

// Gives the position within the current cycle. With a period of 760 ms, 1000 ms after the start is
// 240 / 760, about 0.32. Once all the repeats have passed it stays at 1 instead of wrapping to 0.
// An empty period also gives 1, since the remainder below can't divide by zero.
double EmojiProgress::value(Duration now) const
{
    if (!m_running)
        return m_value;
    if (m_period <= Duration::zero())
        return 1;
    const Duration elapsed = std::max(Duration::zero(), now - m_start);
    if (m_repeats > 0 && elapsed >= m_period * m_repeats)
        return 1;
    return double((elapsed % m_period).count()) / double(m_period.count());
}

// Returns true a single time per run, on the first call after its end, and settles the value at 1.
// An endless run never finishes.
bool EmojiProgress::finish(Duration now)
{
    if (!m_running || m_repeats <= 0 || now - m_start < m_period * m_repeats)
        return false;
    m_running = false;
    m_value = 1;
    return true;
}

// ---- players

EmojiPlayer::EmojiPlayer(AnimatedEmojiServices services, QString emoji, double size, bool enabled,
                         double restValue, Duration ownPeriod)
    : m_enabled(enabled)
    , m_services(services)
    , m_size(size)
    , m_ownPeriod(ownPeriod)
    , m_progress(restValue)
{
    if (m_services.ticker)
        connect(m_services.ticker, &AnimatedEmojiTicker::tick, this, &EmojiPlayer::onTick);
    setEmojiText(std::move(emoji));
}

// The ticker keeps plain pointers to its players, so a player has to leave the set before it is
// gone.
EmojiPlayer::~EmojiPlayer()
{
    if (m_services.ticker)
        m_services.ticker->release(this);
}

// Changes the glyph and its file but not the progress; the callers settle that afterwards with
// holdAt() and a new start.
void EmojiPlayer::setEmojiText(QString emoji)
{
    m_emoji = std::move(emoji);
    m_asset = animatedEmojiAssetFor(m_emoji);
    startLoad();
}

// The connections for the former file are cut first, so its late answer can't act on the new
// emoji. The new ones are made before load(), because the outcome arrives by signal.
void EmojiPlayer::startLoad()
{
    disconnect(m_loaded);
    disconnect(m_frameReady);
    if (!m_asset || !m_services.library)
        return;
    const QString asset = *m_asset;
    m_loaded = connect(m_services.library, &AnimatedEmojiLibrary::loaded, this, [this, asset](const QString &done) {
        // The library signals for all of its files, so each player filters for its own.
        if (done != asset)
            return;
        Q_EMIT repaintNeeded();
        fileLoaded();
    });
    m_frameReady = connect(m_services.library, &AnimatedEmojiLibrary::frameReady, this,
                           [this, asset](const QString &done) {
                               if (done == asset && drawing() == Drawing::lottie)
                                   Q_EMIT repaintNeeded();
                           });
    m_services.library->load(asset);
}

// Asking for the state also starts the read if nobody has yet. A failed file gives false, so such
// an emoji doesn't play and paint() keeps showing the glyph.
bool EmojiPlayer::fileReadyOrNone() const
{
    if (!m_asset)
        return true;
    return m_services.library && m_services.library->load(*m_asset) == AnimatedEmojiLibrary::Load::loaded;
}

Duration EmojiPlayer::period() const
{
    // Adding half a millisecond before the truncating cast rounds to the nearest one: 1234.6 ms
    // becomes 1235 ms.
    if (m_asset && m_services.library)
        if (const std::optional<Duration> length = m_services.library->duration(*m_asset))
            return std::chrono::duration_cast<std::chrono::milliseconds>(*length + 500us);
    return m_ownPeriod;
}

// Without a ticker time stands at zero, so progress doesn't advance.
Duration EmojiPlayer::now() const { return m_services.ticker ? m_services.ticker->clock().monotonic() : Duration{}; }

// The repaint is asked for here because drawing() depends on this flag, even when no run starts or
// stops. setAnimationsAllowed() needs none of its own, as a pause keeps the same kind of drawing.
void EmojiPlayer::setMotionAllowed(bool allowed)
{
    if (allowed == m_motion)
        return;
    m_motion = allowed;
    sync();
    Q_EMIT repaintNeeded();
}

void EmojiPlayer::setAnimationsAllowed(bool allowed)
{
    if (allowed == m_animationsAllowed)
        return;
    m_animationsAllowed = allowed;
    sync();
}

double EmojiPlayer::progress() const { return m_progress.value(now()); }

EmojiPlayer::Drawing EmojiPlayer::drawing() const
{
    if (!m_motion || (!m_enabled && stillWhenDisabled()))
        return Drawing::still;
    return m_asset ? Drawing::lottie : Drawing::procedural;
}

// The period is read once, at the start, so a run keeps its length even if the file's duration
// becomes known later.
void EmojiPlayer::playFromStart(int repeats)
{
    m_progress.play(now(), period(), repeats);
    if (m_services.ticker)
        m_services.ticker->want(this);
    Q_EMIT repaintNeeded();
}

// Freezes the picture at its present progress. The next start goes from the beginning, not from
// here.
void EmojiPlayer::stopWhereItIs()
{
    if (!m_progress.running())
        return;
    m_progress.stop(now());
    if (m_services.ticker)
        m_services.ticker->release(this);
    Q_EMIT repaintNeeded();
}

void EmojiPlayer::holdAt(double value)
{
    m_progress.set(value);
    if (m_services.ticker)
        m_services.ticker->release(this);
    Q_EMIT repaintNeeded();
}

// The player leaves the ticker before completed() is called, so a run started from there would
// keep its own place in the ticker.
void EmojiPlayer::onTick()
{
    if (!m_progress.running())
        return;
    if (m_progress.finish(now())) {
        if (m_services.ticker)
            m_services.ticker->release(this);
        completed();
    }
    Q_EMIT repaintNeeded();
}

void EmojiPlayer::paint(QPainter &painter, const QRectF &square)
{
    switch (drawing()) {
    case Drawing::still:
        paintStillEmoji(painter, square, m_emoji);
        return;
    case Drawing::procedural: {
        const ProceduralEmojiPose pose = proceduralEmojiPose(m_emoji, progress());
        const double edge = std::min(square.width(), square.height());
        painter.save();
        // The pose's offset comes first; moving the origin to the centre and back then makes the
        // glyph turn and scale about its middle.
        painter.translate(pose.dx * edge, pose.dy * edge);
        painter.translate(square.center());
        painter.rotate(pose.rotation * 180 / std::numbers::pi);
        painter.scale(pose.scale, pose.scale);
        painter.translate(-square.center());
        paintStillEmoji(painter, square, m_emoji);
        painter.restore();
        return;
    }
    case Drawing::lottie: {
        // Frames are rendered in device pixels: a square of 48 on a screen with ratio 2 asks for
        // 96×96.
        const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
        const QSize pixels = (square.size() * ratio).toSize();
        const QImage frame =
            m_services.library ? m_services.library->frame(*m_asset, progress(), pixels) : QImage();
        // Until its first frame is ready the file's emoji shows as the glyph.
        if (frame.isNull())
            paintStillEmoji(painter, square, m_emoji);
        else
            painter.drawImage(square, frame);
        return;
    }
    }
}

AnimatedEmojiMessage::AnimatedEmojiMessage(AnimatedEmojiServices services, QString emoji, double size, bool enabled)
    : EmojiPlayer(services, std::move(emoji), size, enabled, 0.0, kMessagePeriod)
{
    sync();
}

// holdAt() ends the former emoji's run, as sync() would otherwise see a run in progress and leave
// it alone.
void AnimatedEmojiMessage::setEmoji(QString emoji)
{
    if (emoji == this->emoji())
        return;
    setEmojiText(std::move(emoji));
    m_played = false;
    holdAt(0);
    sync();
}

void AnimatedEmojiMessage::setEnabled(bool enabled)
{
    if (enabled == m_enabled)
        return;
    m_enabled = enabled;
    sync();
}

// Coming into view allows a new run; changes in the share while it stays above 1% do nothing.
void AnimatedEmojiMessage::setVisibleFraction(double fraction)
{
    const bool visible = fraction > 0.01;
    if (visible == m_visible)
        return;
    m_visible = visible;
    if (visible)
        m_played = false;
    sync();
}

// Returning to the foreground allows a new run, so the flag is cleared before sync() looks at it.
void AnimatedEmojiMessage::setForeground(bool resumed)
{
    if (resumed == m_resumed)
        return;
    if (resumed)
        m_played = false;
    m_resumed = resumed;
    sync();
}

// The current state is applied at once, since the signal reports later changes alone. A null
// lifecycle keeps the state last set.
void AnimatedEmojiMessage::followLifecycle(AppLifecycle *lifecycle)
{
    if (m_lifecycle == lifecycle)
        return;
    if (m_lifecycle)
        disconnect(m_lifecycle, nullptr, this, nullptr);
    m_lifecycle = lifecycle;
    if (!lifecycle)
        return;
    connect(lifecycle, &AppLifecycle::stateChanged, this,
            [this](LifecycleState now) { setForeground(now == LifecycleState::resumed); });
    setForeground(lifecycle->isResumed());
}

// The one place that decides on playing: any condition that fails stops the run, and when all hold
// it starts unless it is running or has been played.
void AnimatedEmojiMessage::sync()
{
    const bool allowed =
        fileReadyOrNone() && m_animationsAllowed && m_visible && m_resumed && motionAllowed() && m_enabled;
    if (!allowed) {
        stopWhereItIs();
        return;
    }
    if (isPlaying() || m_played)
        return;
    playFromStart(kCycles);
}

AnimatedReactionEmoji::AnimatedReactionEmoji(AnimatedEmojiServices services, Inputs inputs)
    : EmojiPlayer(services, inputs.emoji, inputs.size, inputs.enabled, 1.0, kReactionPeriod)
    , m_inputs(std::move(inputs))
{
    play(m_inputs.autoplay);
}

// The new inputs are stored before play(), which reads `loop` from them. Switching autoplay on
// restarts the run, switching it off doesn't.
void AnimatedReactionEmoji::update(const Inputs &inputs)
{
    const bool emojiChanged = inputs.emoji != m_inputs.emoji;
    const bool restart = emojiChanged || inputs.playToken != m_inputs.playToken || inputs.loop != m_inputs.loop
                      || (inputs.autoplay && !m_inputs.autoplay);
    m_inputs = inputs;
    m_enabled = inputs.enabled;
    if (emojiChanged) {
        // A restart still waiting for the former file must not carry over to the new emoji.
        m_pendingRestart = false;
        setEmojiText(inputs.emoji);
        holdAt(1);
    }
    play(restart);
}

void AnimatedReactionEmoji::setVisibleFraction(double fraction)
{
    const bool visible = fraction > 0;
    if (visible == m_visible)
        return;
    m_visible = visible;
    // An armed reaction plays again from the start when it comes back into view.
    if (visible)
        play(false);
    else
        stopWhereItIs();
}

void AnimatedReactionEmoji::fileLoaded()
{
    // The request is taken and cleared in one step, so one wait leads to one restart.
    const bool restart = std::exchange(m_pendingRestart, false);
    if (m_animationsAllowed && m_visible && motionAllowed() && m_enabled)
        play(restart);
    else
        holdAt(1);
}

// `m_armed` is set before the conditions are tested. A start asked for while hidden is thus
// remembered, and the later play(false) on becoming visible carries it out.
void AnimatedReactionEmoji::play(bool restart)
{
    if (restart)
        m_armed = true;
    if (!(m_animationsAllowed && m_visible && motionAllowed() && m_enabled)) {
        stopWhereItIs();
        return;
    }
    if (!fileReadyOrNone()) {
        // The file isn't ready yet; fileLoaded() picks the request up from here.
        if (restart)
            m_pendingRestart = true;
        return;
    }
    if (!m_armed)
        return;
    if (!restart && isPlaying())
        return;
    playFromStart(m_inputs.loop ? 0 : 2);
}

// ---- widget

QString animatedEmojiLabel(const QString &emoji, bool hasTap, bool tapInserts)
{
    if (!hasTap)
        return l10n::trFormat(QStringLiteral("{0}. Анимированный эмодзи"), {emoji});
    return l10n::trFormat(tapInserts ? QStringLiteral("{0}. Нажмите, чтобы вставить")
                                     : QStringLiteral("{0}. Нажмите, чтобы отправить"),
                          {emoji});
}

AnimatedEmojiView::AnimatedEmojiView(AnimatedEmojiServices services, const QString &emoji, double size, bool enabled,
                                     std::function<void()> onTap, bool tapInserts, QWidget *parent)
    : QWidget(parent)
    , m_player(std::make_unique<AnimatedEmojiMessage>(services, emoji, size, enabled))
    , m_onTap(std::move(onTap))
{
    // The test uses the member because the parameter `onTap` has been moved from by now.
    setAccessibleName(animatedEmojiLabel(emoji, bool(m_onTap), tapInserts));
    if (m_onTap)
        setCursor(Qt::PointingHandCursor);
    setUp();
}

AnimatedEmojiView::AnimatedEmojiView(AnimatedEmojiServices services, const AnimatedReactionEmoji::Inputs &reaction,
                                     QWidget *parent)
    : QWidget(parent)
    , m_player(std::make_unique<AnimatedReactionEmoji>(services, reaction))
{
    // A reaction lets clicks through to the widget under it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setUp();
}

void AnimatedEmojiView::setUp()
{
    // Rounding up keeps a fractional size from being clipped: 22.4 gives a square of 23.
    const int edge = int(std::ceil(m_player->size()));
    setFixedSize(edge, edge);
    setAttribute(Qt::WA_TranslucentBackground);
    setObjectName(QStringLiteral("animated-emoji-") + m_player->emoji());
    connect(m_player.get(), &EmojiPlayer::repaintNeeded, this, qOverload<>(&QWidget::update));
}

// Adds up the pieces of the unclipped region: a 40×40 view of which 40×20 shows gives 0.5.
double AnimatedEmojiView::visibleFraction() const
{
    if (!isVisible() || width() <= 0 || height() <= 0)
        return 0;
    double shown = 0;
    for (const QRect &part : visibleRegion())
        shown += double(part.width()) * part.height();
    return std::clamp(shown / (double(width()) * height()), 0.0, 1.0);
}

// The new player begins with fresh state, so refresh() calls this first and then applies the
// motion, cover, lifecycle and visibility settings to it.
void AnimatedEmojiView::adoptServices()
{
    if (m_player->hasServices())
        return;
    const AnimatedEmojiServices found = animatedEmojiServicesOf(this);
    if (!found.library || !found.ticker)
        return;
    // Made before it stood in a window (a page built before it was shown):
    // a player with the window's services replaces the still one.
    if (const auto *reaction = qobject_cast<const AnimatedReactionEmoji *>(m_player.get()))
        m_player = std::make_unique<AnimatedReactionEmoji>(found, reaction->inputs());
    else
        m_player = std::make_unique<AnimatedEmojiMessage>(found, m_player->emoji(), m_player->size(),
                                                          m_player->enabled());
    // The connection made in setUp() went away with the former player.
    connect(m_player.get(), &EmojiPlayer::repaintNeeded, this, qOverload<>(&QWidget::update));
    update();
}

void AnimatedEmojiView::refresh()
{
    adoptServices();
    if (auto *scope = EmojiMotionSettings::nearest(this); scope != m_scope) {
        if (m_scope)
            disconnect(m_scope, nullptr, this, nullptr);
        m_scope = scope;
        if (scope)
            connect(scope, &EmojiMotionSettings::changed, this, &AnimatedEmojiView::refresh);
    }
    m_player->setMotionAllowed(shouldAnimateEmoji(this));
    m_player->setAnimationsAllowed(!Navigator::isCovered(this));
    if (auto *message = qobject_cast<AnimatedEmojiMessage *>(m_player.get()))
        message->followLifecycle(nearestAttached<AppLifecycle>(this));
    // Visibility is set last, so a run it starts already knows whether motion is allowed and
    // whether a page covers the view.
    m_player->setVisibleFraction(visibleFraction());
}

void AnimatedEmojiView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    m_player->paint(painter, QRectF(rect()));
}

void AnimatedEmojiView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_onTap();
    QWidget::mouseReleaseEvent(event);
}

void AnimatedEmojiView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
}

// A hidden view counts as out of view, which stops the run and lets a message play anew when it is
// shown again.
void AnimatedEmojiView::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_player->setAnimationsAllowed(!Navigator::isCovered(this));
    m_player->setVisibleFraction(0);
}

// A move within the parent can change how much of the view is clipped.
void AnimatedEmojiView::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    m_player->setVisibleFraction(visibleFraction());
}

// A new parent can bring other services, another motion scope or another lifecycle.
bool AnimatedEmojiView::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange)
        refresh();
    return QWidget::event(event);
}

} // namespace velmina
