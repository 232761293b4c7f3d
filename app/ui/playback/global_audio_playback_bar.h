#pragma once

// The one-line strip of the app-wide player: what plays, its time and
// progress, play or pause, speed and close; a tap elsewhere on it opens the
// full player sheet.

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>

class QLabel;
class QToolButton;

namespace velmina {

class PlaybackGlyphButton;
class ThinProgressBar;
class VoicePlaybackController;

class GlobalAudioPlaybackBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 40;

    explicit GlobalAudioPlaybackBar(VoicePlaybackController &controller, QWidget *parent = nullptr);
    ~GlobalAudioPlaybackBar() override;

    // "m:ss" of whole seconds held to 0..86 400 (3725 s is 62:05).
    static QString timeText(qint64 positionMs);
    // The position alone while the duration is not known, else "a / b".
    static QString timesText(qint64 positionMs, qint64 durationMs);
    static double progressOf(qint64 positionMs, qint64 durationMs);

    QString shownTime() const;
    double shownProgress() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void apply();

    VoicePlaybackController &m_controller;
    PlaybackGlyphButton *m_play = nullptr;
    QLabel *m_title = nullptr;
    QLabel *m_time = nullptr;
    ThinProgressBar *m_progress = nullptr;
    QToolButton *m_speed = nullptr;
    PlaybackGlyphButton *m_close = nullptr;
};

} // namespace velmina
