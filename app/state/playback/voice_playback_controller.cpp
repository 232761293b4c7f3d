/*
 * Plays one voice or audio item at a time for the whole app and keeps the queue, speed, favourites
 * and the system media session in step with it. The play paths end in startItem(), which resolves
 * an address to bytes or a device file, plays it under time limits and returns an error text or
 * nothing. The player's signals then update state, position and duration, and listeners hear of it
 * through changed. m_generation marks the newest start, stop or call, so older waits end as stale.
 * After dispose() the object stays usable as an inert shell until it is destroyed.
 */
#include "state/playback/voice_playback_controller.h"

#include "channel/arguments.h"
#include "config/preferences.h"
#include "l10n/tr.h"
#include "services/call_audio_ownership.h"
#include "services/media_session_service.h"
#include "state/downloads/download_names.h"
#include "utils/async.h"
#include "utils/completion.h"
#include "utils/windows_log.h"

#include <QtCore/QByteArray>
#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>
#include <cmath>

namespace velmina {

namespace {

// Indexed by m_speedIndex. speedLabelOf() lists its labels in the same order, and speed(),
// speedLabelOf() and cycleSpeed() carry the length 5 as a plain number, so a new speed has to go
// into each of them.
constexpr double kSpeeds[] = {1.0, 1.25, 1.5, 1.75, 2.0};

QString callRefusalText()
{
    return l10n::tr(QStringLiteral("Во время звонка аудиозаписи приостановлены"));
}

// A type of its own lets startItem() tell a limit that ran out from a failure reported by the
// player or the download.
class PlaybackTimeout : public std::runtime_error {
public:
    PlaybackTimeout() : std::runtime_error("timeout") {}
};

// Its text goes to the log. playbackErrorText() shows the user one of two general messages
// instead.
class PlaybackFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The cast truncates toward zero, so a fraction of a millisecond is dropped and not rounded.
qint64 millisOf(Duration value)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(value).count();
}

// The two waits of a start under their limits write their results here.
QCoro::Task<> resolveInto(WaitGuard noted, QCoro::Task<AudioSource> resolving,
                          std::shared_ptr<std::optional<AudioSource>> out)
{
    *out = co_await noted.waitFor(std::move(resolving));
}

} // namespace

VoicePlaybackController::VoicePlaybackController(Deps deps, QObject *parent)
    : VoicePlaybackStrip(parent), m_deps(std::move(deps)), m_player(m_deps.audio, m_deps.clock, m_deps.tempDir)
{
    // Registered under this as the key; dispose() removes it by the same key.
    m_deps.calls.addPauseHandler(this, [this]() { return pauseForCall(); });
    connect(&m_player, &AudioPlayer::playerStateChanged, this, &VoicePlaybackController::onPlayerStateChanged);
    connect(&m_player, &AudioPlayer::positionChanged, this, &VoicePlaybackController::onPositionChanged);
    connect(&m_player, &AudioPlayer::durationChanged, this, &VoicePlaybackController::onDurationChanged);
    connect(&m_player, &AudioPlayer::playerComplete, this, &VoicePlaybackController::onPlaybackCompleted);
    bindMediaSession();
    loadFavorites();
}

VoicePlaybackController::~VoicePlaybackController()
{
    // Does nothing when the owner has already disposed the player. The token is cleared
    // afterwards, so waits that outlive the object can tell that it is gone.
    dispose();
    *m_alive = false;
}

// Looked up by id each time, because setQueue() may replace the queue while an item plays. The
// answer is -1 when nothing plays or the item is not in the present queue; hasNext() is then false
// and playback ends with this item.
int VoicePlaybackController::currentIndex() const
{
    if (!m_currentId)
        return -1;
    for (std::size_t i = 0; i < m_queue.size(); ++i)
        if (m_queue[i].id == *m_currentId)
            return static_cast<int>(i);
    return -1;
}

bool VoicePlaybackController::hasNext() const
{
    const int index = currentIndex();
    return index >= 0 && index + 1 < static_cast<int>(m_queue.size());
}

QString VoicePlaybackController::currentTitle() const
{
    if (m_currentItem)
        return m_currentItem->titleLabel();
    // Reached when no item is current. A blank fallback counts as none and gives way to the
    // general voice message title.
    const QString fallback = m_fallbackTitle.value_or(QString()).trimmed();
    return fallback.isEmpty() ? l10n::tr(QStringLiteral("Голосовое сообщение")) : fallback;
}

