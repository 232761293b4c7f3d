#pragma once

// The row in the message input's field place while a recording runs: the
// pulsing mark, the time ("0:07,3") and the voice levels.

#include "utils/clock.h"

#include <QtWidgets/QWidget>
#include <vector>

namespace velmina {

class PerformanceSettings;

class ComposerRecordingRow : public QWidget {
    Q_OBJECT
public:
    // The performance settings decide whether the mark pulses.
    ComposerRecordingRow(Clock &clock, PerformanceSettings *performance, QWidget *parent = nullptr);

    // The mark is made again only when the kind of recording changes.
    void setRecording(bool video, int seconds, int tenths, const std::vector<double> &levels);

private:
    Clock &m_clock;
    PerformanceSettings *m_performance;
};

} // namespace velmina
