/*
 * Lays out and refreshes the row that stands in for the text field during a recording.
 * setRecording builds the widgets on its first call and again when the recording changes between
 * voice and video; every call then writes the time, hint, levels and visibility from the given
 * state. Before the first call the accessors return null. The row keeps no recording logic: the
 * cancel button only emits cancelRequested, and the next state decides what is shown.
 */
#include "ui/composer/composer_recording_row.h"

#include "l10n/tr.h"
#include "theme/composer_metrics.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "theme/velmina_theme.h"
#include "ui/composer/composer_action_buttons.h"
#include "ui/composer/smart_message_input.h"
#include "ui/widgets/widget_style.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>

namespace velmina {

// The order matters: an armed cancel wins over a lock. A locked joined bar falls through to the
// last text, but setRecording hides the hint in that case.
QString recordingReleaseHint(bool cancelArmed, bool locked, bool joined)
{
    if (cancelArmed)
        return l10n::tr(QStringLiteral("Отпустите — отмена"));
    if (locked && !joined)
        return l10n::tr(QStringLiteral("Запись закреплена"));
    return l10n::tr(QStringLiteral("‹ Влево — отмена"));
}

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

void ComposerRecordingRow::setRecording(const RecordingRowState &s)
{
    auto *layout = static_cast<QHBoxLayout *>(this->layout());
    if (!m_built || m_video != s.video) {
        // The dock is the owner's: it is handed back before the row is redone.
        if (m_dock) {
            // The loop below deletes m_dockPlace and its children with it, so a dock still inside
            // would be destroyed too. Without a parent it counts as a window, hence the hide
            // first.
            m_dock->hide();
            m_dock->setParent(nullptr);
        }
        // A layout item does not own its widget, so both are deleted. On the first call the layout
        // is empty and the loop does nothing.
        while (QLayoutItem *item = layout->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        m_built = true;
        m_video = s.video;
        // Made without a parent, like the other pieces; adding them to the layout below gives them
        // to the row.
        m_dockPlace = new QWidget;
        auto *dockLayout = new QHBoxLayout(m_dockPlace);
        dockLayout->setContentsMargins(0, 0, 0, 0);
        m_dockPlace->hide();
        auto *pulse = new RecordingPulseIcon(s.video, m_clock, m_performance);
        pulse->setObjectName(QStringLiteral("voice_recording_dot"));
        m_pulse = pulse;
        m_cancel = makeIconButton(hugeIcon(0xF659), 19, QColor(), l10n::tr(QStringLiteral("Отменить запись")), 44);
        m_cancel->setObjectName(QStringLiteral("locked_record_cancel"));
        m_cancel->setFixedSize(44, 44);
        m_cancel->setAccessibleName(l10n::tr(QStringLiteral("Отменить запись")));
        // The colour is baked into the pixmap, so a new textSec needs a new icon and not just a
        // repaint.
        whenThemed(m_cancel, [](QWidget *w) {
            static_cast<QToolButton *>(w)->setIcon(
                VelminaIcons::pixmap(hugeIcon(0xF659), 19, VelminaColors::of(w).textSec, w->devicePixelRatioF()));
        });
        connect(m_cancel, &QToolButton::clicked, this, &ComposerRecordingRow::cancelRequested);
        m_time = plainLabel(QString());
        m_time->setObjectName(QStringLiteral("composer-recording-time"));
        applyTextStyle(m_time, [](const QWidget *w) {
            TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(15).withWeight(700);
            style.color = VelminaColors::of(w).textMain;
            return style;
        });
        m_hint = plainLabel(QString());
        m_hint->setObjectName(QStringLiteral("composer-recording-hint"));
        m_hint->setWordWrap(true);
        applyTextStyle(m_hint, [](const QWidget *w) {
            TextStyle style = themeOf(w).textTheme.bodySmall.withSize(12).withWeight(600);
            // Read from the label's own property because this function gets only the widget, not
            // the recording state.
            style.color = w->property("armed").toBool() ? VelminaColors::of(w).danger() : VelminaColors::of(w).textSec;
            return style;
        });
        m_meter = new VoiceLevelMeter(true);
        m_meter->setObjectName(QStringLiteral("composer-voice-meter"));
        m_meter->setMaximumWidth(composer_metrics::kRecordingMeterMaxWidth);
        layout->addWidget(m_dockPlace, 0, Qt::AlignVCenter);
        layout->addWidget(m_cancel, 0, Qt::AlignVCenter);
        layout->addWidget(pulse, 0, Qt::AlignVCenter);
        layout->addWidget(m_time, 0, Qt::AlignVCenter);
        // The hint and the meter share the remaining width at about three to two, so 250 px give
        // 150 and 100, unless the meter's maximum width caps it. The other pieces have no stretch.
        layout->addWidget(m_hint, 3, Qt::AlignVCenter);
        layout->addWidget(m_meter, 2, Qt::AlignVCenter);
    }
    // Replaces the name given in the constructor, so a lookup by name has to follow the kind of
    // recording.
    setObjectName(s.video ? QStringLiteral("video_recording_pill") : QStringLiteral("voice_recording_pill"));
    const QString time = s.video ? formatMinutesSeconds(s.seconds) : recordingTimeText(s.seconds, s.tenths);
    m_time->setText(time);
    setAccessibleName(s.video ? l10n::trFormat(QStringLiteral("Запись кружка, {0}"), {time})
                              : l10n::trFormat(QStringLiteral("Запись голосового, {0}"), {time}));
    setAccessibleDescription(s.locked ? l10n::tr(QStringLiteral("Запись закреплена: удалить слева, отправить справа"))
                                      : l10n::tr(QStringLiteral("Отпустите, чтобы отправить; влево — отмена")));
    // Locked: the cancel in the mark's place (the button that held the
    // recording has given way to the send); the joined bar drops the hint.
    const bool joinedLocked = s.joined && s.locked;
    // Exactly one of the cancel button and the mark is visible, as both follow the same flag.
    m_cancel->setVisible(s.locked);
    m_pulse->setVisible(!s.locked);
    m_hint->setVisible(!joinedLocked);
    m_hint->setText(recordingReleaseHint(s.cancelArmed, s.locked, s.joined));
    // A new label has no such property and reads as false, so an armed state is still applied
    // after a rebuild. The size and weight must match the style given when the label was made, or
    // the hint would change shape when armed.
    if (m_hint->property("armed").toBool() != s.cancelArmed) {
        m_hint->setProperty("armed", s.cancelArmed);
        TextStyle style = themeOf(m_hint).textTheme.bodySmall.withSize(12).withWeight(600);
        style.color = s.cancelArmed ? VelminaColors::of(m_hint).danger() : VelminaColors::of(m_hint).textSec;
        setTextStyle(m_hint, style);
    }
    // The meter only for a voice note, and not while letting go cancels.
    const bool meterShown = !s.video && !(s.joined && s.cancelArmed);
    // Only the joined design drops the meter for an armed cancel; the inline row keeps it. The
    // levels are emptied as well, and the hide comes last so that it has the final word.
    m_meter->setLevels(meterShown ? s.levels : std::vector<double>{});
    if (!meterShown)
        m_meter->hide();
    // The camera's controls lead the row while a round video records.
    if (m_dock != s.captureDock) {
        if (m_dock) {
            m_dock->hide();
            m_dock->setParent(nullptr);
        }
        m_dock = s.captureDock;
        if (m_dock)
            m_dockPlace->layout()->addWidget(m_dock);
    }
    // Both dock pointers turn null when the dock is destroyed, so the next call hides the empty
    // place.
    m_dockPlace->setVisible(bool(m_dock));
    if (m_dock)
        m_dock->show();
}

} // namespace velmina