QString VoicePlaybackController::currentArtist() const
{
    if (m_currentItem)
        return m_currentItem->artistLabel();
    return m_fallbackArtist.value_or(QString()).trimmed();
}

bool VoicePlaybackController::isFavorite(const QString &id) const
{
    if (id.trimmed().isEmpty())
        return false;
    return std::any_of(m_favorites.begin(), m_favorites.end(), [&id](const auto &item) { return item.id == id; });
}

double VoicePlaybackController::speed() const
{
    return m_speedIndex >= 0 && m_speedIndex < 5 ? kSpeeds[m_speedIndex] : 1.0;
}

qint64 VoicePlaybackController::positionMs() const
{
    return millisOf(m_position);
}

qint64 VoicePlaybackController::durationMs() const
{
    return millisOf(m_duration);
}

QString VoicePlaybackController::speedLabelOf(int index)
{
    static const QString labels[] = {QStringLiteral("1×"), QStringLiteral("1.25×"), QStringLiteral("1.5×"),
                                     QStringLiteral("1.75×"), QStringLiteral("2×")};
    return index >= 0 && index < 5 ? labels[index] : labels[0];
}

QString VoicePlaybackController::playbackErrorText(const std::exception_ptr &error, bool timedOut)
{
    bool network = timedOut;
    if (!network && error) {
        try {
            std::rethrow_exception(error);
        } catch (const PlaybackTimeout &) {
            network = true;
        } catch (const std::exception &failure) {
            // Errors of other types are judged by their text, in lower case: "Connection refused"
            // contains "connection" and gives the advice to check the network, while "local file
            // not allowed" gives the message about an unavailable file.
            const QString text = QString::fromUtf8(failure.what()).toLower();
            network = text.contains(u"timeout") || text.contains(u"socket") || text.contains(u"connection");
        } catch (...) {
        }
    }
    return network ? l10n::tr(QStringLiteral("Не удалось загрузить сообщение. Проверьте интернет и повторите."))
                   : l10n::tr(QStringLiteral("Файл сообщения временно недоступен"));
}

void VoicePlaybackController::notify()
{
    Q_EMIT changed();
}

// Asked before a resume and again just before a prepared source is played. Pausing does not ask
// it, so it works during a call as well.
bool VoicePlaybackController::canPlay() const
{
    return !m_disposed && !m_deps.calls.hasOwners();
}

WaitGuard VoicePlaybackController::playerGuard() const
{
    // Asked only while the token lives, so the player is still there.
    return WaitGuard(std::weak_ptr<bool>(m_alive)).whileWanted([this] { return !m_disposed; });
}

// Stricter than playerGuard(): it also fails once the generation has moved. If start A took 5 and
// start B then takes 6, A's next wait ends with StaleAnswer although the player itself is still
// there.
WaitGuard VoicePlaybackController::startGuard(int generation) const
{
    return WaitGuard(std::weak_ptr<bool>(m_alive)).whileWanted([this, generation] {
        return !m_disposed && m_generation == generation;
    });
}

void VoicePlaybackController::setQueue(std::vector<VoicePlaybackItem> items)
{
    // An equal queue sends no signal. A new one leaves the current item playing, even if that item
    // is not in it.
    if (m_disposed || items == m_queue)
        return;
    m_queue = std::move(items);
    notify();
}

void VoicePlaybackController::setQueueJson(const std::vector<Json> &items)
{
    std::vector<VoicePlaybackItem> queue;
    queue.reserve(items.size());
    for (const Json &json : items)
        queue.push_back(VoicePlaybackItem::fromJson(json));
    setQueue(std::move(queue));
}

QCoro::Task<> VoicePlaybackController::seek(Duration position)
{
    if (m_disposed || !m_currentId)
        co_return;
    // With a duration of 10 s, a target of 12 s becomes 10 s and one of -2 s becomes 0. While the
    // duration is still zero, meaning unknown, there is no upper bound.
    Duration target = std::max(position, Duration::zero());
    if (m_duration > Duration::zero() && target > m_duration)
        target = m_duration;
    // Set before the player has moved, so listeners show the target at once instead of the old
    // position.
    m_position = target;
    notify();
    const WaitGuard noted = playerGuard();
    try {
        auto seeking = m_player.seek(target);
        co_await noted.waitFor(std::move(seeking));
    } catch (...) {
        // Failed or late (another item plays): nothing to sync.
        co_return;
    }
    syncMediaSession();
}

