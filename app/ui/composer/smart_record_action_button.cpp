/*
 * Turns presses, drags and releases on a round button into the start, move, finish and cancel
 * callbacks of a held recording, and draws that state. A left press arms a hold timer; when it
 * fires, the button enters its recording state, shows an overlay on the window and calls the start
 * callback. Moves set the drag offset, which places the overlay's disc and drives the lock hint,
 * and the release reads it to choose between finish and cancel. The owner's state returns through
 * setParams, whose recording flag is followed only while no press is tracked. The level, scale and
 * pulse animations repaint only the overlay.
 */
#include "ui/composer/smart_record_action_button.h"

#include "config/performance_settings.h"
#include "l10n/tr.h"
#include "theme/color_utils.h"
#include "theme/velmina_colors.h"
#include "theme/velmina_icons.h"
#include "ui/composer/composer_action_buttons.h"
#include "ui/glass/clock_tween.h"
#include "ui/glass/motion_loop.h"

#include <QtCore/QEasingCurve>
#include <QtGui/QMouseEvent>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>
#include <algorithm>
#include <cmath>

namespace velmina {

namespace {

VelminaIcon recordModeGlyph(bool video) { return iconly(video ? 0xE95C : 0xE95D); }
VelminaIcon lockedCancelGlyph() { return hugeIcon(0xF659); }
VelminaIcon lockClosedGlyph() { return iconly(0xE939); }
VelminaIcon lockOpenGlyph() { return iconly(0xE958); }
VelminaIcon lockArrowGlyph() { return iconly(0xE912); }

// Mixes red, green and blue linearly and keeps the alpha of a: t = 0 gives a, t = 1 the colour of
// b. t is not clamped, so callers pass 0 to 1.
QColor blendColors(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t), float(a.alphaF()));
}

} // namespace

double recordRingLevel(const std::vector<double> &levels)
{
    if (levels.empty())
        return 0;
    // Sizes 0 to 4 take everything, 5 and up take four. For 0.2, 0.4, 0.6, 0.8 the maximum is 0.8
    // and the mean 0.5, so the result is 0.52 + 0.175 = 0.695.
    const std::size_t taken = levels.size() < 5 ? levels.size() : 4;
    double maximum = 0;
    double sum = 0;
    for (std::size_t i = levels.size() - taken; i < levels.size(); ++i) {
        // The NaN test must come first: std::clamp hands a NaN back unchanged, and one such value
        // would turn the sum and the result into NaN.
        const double v = std::isnan(levels[i]) ? 1.0 : std::clamp(levels[i], 0.0, 1.0);
        maximum = std::max(maximum, v);
        sum += v;
    }
    return std::clamp(0.65 * maximum + 0.35 * sum / double(taken), 0.0, 1.0);
}

// What floats around the button while a recording is held: the sound
// rings, the button's own disc following the pointer and the lock hint
// above it. It sits on the window so that it may reach past the dock, and
// lets every pointer event through to what lies under it.
class RecordGestureOverlay : public QWidget {
public:
    // Room around the button's centre, 160 by 240 in all. Left and up get more because the disc
    // follows the pointer up to 56 left and 48 up, and the lock hint stands above it. Larger
    // follow limits or a taller hint need larger values here, or the drawing is clipped.
    static constexpr int kLeft = 110, kUp = 190, kRight = 50, kDown = 50;

