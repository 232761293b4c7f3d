#include "ringtone_player.h"

#ifdef VELMINA_HOST_MULTIMEDIA
#include <QtCore/QUrl>
#include <QtMultimedia/QAudioOutput>
#include <QtMultimedia/QMediaPlayer>
#endif

namespace velmina {

namespace {

#ifdef VELMINA_HOST_MULTIMEDIA
// The player is made at the first ringtone, so a host that never rings never
// opens the audio back end.
class MediaRingtonePlayer final : public RingtonePlayer {
public:
    bool play(const QString &path, bool loop) override
    {
        if (!m_player) {
            m_player = std::make_unique<QMediaPlayer>();
            m_output = std::make_unique<QAudioOutput>();
            m_player->setAudioOutput(m_output.get());
        }
        m_player->stop();
        m_player->setLoops(loop ? QMediaPlayer::Infinite : QMediaPlayer::Once);
        m_player->setSource(QUrl::fromLocalFile(path));
        if (m_player->error() != QMediaPlayer::NoError)
            return false;
        m_player->play();
        return m_player->error() == QMediaPlayer::NoError;
    }

    // The stopped player goes with its file, its output and its decoder's
    // threads: a ringtone is short and rare, and the next one makes them
    // again.
    void stop() override
    {
        if (m_player)
            m_player->stop();
        m_player.reset();
        m_output.reset();
    }

private:
    std::unique_ptr<QMediaPlayer> m_player;
    std::unique_ptr<QAudioOutput> m_output;
};
#else
class SilentRingtonePlayer final : public RingtonePlayer {
public:
    bool play(const QString &, bool) override { return false; }
    void stop() override {}
};
#endif

} // namespace

std::unique_ptr<RingtonePlayer> createRingtonePlayer()
{
#ifdef VELMINA_HOST_MULTIMEDIA
    return std::make_unique<MediaRingtonePlayer>();
#else
    return std::make_unique<SilentRingtonePlayer>();
#endif
}

} // namespace velmina