QCoro::Task<> VoicePlaybackController::seekRelative(Duration delta)
{
    if (m_disposed || !m_currentId)
        co_return;
    const WaitGuard noted = playerGuard();
    // seek() does the clamping: 10 s back from a position of 4 s asks for -6 s and lands on 0.
    auto seeking = seek(m_position + delta);
    co_await noted.waitFor(std::move(seeking));
}

QCoro::Task<std::optional<QString>> VoicePlaybackController::playNext()
{
    if (m_disposed)
        co_return std::nullopt;
    const int index = currentIndex();
    if (index < 0 || index + 1 >= static_cast<int>(m_queue.size()))
        co_return std::nullopt;
    const WaitGuard noted = playerGuard();
    // startItem() takes its item by value, so the queue may be replaced during the wait without
    // touching the item being started.
    auto starting = startItem(m_queue[static_cast<std::size_t>(index) + 1]);
    co_return co_await noted.waitFor(std::move(starting));
}

void VoicePlaybackController::applySpeed()
{
    // A refused rate is ignored. Thrown on from startItem(), it would turn an item that already
    // plays into a failed start.
    try {
        m_player.setPlaybackRate(speed());
    } catch (...) {
    }
}

// The rate is set again after the resume, so the chosen speed holds even if the player does not
// keep it over a pause.
void VoicePlaybackController::resumeWithSpeed()
{
    m_player.resume();
    applySpeed();
}

// Starts an item described by the caller, or toggles it when it is already current. A current item
// that is neither playing nor paused is still loading or has stopped, and it is started afresh.
// The text returned is for the user; nothing is returned on success and when there is nothing to
// do.
QCoro::Task<std::optional<QString>> VoicePlaybackController::playItem(QString id, QString url, QString durationLabel,
                                                                      bool isVoice, bool isMusic,
                                                                      std::optional<QString> title,
                                                                      std::optional<QString> artist,
                                                                      std::optional<std::vector<double>> waveform,
                                                                      bool trustedLocalPath)
{
    if (m_disposed || id.isEmpty() || url.trimmed().isEmpty())
        co_return std::nullopt;
    VoicePlaybackItem item;
    item.id = id;
    item.url = url;
    if (!durationLabel.isEmpty())
        item.durationLabel = durationLabel;
    item.title = title;
    item.artist = artist;
    item.isVoice = isVoice;
    item.isMusic = isMusic;
    item.waveform = std::move(waveform);
    item.trustedLocalPath = trustedLocalPath;
    if (isCurrentItem(id)) {
        if (m_state == PlayerState::playing) {
            m_player.pause();
            co_return std::nullopt;
        }
        if (m_state == PlayerState::paused) {
            // Resuming during a call is refused with a text, and the item stays paused and
            // current.
            if (!canPlay())
                co_return callRefusalText();
            resumeWithSpeed();
            co_return std::nullopt;
        }
    }
    const WaitGuard noted = playerGuard();
    auto starting = startItem(std::move(item));
    co_return co_await noted.waitFor(std::move(starting));
}

// The state is not set here: it follows from the player's own signal in onPlayerStateChanged().
QCoro::Task<std::optional<QString>> VoicePlaybackController::togglePlayPause()
{
    if (!m_currentItem || m_disposed)
        co_return std::nullopt;
    if (m_state == PlayerState::playing) {
        m_player.pause();
        co_return std::nullopt;
    }
    if (m_state == PlayerState::paused) {
        if (!canPlay())
            co_return callRefusalText();
        resumeWithSpeed();
        co_return std::nullopt;
    }
    const WaitGuard noted = playerGuard();
    // A copy is passed, since startItem() writes m_currentItem itself.
    auto starting = startItem(*m_currentItem);
    co_return co_await noted.waitFor(std::move(starting));
}

QCoro::Task<std::optional<QString>> VoicePlaybackController::playPrevious()
{
    if (m_disposed)
        co_return std::nullopt;
    const int index = currentIndex();
    const WaitGuard noted = playerGuard();
    // An item with a predecessor steps back at once, whatever its position. The first item, or one
    // outside the queue, goes back to its beginning when more than 3 s have played, and otherwise
    // nothing happens.
    if (index > 0) {
        auto starting = startItem(m_queue[static_cast<std::size_t>(index) - 1]);
        co_return co_await noted.waitFor(std::move(starting));
    }
    if (m_position > std::chrono::seconds(3)) {
        auto seeking = seek(Duration::zero());
        co_await noted.waitFor(std::move(seeking));
    }
    co_return std::nullopt;
}

