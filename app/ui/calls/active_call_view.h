#pragma once

// The running call over the whole window, from the moment it is placed or
// answered until it is gone: the other party's video or a voice avatar,
// the name, the status chip with the time and the quality, the own
// camera's preview (dragged where one likes), and the bar of controls. A
// click on empty space hides or shows the bars; the chip opens a short
// panel on the call's protection.

#include "ui/calls/call_overlay.h"

#include <QtCore/QPointF>
#include <QtWidgets/QWidget>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;

namespace velmina {

class CallControlButton;
class ClockTween;
class CallProtectionPanel;
class CallQualityBars;
class CallTimeText;
class CallVideoSurface;
class GlassIconButton;
class VoiceWavesAvatar;
class WinterCallBackdrop;

// Where the own preview goes in a view of W by H with the insets T and B.
struct CallPreviewGeometry {
    static constexpr double kWidth = 110;
    static constexpr double kHeight = 160;
    static constexpr double kSide = 16;
    static constexpr double kTop = 12;
    double width = 0, height = 0, top = 0, bottom = 0;
    bool controlsVisible = true;

    QPointF defaultPlace() const;
    QPointF clamp(QPointF place) const;
};

class ActiveCallView : public QWidget {
    Q_OBJECT
public:
    ActiveCallView(const CallViewContext &context, QWidget *parent = nullptr);
    ~ActiveCallView() override;

    bool controlsVisible() const { return m_controlsVisible; }
    bool protectionPanelOpen() const { return m_protectionPanelOpen; }
    bool showRemoteVideo() const { return m_showRemoteVideo; }
    bool showOwnPreview() const { return m_showOwnPreview; }
    int rebuilds() const { return m_rebuilds; }
    // The preview's top left as drawn now.
    QPointF previewPlace() const;

    CallControlButton *microphoneButton() const { return m_mic; }
    CallControlButton *cameraButton() const { return m_camera; }
    CallControlButton *speakerButton() const { return m_speaker; }
    CallControlButton *switchCameraButton() const { return m_switch; }
    CallControlButton *hangUpButton() const { return m_hangUp; }
    GlassIconButton *minimiseButton() const { return m_minimise; }
    QWidget *statusChip() const { return m_chip; }
    QWidget *topBar() const { return m_top; }
    QWidget *controlBar() const { return m_bar; }
    QWidget *preview() const;
    CallVideoSurface *remoteVideo() const { return m_remote; }
    VoiceWavesAvatar *voiceAvatar() const { return m_voice; }
    QLabel *nameLabel() const { return m_name; }
    int nameLines() const { return m_nameLines; }
    CallTimeText *timeText() const { return m_time; }
    CallQualityBars *qualityBars() const { return m_quality; }
    QWidget *protectionLayer() const { return m_protectionLayer; }
    CallProtectionPanel *protectionPanel() const { return m_protection; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watch();
    void rebuild();
    void layoutLayers();
    void toggleControls();
    // The bars at their place, or slid away and faded as far as the tween
    // has gone.
    void placeBars();
    void setProtectionPanel(bool open);
    CallPreviewGeometry previewGeometry() const;
    QCoro::Task<> toggleVideo();

    CallViewContext m_context;
    CallUiSnapshot m_snapshot;
    bool m_protectionPanelOpen = false;
    bool m_controlsVisible = true;
    std::optional<QPointF> m_previewOffset;
    bool m_showRemoteVideo = false;
    bool m_showOwnPreview = false;
    int m_rebuilds = 0;
    int m_nameLines = 2;
    bool m_pressed = false;

    CallVideoSurface *m_remote = nullptr;
    WinterCallBackdrop *m_backdrop = nullptr;
    VoiceWavesAvatar *m_voice = nullptr;
    QWidget *m_top = nullptr;
    GlassIconButton *m_minimise = nullptr;
    QLabel *m_name = nullptr;
    QWidget *m_chip = nullptr;
    CallTimeText *m_time = nullptr;
    CallQualityBars *m_quality = nullptr;
    QLabel *m_chipIcon = nullptr;
    QLabel *m_chipTrail = nullptr;
    CallVideoSurface *m_preview = nullptr;
    QPointF m_dragFrom;
    bool m_dragging = false;
    QWidget *m_bar = nullptr;
    CallControlButton *m_mic = nullptr;
    CallControlButton *m_camera = nullptr;
    CallControlButton *m_speaker = nullptr;
    CallControlButton *m_switch = nullptr;
    CallControlButton *m_hangUp = nullptr;
    ClockTween *m_barsShown = nullptr;
    QRect m_topRect;
    QRect m_barRect;
    QWidget *m_protectionLayer = nullptr;
    CallProtectionPanel *m_protection = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace velmina
