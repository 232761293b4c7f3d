#pragma once

// The minimised call: in a window at least 250 wide a small card in the top
// right (the other party, the time, the quality, the microphone, the
// speaker and the hang-up) that its handle drags or, clicked, opens the
// call again; narrower, the whole window shows the other party's video or
// avatar with the time, and takes clicks without acting on them.

#include "ui/calls/call_overlay.h"

#include <QtCore/QPointF>
#include <QtWidgets/QWidget>

class QLabel;

namespace velmina {

class CallQualityBars;
class CallTimeText;
class CallVideoSurface;
class InitialsAvatar;
class MiniCallControlButton;

// The card's place: its top from the window's top, its right edge from the
// window's right edge, dragged within 40..H − 200 and 0..W − 150.
struct CallBubblePlace {
    static constexpr double kStartTop = 60;
    static constexpr double kStartRight = 16;
    double top = kStartTop;
    double right = kStartRight;

    // The place after a drag by (dx, dy) in a window of W by H. A window
    // lower than 240 has no room between the limits: the card stays.
    CallBubblePlace dragged(QPointF delta, double width, double height) const;
};

class MinimizedCallBubble : public QWidget {
    Q_OBJECT
public:
    static constexpr int kCardWidth = 130;
    static constexpr int kCompactBelow = 250;

    MinimizedCallBubble(const CallViewContext &context, QWidget *parent = nullptr);

    bool compactForm() const { return width() < kCompactBelow; }
    const CallBubblePlace &place() const { return m_place; }
    QRect cardRect() const;
    QWidget *card() const { return m_card; }
    QWidget *handle() const { return m_handle; }
    MiniCallControlButton *microphoneButton() const { return m_mic; }
    MiniCallControlButton *speakerButton() const { return m_speaker; }
    MiniCallControlButton *hangUpButton() const { return m_hangUp; }
    CallTimeText *timeText() const { return m_time; }
    CallQualityBars *qualityBars() const { return m_quality; }
    QWidget *compactView() const { return m_compact; }
    int rebuilds() const { return m_rebuilds; }

Q_SIGNALS:
    // The card went elsewhere (the overlay takes input only over it).
    void moved();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void watch();
    void rebuild();
    void layoutForm();

    CallViewContext m_context;
    CallUiSnapshot m_snapshot;
    CallBubblePlace m_place;
    int m_rebuilds = 0;
    bool m_showRemoteVideo = false;
    bool m_handlePressed = false;
    bool m_handleDragged = false;
    QPointF m_pressAt;
    QPointF m_lastAt;

    QWidget *m_card = nullptr;
    QWidget *m_handle = nullptr;
    InitialsAvatar *m_avatar = nullptr;
    QLabel *m_name = nullptr;
    CallTimeText *m_time = nullptr;
    CallQualityBars *m_quality = nullptr;
    MiniCallControlButton *m_mic = nullptr;
    MiniCallControlButton *m_speaker = nullptr;
    MiniCallControlButton *m_hangUp = nullptr;

    QWidget *m_compact = nullptr;
    CallVideoSurface *m_compactVideo = nullptr;
    InitialsAvatar *m_compactAvatar = nullptr;
    QWidget *m_compactStrip = nullptr;
    CallTimeText *m_compactTime = nullptr;
    CallQualityBars *m_compactQuality = nullptr;
};

} // namespace velmina
