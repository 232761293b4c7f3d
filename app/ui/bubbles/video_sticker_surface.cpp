/*
 * Plays a video sticker inside a painted box, with a still poster whenever no frame can be shown,
 * and keeps a host's surfaces by key. Visibility, ticker, scrolling, app lifecycle and settings
 * all lead to start() or stop(). start() takes a lease from a shared decoder budget and queues
 * startJob(), which finds the file, loads the poster and opens a player. stop() raises
 * m_generation, which outdates an attempt that is waiting. That attempt's lease is held until
 * runStart() ends, so a new start waits for the old player to go.
 */
#include "ui/bubbles/video_sticker_surface.h"

#include "config/media_urls.h"
#include "config/performance_settings.h"
#include "platform/app_lifecycle.h"
#include "services/media_services.h"
#include "services/video_poster.h"
#include "state/app_state.h"
#include "state/downloads/downloads_state.h"
#include "state/downloads/file_download_service.h"
#include "utils/async.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QUrl>
#include <QtGui/QPainter>
#include <algorithm>

namespace velmina {

namespace {

using namespace std::chrono_literals;

// The path a "file://" address or an absolute path names.
QString localPathOf(const QString &url)
{
    if (url.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl parsed(url);
        // A malformed address gives an empty path, which fileOf() takes as not local.
        return parsed.isValid() && parsed.isLocalFile() ? parsed.toLocalFile() : QString();
    }
    // A server path such as "/public/stickers/a" can be absolute too; fileOf() tells the two
    // apart.
    return QDir::isAbsolutePath(url) ? url : QString();
}

QRectF fittedInto(const QSizeF &size, const QRectF &box)
{
    // A 512 × 256 picture in a 100 × 100 box becomes 100 × 50 and sits 25 below the top edge.
    const QSizeF fitted = size.scaled(box.size(), Qt::KeepAspectRatio);
    return {box.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted};
}

} // namespace

VideoStickerServices videoStickerServicesOf(AppState &state, AppLifecycle *lifecycle,
                                            std::function<std::unique_ptr<VideoPlayer>()> makePlayer)
{
    MediaServices &media = state.mediaServices();
    // May be null; the closures below then answer false, so nothing is paused or saved on.
    PerformanceSettings *performance = state.performanceSettings();
    // The closures hold plain pointers to the state, which must therefore outlive the services and
    // the surfaces that copy them.
    P2pVideoSources sources{
        .clock = state.clock(),
        .tempDir = state.paths().tempDir(),
        .makePlayer = makePlayer ? std::move(makePlayer) : [] { return makeVideoPlayer(); },
        .cacheFile = [state = &state](QString url, bool download) {
            return state->downloads().service().videoNoteCacheFile(std::move(url), download);
        },
        .isOwnFile = [state = &state](const QString &path) { return state->paths().isInsideMediaFolders(path); }};
    const auto saving = [performance] {
        return performance && (performance->batterySaverActive()
                               || performance->effectiveMode() == VelminaPerformanceMode::maximumOptimization);
    };
    return {.live = {media.workQueue(), media.leases(), media.stickerDecoderBudget(), std::move(sources), saving},
            .posters = media.posters(),
            .autoplayPaused = [performance](bool follows) {
                return performance && performance->stickerAnimationPaused(follows);
            },
            .autoplayNever = [performance] {
                return performance && performance->stickerAutoplay() == StickerAutoplay::never;
            },
            .performance = performance,
            .lifecycle = lifecycle};
}

// ---- one surface

VideoStickerSurface::VideoStickerSurface(VideoStickerServices services, Options options, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_options(std::move(options))
{
    m_options.url = m_options.url.trimmed();
    // Without a lifecycle to ask, the app counts as being in the foreground.
    m_resumed = !m_services.lifecycle || m_services.lifecycle->isResumed();
    if (m_services.lifecycle)
        connect(m_services.lifecycle, &AppLifecycle::stateChanged, this,
                [this](LifecycleState now) { onLifecycle(now == LifecycleState::resumed); });
    if (m_options.followAutoplaySetting && m_services.performance)
        connect(m_services.performance, &PerformanceSettings::changed, this, [this] { autoplaySettingChanged(); });
    // Nothing is emitted here: a poster already in memory is simply there for the first paint.
    takePosterFromMemory();
}

VideoStickerSurface::~VideoStickerSurface()
{
    // Set before stop(), so that nothing is signalled or loaded from a surface on its way out.
    m_disposed = true;
    stop(false);
    // Off the waiting list at once; an attempt still running gives the
    // lease back when it ends (the key is only a name in the list).
    if (!m_stopPending)
        m_services.live.budget.release(this);
}

// The signature is left out, so a renewed address finds the same stored poster.
QString VideoStickerSurface::key() const { return stripUploadSignature(m_options.url); }

bool VideoStickerSurface::autoplayOff() const
{
    return m_services.autoplayPaused && m_services.autoplayPaused(m_options.followAutoplaySetting);
}

Duration VideoStickerSurface::playWindow(qint64 durationMs)
{
    if (durationMs <= 0)
        return 6s;
    // Three rounds of the video, held between 3 and 9 seconds: 500 ms gives 3 s, 2,000 ms gives 6
    // s and 4,000 ms gives 9 s. An unknown length got 6 s above.
    return std::chrono::milliseconds(std::clamp<qint64>(durationMs * 3, 3000, 9000));
}

Duration VideoStickerSurface::retryDelay(int count)
{
    static constexpr Duration kDelays[] = {700ms, 1400ms, 2800ms, 5s, 9s};
    // The first retry waits 700 ms; from the fifth on, each waits 9 s.
    return kDelays[std::clamp(count, 0, 4)];
}

// The callbacks the budget keeps for this surface. They may be called after it is destroyed, so
// each tests the weak pointer before it reads a member.
PassiveDecoderBudget::Owner VideoStickerSurface::owner()
{
    const std::weak_ptr<bool> self = m_alive;
    return {.isBusy = [this, self] { return !self.expired() && m_starting; },
            .onRevoke = [this, self]() -> QCoro::Task<> {
                if (self.expired())
                    co_return;
                // The pool took the lease for a more urgent video: it is not
                // ours to give back, and the sticker waits for the next one.
                m_leaseHeld = false;
                // With m_leaseHeld already cleared, stop() does not release a lease that now
                // belongs to another video.
                stop();
                if (canPlay())
                    m_services.live.budget.requeue(this);
            },
            .wantsToPlay = [this, self] { return !self.expired() && canPlay(); },
            .granted = [this, self] {
                if (self.expired())
                    return;
                // The surface may have been hidden or paused since it asked, so an unusable lease
                // goes straight back for others.
                if (!canPlay()) {
                    m_services.live.budget.release(this);
                    return;
                }
                // Set before start(), which would otherwise ask the budget for a second lease.
                m_leaseHeld = true;
                start();
            }};
}

// Safe to call on every change of state: it returns when the sticker has ended, cannot play or is
// already starting. After a stop that waits on an old attempt, runStart() calls it again.
void VideoStickerSurface::start()
{
    if (autoplayOff()) {
        loadPoster(false);
        return;
    }
    if (m_ended || !canPlay() || m_starting || m_stopPending)
        return;
    // A player paused by a short time out of view goes on from where it was, with a new play
    // window.
    if (m_player) {
        if (!m_player->isPlaying()) {
            m_player->play();
            scheduleLoopStop();
        }
        return;
    }
    if (m_scrolling)
        return; // the end of the scroll starts it
    if (!m_leaseHeld) {
        // When refused, the surface is left waiting and the budget's `granted` callback brings it
        // back here.
        if (!m_services.live.budget.acquire(this, owner())) {
            // Waiting: its first frame stands meanwhile.
            loadPoster(true);
            return;
        }
        m_leaseHeld = true;
    }
    m_retry.reset();
    // Set before the run is spawned, because the coroutine may begin at once and a stop must see
    // that an attempt is under way.
    m_starting = true;
    spawnDetached(runStart(++m_generation));
}

QCoro::Task<> VideoStickerSurface::runStart(int generation)
{
    const std::weak_ptr<bool> self = m_alive;
    // Both are taken before the wait, since after it the surface may be gone and its members
    // unreadable. `name` is then only compared as an address, not followed.
    PassiveDecoderBudget *budget = &m_services.live.budget;
    const void *name = this;
    bool failed = false;
    try {
        // The second function lets the queue ask whether the attempt is still worth running.
        auto queued = m_services.live.queue.run<bool>([this, generation] { return startJob(generation); },
                                                      [this, self, generation] {
                                                          return !self.expired() && isCurrent(generation);
                                                      });
        co_await std::move(queued);
    } catch (...) {
        failed = true;
    }
    if (self.expired()) {
        // The destructor left the lease to this attempt, so it is given back here.
        budget->release(name);
        co_return;
    }
    // stop() has already cleared m_starting and the player. The lease goes back before a new
    // start, which asks for its own; the sticker may have come into view again meanwhile.
    if (std::exchange(m_stopPending, false)) {
        // A stop waited for this attempt's player to go.
        releaseLease();
        if (canPlay())
            start();
        co_return;
    }
    // A newer attempt owns the flag if the numbers differ.
    if (m_generation == generation)
        m_starting = false;
    // Ended without a player though still wanted: the lease is freed for others during the retry
    // delay. A successful attempt skips this and keeps its lease.
    if (!m_player && isCurrent(generation)) {
        releaseLease();
        if (failed && m_showing) {
            m_showing = false;
            Q_EMIT changed();
        }
        scheduleRetry();
    }
}

QCoro::Task<std::optional<QString>> VideoStickerSurface::fileOf(QString url, bool download)
{
    const P2pVideoSources &sources = m_services.live.sources;
    // Only this app's own copies are opened: a message never names another
    // file (a network share would be asked for the user's credentials). A
    // path like "/public/stickers/…" outside them is the server's.
    const QString local = localPathOf(url);
    const bool own = !local.isEmpty() && sources.isOwnFile && sources.isOwnFile(local) && QFileInfo(local).isFile();
    if (own)
        co_return local;
    // A leading "//" names another host rather than a path, so it is not taken as a server path;
    // neither are other schemes.
    const bool serverPath = (url.startsWith(u'/') && !url.startsWith(QLatin1String("//")))
                            || url.startsWith(QLatin1String("https://"), Qt::CaseInsensitive)
                            || url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive);
    if (!serverPath)
        co_return std::nullopt;
    if (!sources.cacheFile)
        co_return std::nullopt;
    auto cached = sources.cacheFile(url, download);
    const std::optional<QString> file = co_await std::move(cached);
    // An empty cached file counts as no file, so no player or poster is made from it.
    if (!file || QFileInfo(*file).size() <= 0)
        co_return std::nullopt;
    co_return file;
}

QCoro::Task<bool> VideoStickerSurface::startJob(int generation)
{
    const std::weak_ptr<bool> self = m_alive;
    if (!isCurrent(generation))
        co_return false;
    // Copied, because setUrl() may replace the option during the waits below.
    const QString url = m_options.url;
    auto finding = fileOf(url, true);
    const std::optional<QString> file = co_await std::move(finding);
    if (self.expired() || !isCurrent(generation) || !file)
        co_return false;
    // Waited for before the player opens, so the still picture can stand while the video is being
    // opened.
    auto postering = loadPosterOf(*file, generation);
    co_await std::move(postering);
    if (self.expired() || !isCurrent(generation))
        co_return false;
    std::unique_ptr<VideoPlayer> player = m_services.live.sources.makePlayer();
    if (!player)
        co_return false;
    VideoPlayer *made = player.get();
    // `made` becomes m_player only once it has opened, so earlier frames are ignored, as are those
    // of a player that stop() has taken away.
    connect(made, &VideoPlayer::frameReady, this, [this, made](const QImage &frame) {
        if (m_player.get() != made)
            return;
        m_frame = frame;
        Q_EMIT changed();
    });
    // A failure while opening is ignored here as well; the attempt then ends without a player and
    // runStart() schedules the retry.
    connect(made, &VideoPlayer::failed, this, [this, made](const QString &) {
        if (m_player.get() != made)
            return;
        stop();
        scheduleRetry();
    });
    auto opening = openVideoWithin(m_services.live.sources.clock, *made, *file, kOpenLimit);
    const bool opened = co_await std::move(opening);
    // The player is still owned by this coroutine, so returning here destroys it.
    if (self.expired() || !isCurrent(generation) || !opened)
        co_return false;
    m_player = std::move(player);
    m_player->play();
    // Playback has begun, so a later failure starts again from the shortest delay.
    m_retryCount = 0;
    m_showing = true;
    scheduleLoopStop();
    Q_EMIT changed();
    co_return true;
}

QCoro::Task<> VideoStickerSurface::loadPosterOf(QString file, int generation)
{
    const std::weak_ptr<bool> self = m_alive;
    auto loading = m_services.posters.videoStickerPoster(key(), file);
    const std::optional<QByteArray> bytes = co_await std::move(loading);
    // A stop during the wait raised the generation, and the file may belong to a sticker since
    // replaced.
    if (self.expired() || m_generation != generation || !bytes)
        co_return;
    QImage image;
    // Decoded into a local first: bytes that are no image leave the present poster alone.
    if (image.loadFromData(*bytes)) {
        m_poster = image;
        Q_EMIT changed();
    }
}

void VideoStickerSurface::loadPoster(bool download)
{
    // One search at a time, and none once a poster is there.
    if (!m_poster.isNull() || m_disposed || m_posterLoading)
        return;
    m_posterLoading = true;
    // With autoplay set to never, the file is fetched even if the caller did not ask for it, as
    // the poster is all the sticker will show.
    const bool fetch = download || (m_services.autoplayNever && m_services.autoplayNever());
    const std::weak_ptr<bool> self = m_alive;
    // The lambda captures nothing on purpose: captures would live in the temporary lambda and be
    // gone after the first suspension, while parameters are copied into the coroutine's own frame.
    spawnDetached([](VideoStickerSurface *surface, std::weak_ptr<bool> self, QString url, bool fetch) -> QCoro::Task<> {
        auto finding = surface->fileOf(url, fetch);
        const std::optional<QString> file = co_await std::move(finding);
        if (self.expired())
            co_return;
        // Cleared before the checks below, so a search without a result does not block the next
        // one.
        surface->m_posterLoading = false;
        // The address may have changed, or a playing attempt may have brought the poster, during
        // the wait.
        if (!file || surface->m_options.url != url || !surface->m_poster.isNull())
            co_return;
        auto loading = surface->m_services.posters.videoStickerPoster(surface->key(), *file);
        const std::optional<QByteArray> bytes = co_await std::move(loading);
        if (self.expired() || surface->m_options.url != url || !bytes)
            co_return;
        QImage image;
        if (image.loadFromData(*bytes)) {
            surface->m_poster = image;
            Q_EMIT surface->changed();
        }
    }(this, self, m_options.url, fetch));
}

// Ends playback and outdates a running attempt. `rebuild` tells whether changed() may be emitted,
// which the destructor forbids.
void VideoStickerSurface::stop(bool rebuild)
{
    m_hiddenStop.reset();
    m_loopStop.reset();
    m_retry.reset();
    m_stopDeferred = false;
    ++m_generation;
    const bool wasShowing = m_showing;
    // Moved out before it is destroyed: m_player is then null, and a late signal from the old
    // player fails the comparison in its handler.
    std::unique_ptr<VideoPlayer> player = std::move(m_player);
    m_showing = false;
    // The running attempt may still hold a decoder, so its lease must not go to another video
    // until runStart() sees the attempt end.
    if (std::exchange(m_starting, false))
        m_stopPending = true; // the attempt's end gives the lease back
    m_frame = QImage();
    player.reset();
    if (!m_stopPending)
        releaseLease();
    if (rebuild && wasShowing && !m_disposed)
        Q_EMIT changed();
}

void VideoStickerSurface::releaseLease()
{
    // The exchange makes a second call harmless: one lease is given back once.
    if (!std::exchange(m_leaseHeld, false))
        return;
    m_services.live.budget.release(this);
}

void VideoStickerSurface::scheduleRetry()
{
    m_retry.reset();
    if (!canPlay())
        return;
    // The delay is read before the count is raised: 700 ms, then 1,400 ms, then 2,800 ms.
    // Successful playback or another sticker sets the count back to 0.
    const Duration delay = retryDelay(m_retryCount++);
    m_retry = m_services.live.sources.clock.singleShot(delay, [this] {
        if (m_visible)
            start();
    });
}

void VideoStickerSurface::scheduleLoopStop()
{
    m_loopStop.reset();
    if (!m_options.limitPlayTime || !m_player)
        return;
    VideoPlayer *playing = m_player.get();
    // The pointer is compared but not followed, as the player may have been destroyed before the
    // time is up.
    m_loopStop = m_services.live.sources.clock.singleShot(playWindow(playing->duration()), [this, playing] {
        if (m_player.get() != playing)
            return;
        // Keeps start() from playing it again until the sticker returns to view, the app resumes
        // or the address changes to another sticker.
        m_ended = true;
        stop();
    });
}

void VideoStickerSurface::scheduleHiddenStop()
{
    // The player outlives a short absence, so scrolling back does not open the file again; when
    // saving, it goes after 120 ms instead of 420.
    const Duration delay = m_services.live.saving && m_services.live.saving() ? 120ms : 420ms;
    m_hiddenStop = m_services.live.sources.clock.singleShot(delay, [this] {
        if (m_visible)
            return;
        // The stop is put off while the list moves, and setScrolling() carries it out when the
        // scroll ends.
        if (m_scrolling) {
            m_stopDeferred = true;
            return;
        }
        stop();
    });
}

void VideoStickerSurface::setVisibleFraction(double fraction)
{
    // Strictly more than the share is needed, and only crossing it has an effect, so small changes
    // while scrolling cost nothing.
    const bool visible = fraction > kVisibleShare;
    if (visible == m_visible)
        return;
    m_visible = visible;
    if (!visible) {
        // Paused at once, though the player itself is kept until the delayed stop.
        if (m_player && m_player->isPlaying())
            m_player->pause();
        scheduleHiddenStop();
        return;
    }
    // Back in view: the pending stop and retry are dropped and the play window begins anew, even
    // for a sticker that had played to its end.
    m_hiddenStop.reset();
    m_retry.reset();
    m_stopDeferred = false;
    m_ended = false;
    start();
}

void VideoStickerSurface::setTicker(bool enabled, bool held)
{
    if (enabled == m_ticker && held == m_held)
        return;
    m_ticker = enabled;
    m_held = held;
    if (!enabled) {
        // Under a hold the frame stands paused before the player goes.
        if (held && m_visible && m_player && m_showing)
            m_player->pause();
        stop();
        return;
    }
    if (m_visible)
        start();
}

void VideoStickerSurface::setScrolling(bool scrolling)
{
    // Nothing happens when a scroll begins: running players go on and start() holds back new ones.
    // The rest deals with its end.
    if (std::exchange(m_scrolling, scrolling) == scrolling || scrolling)
        return;
    if (std::exchange(m_stopDeferred, false) && !m_visible) {
        stop();
        return;
    }
    if (m_visible && m_ticker)
        start();
}

void VideoStickerSurface::onLifecycle(bool resumed)
{
    m_resumed = resumed;
    // In the background the player goes at once, without the delay given to a hidden sticker.
    if (!resumed) {
        stop();
        return;
    }
    m_ended = false;
    if (canPlay())
        start();
}

void VideoStickerSurface::autoplaySettingChanged()
{
    if (autoplayOff()) {
        // Stopped first, then the poster is sought, as it is now what paint() shows.
        stop();
        loadPoster(false);
        return;
    }
    if (canPlay())
        start();
}

void VideoStickerSurface::takePosterFromMemory()
{
    const std::optional<QByteArray> kept = m_services.posters.stickerPosterOf(key());
    QImage image;
    if (kept && image.loadFromData(*kept))
        m_poster = image;
}

void VideoStickerSurface::setUrl(QString url)
{
    url = url.trimmed();
    if (url == m_options.url)
        return;
    // Compared before the option is replaced, because key() reads the old address from it.
    const bool same = stripUploadSignature(url) == key();
    m_options.url = std::move(url);
    // A re-signed address is the same sticker: its player and poster stay.
    if (same)
        return;
    m_retryCount = 0;
    m_ended = false;
    m_poster = QImage();
    // Taken before stop(), whose signal may cause a repaint; that paint must not find the old
    // sticker's poster.
    takePosterFromMemory();
    stop();
    // stop() signals only if a video was showing, but a changed poster needs a repaint as well.
    Q_EMIT changed();
    if (m_visible)
        start();
}

void VideoStickerSurface::paint(QPainter &painter, const QRectF &box,
                                const std::function<void(QPainter &, const QRectF &)> &placeholder) const
{
    // The live frame is preferred; before the first one arrives, or after a stop, the poster
    // stands in.
    const QImage &shown = m_player && m_showing && !m_frame.isNull() ? m_frame : m_poster;
    if (shown.isNull()) {
        if (placeholder)
            placeholder(painter, box);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Intersected, so that a clip set by the caller still holds.
    painter.setClipRect(box, Qt::IntersectClip);
    painter.drawImage(fittedInto(QSizeF(shown.size()), box), shown);
    painter.restore();
}

// ---- a host's surfaces

VideoStickerSurfaces::VideoStickerSurfaces(VideoStickerServices services, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
}

VideoStickerSurfaces::~VideoStickerSurfaces() = default;

// Returns the surface for the key, made on first use. The reference stays valid until retain()
// drops the key.
VideoStickerSurface &VideoStickerSurfaces::surfaceFor(const QString &key, const VideoStickerSurface::Options &options)
{
    auto found = m_surfaces.find(key);
    if (found == m_surfaces.end()) {
        auto surface = std::make_unique<VideoStickerSurface>(m_services, options);
        connect(surface.get(), &VideoStickerSurface::changed, this, [this, key] { Q_EMIT changed(key); });
        // Scroll and ticker state go in before the visible share, since that last call may start
        // playback and must find them set.
        surface->setScrolling(m_scrolling);
        surface->setTicker(m_ticker, m_held);
        found = m_surfaces.emplace(key, std::move(surface)).first;
        // Made for a view already on screen: it starts from there.
        found->second->setVisibleFraction(m_fractions.value(key, 0.0));
    } else {
        // An existing surface takes over only the address; its other options stay as they were
        // when it was made.
        found->second->setUrl(options.url);
    }
    return *found->second;
}

VideoStickerSurface *VideoStickerSurfaces::find(const QString &key) const
{
    const auto found = m_surfaces.find(key);
    return found == m_surfaces.end() ? nullptr : found->second.get();
}

void VideoStickerSurfaces::setVisibleFractions(const QHash<QString, double> &byKey)
{
    // Kept for surfaces made later. A key missing from the map counts as 0, so its surface is
    // hidden and soon stopped.
    m_fractions = byKey;
    for (auto &[key, surface] : m_surfaces)
        surface->setVisibleFraction(byKey.value(key, 0.0));
}

void VideoStickerSurfaces::setTicker(bool enabled, bool held)
{
    // Remembered, so that a surface made during a pause or hold begins in that state.
    m_ticker = enabled;
    m_held = held;
    for (auto &[key, surface] : m_surfaces)
        surface->setTicker(enabled, held);
}

void VideoStickerSurfaces::setScrolling(bool scrolling)
{
    m_scrolling = scrolling;
    for (auto &[key, surface] : m_surfaces)
        surface->setScrolling(scrolling);
}

void VideoStickerSurfaces::retain(const std::function<bool(const QString &key)> &keep)
{
    // Erasing destroys the surface, and its destructor stops the player and sees to the lease;
    // erase() returns the next entry, so the loop must not step again.
    for (auto it = m_surfaces.begin(); it != m_surfaces.end();)
        it = keep(it->first) ? std::next(it) : m_surfaces.erase(it);
}

} // namespace velmina