    explicit RecordGestureOverlay(SmartRecordActionButton *button)
        : QWidget(button->window())
        , m_button(button)
    {
        setObjectName(QStringLiteral("voice_lock_hint"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

    // Puts the point (kLeft, kUp) of the overlay on the button's centre. The overlay is the
    // window's child, not the button's, so a layout change does not carry it along and this has to
    // run again.
    void place()
    {
        const QPoint centre = m_button->mapTo(parentWidget(), m_button->rect().center());
        setGeometry(centre.x() - kLeft, centre.y() - kUp, kLeft + kRight, kUp + kDown);
        raise();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // Everything is read from the button at paint time and nothing is cached here, so after a
        // change of state a plain update() is enough.
        const RecordButtonParams &p = m_button->params();
        const VelminaColors &colors = VelminaColors::of(m_button);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF rest(kLeft, kUp);
        const QPointF centre = rest + m_button->followOffset();
        const double level = m_button->shownLevel();
        // Rings under the disc.
        if (!p.videoMode) {
            painter.setBrush(Qt::NoBrush);
            for (int i = 0; i < 3; ++i) {
                // Silent, the three radii are about 24.3, 25.7 and 27; at level 1 they spread to
                // about 27.3, 31.7 and 36, while outer rings are fainter and thinner.
                const double radius = 23 + (i + 1) / 3.0 * (9 * level + 4);
                QColor ring = colors.accent;
                ring.setAlphaF(float(std::clamp((1 - 0.19 * i) * (0.24 * level + 0.07), 0.0, 0.34)));
                painter.setPen(QPen(ring, (2.6 - 0.45 * i) * level + 1.2));
                painter.drawEllipse(centre, radius, radius);
            }
        }
        // The disc: the accent on a diagonal to the accent blended with the
        // theme's, grown with the level.
        const double scale = m_button->shownScale();
        // A 48 px joined button held at full level gives 48 × 1.08 × 1.1, about 57 px.
        const double side = (p.joinedLayout ? p.size : 44) * scale;
        const QRectF disc(centre.x() - side / 2, centre.y() - side / 2, side, side);
        QLinearGradient fill(disc.topLeft(), disc.bottomRight());
        fill.setColorAt(0, colors.accent);
        fill.setColorAt(1, blendColors(colors.accent, colors.accent.darker(135), p.videoMode ? 0.48 : 0.42));
        QColor border = colors.accent;
        border.setAlphaF(0.45f);
        painter.setPen(QPen(border, 1.1));
        painter.setBrush(fill);
        painter.drawEllipse(disc);
        const double glyph = 23;
        VelminaIcons::paint(painter, QRectF(centre.x() - glyph / 2, centre.y() - glyph / 2, glyph, glyph),
                            recordModeGlyph(p.videoMode), colors.onPrimary());
        // The lock hint: its bottom 54 + 34 × p above the disc's rest bottom.
        const double progress = m_button->lockProgress();
        const double hintScale = 0.88 + 0.18 * progress;
        const double opacity = std::clamp(0.72 + 0.28 * progress, 0.0, 1.0);
        // Measured from the rest position, not from the followed centre, so the hint does not move
        // sideways with the pointer. Dragged 48 up, progress is 0.5 and the lift 54 + 17 = 71 px;
        // half the side is that of the scaled disc.
        const double bottom = rest.y() + side / 2 - (54 + 34 * progress) - 2.5 * m_button->pulseValue();
        painter.save();
        painter.setOpacity(opacity);
        // The origin goes to the hint's bottom edge before scaling, so the pill, drawn from -78 to
        // 0, grows upward from that edge.
        painter.translate(rest.x(), bottom);
        painter.scale(hintScale, hintScale);
        const QRectF pill(-19, -78, 38, 78);
        painter.setPen(Qt::NoPen);
        QColor pillFill = colors.raised();
        pillFill.setAlphaF(0.92f);
        painter.setBrush(pillFill);
        painter.drawRoundedRect(pill, 19, 19);
        // The arrow goes at 0.9 (86.4 px up) and the lock closes at 0.95 (91.2 px), both just
        // before the full 96. This is only drawing: the locked state itself comes from the
        // parameters.
        if (progress < 0.9) {
            painter.setOpacity(opacity * 0.7);
            VelminaIcons::paint(painter, QRectF(-6.5, -74, 13, 13), lockArrowGlyph(), colors.accent);
            painter.setOpacity(opacity);
        }
        const VelminaIcon lock = progress >= 0.95 ? lockClosedGlyph() : lockOpenGlyph();
        VelminaIcons::paint(painter, QRectF(-8, -55, 16, 16), lock, colors.textSec);
        QFont font = painter.font();
        font.setPixelSize(11);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(colors.textSec);
        painter.drawText(QRectF(-30, -32, 60, 20), Qt::AlignCenter, l10n::tr(QStringLiteral("Замок")));
        painter.restore();
    }

private:
    SmartRecordActionButton *m_button;
};

SmartRecordActionButton::SmartRecordActionButton(Clock &clock, PerformanceSettings *performance, QWidget *parent)
    : QWidget(parent)
    , m_clock(clock)
    , m_performance(performance)
    , m_pulse(new MotionLoop(this, clock, performance, std::chrono::milliseconds(800)))
    , m_level(new ClockTween(clock, 0, QEasingCurve::OutCubic, this))
    , m_scale(new ClockTween(clock, 1, QEasingCurve::OutBack, this))
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    m_pulse->setReverse(true);
    m_pulse->setEnabled(false);
    // The overlay is created on the first held recording and hidden between them, so both its
    // existence and its visibility are checked.
    const auto redraw = [this] {
        if (m_overlay && m_overlay->isVisible())
            m_overlay->update();
    };
    connect(m_pulse, &MotionLoop::valueChanged, this, redraw);
    connect(m_level, &ClockTween::valueChanged, this, redraw);
    connect(m_scale, &ClockTween::valueChanged, this, redraw);
}

double SmartRecordActionButton::shownLevel() const { return m_params.videoMode ? 0 : m_level->value(); }

double SmartRecordActionButton::shownScale() const
{
    return m_scale->value() * (m_params.videoMode ? 1.0 : 1 + 0.1 * m_level->value());
}

double SmartRecordActionButton::pulseValue() const { return m_pulse->value(); }

bool SmartRecordActionButton::pulsing() const { return m_pulse->isRunning(); }

// Derives all three animations from m_recording and m_params, so both must be set before the call.
// A locked recording counts as not held: the pulse stops, the level falls to 0 and the scale
// returns to 1. Without motion the durations are zero.
void SmartRecordActionButton::syncMotion()
{
    const bool held = m_recording && !m_params.locked;
    m_pulse->setEnabled(held);
    const bool motion = composerMotionAllowed(this) && (!m_performance || m_performance->motionAllowed());
    const double level = held && !m_params.videoMode ? recordRingLevel(m_params.levels) : 0;
    m_level->animateTo(level, motion ? std::chrono::milliseconds(110) : Duration::zero());
    m_scale->animateTo(held ? 1.08 : 1.0, motion ? std::chrono::milliseconds(220) : Duration::zero());
}

SmartRecordActionButton::~SmartRecordActionButton()
{
    // The overlay belongs to the window and keeps a raw pointer to this button, so it must not
    // outlive it. If the window deleted it first, the QPointer is already null.
    if (m_overlay)
        delete m_overlay.data();
}

QSize SmartRecordActionButton::sizeHint() const { return {visualSize(), visualSize()}; }

// The given size holds only in the joined layout and while unlocked: a 48 px button becomes 44 px
// once the recording locks.
int SmartRecordActionButton::visualSize() const
{
    return !m_params.locked && m_params.joinedLayout ? m_params.size : 44;
}

void SmartRecordActionButton::setParams(RecordButtonParams params)
{
    m_params = std::move(params);
    setFixedSize(visualSize(), visualSize());
    const QString name = m_params.videoMode ? l10n::tr(QStringLiteral("Записать видеосообщение"))
                                            : l10n::tr(QStringLiteral("Записать голосовое сообщение"));
    setAccessibleName(m_params.isRecording && m_params.locked ? l10n::tr(QStringLiteral("Отменить запись")) : name);
    setToolTip(accessibleName());
    // A lock that arrives during a press stays remembered until that press is over. Even if the
    // owner drops the lock before the release, that release does not finish or cancel the
    // recording.
    if (m_params.locked)
        m_lockSeen = true;
    else if (!m_tracking)
        m_lockSeen = false;
    // Out of a press the owner leads: a recording stopped elsewhere resets
    // the button.
    if (!m_tracking && m_params.isRecording != m_recording) {
        // Skipped during a press because the hold timer sets m_recording before it calls the
        // owner. Parameters given in between, still with isRecording false, would otherwise end
        // the recording that is just starting.
        if (m_params.isRecording)
            enterRecording();
        else
            leaveRecording();
    }
    syncMotion();
    syncOverlay();
    update();
}

QPointF SmartRecordActionButton::followOffset() const
{
    if (!m_recording || m_params.locked)
        return {};
    // Only left and up are followed, slower than the pointer. A drag of (-100, -60) gives (-56,
    // -30): -72 is cut to the limit, -30 is within it.
    return {std::clamp(0.72 * m_dragOffset.x(), -56.0, 0.0), std::clamp(0.5 * m_dragOffset.y(), -48.0, 0.0)};
}

double SmartRecordActionButton::lockProgress() const { return std::clamp(-m_dragOffset.y() / kLockDy, 0.0, 1.0); }

QWidget *SmartRecordActionButton::lockHint() const { return m_overlay && m_overlay->isVisible() ? m_overlay.data() : nullptr; }

// Changes only the button's own state and calls no callback, so it serves both the hold timer and
// a recording the owner reports. The flag comes first because both sync calls read it.
void SmartRecordActionButton::enterRecording()
{
    m_recording = true;
    m_dragOffset = {};
    m_lockSeen = false;
    syncMotion();
    syncOverlay();
    update();
}

void SmartRecordActionButton::leaveRecording()
{
    m_recording = false;
    m_dragOffset = {};
    m_lockSeen = false;
    syncMotion();
    syncOverlay();
    update();
}

void SmartRecordActionButton::syncOverlay()
{
    // A button that is itself the window has nothing to float on, so it gets no overlay. Locking
    // hides the overlay too, as the button then shows the cancel glyph.
    const bool shown = m_recording && !m_params.locked && isVisible() && window() != this;
    if (!shown) {
        if (m_overlay)
            m_overlay->hide();
        return;
    }
    if (!m_overlay)
        m_overlay = new RecordGestureOverlay(this);
    m_overlay->place();
    m_overlay->show();
}

void SmartRecordActionButton::start()
{
    // The mode is read at each call, here and in finish() and cancel(). The owner has to keep
    // videoMode unchanged during a hold for the end to reach the same recorder as the start.
    const auto &action = m_params.videoMode ? m_params.onVideoHoldStart : m_params.onVoicePressStart;
    if (action)
        action();
}

void SmartRecordActionButton::finish()
{
    const auto &action = m_params.videoMode ? m_params.onVideoHoldEnd : m_params.onVoicePressEnd;
    if (action)
        action();
}

void SmartRecordActionButton::cancel()
{
    const auto &action = m_params.videoMode ? m_params.onVideoHoldCancel : m_params.onVoicePressCancel;
    if (action)
        action();
}

void SmartRecordActionButton::mousePressEvent(QMouseEvent *event)
{
    event->accept();
    // The primary press is the left button's own press (the other buttons'
    // state is not asked: a synthetic or stale state must not hide it).
    if (event->button() == Qt::LeftButton) {
        // Returns before a press is tracked, so the release that follows is ignored. m_recording
        // stays set until the owner reports the end through setParams.
        if (m_params.locked) {
            // The button shows the locked recording's cancel.
            cancel();
            return;
        }
        m_tracking = true;
        m_pressOrigin = event->globalPosition();
        // Released after 120 ms, the timer is still active and the press counts as a tap; at 150
        // ms it becomes a recording.
        m_holdTimer = m_clock.singleShot(kHoldDelay, [this] {
            m_holdTimer.reset();
            if (!m_tracking)
                return;
            enterRecording();
            start();
        });
        return;
    }
    if (event->button() == Qt::RightButton && !m_tracking && !m_params.isRecording && m_params.canSwitchMode && m_params.onToggleMode)
        m_params.onToggleMode();
}

void SmartRecordActionButton::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (!m_tracking || !m_pressOrigin || !m_recording || m_params.locked)
        return;
    // Measured from the press itself, so movement made before the hold fired counts as soon as the
    // next move arrives.
    const QPointF offset = event->globalPosition() - *m_pressOrigin;
    m_dragOffset = offset;
    syncOverlay();
    const auto &move = m_params.videoMode ? m_params.onVideoLongPressMove : m_params.onVoiceLongPressMove;
    if (move)
        move(event->globalPosition(), offset);
}

void SmartRecordActionButton::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    if (!m_tracking || event->button() != Qt::LeftButton)
        return;
    m_tracking = false;
    m_pressOrigin.reset();
    // Read before the timer is reset, since the reset loses the difference between a tap and a
    // hold.
    const bool pending = m_holdTimer && m_holdTimer->isActive();
    m_holdTimer.reset();
    if (pending && !m_recording) {
        if (m_params.canSwitchMode && m_params.onToggleMode)
            m_params.onToggleMode();
        return;
    }
    // The locked recording goes on without the pointer: only the drag is cleared, m_recording
    // stays true and no callback runs.
    if (m_recording && (m_params.locked || m_lockSeen)) {
        m_dragOffset = {};
        syncOverlay();
        update();
        return;
    }
    if (m_recording) {
        // Copied first because leaveRecording() clears the offset. A dx of -71 finishes, -72 or
        // less cancels, and a NaN finishes instead of failing the comparison into a cancel.
        const double dx = m_dragOffset.x();
        leaveRecording();
        if (std::isnan(dx) || dx > kCancelDx)
            finish();
        else
            cancel();
    }
}

