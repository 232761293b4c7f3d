#pragma once

// The record button at the end of the message input when nothing is typed:
// held for 150 ms it starts a voice note (or a round video in that mode),
// dragged left it cancels, dragged up the owner locks it, released it
// sends. A shorter tap or a right click switches the mode. The button only
// reports gestures; the owner records and hands the recording's state back
// down through the parameters.

#include "utils/clock.h"

#include <QtCore/QPointF>
#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <functional>
#include <optional>
#include <vector>

namespace velmina {

class ClockTween;
class MotionLoop;
class PerformanceSettings;

struct RecordButtonParams {
    bool videoMode = false;
    bool canSwitchMode = false;
    bool joinedLayout = false;
    int size = 48;
    std::function<void()> onToggleMode;
    std::function<void()> onVoicePressStart, onVoicePressEnd, onVoicePressCancel;
    // (global position, offset from the press point; dx right, dy down)
    std::function<void(QPointF, QPointF)> onVoiceLongPressMove;
    std::function<void()> onVideoHoldStart, onVideoHoldEnd, onVideoHoldCancel;
    std::function<void(QPointF, QPointF)> onVideoLongPressMove;
    bool isRecording = false;
    bool locked = false;
    std::vector<double> levels;
};

// The level the rings follow: of the last four samples (all of them when
// fewer than five), 0.65 × the largest + 0.35 × the mean, within 0..1; a
// sample that is not a number counts as 1.
double recordRingLevel(const std::vector<double> &levels);

class RecordGestureOverlay;

class SmartRecordActionButton : public QWidget {
    Q_OBJECT
public:
    static constexpr Duration kHoldDelay = std::chrono::milliseconds(150);
    static constexpr double kCancelDx = -72;
    static constexpr double kLockDy = 96;

    SmartRecordActionButton(Clock &clock, PerformanceSettings *performance, QWidget *parent = nullptr);
    ~SmartRecordActionButton() override;

    void setParams(RecordButtonParams params);
    const RecordButtonParams &params() const { return m_params; }

    bool recording() const { return m_recording; }
    QPointF dragOffset() const { return m_dragOffset; }
    bool lockSeen() const { return m_lockSeen; }
    // Where the visual stands now relative to its rest place.
    QPointF followOffset() const;
    double lockProgress() const;
    // The drawn motion: the level the rings follow (toward the newest in
    // 110 ms), the disc's scale (1.08 while held, in 220 ms, times
    // 1 + 0.1 × the level for a voice note) and the lock hint's pulse
    // (800 ms back and forth while held, where motion is allowed).
    double shownLevel() const;
    double shownScale() const;
    double pulseValue() const;
    bool pulsing() const;
    // The floating hint above the button (null while it is not shown).
    QWidget *lockHint() const;
    // Forgets the press and every callback: the button is going.
    void detach();
    // The system took the pointer away (the window lost it).
    void pointerCancelled();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void enterRecording();
    void leaveRecording();
    void start();
    void finish();
    void cancel();
    void syncOverlay();
    void syncMotion();
    int visualSize() const;

    Clock &m_clock;
    PerformanceSettings *m_performance;
    RecordButtonParams m_params;
    bool m_recording = false;
    QPointF m_dragOffset;
    std::optional<QPointF> m_pressOrigin;
    bool m_tracking = false;
    Timer m_holdTimer;
    bool m_lockSeen = false;
    QPointer<RecordGestureOverlay> m_overlay;
    MotionLoop *m_pulse;
    ClockTween *m_level;
    ClockTween *m_scale;
};

} // namespace velmina