// Runs in order: stop the old item, show the new one as current, resolve its source, play it, set
// the speed. Failures come back as a text, but StaleAnswer is thrown on to the caller, because a
// newer start, a stop or a call has taken over and this start has no result of its own.
QCoro::Task<std::optional<QString>> VoicePlaybackController::startItem(VoicePlaybackItem item)
{
    if (m_disposed)
        co_return std::nullopt;
    // Checked before the generation is raised, so a refused start does not cancel one that is
    // under way.
    if (m_deps.calls.hasOwners())
        co_return callRefusalText();
    // A newer start, a stop or a call takes over from this one: its waits
    // end it then.
    const int generation = ++m_generation;
    const WaitGuard noted = startGuard(generation);
    std::exception_ptr failure;
    bool timedOut = false;
    try {
        m_player.stop();
        // Whatever ran during stop() may have raised the generation; this start must not then
        // overwrite the newer one's state.
        if (!noted.holds())
            co_return std::nullopt;
        // The item before may have left the volume lowered, for example at 0.7. The new one begins
        // at full volume.
        normalizeVoiceVolume(true);
        if (!noted.holds())
            co_return std::nullopt;
        // The item becomes current before its source is ready, so its bubble and the media session
        // show it during loading.
        m_currentItem = item;
        m_currentId = item.id;
        m_fallbackTitle = item.title ? std::optional<QString>(item.title->trimmed()) : std::nullopt;
        m_fallbackArtist = item.artist ? std::optional<QString>(item.artist->trimmed()) : std::nullopt;
        m_position = Duration::zero();
        // The label's duration stands in until the player reports a positive one through
        // onDurationChanged(). Without a readable label it is zero, which seek() and the volume
        // levelling take as unknown.
        const std::optional<qint64> labelSeconds = parseDurationLabel(item.durationLabel.value_or(QString()));
        m_duration = labelSeconds ? Duration(std::chrono::seconds(*labelSeconds)) : Duration::zero();
        m_state = PlayerState::stopped;
        syncMediaSession();
        notify();

        // Shared with resolveInto(), so a result that arrives after the limit still has somewhere
        // to be written once this start has ended.
        auto source = std::make_shared<std::optional<AudioSource>>();
        auto resolving = waitAtMost(m_deps.clock, kResolveLimit, resolveInto(noted, resolveSource(item), source));
        const WaitResult resolved = co_await noted.waitFor(std::move(resolving));
        if (resolved.outcome == WaitOutcome::TimedOut)
            throw PlaybackTimeout();
        if (!resolved.completed())
            std::rethrow_exception(resolved.error);
        // A call may have taken the audio while the source was being resolved.
        if (!canPlay())
            co_return callRefusalText();

        // A completed wait means resolveInto() has filled the optional, so both dereferences are
        // valid here.
        auto playing = waitAtMost(m_deps.clock, kPlayLimit, m_player.play(std::move(**source)));
        const WaitResult played = co_await noted.waitFor(std::move(playing));
        if (played.outcome == WaitOutcome::TimedOut)
            throw PlaybackTimeout();
        if (!played.completed())
            std::rethrow_exception(played.error);
        applySpeed();
        syncMediaSession();
        co_return std::nullopt;
    } catch (const StaleAnswer &) {
        // Neither logged nor answered with a reset: the state now belongs to whatever took over.
        throw;
    } catch (const PlaybackTimeout &) {
        timedOut = true;
        failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    // Kept for an exception that does not derive from std::exception and so has no text.
    QString message = QStringLiteral("unknown");
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        message = QString::fromUtf8(error.what());
    } catch (...) {
    }
    logErrorWithStack(QStringLiteral("error"), message, QString(), QStringLiteral("voice playback"));
    // State is cleared just while this start is still the newest; otherwise the reset would wipe
    // out the item that replaced it.
    if (!m_disposed && m_generation == generation) {
        // A preparation that ends after its limit must not start playing a
        // start that has already failed.
        m_player.stop();
        resetState();
        syncMediaSession();
        notify();
    }
    co_return playbackErrorText(failure, timedOut);
}