void SmartRecordActionButton::detach()
{
    m_tracking = false;
    m_pressOrigin.reset();
    m_holdTimer.reset();
    // Mode, layout and size survive so that the button keeps its look; callbacks, levels and
    // recording flags go. No cancel is reported, and a later hide event finds no tracked press to
    // cancel.
    m_params = RecordButtonParams{.videoMode = m_params.videoMode, .joinedLayout = m_params.joinedLayout, .size = m_params.size};
    m_recording = false;
    m_pulse->setEnabled(false);
    if (m_overlay)
        m_overlay->hide();
}

void SmartRecordActionButton::pointerCancelled()
{
    if (!m_tracking)
        return;
    m_tracking = false;
    m_pressOrigin.reset();
    m_holdTimer.reset();
    if (!m_recording)
        return;
    // As with a release, a locked recording survives the loss of the pointer. A press whose hold
    // had not fired ended above without switching the mode.
    if (m_params.locked || m_lockSeen) {
        m_dragOffset = {};
        syncOverlay();
        return;
    }
    leaveRecording();
    cancel();
}

bool SmartRecordActionButton::event(QEvent *event)
{
    if (event->type() == QEvent::TouchCancel ||
        (event->type() == QEvent::WindowDeactivate && window() && !window()->isActiveWindow()))
        pointerCancelled();
    return QWidget::event(event);
}

