/*
 * Mirrors the controller's playback state in one row of widgets and sends clicks back to it. No
 * playback state is kept here: apply() reads title, position, duration, speed and play state
 * afresh and writes them to the widgets, run by the constructor, the controller's signal and the
 * theme hook. The buttons call the controller and leave the labels alone. A left tap elsewhere on
 * the strip opens the full sheet on the same controller. The static text and ratio helpers depend
 * on nothing but their arguments.
 */
#include "ui/playback/global_audio_playback_bar.h"

#include "l10n/tr.h"
#include "state/playback/voice_playback_controller.h"
#include "theme/velmina_colors.h"
#include "theme/theme_scope.h"
#include "ui/layout/overlay_host.h"
#include "ui/playback/full_audio_player_sheet.h"
#include "ui/playback/playback_glyphs.h"
#include "ui/widgets/thin_progress_bar.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

GlobalAudioPlaybackBar::GlobalAudioPlaybackBar(VoicePlaybackController &controller, QWidget *parent)
    : QWidget(parent), m_controller(controller)
{
    setObjectName(QStringLiteral("global-audio-player"));
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 4, 2);
    row->setSpacing(4);

    m_play = new PlaybackGlyphButton(PlaybackGlyph::play, 36, 20);
    m_play->setObjectName(QStringLiteral("audio-bar-play"));
    m_play->setColourPicker([](const QWidget *w) { return VelminaColors::of(w).accent; });
    // The strip may be gone before the toggle finishes, so the coroutine takes a QPointer and the
    // controller's address as parameters, which live in its own frame. An error is shown only
    // while the strip still exists, is visible and has an overlay host. The controller is not
    // guarded and has to outlive the wait.
    connect(m_play, &QAbstractButton::clicked, this, [this] {
        const QPointer<GlobalAudioPlaybackBar> self(this);
        spawnDetached([](QPointer<GlobalAudioPlaybackBar> self, VoicePlaybackController *controller) -> QCoro::Task<> {
            auto toggling = controller->togglePlayPause();
            const std::optional<QString> error = co_await std::move(toggling);
            if (self && error && self->isVisible())
                if (OverlayHost *host = OverlayHost::of(self))
                    host->showSnack(*error);
        }(self, &m_controller));
    });
    row->addWidget(m_play, 0, Qt::AlignVCenter);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 4, 0, 5);
    column->setSpacing(3);
    auto *line = new QHBoxLayout;
    line->setSpacing(6);
    m_title = plainLabel(QString());
    m_title->setObjectName(QStringLiteral("audio-bar-title"));
    // Without a small minimum the label would ask for the width of its whole text and push the
    // time and the buttons aside.
    m_title->setMinimumWidth(20);
    applyTextStyle(m_title, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodySmall.withSize(13).withWeight(700);
        style.color = VelminaColors::of(w).textMain;
        return style;
    });
    m_time = plainLabel(QString());
    m_time->setObjectName(QStringLiteral("audio-bar-time"));
    applyTextStyle(m_time, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodySmall.withSize(11);
        style.color = VelminaColors::of(w).textSec;
        return style;
    });
    m_time->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    line->addWidget(m_title, 1);
    line->addWidget(m_time);
    column->addLayout(line);
    m_progress = new ThinProgressBar(0, 1.5);
    m_progress->setObjectName(QStringLiteral("audio-bar-progress"));
    m_progress->setFixedHeight(3);
    column->addWidget(m_progress);
    row->addLayout(column, 1);

    m_speed = new QToolButton;
    m_speed->setObjectName(QStringLiteral("audio-bar-speed"));
    m_speed->setAutoRaise(true);
    m_speed->setCursor(Qt::PointingHandCursor);
    connect(m_speed, &QToolButton::clicked, this, [this] { m_controller.cycleSpeed(); });
    row->addWidget(m_speed, 0, Qt::AlignVCenter);

    m_close = new PlaybackGlyphButton(PlaybackGlyph::close, 32, 16);
    m_close->setObjectName(QStringLiteral("audio-bar-close"));
    m_close->setToolTip(l10n::tr(QStringLiteral("Закрыть")));
    m_close->setAccessibleName(m_close->toolTip());
    connect(m_close, &QAbstractButton::clicked, this, [this] { m_controller.stopAndClear(); });
    row->addWidget(m_close, 0, Qt::AlignVCenter);

    connect(&m_controller, &VoicePlaybackStrip::changed, this, &GlobalAudioPlaybackBar::apply);
    // apply() writes the accent colour into a style sheet as a fixed value, so it is tied to the
    // theme as well as to the controller.
    whenThemed(this, [this](QWidget *) { apply(); });
    // Fills the row at once, for playback that was already under way when the strip was made.
    apply();
}

