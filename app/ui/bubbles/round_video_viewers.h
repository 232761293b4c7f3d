#pragma once

// The full-screen views of the round videos. A round video message's page
// shows the bubble's own player big (the bubble keeps owning it: the page
// only pauses it when it closes); a video reaction's viewer is a circle over
// a dark veil with a muted player of its own, which it disposes with its
// file when it closes. Their loading rings turn on the injected clock.

#include "ui/bubbles/p2p_video.h"
#include "utils/clock.h"

#include <QtCore/QPointer>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QToolButton;

namespace velmina {

class MotionLoop;
class P2pVideoMessagePlayerState;
class LiveVideoReactionChipState;

// A white loading ring of a quarter turn and a bit that goes round once a
// second on the clock, still where motion is not allowed.
class RoundLoadingRing : public QWidget {
    Q_OBJECT
public:
    RoundLoadingRing(Clock &clock, double side, double stroke, QWidget *parent = nullptr);
    ~RoundLoadingRing() override;
    // 0..1 of a turn.
    double phase() const;
    bool isTurning() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    MotionLoop *m_loop;
    double m_side;
    double m_stroke;
};

// The page a round video message's expand button opens.
class P2pVideoViewerScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMaxZoom = 4;

    P2pVideoViewerScreen(P2pVideoMessagePlayerState &owner, Clock &clock, QWidget *parent = nullptr);
    ~P2pVideoViewerScreen() override;

    bool busy() const { return m_busy; }
    bool failed() const { return m_failed; }
    bool isPlaying() const;
    double zoom() const { return m_zoom; }
    const QImage &frame() const { return m_frame; }
    VideoPlayer *player() const { return m_player.data(); }
    QToolButton *closeButton() const { return m_close; }
    QToolButton *playButton() const { return m_play; }
    RoundLoadingRing *ring() const { return m_ring; }
    // A tap on the video: plays a paused one, pauses a playing one.
    void toggle();
    void setZoom(double zoom);

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void start();
    void apply();
    void place();

    QPointer<VideoPlayer> m_player;
    QImage m_frame;
    bool m_started = false;
    bool m_busy = true;
    bool m_failed = false;
    double m_zoom = 1;
    QToolButton *m_close;
    QToolButton *m_play;
    RoundLoadingRing *m_ring;
};

// The bubble's player shown on the page over the chat: opened (or made)
// first, paused inline while the page shows, handed back when it closes.
// False when there was nothing to show.
QCoro::Task<bool> openP2pVideoViewer(QWidget *context, QPointer<P2pVideoMessagePlayerState> owner, Clock &clock);

// A video reaction's viewer: its own muted player of the reaction.
class LiveVideoReactionViewer : public QWidget {
    Q_OBJECT
public:
    LiveVideoReactionViewer(P2pVideoSources sources, QString videoUrl, QWidget *parent = nullptr);
    ~LiveVideoReactionViewer() override;

    // The circle's diameter: the width less 48, within 240..420.
    static double diameterFor(double width);
    bool failed() const { return m_failed; }
    bool loaded() const { return m_player != nullptr; }
    const QImage &frame() const { return m_frame; }
    const std::optional<QString> &tempPath() const { return m_tempPath; }
    QToolButton *closeButton() const { return m_close; }
    RoundLoadingRing *ring() const { return m_ring; }
    QRectF circle() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QCoro::Task<> start();
    void place();

    P2pVideoSources m_sources;
    QString m_videoUrl;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::unique_ptr<VideoPlayer> m_player;
    std::optional<QString> m_tempPath;
    QImage m_frame;
    bool m_failed = false;
    QToolButton *m_close;
    RoundLoadingRing *m_ring;
};

// The chip's tap: the chip pauses, the viewer shows over a veil of black at
// 86 % until closed, then the chip plays again if it still may.
QCoro::Task<> openLiveVideoReactionViewer(const QWidget *context, QPointer<LiveVideoReactionChipState> chip,
                                          P2pVideoSources sources);

} // namespace velmina
