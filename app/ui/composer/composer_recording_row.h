#pragma once

// The row in the message input's field place while a recording runs: the
// pulsing mark (or, locked, the cancel), the time ("0:07,3" for a voice
// note, "00:07" for a round video), what letting go will do, the voice
// levels and, for a round video, the camera's controls.

#include "utils/clock.h"

#include <QtCore/QPointer>
#include <QtWidgets/QWidget>
#include <vector>

class QLabel;
class QToolButton;

namespace velmina {

class PerformanceSettings;
class VoiceLevelMeter;

struct RecordingRowState {
    bool video = false;
    int seconds = 0;
    int tenths = 0;
    std::vector<double> levels;
    bool cancelArmed = false;
    bool locked = false;
    // The joined design: the whole surface is the recording bar.
    bool joined = false;
    QPointer<QWidget> captureDock;
};

// What letting go does now: "Отпустите — отмена" when armed, "Запись
// закреплена" when locked (the inline row only), else "‹ Влево — отмена".
QString recordingReleaseHint(bool cancelArmed, bool locked, bool joined);

class ComposerRecordingRow : public QWidget {
    Q_OBJECT
public:
    // The performance settings decide whether the mark pulses.
    ComposerRecordingRow(Clock &clock, PerformanceSettings *performance, QWidget *parent = nullptr);

    // The mark is made again only when the kind of recording changes.
    void setRecording(const RecordingRowState &state);
    QLabel *hintLabel() const { return m_hint; }
    QToolButton *lockedCancel() const { return m_cancel; }
    VoiceLevelMeter *meter() const { return m_meter; }

Q_SIGNALS:
    // The locked recording's cancel at the start of the bar.
    void cancelRequested();

private:
    Clock &m_clock;
    PerformanceSettings *m_performance;
    QWidget *m_pulse = nullptr;
    QToolButton *m_cancel = nullptr;
    QLabel *m_time = nullptr;
    QLabel *m_hint = nullptr;
    VoiceLevelMeter *m_meter = nullptr;
    QWidget *m_dockPlace = nullptr;
    QPointer<QWidget> m_dock;
    bool m_video = false;
    bool m_built = false;
};

} // namespace velmina