GlobalAudioPlaybackBar::~GlobalAudioPlaybackBar() = default;

QString GlobalAudioPlaybackBar::timeText(qint64 positionMs)
{
    // The division drops the part of a second, so 59 999 ms reads 0:59. A negative position reads
    // 0:00, and the upper limit reads 1440:00, as minutes are not folded into hours.
    const qint64 seconds = std::clamp<qint64>(positionMs / 1000, 0, 86'400);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QString GlobalAudioPlaybackBar::timesText(qint64 positionMs, qint64 durationMs)
{
    // A zero or negative duration counts as unknown: 65 000 ms of 0 gives "1:05", of 180 000 gives
    // "1:05 / 3:00".
    if (durationMs <= 0)
        return timeText(positionMs);
    return timeText(positionMs) + QStringLiteral(" / ") + timeText(durationMs);
}

double GlobalAudioPlaybackBar::progressOf(qint64 positionMs, qint64 durationMs)
{
    // Keeps the division below from a zero or negative divisor. Otherwise 45 000 of 180 000 gives
    // 0.25, and a position past the end is held to 1.
    if (durationMs < 1)
        return 0;
    return std::clamp(double(positionMs) / double(durationMs), 0.0, 1.0);
}

QString GlobalAudioPlaybackBar::shownTime() const
{
    return m_time->text();
}

double GlobalAudioPlaybackBar::shownProgress() const
{
    return m_progress->value();
}

void GlobalAudioPlaybackBar::apply()
{
    const bool playing = m_controller.isPlaying();
    m_play->setGlyph(playing ? PlaybackGlyph::pause : PlaybackGlyph::play);
    m_play->setToolTip(playing ? l10n::tr(QStringLiteral("Пауза")) : l10n::tr(QStringLiteral("Продолжить")));
    m_play->setAccessibleName(m_play->toolTip());
    const QString title = m_controller.currentTitle();
    // The label gets the title cut to its present width, with the same floor of 20 as its minimum
    // width; the tooltip carries the whole of it.
    m_title->setText(m_title->fontMetrics().elidedText(title, Qt::ElideRight, std::max(20, m_title->width())));
    m_title->setToolTip(title);
    m_time->setText(timesText(m_controller.positionMs(), m_controller.durationMs()));
    m_progress->setValue(progressOf(m_controller.positionMs(), m_controller.durationMs()));
    m_speed->setText(m_controller.speedLabel());
    const VelminaColors &colors = VelminaColors::of(this);
    m_speed->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;font-weight:700;color:%1;}")
                               .arg(colors.accent.name()));
    update();
}

void GlobalAudioPlaybackBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(VelminaColors::of(this).raised());
    painter.drawRoundedRect(QRectF(rect()), 12, 12);
}

void GlobalAudioPlaybackBar::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that is dragged off the strip before the release counts as cancelled. The buttons
    // take their own clicks, while a tap on the plain labels is passed on to here.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        spawnDetached(showFullAudioPlayerSheet(this, m_controller));
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace velmina
