#pragma once

// The round controls at the end of the message input and its recording
// indicators: the send (or save) button, the processing button, the pulsing
// recording mark and the voice level meter.

#include "utils/clock.h"

#include <QtCore/QRectF>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QWidget>
#include <vector>

class QVariantAnimation;

namespace velmina {

class MotionLoop;
class PerformanceSettings;

// A round send button. Filled (the chat's joined style): a circle of the
// given diameter in the accent colour with the glyph in the colour on it;
// otherwise a 44 px circle of the surface colour with an accent glyph.
class ComposerSendButton : public QAbstractButton {
    Q_OBJECT
public:
    ComposerSendButton(bool editing, bool filled, int diameter, bool assistant, QWidget *parent = nullptr);
    bool editing() const { return m_editing; }
    bool filled() const { return m_filled; }
    // The colour of the disc as painted now.
    QColor fillColor() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_editing;
    bool m_filled;
    int m_diameter;
    bool m_assistant;
};

// A 44 px disc on a diagonal gradient of the danger colour with a turning
// ring and the record glyph: a recognition or processing step runs.
class ComposerProcessingButton : public QWidget {
    Q_OBJECT
public:
    explicit ComposerProcessingButton(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation *m_spin;
    double m_angle = 0;
};

// Whether decorative motion may run for the widget: the window does not ask
// for reduced motion and the performance settings allow motion effects
// (battery saver off, not maximum optimisation).
bool composerMotionAllowed(const QWidget *widget);

// The microphone (or camera) that pulses while a recording runs: scaled by
// 1 + 0.2 × the pulse, back and forth each second, only while motion is
// allowed (the motion loop's rules); still at its normal size otherwise.
class RecordingPulseIcon : public QWidget {
    Q_OBJECT
public:
    RecordingPulseIcon(bool video, Clock &clock, PerformanceSettings *performance, QWidget *parent = nullptr);
    bool pulsing() const;
    double scale() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_video;
    MotionLoop *m_pulse;
};

// The meter's bars in a box of the given size: the slot is width / n; the
// bar 0.48 of it within 0.6..1.7 px (compact) or the slot less 3 within
// 2..4 px; 17 v + 2 (compact) or 20 v + 5 high with v eased out, centred.
std::vector<QRectF> voiceMeterBars(const std::vector<double> &values, bool compact, double width, double height);

// The bars of recent microphone levels; takes no space without levels.
class VoiceLevelMeter : public QWidget {
    Q_OBJECT
public:
    explicit VoiceLevelMeter(bool compact, QWidget *parent = nullptr);
    void setLevels(const std::vector<double> &levels);
    const std::vector<double> &bars() const { return m_bars; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_compact;
    std::vector<double> m_bars;
};

} // namespace velmina