// Tries the forms in turn: inline data, a file on this device, a file fetched earlier, and then a
// download. Throws when the address cannot be used, which startItem() turns into the user's text.
QCoro::Task<AudioSource> VoicePlaybackController::resolveSource(VoicePlaybackItem item)
{
    const QString url = item.url;
    if (url.startsWith(u"data:")) {
        // "data:audio/ogg;base64,AAAA" gives the type audio/ogg and the payload AAAA. The dot has
        // to match line breaks too, since the payload may be wrapped; the whitespace is removed
        // below.
        static const QRegularExpression data(QStringLiteral("^data:([^;]+);base64,(.+)$"),
                                             QRegularExpression::DotMatchesEverythingOption);
        const QRegularExpressionMatch match = data.match(url);
        if (!match.hasMatch())
            throw PlaybackFormatError("Некорректный формат голосового сообщения"); // logged, not shown
        QString mime = match.captured(1).trimmed();
        // The pattern needs at least one character for the type, so this is reached when it holds
        // only blanks.
        if (mime.isEmpty())
            mime = QStringLiteral("audio/mp4");
        QString payload = match.captured(2);
        payload.remove(QRegularExpression(QStringLiteral("\\s")));
        if (payload.isEmpty())
            throw PlaybackFormatError("Пустое голосовое сообщение"); // logged, not shown
        co_return BytesSource{QByteArray::fromBase64(payload.toLatin1()), mime};
    }
    if (url.startsWith(u"file://")) {
        // Only this client's own record may name a file here; a "file://"
        // address from the wire is never opened.
        const QUrl uri(url);
        if (!item.trustedLocalPath || !uri.isValid() || uri.scheme() != u"file" || !uri.isLocalFile())
            throw PlaybackFormatError("local file not allowed");
        co_return DeviceFileSource{uri.toLocalFile()};
    }
    const QString key = cacheKey(url);
    const auto known = m_playbackFiles.find(key);
    if (known != m_playbackFiles.end()) {
        // The file may have been removed or emptied on disk since it was fetched. It is then
        // downloaded again under the same key.
        const QFileInfo info(known->second);
        if (info.exists() && info.size() > 0)
            co_return DeviceFileSource{known->second};
    }
    const WaitGuard noted = playerGuard();
    auto downloading = downloadPlaybackFile(url, key);
    const QString path = co_await noted.waitFor(std::move(downloading));
    co_return DeviceFileSource{path};
}

// A path ending in "ab12" gives "ab12.m4a", and one ending in a slash gives "voice_message.m4a".
// The query is not part of the path and does not get into the name.
QString VoicePlaybackController::playbackFileNameOf(const QString &resolvedUrl)
{
    const QUrl uri(resolvedUrl);
    QString name;
    if (uri.isValid()) {
        const QStringList segments = uri.path().split(u'/');
        if (!segments.isEmpty())
            name = segments.last().trimmed();
    }
    if (name.isEmpty())
        name = QStringLiteral("voice_message.m4a");
    if (!name.contains(u'.'))
        name += QStringLiteral(".m4a");
    return name;
}

// Several requests for one key share a single download: the first one registers a flight and the
// others wait for its result. The path or the exception reaches all of them alike.
QCoro::Task<QString> VoicePlaybackController::downloadPlaybackFile(QString url, QString key)
{
    if (const auto flight = m_downloads.find(key); flight != m_downloads.end()) {
        // A copy of the pointer keeps the flight alive during the wait, even when its entry leaves
        // the map.
        const std::shared_ptr<Completion<DownloadResult>> joined = flight->second;
        const WaitGuard noted = playerGuard();
        auto waiting = joined->wait();
        const DownloadResult result = co_await noted.waitFor(std::move(waiting));
        if (result.error)
            std::rethrow_exception(result.error);
        co_return result.path;
    }
    const QString resolved = m_deps.resolveMediaUrl ? m_deps.resolveMediaUrl(url) : url;
    // The name goes through the same safe-name rule as every save.
    const QString name = safeDownloadFileName(playbackFileNameOf(resolved), resolved, m_deps.clock.nowMillis());
    const auto flight = std::make_shared<Completion<DownloadResult>>();
    // Registered before the first wait, so a second request made in the meantime joins this
    // flight.
    m_downloads[key] = flight;
    const WaitGuard player = playerGuard();
    // The file is the download's own until the player keeps it: a file that
    // comes after the player was disposed or went is removed here, so this
    // wait goes on whatever happened to the player.
    const auto fileOwned = std::make_shared<bool>(true);
    const WaitGuard download{std::weak_ptr<bool>(fileOwned)};
    DownloadResult result;
    try {
        // Thrown inside the try, so the flight is completed with this error as well.
        if (!m_deps.downloadToPlaybackFile)
            throw std::runtime_error("no download service");
        auto downloading = m_deps.downloadToPlaybackFile(url, name);
        result.path = co_await download.waitRegardless(WaitGoesOn::OwnCleanup, std::move(downloading));
        if (!player.holds()) {
            if (QFile::exists(result.path))
                QFile::remove(result.path);
            throw std::runtime_error("Voice player is disposed");
        }
        // From here on the file belongs to the player: resolveSource() uses it again and dispose()
        // deletes it.
        m_playbackFiles[key] = result.path;
    } catch (...) {
        result.path.clear();
        result.error = std::current_exception();
    }
    // The flight's slot goes while the player (disposed or not) is there.
    const WaitGuard present{m_alive};
    if (present.holds()) {
        const auto still = m_downloads.find(key);
        if (still != m_downloads.end() && still->second == flight)
            m_downloads.erase(still);
    }
    // Completed on failure too; otherwise the requests that joined would go on waiting.
    flight->complete(result);
    if (result.error)
        std::rethrow_exception(result.error);
    co_return result.path;
}

