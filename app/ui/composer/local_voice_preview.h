#pragma once

// A small player of a recorded voice file before it is sent: play and pause
// ("Прослушать" / "Пауза") and a seek bar. Its own player loads the file on
// the first play only; a file that cannot be played turns the whole preview
// into "Не удалось воспроизвести запись".

#include <QtCore/QString>
#include <QtWidgets/QWidget>
#include <functional>
#include <memory>

#include <qcoro/qcorotask.h>

class QSlider;

namespace velmina {

class AudioPlayer;
class PlaybackGlyphButton;

class LocalVoicePreview : public QWidget {
    Q_OBJECT
public:
    // `beforePlay` runs, and is waited for, before each play (the chat
    // stops the shared voice player there so that one sound plays at a
    // time).
    LocalVoicePreview(std::unique_ptr<AudioPlayer> player, QString path, std::function<QCoro::Task<>()> beforePlay = {},
                      QWidget *parent = nullptr);
    ~LocalVoicePreview() override;

    // Plays or pauses; a tap while one is under way is ignored.
    QCoro::Task<> togglePlayback();

    bool loaded() const { return m_loaded; }
    bool failed() const { return m_failed; }
    AudioPlayer &player() const { return *m_player; }
    PlaybackGlyphButton *playButton() const { return m_play; }
    QSlider *slider() const { return m_slider; }

private:
    QCoro::Task<> runToggle();
    void showFailure();
    void syncButton();
    void syncSlider();

    std::unique_ptr<AudioPlayer> m_player;
    QString m_path;
    std::function<QCoro::Task<>()> m_beforePlay;
    bool m_toggling = false;
    bool m_loaded = false;
    bool m_failed = false;
    bool m_dragging = false;
    qint64 m_positionMs = 0;
    qint64 m_durationMs = 0;
    PlaybackGlyphButton *m_play = nullptr;
    QSlider *m_slider = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// The slider's place, 0..1, for a position in a duration: 0 while the
// duration is under a millisecond.
double voicePreviewValue(qint64 positionMs, qint64 durationMs);

} // namespace velmina
