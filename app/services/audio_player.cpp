/*
 * Plays one source at a time by creating a native player for it, and reports state, position and
 * completion through signals. setSource() drops the previous player, writes a bytes source to a
 * temporary file if needed, and waits for the native preparation. State changes go through
 * setState(), which also starts and stops the position timer. After each wait the code checks that
 * the object still exists, and setSource() also checks that its player is still the held one,
 * because a newer source, stop() or dispose() may have come in between. release() is the shared
 * teardown for the timer, the player and the temporary file.
 */
#include "services/audio_player.h"

#include "l10n/tr.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

namespace velmina {

AudioOpenError::AudioOpenError()
    : std::runtime_error(l10n::tr(QStringLiteral("Не удалось открыть аудиозапись")).toStdString())
{
}

AudioPlayer::AudioPlayer(NativeAudio &native, Clock &clock, QString tempDir, QObject *parent)
    : QObject(parent), m_native(native), m_clock(clock), m_tempDir(std::move(tempDir))
{
}

AudioPlayer::~AudioPlayer()
{
    *m_alive = false;
    // Calls release() rather than dispose(), so the player and file go away without any signal
    // being emitted during destruction.
    release();
}

// Matches by substring, so parameters after the type do no harm: "audio/ogg; codecs=opus" gives
// "ogg". Anything unmatched, including "audio/mp4" and an empty type, gives "m4a".
QString AudioPlayer::extensionForMime(const QString &mimeType)
{
    const QString mime = mimeType.toLower();
    if (mime.contains(u"ogg"))
        return QStringLiteral("ogg");
    if (mime.contains(u"webm"))
        return QStringLiteral("webm");
    if (mime.contains(u"wav"))
        return QStringLiteral("wav");
    if (mime.contains(u"mpeg"))
        return QStringLiteral("mp3");
    return QStringLiteral("m4a");
}

QCoro::Task<bool> AudioPlayer::setSource(AudioSource source)
{
    if (m_disposed)
        co_return false;
    release();
    const QString path = prepareSource(source);
    if (m_disposed)
        co_return false;
    auto created = m_native.createPlayer();
    NativeAudioPlayer *player = created.get();
    m_player = std::move(created);
    // The volume and rate live in this object and are applied to each new player, so values set
    // before or between sources carry over.
    player->setVolume(m_volume);
    player->setRate(m_rate);
    player->setMedia(path);
    const std::weak_ptr<bool> alive = m_alive;
    // The listener is bound to this one player, and onNativeState() ignores it once another is
    // held. The weak pointer keeps a late call from touching a destroyed object.
    player->setStateListener([this, alive, player](NativeAudioPlayer::State state) {
        if (alive.lock())
            onNativeState(player, state);
    });
    auto preparing = player->prepare();
    const std::optional<qint64> durationMs = co_await std::move(preparing);
    // The alive test must come first, since the other two read members. A differing player pointer
    // means that this source was replaced or stopped during the wait, so nothing here may be
    // changed or signalled.
    if (!alive.lock() || m_player.get() != player || m_disposed)
        co_return false;
    if (!durationMs || *durationMs < 0) {
        release();
        setState(PlayerState::stopped);
        throw AudioOpenError();
    }
    m_duration = std::chrono::milliseconds(*durationMs);
    Q_EMIT durationChanged(*durationMs);
    setState(PlayerState::paused);
    co_return true;
}

QCoro::Task<> AudioPlayer::play(AudioSource source)
{
    const std::weak_ptr<bool> alive = m_alive;
    auto setting = setSource(std::move(source));
    const bool current = co_await std::move(setting);
    // A false result means the source was superseded, so resuming here would start somebody else's
    // player.
    if (current && alive.lock())
        resume();
}

void AudioPlayer::resume()
{
    if (!m_player || m_disposed)
        return;
    m_player->setState(NativeAudioPlayer::State::playing);
    setState(PlayerState::playing);
}

void AudioPlayer::pause()
{
    if (!m_player || m_disposed)
        return;
    m_player->setState(NativeAudioPlayer::State::paused);
    setState(PlayerState::paused);
}

void AudioPlayer::stop()
{
    if (m_disposed)
        return;
    release();
    setState(PlayerState::stopped);
}

QCoro::Task<> AudioPlayer::seek(Duration position)
{
    if (!m_player || m_disposed)
        co_return;
    const std::weak_ptr<bool> alive = m_alive;
    // The native player takes whole milliseconds; a smaller fraction is cut off.
    auto seeking = m_player->seek(std::chrono::duration_cast<std::chrono::milliseconds>(position).count());
    co_await std::move(seeking);
    if (alive.lock())
        emitPosition();
}

void AudioPlayer::setPlaybackRate(double rate)
{
    // Kept even without a player, so that the next setSource() applies it.
    m_rate = rate;
    if (m_player)
        m_player->setRate(rate);
}

void AudioPlayer::setVolume(double volume)
{
    m_volume = volume;
    if (m_player)
        m_player->setVolume(volume);
}

void AudioPlayer::dispose()
{
    if (m_disposed)
        return;
    // The order matters: with the player already gone, setState() sends no position, and
    // m_disposed is set last because setState() ignores every call once it is true.
    release();
    setState(PlayerState::disposed);
    m_disposed = true;
}

// A bytes source goes to a new file of the app's own temp folder, made
// exclusively: a name that is already there (another player, or a planted
// file) is never written through.
QString AudioPlayer::prepareSource(const AudioSource &source)
{
    // A device file is used in place and m_temporaryFile stays empty, so release() never deletes
    // the user's own file.
    if (const auto *file = std::get_if<DeviceFileSource>(&source))
        return file->path;
    const auto &bytes = std::get<BytesSource>(source);
    QDir().mkpath(m_tempDir);
    const QString stem = QDir(m_tempDir).filePath(QStringLiteral("vl_sound_") + QString::number(m_clock.nowMicros()));
    const QString extension = extensionForMime(bytes.mimeType);
    // The names tried are the bare stem, then "_1" up to "_99". Only a name that already exists
    // leads to another try; any other failure to open ends the search at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = stem + (attempt ? QStringLiteral("_") + QString::number(attempt) : QString()) +
                             QLatin1Char('.') + extension;
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (QFile::exists(path))
                continue;
            throw AudioOpenError();
        }
        const bool written = out.write(bytes.bytes) == bytes.bytes.size() && out.flush();
        out.close();
        // Recorded before the write result is checked, so that a partly written file is also
        // removed by the next release().
        m_temporaryFile = path;
        if (!written)
            throw AudioOpenError();
        return path;
    }
    throw AudioOpenError();
}

