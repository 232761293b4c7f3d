/*
 * Plays one recorded voice file with a play/pause button and a seek slider. A tap goes through
 * togglePlayback(), which lets one run of runToggle() in at a time; that run waits for the
 * caller's hook, loads the file if needed and resumes the player. The button and slider are not
 * set by the tap but follow the player's own state, position and duration signals. Coroutines can
 * outlive the widget, so after each wait they check a weak pointer to m_alive before touching a
 * member.
 */
#include "ui/composer/local_voice_preview.h"

#include "l10n/tr.h"
#include "services/audio_player.h"
#include "theme/theme_scope.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_theme.h"
#include "ui/playback/playback_glyphs.h"
#include "ui/widgets/widget_style.h"
#include "utils/async.h"

#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QSlider>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

// The slider works in thousandths of the clip, not in milliseconds: for a 20 s clip one step is 20
// ms.
constexpr int kSliderSteps = 1000;

} // namespace

double voicePreviewValue(qint64 positionMs, qint64 durationMs)
{
    // Guards the division for a clip whose duration is not known yet.
    if (durationMs < 1)
        return 0;
    // 1500 ms of 6000 ms gives 0.25; a position reported past the end, such as 6100 of 6000, is
    // held at 1.
    return std::clamp(double(positionMs) / double(durationMs), 0.0, 1.0);
}