// The key is the resolved address without regard to its fragment, so "a.m4a#t=5" and "a.m4a#t=9"
// share one file. An address that does not parse is its own key.
QString VoicePlaybackController::cacheKey(const QString &url) const
{
    const QString resolved = m_deps.resolveMediaUrl ? m_deps.resolveMediaUrl(url) : url;
    QUrl uri(resolved);
    if (!uri.isValid())
        return url;
    uri.setFragment(QStringLiteral(""));
    return uri.toString();
}

// Called on changes of state, duration, speed and item and after a seek, but not on each position
// tick. The session therefore gets the position together with the playing flag and the speed.
void VoicePlaybackController::syncMediaSession()
{
    if (m_disposed)
        return;
    if (!m_currentId) {
        m_deps.mediaSession.clear();
        return;
    }
    MediaSessionInfo info;
    info.title = m_currentItem ? m_currentItem->titleLabel() : currentTitle();
    info.artist = m_currentItem ? m_currentItem->artistLabel() : currentArtist();
    info.durationMs = millisOf(m_duration);
    info.positionMs = millisOf(m_position);
    info.playing = m_state == PlayerState::playing;
    info.speed = speed();
    info.hasNext = hasNext();
    info.hasPrevious = hasPrevious();
    m_deps.mediaSession.update(std::move(info));
}

void VoicePlaybackController::bindMediaSession()
{
    m_deps.mediaSession.setCommandHandler([this](QString action, channel::EncodableMap arguments) {
        return handleMediaCommand(std::move(action), std::move(arguments));
    });
}

// Changes fields alone. Callers follow it with syncMediaSession() and notify(), so that the
// session and the listeners see the empty state.
void VoicePlaybackController::resetState()
{
    m_currentItem.reset();
    m_currentId.reset();
    m_fallbackTitle.reset();
    m_fallbackArtist.reset();
    m_position = Duration::zero();
    m_duration = Duration::zero();
    m_state = PlayerState::stopped;
}

void VoicePlaybackController::stopAndClear()
{
    if (m_disposed)
        return;
    // Ends a start that is still loading, which would otherwise begin to play after the stop.
    ++m_generation;
    std::exception_ptr failure;
    try {
        m_player.stop();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!m_disposed) {
        resetState();
        syncMediaSession();
        notify();
    }
    // The failure is thrown on last, so the state is cleared and announced even when the player
    // could not stop.
    if (failure)
        std::rethrow_exception(failure);
}

void VoicePlaybackController::cycleSpeed()
{
    if (m_disposed)
        return;
    // Goes round: from index 4 (2.0) back to 0 (1.0).
    m_speedIndex = (m_speedIndex + 1) % 5;
    notify();
    // Without a current item the index alone changes; startItem() applies it to the next one.
    if (m_currentId)
        applySpeed();
    syncMediaSession();
}

void VoicePlaybackController::toggleFavorite(const VoicePlaybackItem &item)
{
    if (m_disposed || item.id.trimmed().isEmpty())
        return;
    // Matched by id alone, so an entry with a different title or address is still removed. New
    // favourites go to the front.
    const auto found =
        std::find_if(m_favorites.begin(), m_favorites.end(), [&item](const auto &known) { return known.id == item.id; });
    if (found != m_favorites.end())
        m_favorites.erase(found);
    else
        m_favorites.insert(m_favorites.begin(), item);
    notify();
    saveFavorites();
}