// May be called at any time, also with nothing held. It leaves m_state alone, so callers that need
// a state change make it themselves afterwards.
void AudioPlayer::release()
{
    if (m_positionTimer) {
        m_positionTimer->cancel();
        m_positionTimer.reset();
    }
    // The listener goes first, so the stop below never reads as the end of
    // the media.
    if (std::unique_ptr<NativeAudioPlayer> player = std::move(m_player)) {
        player->setStateListener({});
        player->setState(NativeAudioPlayer::State::stopped);
    }
    // The player was destroyed at the end of the block above, so it no longer holds the file when
    // it is removed.
    if (!m_temporaryFile.isEmpty()) {
        QFile::remove(m_temporaryFile);
        m_temporaryFile.clear();
    }
}

void AudioPlayer::setState(PlayerState state)
{
    // Repeating the present state emits nothing and leaves the timer as it is.
    if (state == m_state || m_disposed)
        return;
    m_state = state;
    Q_EMIT playerStateChanged(state);
    if (state != PlayerState::playing) {
        if (m_positionTimer) {
            m_positionTimer->cancel();
            m_positionTimer.reset();
        }
        // Sends one last position, as the timer may have ticked up to 200 ms earlier: a pause at
        // 1130 ms after a tick at 1000 ms still reports 1130.
        emitPosition();
        return;
    }
    if (!m_positionTimer)
        m_positionTimer = m_clock.repeating(kPositionInterval, [this] { emitPosition(); });
}

void AudioPlayer::emitPosition()
{
    if (!m_player || m_disposed)
        return;
    Q_EMIT positionChanged(m_player->positionMs());
}

void AudioPlayer::onNativeState(const NativeAudioPlayer *bound, NativeAudioPlayer::State state)
{
    // Only a stop that the held player reports while this object is playing counts as the end of
    // the media.
    if (m_player.get() != bound || state != NativeAudioPlayer::State::stopped || m_state != PlayerState::playing)
        return;
    setState(PlayerState::completed);
    // Follows the position sent by setState(), so the last value listeners get before
    // playerComplete is the full duration. The player and its file are kept, so resume() still has
    // something to act on.
    Q_EMIT positionChanged(std::chrono::duration_cast<std::chrono::milliseconds>(m_duration).count());
    Q_EMIT playerComplete();
}

} // namespace velmina