void SmartRecordActionButton::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Parameters set while the button was hidden created no overlay, so a recording already
    // running gets it here.
    syncOverlay();
}

void SmartRecordActionButton::hideEvent(QHideEvent *event)
{
    // Hiding the button during an unlocked hold cancels the recording through the owner, so the
    // callbacks must still be set at this point.
    pointerCancelled();
    if (m_overlay)
        m_overlay->hide();
    QWidget::hideEvent(event);
}

void SmartRecordActionButton::paintEvent(QPaintEvent *)
{
    const VelminaColors &colors = VelminaColors::of(this);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_params.isRecording && m_params.locked) {
        // A half pill, round on its right, with the cancel glyph.
        VelminaIcons::paint(painter, QRectF(box.center().x() - 9.5, box.center().y() - 9.5, 19, 19), lockedCancelGlyph(),
                            colors.textSec);
        return;
    }
    if (m_recording && m_overlay && m_overlay->isVisible()) {
        // The overlay draws the disc where the pointer took it; it follows
        // the button wherever the layout put it.
        const QPoint centre = mapTo(m_overlay->parentWidget(), rect().center());
        // A repaint reveals that the layout moved the button. The move is queued because changing
        // another widget's geometry does not belong inside a paint event, and made only when the
        // position differs, so it does not repeat itself. The captured QPointer covers an overlay
        // deleted in the meantime.
        if (m_overlay->geometry().topLeft() != centre - QPoint(RecordGestureOverlay::kLeft, RecordGestureOverlay::kUp))
            QMetaObject::invokeMethod(m_overlay, [overlay = m_overlay] {
                if (overlay)
                    overlay->place();
            }, Qt::QueuedConnection);
        // The button stays empty here, else a second disc would show at the rest place while the
        // overlay's follows the pointer.
        return;
    }
    const double glyph = 21;
    const QRectF glyphBox(box.center().x() - glyph / 2, box.center().y() - glyph / 2, glyph, glyph);
    if (m_params.joinedLayout) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colors.accent);
        painter.drawEllipse(box);
        VelminaIcons::paint(painter, glyphBox, recordModeGlyph(m_params.videoMode), colors.onPrimary());
    } else {
        painter.setPen(QPen(colors.border, 1));
        painter.setBrush(colors.input());
        painter.drawEllipse(box);
        VelminaIcons::paint(painter, glyphBox, recordModeGlyph(m_params.videoMode), colors.accent);
    }
}

} // namespace velmina