LocalVoicePreview::LocalVoicePreview(std::unique_ptr<AudioPlayer> player, QString path,
                                     std::function<QCoro::Task<>()> beforePlay, QWidget *parent)
    : QWidget(parent)
    , m_player(std::move(player))
    , m_path(std::move(path))
    , m_beforePlay(std::move(beforePlay))
{
    setObjectName(QStringLiteral("local_voice_preview"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    m_play = new PlaybackGlyphButton(PlaybackGlyph::play, 44, 20);
    m_play->setObjectName(QStringLiteral("local_voice_preview_play"));
    // The tonal look: the accent's glyph on a pale disc of it.
    m_play->setColourPicker([](const QWidget *w) { return VelminaColors::of(w).accent; });
    m_play->setDiscPicker([](const QWidget *w) {
        QColor disc = VelminaColors::of(w).accent;
        disc.setAlphaF(0.16f);
        return disc;
    });
    // A signal handler cannot wait for a coroutine, so the task is left to run by itself.
    connect(m_play, &QAbstractButton::clicked, this, [this] { spawnDetached(togglePlayback()); });
    row->addWidget(m_play);
    m_slider = new QSlider(Qt::Horizontal);
    m_slider->setObjectName(QStringLiteral("local_voice_preview_slider"));
    m_slider->setRange(0, kSliderSteps);
    row->addWidget(m_slider, 1);
    const auto seekToSlider = [this] {
        // sliderPosition() is where the handle stands now: step 250 of 1000 in an 8000 ms clip
        // seeks to 2000 ms.
        const double value = double(m_slider->sliderPosition()) / kSliderSteps;
        spawnDetached(m_player->seek(std::chrono::milliseconds(std::llround(value * double(m_durationMs)))));
    };
    connect(m_slider, &QSlider::sliderPressed, this, [this] { m_dragging = true; });
    connect(m_slider, &QSlider::sliderReleased, this, [this, seekToSlider] {
        // Cleared before the seek, because syncSlider() ignores position reports while a drag is
        // on.
        m_dragging = false;
        seekToSlider();
    });
    // A click on the groove or a key steps the slider without a drag.
    connect(m_slider, &QSlider::actionTriggered, this, [this, seekToSlider](int action) {
        // Qt emits actionTriggered after the slider's position has changed but before its value
        // has. The queued call lets the slider finish the step first. Drags are left out here
        // since their release does the seek.
        if (action != QAbstractSlider::SliderMove && !m_dragging)
            QMetaObject::invokeMethod(this, seekToSlider, Qt::QueuedConnection);
    });

    connect(m_player.get(), &AudioPlayer::playerStateChanged, this, [this] { syncButton(); });
    connect(m_player.get(), &AudioPlayer::positionChanged, this, [this](qint64 ms) {
        m_positionMs = ms;
        syncSlider();
    });
    connect(m_player.get(), &AudioPlayer::durationChanged, this, [this](qint64 ms) {
        m_durationMs = ms;
        syncSlider();
    });
    // The signals report only later changes, so the duration the player already has is read once
    // here; zero leaves the slider disabled.
    m_durationMs = std::chrono::duration_cast<std::chrono::milliseconds>(m_player->duration()).count();
    syncButton();
    syncSlider();
}

LocalVoicePreview::~LocalVoicePreview()
{
    *m_alive = false;
    // Disconnected before dispose(), so that a signal sent while the player shuts down cannot
    // reach a widget that is being destroyed.
    m_player->disconnect(this);
    m_player->dispose();
}

QCoro::Task<> LocalVoicePreview::togglePlayback()
{
    if (m_toggling || m_failed)
        co_return;
    const std::weak_ptr<bool> alive = m_alive;
    m_toggling = true;
    auto toggling = runToggle();
    co_await std::move(toggling);
    // If the widget went away during the wait, m_toggling went with it and must not be written.
    if (alive.lock())
        m_toggling = false;
}

QCoro::Task<> LocalVoicePreview::runToggle()
{
    // Pausing needs neither the hook nor the file, so it ends here without a wait.
    if (m_player->state() == PlayerState::playing) {
        m_player->pause();
        co_return;
    }
    const std::weak_ptr<bool> alive = m_alive;
    try {
        if (m_beforePlay) {
            auto stopping = m_beforePlay();
            co_await std::move(stopping);
        }
        if (!alive.lock())
            co_return;
        if (!m_loaded) {
            auto loading = m_player->setSource(DeviceFileSource{m_path});
            // A false answer ends the run without playing or failing; m_loaded stays false, so the
            // next tap sets the source again.
            const bool current = co_await std::move(loading);
            if (!alive.lock() || !current)
                co_return;
            m_loaded = true;
        }
        m_player->resume();
    } catch (...) {
        // Anything thrown by the hook, the load or the resume ends up here, and the preview then
        // stays failed.
        if (alive.lock())
            showFailure();
    }
}

void LocalVoicePreview::showFailure()
{
    // Makes togglePlayback() return at once from now on, so this method runs at most once and adds
    // a single label.
    m_failed = true;
    m_player->stop();
    m_play->hide();
    m_slider->hide();
    auto *text = plainLabel(l10n::tr(QStringLiteral("Не удалось воспроизвести запись")));
    text->setObjectName(QStringLiteral("local_voice_preview_error"));
    text->setAlignment(Qt::AlignHCenter);
    text->setWordWrap(true);
    applyTextStyle(text, [](const QWidget *w) {
        TextStyle style = themeOf(w).textTheme.bodyMedium.withSize(13);
        style.color = VelminaColors::of(w).textSec;
        return style;
    });
    layout()->addWidget(text);
    text->show();
}

void LocalVoicePreview::syncButton()
{
    const bool playing = m_player->state() == PlayerState::playing;
    m_play->setGlyph(playing ? PlaybackGlyph::pause : PlaybackGlyph::play);
    const QString tip = playing ? l10n::tr(QStringLiteral("Пауза")) : l10n::tr(QStringLiteral("Прослушать"));
    m_play->setToolTip(tip);
    m_play->setAccessibleName(tip);
}

void LocalVoicePreview::syncSlider()
{
    m_slider->setEnabled(m_durationMs >= 1);
    // The handle belongs to the user during a drag; m_positionMs is still kept up to date by the
    // caller.
    if (m_dragging)
        return;
    // Playback progress should not be announced as a value change; the slider still repaints.
    const QSignalBlocker quiet(m_slider);
    m_slider->setValue(int(std::lround(voicePreviewValue(m_positionMs, m_durationMs) * kSliderSteps)));
}

} // namespace velmina