void VoicePlaybackController::saveFavorites()
{
    if (!m_deps.preferences)
        return;
    Json list = Json::array();
    for (const VoicePlaybackItem &item : m_favorites)
        list.push_back(item.toJson());
    m_deps.preferences->setString(QString::fromLatin1(kFavoritesKey), QString::fromStdString(list.dump()));
}

// Elements that are not objects are skipped. If an entry cannot be read and throws, the list in
// memory ends up empty; the stored text stays until the next toggle writes over it.
void VoicePlaybackController::loadFavorites()
{
    if (!m_deps.preferences)
        return;
    try {
        const std::optional<QString> text = m_deps.preferences->getString(QString::fromLatin1(kFavoritesKey));
        if (!text || text->isEmpty())
            return;
        const std::optional<Json> parsed = parseJson(text->toStdString());
        if (!parsed || !parsed->is_array())
            return;
        m_favorites.clear();
        for (const Json &element : *parsed)
            if (element.is_object())
                m_favorites.push_back(VoicePlaybackItem::fromJson(element));
        notify();
    } catch (...) {
        m_favorites.clear();
    }
}

void VoicePlaybackController::setFullPlayerOpen(bool open)
{
    if (m_disposed || open == m_fullPlayerOpen)
        return;
    m_fullPlayerOpen = open;
    notify();
}

void VoicePlaybackController::openFullPlayer()
{
    // Just asks for the player to be opened; the flag is changed by setFullPlayerOpen().
    if (m_deps.openFullPlayer)
        m_deps.openFullPlayer();
}

QCoro::Task<> VoicePlaybackController::pauseForCall()
{
    // A start that is still loading ends as stale instead of playing into the call. Its item stays
    // current, so a later toggle can start it again.
    ++m_generation;
    if (m_disposed)
        co_return;
    try {
        // A failure is logged and goes no further, so the caller that announces the call does not
        // get it.
        m_player.pause();
    } catch (const std::exception &error) {
        qDebug().noquote() << "VoicePlaybackController: pause for call failed: " << error.what();
    }
}

QCoro::Task<> VoicePlaybackController::handleMediaCommand(QString action, channel::EncodableMap arguments)
{
    if (m_disposed)
        co_return;
    const WaitGuard noted = playerGuard();
    const channel::EncodableValue args(arguments);
    if (action == u"play") {
        if (m_deps.calls.hasOwners())
            co_return;
        if (m_state == PlayerState::paused && canPlay()) {
            resumeWithSpeed();
        } else if (m_currentItem) {
            auto toggling = togglePlayPause();
            co_await noted.waitFor(std::move(toggling));
        }
    } else if (action == u"pause") {
        if (m_state == PlayerState::playing)
            m_player.pause();
    } else if (action == u"prev") {
        auto stepping = playPrevious();
        co_await noted.waitFor(std::move(stepping));
    } else if (action == u"next") {
        auto stepping = playNext();
        co_await noted.waitFor(std::move(stepping));
    } else if (action == u"stop") {
        stopAndClear();
    } else if (action == u"seek") {
        // An absent position counts as 0, the beginning of the item. For the relative command, an
        // absent delta leaves the position as it was.
        auto seeking = seek(std::chrono::milliseconds(channel::readInt64(args, "positionMs", 0)));
        co_await noted.waitFor(std::move(seeking));
    } else if (action == u"seekRelative") {
        auto seeking = seekRelative(std::chrono::milliseconds(channel::readInt64(args, "deltaMs", 0)));
        co_await noted.waitFor(std::move(seeking));
    }
}

