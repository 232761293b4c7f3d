#include "ui/composer/composer_recording_row.h"

#include "theme/composer_metrics.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/composer/composer_action_buttons.h"
#include "ui/composer/smart_message_input.h"
#include "ui/widgets/widget_style.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>

namespace velmina {

ComposerRecordingRow::ComposerRecordingRow(Clock &clock, PerformanceSettings *performance, QWidget *parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_performance(performance)
{
    setObjectName(QStringLiteral("composer-recording-row"));
    auto *recording = new QHBoxLayout(this);
    recording->setContentsMargins(composer_metrics::kRecordingRowPadding);
    recording->setSpacing(composer_metrics::kRecordingRowSpacing);
    setMinimumHeight(composer_metrics::kStandInRowMinHeight);
}

void ComposerRecordingRow::setRecording(bool video, int seconds, int tenths, const std::vector<double> &levels)
{
    auto *layout = static_cast<QHBoxLayout *>(this->layout());
    auto *pulse = findChild<RecordingPulseIcon *>();
    if (!pulse || pulse->property("video").toBool() != video) {
        while (QLayoutItem *item = layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        pulse = new RecordingPulseIcon(video, m_clock, m_performance);
        pulse->setProperty("video", video);
        auto *time = plainLabel(QString());
        time->setObjectName(QStringLiteral("composer-recording-time"));
        applyTextStyle(time, [](const QWidget *w) {
            TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(15).withWeight(600);
            style.color = VelminaColors::of(w).textMain;
            return style;
        });
        auto *meter = new VoiceLevelMeter(true);
        meter->setObjectName(QStringLiteral("composer-voice-meter"));
        meter->setMaximumWidth(composer_metrics::kRecordingMeterMaxWidth);
        layout->addWidget(pulse, 0, Qt::AlignVCenter);
        layout->addWidget(time, 0, Qt::AlignVCenter);
        layout->addWidget(meter, 1, Qt::AlignVCenter);
        layout->addStretch(0);
    }
    findChild<QLabel *>(QStringLiteral("composer-recording-time"))->setText(recordingTimeText(seconds, tenths));
    findChild<VoiceLevelMeter *>()->setLevels(levels);
}

} // namespace velmina
