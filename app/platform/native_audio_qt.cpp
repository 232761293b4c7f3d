/*
 * Plays one local audio file at a time through QMediaPlayer. Setting the media just stores a path;
 * preparing it checks the file for an audio stream, loads it and waits until the player's signals
 * show it loaded with a known duration, or failed. Those signals and prepare() itself all lead to
 * one settling method, which completes the pending preparation once and then ignores what follows.
 * State changes go to a single listener, translated from Qt's states.
 */
#include "platform/native_audio.h"

#include "utils/completion.h"

#include <QtCore/QFile>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtMultimedia/QAudioDevice>
#include <QtMultimedia/QAudioOutput>
#include <QtMultimedia/QMediaDevices>
#include <QtMultimedia/QMediaPlayer>

#ifdef VELMINA_HAVE_LIBAV
extern "C" {
#include <libavformat/avformat.h>
}
#endif

namespace velmina {

namespace {

// Qt's GStreamer back end of this build ends the process on some files that
// are not media at all (a broken download, a file that only claims to be
// sound). On Linux a file is read by FFmpeg first and handed over only when
// it holds an audio stream; Windows' back end refuses such a file cleanly.
bool holdsAudio(const QString &path)
{
#ifdef VELMINA_HAVE_LIBAV
    AVFormatContext *format = nullptr;
    const QByteArray name = QFile::encodeName(path);
    AVDictionary *options = nullptr;
    // Keeps FFmpeg to local files, so a file that merely points elsewhere, such as a playlist of
    // web addresses, opens no connection.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const bool opened = avformat_open_input(&format, name.constData(), nullptr, &options) >= 0;
    // FFmpeg leaves the options it did not use in the dictionary, so it is freed whether or not
    // the open worked. After a failed open the context is already freed and null, and the early
    // return leaks nothing.
    av_dict_free(&options);
    if (!opened)
        return false;
    bool audio = false;
    // The result is a stream index or a negative error, so index 0 is a valid find.
    if (avformat_find_stream_info(format, nullptr) >= 0)
        audio = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) >= 0;
    avformat_close_input(&format);
    return audio;
#else
    (void)path;
    return true;
#endif
}

class QtNativeAudioPlayer final : public NativeAudioPlayer {
public:
    QtNativeAudioPlayer()
    {
        m_player.setAudioOutput(&m_output);
        QObject::connect(&m_player, &QMediaPlayer::playbackStateChanged, &m_player,
                         [this](QMediaPlayer::PlaybackState state) {
                             if (m_listener)
                                 m_listener(stateOf(state));
                         });
        QObject::connect(&m_player, &QMediaPlayer::mediaStatusChanged, &m_player,
                         [this](QMediaPlayer::MediaStatus) { settlePreparation(); });
        QObject::connect(&m_player, &QMediaPlayer::durationChanged, &m_player,
                         [this](qint64) { settlePreparation(); });
        QObject::connect(&m_player, &QMediaPlayer::errorOccurred, &m_player,
                         [this](QMediaPlayer::Error, const QString &) { settlePreparation(); });
    }

    ~QtNativeAudioPlayer() override
    {
        // stop() can signal a state change. The listener and the connections go first, so that
        // nothing calls into an object being destroyed.
        m_listener = {};
        m_player.disconnect();
        m_player.stop();
    }

    void setVolume(double volume) override { m_output.setVolume(static_cast<float>(volume)); }
    void setRate(double rate) override { m_player.setPlaybackRate(rate); }

    // Takes effect at the next prepare(); what is loaded now stays loaded.
    void setMedia(const QString &path) override { m_path = path; }

    QCoro::Task<std::optional<qint64>> prepare() override
    {
        if (!holdsAudio(m_path))
            co_return std::nullopt;
        // Made before setSource(), whose signals may come at once and would be dropped by
        // settlePreparation() if there were no completion.
        m_preparing = std::make_unique<Completion<std::optional<qint64>>>();
        auto waiting = m_preparing->wait();
        m_player.setSource(QUrl::fromLocalFile(m_path));
        m_player.setActiveSubtitleTrack(-1);
        m_player.setActiveVideoTrack(-1);
        // Asked directly as well, since preparing the same path again may bring no new signal.
        settlePreparation();
        co_return co_await std::move(waiting);
    }

    void setState(State state) override
    {
        switch (state) {
        case State::playing:
            m_player.play();
            break;
        case State::paused:
            m_player.pause();
            break;
        case State::stopped:
            m_player.stop();
            break;
        }
    }

    qint64 positionMs() const override { return m_player.position(); }

    QCoro::Task<> seek(qint64 positionMs) override
    {
        // The task ends once the jump is requested, so positionMs() may still give the old place
        // for a moment.
        m_player.setPosition(positionMs);
        co_return;
    }

    void setStateListener(std::function<void(State)> listener) override { m_listener = std::move(listener); }

private:
    static State stateOf(QMediaPlayer::PlaybackState state)
    {
        switch (state) {
        case QMediaPlayer::PlayingState:
            return State::playing;
        case QMediaPlayer::PausedState:
            return State::paused;
        case QMediaPlayer::StoppedState:
            break;
        }
        return State::stopped;
    }

    // A media is ready once it is loaded and its duration is known; some
    // back ends report the duration a moment after the load.
    void settlePreparation()
    {
        // Signals also arrive before the first prepare() and during playback; they end here.
        if (!m_preparing || m_preparing->isCompleted())
            return;
        const QMediaPlayer::MediaStatus status = m_player.mediaStatus();
        // Errors are looked at before the loaded states, so a failed player is not taken for a
        // ready one.
        if (m_player.error() != QMediaPlayer::NoError || status == QMediaPlayer::InvalidMedia) {
            m_preparing->complete(std::nullopt);
            return;
        }
        const bool loaded = status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia ||
                            status == QMediaPlayer::BufferingMedia;
        // The duration reads 0 until it is known. Media loaded with 0 stays pending, and a later
        // change to 183000 completes the preparation with 183000 ms.
        if (loaded && m_player.duration() > 0)
            m_preparing->complete(m_player.duration());
    }

    QMediaPlayer m_player;
    QAudioOutput m_output;
    QString m_path;
    std::function<void(State)> m_listener;
    std::unique_ptr<Completion<std::optional<qint64>>> m_preparing;
};

class QtNativeAudio final : public NativeAudio {
public:
    std::unique_ptr<NativeAudioPlayer> createPlayer() override { return std::make_unique<QtNativeAudioPlayer>(); }
    bool hasOutputDevice() const override { return !QMediaDevices::audioOutputs().isEmpty(); }
};

} // namespace

std::unique_ptr<NativeAudio> createSystemNativeAudio()
{
    return std::make_unique<QtNativeAudio>();
}

} // namespace velmina
