/*
 * Runs the players behind two kinds of live video: the reaction chip, which plays by itself while
 * shown, and the round message, which is prepared paused and played on request. Both take a
 * limited decoder permit, load through a shared queue, and give back player, temporary file and
 * permit when no longer needed. State may change during a co_await, so the coroutines check
 * afterwards that the object still exists, through a weak copy of m_alive, and that m_generation
 * is still the number they began with. Raising that number makes earlier work stale.
 */
#include "ui/bubbles/live_video_players.h"

#include "utils/async.h"

namespace velmina {

namespace {

// Lets a player and its file go once a load in flight has ended.
QCoro::Task<> retirePlayer(std::optional<SharedTask<bool>> loading, std::unique_ptr<VideoPlayer> player,
                           std::optional<QString> tempPath, std::function<void()> afterwards)
{
    // The load's outcome does not matter here, only that it has ended; a thrown error is swallowed
    // so the cleanup below still runs. The player goes before its file, and the callback comes
    // last, when the decoder is really free.
    if (loading) {
        try {
            auto waiting = loading->result();
            co_await std::move(waiting);
        } catch (...) {
        }
    }
    player.reset();
    deleteP2pTempFile(tempPath);
    if (afterwards)
        afterwards();
}

} // namespace

// ---- the reaction chip

LiveVideoReactionChipState::LiveVideoReactionChipState(LiveVideoServices services, QString videoUrl, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_videoUrl(std::move(videoUrl))
{
}

LiveVideoReactionChipState::~LiveVideoReactionChipState()
{
    m_disposed = true;
    // A load still in flight sees another generation and discards what it brings.
    ++m_generation;
    m_stopTimer.reset();
    // Taken out as a plain pointer because the callback may run after the chip is gone and must
    // not reach through it.
    PassiveDecoderBudget *budget = &m_services.budget;
    const void *key = this;
    m_hasLease = false;
    // Off the waiting list at once; the lease goes once a load in flight
    // has ended (the key is only a name in the budget).
    spawnDetached(retirePlayer(std::exchange(m_loading, std::nullopt), std::move(m_player),
                               std::exchange(m_tempPath, std::nullopt), [budget, key] { budget->release(key); }));
}

// How long a hidden chip keeps its paused player: 80 ms in saving mode, otherwise 180 ms, also
// when no saving check was supplied.
Duration LiveVideoReactionChipState::hideDelay() const
{
    return m_services.saving && m_services.saving() ? std::chrono::milliseconds(80) : std::chrono::milliseconds(180);
}

// The callbacks the decoder budget uses to deal with this chip. Since the budget can call them
// later, they test the weak reference before touching the chip.
PassiveDecoderBudget::Owner LiveVideoReactionChipState::owner()
{
    const std::weak_ptr<bool> self = m_alive;
    return {.isBusy = [this, self] { return !self.expired() && loading(); },
            .onRevoke = [this, self]() -> QCoro::Task<> {
                if (self.expired())
                    co_return;
                // Cleared before stopping, so that releaseDecoder() does not hand back a lease the
                // budget has already taken. The stop is forced because the chip may well still
                // want to play; in that case it queues up again afterwards.
                m_hasLease = false;
                auto stopping = stopPlayback(std::nullopt, true);
                co_await std::move(stopping);
                if (!self.expired() && shouldPlay())
                    m_services.budget.requeue(this);
            },
            .wantsToPlay = [this, self] { return !self.expired() && shouldPlay(); },
            .granted = [this, self] {
                if (self.expired())
                    return;
                // The wish to play may have passed while the chip waited, so the decoder goes
                // straight back.
                if (!shouldPlay()) {
                    m_services.budget.release(this);
                    return;
                }
                // Set before the start, so ensurePlaying() finds the lease in place and does not
                // ask for a second one.
                m_hasLease = true;
                spawnDetached(ensurePlaying());
            }};
}

void LiveVideoReactionChipState::releaseDecoder()
{
    // The exchange makes a second call harmless: the budget hears of a held lease once.
    if (!std::exchange(m_hasLease, false))
        return;
    m_services.budget.release(this);
}

void LiveVideoReactionChipState::dropPlayer()
{
    // The members are emptied before changed() goes out, so listeners find neither player nor
    // frame. What follows the signal works on locals, and the player is destroyed before the file
    // it reads is deleted.
    std::unique_ptr<VideoPlayer> player = std::move(m_player);
    const std::optional<QString> file = std::exchange(m_tempPath, std::nullopt);
    m_frame = QImage();
    Q_EMIT changed();
    player.reset();
    deleteP2pTempFile(file);
}

void LiveVideoReactionChipState::setVisibleFraction(double fraction)
{
    const bool visible = fraction > 0.01;
    // Repeated reports of the same state end here; otherwise scrolling while hidden would keep
    // restarting the stop timer.
    if (visible == m_visible)
        return;
    m_visible = visible;
    m_stopTimer.reset();
    if (visible) {
        if (shouldPlay())
            spawnDetached(ensurePlaying());
        return;
    }
    if (m_player)
        m_player->pause();
    // The player is paused at once but released only after the delay. A chip scrolled back within,
    // say, 100 of the 180 ms cancels the timer and resumes the same player.
    m_stopTimer = m_services.sources.clock.singleShot(hideDelay(), [this] { spawnDetached(stopPlayback()); });
}

void LiveVideoReactionChipState::setAppResumed(bool resumed)
{
    m_appResumed = resumed;
    if (shouldPlay()) {
        spawnDetached(ensurePlaying());
        return;
    }
    // Pausing takes effect now, whereas stopPlayback() may first have to wait for a load. No hide
    // delay applies here.
    if (m_player)
        m_player->pause();
    spawnDetached(stopPlayback());
}

void LiveVideoReactionChipState::setAnimationsEnabled(bool enabled)
{
    if (m_animationsEnabled == enabled)
        return;
    m_animationsEnabled = enabled;
    if (shouldPlay()) {
        spawnDetached(ensurePlaying());
        return;
    }
    if (m_player)
        m_player->pause();
    spawnDetached(stopPlayback());
}

void LiveVideoReactionChipState::setVideoUrl(QString url)
{
    if (url == m_videoUrl)
        return;
    m_videoUrl = std::move(url);
    // The new number makes a load of the old address stale. It is also passed to the stop, so
    // after two quick changes only the later one goes on to start playing.
    const int generation = ++m_generation;
    const std::weak_ptr<bool> self = m_alive;
    // The lambda captures nothing and takes its values as parameters: those live in the
    // coroutine's frame, while captures would vanish with the temporary lambda at the first
    // suspension.
    spawnDetached([](LiveVideoReactionChipState *chip, std::weak_ptr<bool> self, int generation) -> QCoro::Task<> {
        auto stopping = chip->stopPlayback(generation, true);
        co_await std::move(stopping);
        if (!self.expired() && chip->shouldPlay() && chip->m_generation == generation) {
            auto starting = chip->ensurePlaying();
            co_await std::move(starting);
        }
    }(this, self, generation));
}

void LiveVideoReactionChipState::viewerOpened()
{
    if (m_player)
        m_player->pause();
}

void LiveVideoReactionChipState::viewerClosed()
{
    if (m_player && shouldPlay())
        m_player->play();
}

// Brings the chip to playing by the shortest way open to it: resume the player it has, join the
// load under way, or obtain a lease and start a load. It may be called repeatedly, since a second
// call joins the first load.
QCoro::Task<> LiveVideoReactionChipState::ensurePlaying()
{
    const std::weak_ptr<bool> self = m_alive;
    const int generation = m_generation;
    if (!shouldPlay())
        co_return;
    if (m_player) {
        m_player->play();
        co_return;
    }
    if (loading()) {
        const SharedTask<bool> running = *m_loading;
        auto waiting = running.result();
        co_await std::move(waiting);
        if (self.expired() || !shouldPlay() || generation != m_generation)
            co_return;
        // The joined load may have ended without a player and without failing, for instance when
        // it had become stale; then a new attempt is made. After a failure none is.
        if (m_player)
            m_player->play();
        else if (!m_failed) {
            auto again = ensurePlaying();
            co_await std::move(again);
        }
        co_return;
    }
    if (!m_hasLease) {
        if (!m_services.budget.acquire(this, owner()))
            co_return; // waiting: the budget starts it when a decoder comes free
        m_hasLease = true;
    }
    m_loading.emplace(runLoad(generation));
    // A copy of its own, so the wait does not depend on m_loading, which can be replaced or
    // emptied meanwhile.
    const SharedTask<bool> running = *m_loading;
    try {
        auto waiting = running.result();
        co_await std::move(waiting);
    } catch (...) {
        if (self.expired())
            co_return;
        // An error thrown by the load skips the release in runLoad(), so the lease is given back
        // here.
        dropPlayer();
        releaseDecoder();
        m_failed = true;
        Q_EMIT changed();
    }
}

QCoro::Task<bool> LiveVideoReactionChipState::runLoad(int generation)
{
    const std::weak_ptr<bool> self = m_alive;
    const QString url = m_videoUrl;
    auto queued = m_services.queue.run<bool>([this, url, generation] { return load(url, generation); },
                                             [this, self, generation] {
                                                 return !self.expired() && shouldPlay() && generation == m_generation;
                                             });
    const std::optional<bool> opened = co_await std::move(queued);
    if (self.expired())
        co_return false;
    // No answer from the queue and a load without a player count alike: the decoder is not in use
    // and goes back to the budget.
    if (!opened || !*opened)
        releaseDecoder();
    co_return opened.value_or(false);
}

QCoro::Task<bool> LiveVideoReactionChipState::load(QString url, int generation)
{
    const std::weak_ptr<bool> self = m_alive;
    auto loading = loadP2pVideo(m_services.sources, url, 5, true);
    std::optional<P2pVideoResult> result = co_await std::move(loading);
    // The result came too late for this chip, so nothing of it is stored; the player is closed
    // first and its file deleted after.
    if (self.expired() || !shouldPlay() || generation != m_generation) {
        if (result) {
            result->player.reset();
            deleteP2pTempFile(result->tempPath);
        }
        co_return false;
    }
    if (!result) {
        m_failed = true;
        Q_EMIT changed();
        co_return false;
    }
    m_player = std::move(result->player);
    m_tempPath = result->tempPath;
    // With the chip as context object the connection ends with either side.
    connect(m_player.get(), &VideoPlayer::frameReady, this, [this](const QImage &frame) {
        m_frame = frame;
        Q_EMIT changed();
    });
    m_player->seek(0);
    m_player->play();
    m_failed = false;
    Q_EMIT changed();
    co_return true;
}

// Waits for a load in flight first, so a player it still delivers is dropped too. Without a given
// generation the present one is used, and an address change during the wait makes this stop give
// way to the newer one.
QCoro::Task<> LiveVideoReactionChipState::stopPlayback(std::optional<int> expectedGeneration, bool force)
{
    const std::weak_ptr<bool> self = m_alive;
    const int generation = expectedGeneration.value_or(m_generation);
    if (loading()) {
        const SharedTask<bool> running = *m_loading;
        try {
            auto waiting = running.result();
            co_await std::move(waiting);
        } catch (...) {
        }
    }
    if (self.expired() || generation != m_generation)
        co_return;
    if (!force && shouldPlay())
        co_return; // back on screen meanwhile: it keeps its player
    if (m_player || m_tempPath)
        dropPlayer();
    releaseDecoder();
}

// ---- the round video message

P2pVideoMessagePlayerState::P2pVideoMessagePlayerState(LiveVideoServices services, QString videoUrl, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
    , m_videoUrl(std::move(videoUrl))
{
}

P2pVideoMessagePlayerState::~P2pVideoMessagePlayerState()
{
    m_disposed = true;
    ++m_generation;
    m_idleTimer.reset();
    // Moved out so the callback owns the lease: it is released after the player is gone, not
    // together with this object.
    PassiveVideoLeasePtr lease = std::move(m_lease);
    spawnDetached(retirePlayer(std::exchange(m_pendingOpen, std::nullopt), std::move(m_player),
                               std::exchange(m_tempPath, std::nullopt), [lease] {
                                   if (lease)
                                       lease->release();
                               }));
}

// Playing means playing inline: with the viewer open the state is false even if the player runs.
// The signal goes out only on a real change.
void P2pVideoMessagePlayerState::onPlaybackChanged()
{
    const bool playing = m_player && m_player->isPlaying() && !m_viewerOpen;
    if (playing != m_playing) {
        m_playing = playing;
        Q_EMIT changed();
    }
}

void P2pVideoMessagePlayerState::setVisibleFraction(double fraction)
{
    // Three ranges: above 0.02 a paused player is prepared; at 0.01, a mere sliver, nothing is
    // started or stopped; at 0 the player pauses and the idle countdown begins, unless the viewer
    // is using it.
    m_visible = fraction > 0.02;
    if (m_visible) {
        m_idleTimer.reset();
        spawnDetached(ensureController(false, true));
        return;
    }
    if (fraction > 0 || m_viewerOpen)
        return;
    if (m_player && m_player->isPlaying())
        m_player->pause();
    // Remembered so the timer cannot release a player that belongs to a later address.
    const int generation = m_generation;
    m_idleTimer = m_services.sources.clock.singleShot(kIdleRelease, [this, generation] {
        spawnDetached(releaseIfIdle(generation));
    });
}

void P2pVideoMessagePlayerState::setVideoUrl(QString url)
{
    if (url == m_videoUrl)
        return;
    m_videoUrl = std::move(url);
    const int generation = ++m_generation;
    m_idleTimer.reset();
    m_frame = QImage();
    // Visibility as it was at the change decides whether the new video is prepared, even if it
    // differs once the wait is over.
    const bool wasVisible = m_visible;
    const std::weak_ptr<bool> self = m_alive;
    std::optional<SharedTask<bool>> previous = m_pendingOpen;
    spawnDetached([](P2pVideoMessagePlayerState *player, std::weak_ptr<bool> self, int generation, bool wasVisible,
                     std::optional<SharedTask<bool>> previous) -> QCoro::Task<> {
        // The open for the old address must end first; it finds itself stale and cleans up its own
        // result before the new one starts.
        if (previous) {
            try {
                auto waiting = previous->result();
                co_await std::move(waiting);
            } catch (...) {
            }
        }
        if (self.expired() || player->m_generation != generation)
            co_return;
        player->releasePlayer();
        if (wasVisible) {
            auto preparing = player->ensureController(false, true);
            co_await std::move(preparing);
        }
    }(this, self, generation, wasVisible, std::move(previous)));
}

void P2pVideoMessagePlayerState::releasePlayer()
{
    PassiveVideoLeasePtr lease = std::move(m_lease);
    std::unique_ptr<VideoPlayer> player = std::move(m_player);
    const std::optional<QString> file = std::exchange(m_tempPath, std::nullopt);
    m_playing = false;
    m_failed = false;
    m_frame = QImage();
    if (!m_disposed)
        Q_EMIT changed();
    // Disconnected before destruction, so signals the player sends while closing do not reach this
    // object. The lease is released last, when player and file are gone and the decoder can serve
    // another video.
    if (player)
        player->disconnect(this);
    player.reset();
    deleteP2pTempFile(file);
    if (lease)
        lease->release();
}

// Makes sure a player exists and, with play set, runs. Calls made during an open join it. A
// foreground call is counted while it waits, which keeps a background open wanted after scrolling
// away and marks the lease as busy.
QCoro::Task<> P2pVideoMessagePlayerState::ensureController(bool play, bool background)
{
    const std::weak_ptr<bool> self = m_alive;
    const bool foreground = !background;
    if (foreground)
        ++m_foregroundLoads;
    const auto done = [&] {
        if (foreground && !self.expired())
            --m_foregroundLoads;
    };
    const int generation = m_generation;
    if (m_player) {
        if (play) {
            m_player->play();
            onPlaybackChanged();
        }
        done();
        co_return;
    }
    if (!m_pendingOpen || m_pendingOpen->isDone()) {
        m_pendingOpen.emplace(openJob(background, generation));
        const SharedTask<bool> running = *m_pendingOpen;
        try {
            auto waiting = running.result();
            co_await std::move(waiting);
        } catch (...) {
        }
        if (self.expired()) {
            co_return;
        }
        // Cleared only if it is still this run; a newer open may have taken its place during the
        // wait.
        if (m_pendingOpen && m_pendingOpen->sameRun(running))
            m_pendingOpen.reset();
        if (generation == m_generation && play && m_player) {
            m_player->play();
            onPlaybackChanged();
        }
        done();
        co_return;
    }
    const SharedTask<bool> running = *m_pendingOpen;
    try {
        auto waiting = running.result();
        co_await std::move(waiting);
    } catch (...) {
    }
    if (self.expired())
        co_return;
    done();
    if (generation != m_generation || !play)
        co_return;
    if (m_player) {
        m_player->play();
        onPlaybackChanged();
    } else if (!m_pendingOpen || m_pendingOpen->isDone()) {
        // The joined open brought no player, perhaps a background one dropped when the video was
        // hidden. The user asked to play, so a foreground open follows; it does its own counting,
        // this call having already been taken off.
        auto again = ensureController(true, false);
        co_await std::move(again);
    }
}

QCoro::Task<bool> P2pVideoMessagePlayerState::openJob(bool background, int generation)
{
    const std::weak_ptr<bool> self = m_alive;
    const auto wanted = [this, self, generation, background] {
        // Foreground opens stay wanted while the generation holds; a background one also needs the
        // video visible or a foreground call waiting for it.
        return !self.expired() && generation == m_generation && (!background || m_visible || m_foregroundLoads > 0);
    };
    // A background open is raised to priority when a foreground call is already waiting: with the
    // count at 1 it has priority, at 0 it does not.
    const bool priority = !(background && m_foregroundLoads == 0);
    auto queued = m_services.queue.run<bool>(
        [this, self, background, generation, priority]() -> QCoro::Task<bool> {
            auto acquiring = m_services.leases.acquire(
                this, priority,
                [this, self]() -> QCoro::Task<> {
                    if (self.expired())
                        co_return;
                    // The lease is being taken back: a raised generation discards an open in
                    // flight, and dropping m_lease first keeps releasePlayer() from releasing it a
                    // second time.
                    ++m_generation;
                    m_lease.reset();
                    releasePlayer();
                },
                [this, self] {
                    // Tells the lease holder's busy state: a paused, ready player with no viewer
                    // and nobody waiting can be given up, one in use is not.
                    return !self.expired() &&
                           (m_viewerOpen || m_foregroundLoads > 0 || (m_pendingOpen && !m_pendingOpen->isDone()) ||
                            (m_player && m_player->isPlaying()));
                });
            PassiveVideoLeasePtr lease = co_await std::move(acquiring);
            if (self.expired()) {
                if (lease)
                    lease->release();
                co_return false;
            }
            if (!lease || !lease->isHeld() || generation != m_generation) {
                if (lease)
                    lease->release();
                // A background attempt that got no lease stays silent; only a foreground one shows
                // as failed.
                if (!background) {
                    m_failed = true;
                    Q_EMIT changed();
                }
                co_return false;
            }
            m_lease = lease;
            auto opening = openInto(background, generation);
            co_await std::move(opening);
            // Without a player the lease has no use. The comparison makes sure it is still this
            // one, as a revoke or a release during the open may have emptied m_lease.
            if (!self.expired() && !m_player && m_lease == lease) {
                m_lease.reset();
                lease->release();
            }
            co_return !self.expired() && m_player != nullptr;
        },
        wanted, priority);
    const std::optional<bool> opened = co_await std::move(queued);
    co_return opened.value_or(false);
}

QCoro::Task<> P2pVideoMessagePlayerState::openInto(bool background, int generation)
{
    const std::weak_ptr<bool> self = m_alive;
    if (!background) {
        m_loading = true;
        m_failed = false;
        Q_EMIT changed();
    }
    auto loading = loadP2pVideo(m_services.sources, m_videoUrl, background ? 5 : 4);
    std::optional<P2pVideoResult> result = co_await std::move(loading);
    if (self.expired() || generation != m_generation) {
        if (result) {
            result->player.reset();
            deleteP2pTempFile(result->tempPath);
        }
        if (!self.expired() && !background) {
            m_loading = false;
            Q_EMIT changed();
        }
        co_return;
    }
    if (!result) {
        m_loading = false;
        // A failed preparation nobody asked for is not shown as an error; a later tap opens the
        // video again.
        m_failed = !background;
        Q_EMIT changed();
        co_return;
    }
    m_player = std::move(result->player);
    m_tempPath = result->tempPath;
    connect(m_player.get(), &VideoPlayer::playingChanged, this, [this](bool) { onPlaybackChanged(); });
    connect(m_player.get(), &VideoPlayer::frameReady, this, [this](const QImage &frame) {
        m_frame = frame;
        Q_EMIT changed();
    });
    // Opening leaves the player paused; ensureController() starts it when playing was asked for.
    m_player->pause();
    m_loading = false;
    Q_EMIT changed();
}

// Runs after the idle delay. An open still under way is awaited so its player is released as well,
// and everything that could make the player needed again is checked after that wait.
QCoro::Task<> P2pVideoMessagePlayerState::releaseIfIdle(int generation)
{
    const std::weak_ptr<bool> self = m_alive;
    if (m_pendingOpen && !m_pendingOpen->isDone()) {
        const SharedTask<bool> running = *m_pendingOpen;
        try {
            auto waiting = running.result();
            co_await std::move(waiting);
        } catch (...) {
        }
    }
    if (self.expired() || generation != m_generation || m_visible || m_viewerOpen)
        co_return;
    if (m_player && m_player->isPlaying())
        co_return;
    releasePlayer();
}

QCoro::Task<> P2pVideoMessagePlayerState::toggleInline()
{
    if (!m_player) {
        // The first tap has no player to toggle: it opens one in the foreground and plays it.
        auto opening = ensureController(true, false);
        co_await std::move(opening);
        co_return;
    }
    if (m_player->isPlaying())
        m_player->pause();
    else
        m_player->play();
    onPlaybackChanged();
}

QCoro::Task<bool> P2pVideoMessagePlayerState::openViewer()
{
    const std::weak_ptr<bool> self = m_alive;
    auto opening = ensureController(false, false);
    co_await std::move(opening);
    if (self.expired() || !m_player)
        co_return false;
    m_idleTimer.reset();
    // Set before the playback update, so the inline state turns to not playing. While it is set,
    // hiding the message does not release the player the viewer uses.
    m_viewerOpen = true;
    m_player->pause();
    onPlaybackChanged();
    co_return true;
}

void P2pVideoMessagePlayerState::viewerClosed()
{
    m_viewerOpen = false;
    if (m_player)
        m_player->pause();
    onPlaybackChanged();
    // Sent in any case: the inline state was already not playing, so the update above may stay
    // silent although the viewer has closed.
    Q_EMIT changed();
}

} // namespace velmina