// Lowers loud passages of a voice note by following its waveform. Without reset it runs on each
// position tick and moves part of the way to the target; with reset, or when levelling does not
// apply, the target is full volume at once.
void VoicePlaybackController::normalizeVoiceVolume(bool reset)
{
    // A call that comes in while setVolume() is running returns here instead of nesting.
    if (m_volumeBusy || m_disposed)
        return;
    double target = 1.0;
    const bool levelling = !reset && m_currentItem && m_currentItem->isVoice && m_currentItem->waveform &&
                           m_currentItem->waveform->size() >= 4 && m_duration > Duration::zero() &&
                           m_deps.normalizeVoice && m_deps.normalizeVoice();
    if (levelling) {
        const std::vector<double> &wave = *m_currentItem->waveform;
        const int n = static_cast<int>(wave.size());
        // Maps the position onto the waveform: 5000 of 10000 ms with 41 points gives index 20. The
        // clamp below keeps a position past the duration on the last point.
        const double at = static_cast<double>(millisOf(m_position)) / static_cast<double>(millisOf(m_duration)) *
                          static_cast<double>(n - 1);
        const int i = static_cast<int>(std::lround(std::clamp(at, 0.0, static_cast<double>(n - 1))));
        // The point counts twice and each neighbour once, hence the division by 4. At either end
        // the point stands in for the neighbour it does not have.
        const double a = (wave[static_cast<std::size_t>(std::max(i - 1, 0))] + 2 * wave[static_cast<std::size_t>(i)] +
                          wave[static_cast<std::size_t>(std::min(i + 1, n - 1))]) /
                         4.0;
        // Levels up to 0.4 keep full volume. A level of 0.9 gives 1 - 0.5 * 0.62 = 0.69. A value
        // that is not finite leaves the target at 1.0.
        if (std::isfinite(a))
            target = std::clamp(1.0 - std::clamp(a - 0.4, 0.0, 0.6) * 0.62, 0.62, 1.0);
        // Covers 38 % of the distance per call, which avoids audible jumps: from 1.0 towards 0.69
        // the first step gives about 0.882.
        target = m_appliedVolume + (target - m_appliedVolume) * 0.38;
    }
    // Tiny steps are not sent to the player. A reset is sent even when the volume recorded here is
    // already 1.0.
    if (std::abs(target - m_appliedVolume) < 0.015 && !reset)
        return;
    m_volumeBusy = true;
    try {
        m_player.setVolume(target);
        // Recorded after the player took it, so a refused volume is tried again from the old
        // value.
        m_appliedVolume = target;
    } catch (...) {
    }
    m_volumeBusy = false;
}

void VoicePlaybackController::onPlayerStateChanged(PlayerState state)
{
    if (m_disposed)
        return;
    // This is where the state becomes playing or paused; the methods that ask the player for it
    // leave m_state alone.
    m_state = state;
    syncMediaSession();
    notify();
}

void VoicePlaybackController::onPositionChanged(qint64 positionMs)
{
    // A tick that arrives after the state was cleared would otherwise give a position to no item.
    if (m_disposed || !m_currentId)
        return;
    m_position = std::chrono::milliseconds(positionMs);
    normalizeVoiceVolume();
    notify();
}

void VoicePlaybackController::onDurationChanged(qint64 durationMs)
{
    // Zero or less means the player does not know the length yet, so the duration taken from the
    // label is kept.
    if (m_disposed || !m_currentId || durationMs <= 0)
        return;
    m_duration = std::chrono::milliseconds(durationMs);
    syncMediaSession();
    notify();
}

void VoicePlaybackController::onPlaybackCompleted()
{
    if (m_disposed || !m_currentId)
        return;
    if (hasNext()) {
        // The end arrives inside the system player's own signal, and the next
        // item replaces that player: it goes on a later turn, once the signal
        // has returned (the player still works after its listeners).
        spawnDetached([](VoicePlaybackController *self, WaitGuard noted) -> QCoro::Task<> {
            // The player and the guard come in as parameters because a coroutine keeps copies of
            // those, while captures would go with the temporary lambda after its first suspension.
            auto turning = nextTurn();
            co_await noted.waitFor(std::move(turning));
            // Reached when the guard still holds, so self is valid. playNext() looks up the index
            // again and follows a queue that was replaced in the meantime.
            auto stepping = self->playNext();
            co_await noted.waitFor(std::move(stepping));
        }(this, playerGuard()));
        return;
    }
    // The last item has ended: the player goes back to having no current item, and the media
    // session is cleared.
    ++m_generation;
    resetState();
    syncMediaSession();
    notify();
}

void VoicePlaybackController::dispose()
{
    if (m_disposed)
        return;
    // Set first, so handlers and waits that run during the steps below find the player disposed
    // and change nothing.
    m_disposed = true;
    m_deps.calls.removePauseHandler(this);
    ++m_generation;
    disconnect(&m_player, nullptr, this, nullptr);
    m_player.dispose();
    // Cleared directly, since syncMediaSession() returns early by now. The command handler is
    // dropped next because it holds this.
    m_deps.mediaSession.clear();
    m_deps.mediaSession.setCommandHandler({});
    // The files go after the player has been disposed, because Windows can refuse to delete a file
    // that is still open.
    const std::map<QString, QString> files = std::exchange(m_playbackFiles, {});
    for (const auto &entry : files)
        if (QFile::exists(entry.second))
            QFile::remove(entry.second);
}

} // namespace velmina
