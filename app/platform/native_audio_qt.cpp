#include "platform/native_audio.h"

#include "utils/completion.h"

#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtMultimedia/QAudioDevice>
#include <QtMultimedia/QAudioOutput>
#include <QtMultimedia/QMediaDevices>
#include <QtMultimedia/QMediaPlayer>

namespace velmina {

namespace {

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
        m_listener = {};
        m_player.disconnect();
        m_player.stop();
    }

    void setVolume(double volume) override { m_output.setVolume(static_cast<float>(volume)); }
    void setRate(double rate) override { m_player.setPlaybackRate(rate); }

    void setMedia(const QString &path) override
    {
        m_player.setActiveSubtitleTrack(-1);
        m_player.setActiveVideoTrack(-1);
        m_player.setSource(QUrl::fromLocalFile(path));
    }

    QCoro::Task<std::optional<qint64>> prepare() override
    {
        m_preparing = std::make_unique<Completion<std::optional<qint64>>>();
        auto waiting = m_preparing->wait();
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
        if (!m_preparing || m_preparing->isCompleted())
            return;
        const QMediaPlayer::MediaStatus status = m_player.mediaStatus();
        if (m_player.error() != QMediaPlayer::NoError || status == QMediaPlayer::InvalidMedia) {
            m_preparing->complete(std::nullopt);
            return;
        }
        const bool loaded = status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia ||
                            status == QMediaPlayer::BufferingMedia;
        if (loaded && m_player.duration() > 0)
            m_preparing->complete(m_player.duration());
    }

    QMediaPlayer m_player;
    QAudioOutput m_output;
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
