/*
 * Draws the small round controls and recording indicators of the message input, with colours
 * looked up from the theme at each paint. The send button is fixed in look and size once built;
 * the processing button and the pulse icon repaint as their animations give new values. For the
 * level meter, setLevels trims or pads the samples into bars and sets the height, then paintEvent
 * asks a separate geometry function for the rectangles.
 */
#include "ui/composer/composer_action_buttons.h"

#include "l10n/tr.h"
#include "theme/color_utils.h"
#include "theme/media_settings.h"
#include "theme/velmina_colors.h"
#include "ui/composer/composer_glyphs.h"
#include "ui/composer/smart_message_input.h"
#include "ui/glass/glass_scope.h"
#include "ui/glass/motion_loop.h"

#include <QtCore/QEasingCurve>
#include <QtCore/QVariantAnimation>
#include <QtGui/QPainter>
#include <QtGui/QPainterPath>

#include <algorithm>

namespace velmina {

// ---- send button -------------------------------------------------------------

ComposerSendButton::ComposerSendButton(bool editing, bool filled, int diameter, bool assistant, QWidget *parent)
    : QAbstractButton(parent)
    , m_editing(editing)
    , m_filled(filled)
    , m_diameter(filled ? diameter : 44)
    , m_assistant(assistant)
{
    setCursor(Qt::PointingHandCursor);
    // Taking no focus leaves the keyboard where it was, so a click does not pull the caret out of
    // the text.
    setFocusPolicy(Qt::NoFocus);
    setFixedSize(m_diameter, m_diameter);
    const QString label = editing ? l10n::tr(QStringLiteral("Сохранить изменения"))
                                  : l10n::tr(QStringLiteral("Отправить сообщение"));
    setAccessibleName(label);
    setToolTip(label);
}

QSize ComposerSendButton::sizeHint() const { return {m_diameter, m_diameter}; }

// The resting colour; paintEvent darkens its own copy while the button is pressed.
QColor ComposerSendButton::fillColor() const
{
    const VelminaColors &colors = VelminaColors::of(this);
    return m_filled ? colors.accent : colors.surface;
}

void ComposerSendButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VelminaColors &colors = VelminaColors::of(this);
    QColor fill = fillColor();
    if (isDown())
        fill = fill.darker(112);
    painter.setPen(m_filled ? Qt::NoPen : QPen(colors.border, 1));
    painter.setBrush(fill);
    // The half-pixel inset keeps the 1 px outline inside the widget: at 44 px the ellipse spans
    // 0.5 to 43.5 and the stroke reaches exactly 0 and 44.
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    // Editing wins over the assistant, and the assistant glyph appears only on an unfilled button;
    // a filled one shows the send glyph, though at the assistant's 23 px.
    const VelminaIcon glyph = m_editing                      ? composer_glyphs::save()
                              : (m_assistant && !m_filled) ? composer_glyphs::assistant()
                                                           : composer_glyphs::send();
    const double size = m_assistant ? 23 : 20;
    const QRectF box((width() - size) / 2, (height() - size) / 2, size, size);
    VelminaIcons::paint(painter, box, glyph, m_filled ? colors.onPrimary() : colors.accent);
}

// ---- processing button ---------------------------------------------------------

ComposerProcessingButton::ComposerProcessingButton(QWidget *parent)
    : QWidget(parent)
    , m_spin(new QVariantAnimation(this))
{
    setFixedSize(44, 44);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(1000);
    // Endless, with 360 and 0 being the same angle, so the ring turns on without a jump.
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toDouble();
        update();
    });
}

void ComposerProcessingButton::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Reduced motion is asked about only here, so a change of that setting while the button is
    // visible counts from the next show.
    if (reducedMotionDuration(this, std::chrono::seconds(1)) > Duration::zero())
        m_spin->start();
}

void ComposerProcessingButton::hideEvent(QHideEvent *event)
{
    m_spin->stop();
    QWidget::hideEvent(event);
}

void ComposerProcessingButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VelminaColors &colors = VelminaColors::of(this);
    const QColor danger = colors.danger();
    QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
    gradient.setColorAt(0, danger.lighter(112));
    gradient.setColorAt(1, danger.darker(112));
    painter.setPen(Qt::NoPen);
    painter.setBrush(gradient);
    painter.drawEllipse(rect());
    const QColor readable = readableTextOn(danger);
    QColor track = readable;
    track.setAlphaF(0.28);
    const QRectF ring = QRectF(rect()).adjusted(6, 6, -6, -6);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(track, 2.4));
    painter.drawEllipse(ring);
    painter.setPen(QPen(readable, 2.4, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock. The minus
    // makes the ring turn clockwise: at 90 the quarter arc starts at -1440, six o'clock.
    painter.drawArc(ring, int(-m_angle * 16), 90 * 16);
    VelminaIcons::paint(painter, QRectF(13.5, 13.5, 17, 17), composer_glyphs::microphone(), readable);
}

// ---- recording pulse -------------------------------------------------------------

bool composerMotionAllowed(const QWidget *widget)
{
    // The second is only a probe: what counts is whether any of it is left, not how much.
    return reducedMotionDuration(widget, std::chrono::seconds(1)) > Duration::zero() &&
           VelminaGlassScope::motionAllowedOf(widget);
}

RecordingPulseIcon::RecordingPulseIcon(bool video, Clock &clock, PerformanceSettings *performance, QWidget *parent)
    : QWidget(parent)
    , m_video(video)
    , m_pulse(new MotionLoop(this, clock, performance, std::chrono::seconds(1)))
{
    setObjectName(QStringLiteral("composer-recording-pulse"));
    setFixedSize(24, 24);
    m_pulse->setReverse(true);
    connect(m_pulse, &MotionLoop::valueChanged, this, qOverload<>(&QWidget::update));
}

bool RecordingPulseIcon::pulsing() const { return m_pulse->isRunning(); }

double RecordingPulseIcon::scale() const { return 1 + 0.2 * m_pulse->value(); }

void RecordingPulseIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // With the pulse at 1 the glyph is 18 × 1.2 = 21.6 px, still inside the fixed 24 px.
    const double side = 18 * scale();
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    VelminaIcons::paint(painter, box, m_video ? composer_glyphs::camera() : composer_glyphs::microphone(),
                        VelminaColors::of(this).danger());
}

// ---- level meter -----------------------------------------------------------------

std::vector<double> voiceMeterLevels(const std::vector<double> &levels, bool compact)
{
    // Compact gives exactly 24 bars, the wide form up to 18. Five samples become 19 zeros and the
    // five, or just the five; thirty keep their last 24 or 18.
    const std::size_t count = compact ? 24 : 18;
    const std::size_t taken = std::min(count, levels.size());
    std::vector<double> bars;
    bars.reserve(compact ? count : taken);
    // Padding goes in front, so the newest sample stays at the right end.
    if (compact)
        bars.assign(count - taken, 0.0);
    for (std::size_t i = levels.size() - taken; i < levels.size(); ++i)
        bars.push_back(std::clamp(levels[i], 0.0, 1.0));
    return bars;
}

VoiceLevelMeter::VoiceLevelMeter(bool compact, QWidget *parent)
    : QWidget(parent)
    , m_compact(compact)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(0);
    hide();
}

void VoiceLevelMeter::setLevels(const std::vector<double> &levels)
{
    m_bars = voiceMeterLevels(levels, m_compact);
    // Without levels it takes no space at all.
    setVisible(!m_bars.empty());
    // Only the wide meter can end up at zero here, as the compact list is padded to 24 bars.
    setFixedHeight(m_bars.empty() ? 0 : (m_compact ? 22 : 30));
    update();
}

QSize VoiceLevelMeter::sizeHint() const { return {120, m_bars.empty() ? 0 : (m_compact ? 22 : 30)}; }

void VoiceLevelMeter::paintEvent(QPaintEvent *)
{
    if (m_bars.empty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor bars = VelminaColors::of(this).accent;
    bars.setAlphaF(0.88f);
    painter.setBrush(bars);
    const QRectF area = QRectF(rect());
    for (const QRectF &bar : voiceMeterBars(m_bars, m_compact, area.width(), area.height()))
        painter.drawRoundedRect(bar, 2, 2);
}

std::vector<QRectF> voiceMeterBars(const std::vector<double> &values, bool compact, double width, double height)
{
    std::vector<QRectF> bars;
    if (values.empty() || width <= 0 || height <= 0)
        return bars;
    const double slot = width / double(values.size());
    // Wide, 18 bars in 126 px: slot 7, bar 4. Compact, 24 bars in 72 px: slot 3, bar 1.44.
    const double barWidth = compact ? std::clamp(0.48 * slot, 0.6, 1.7) : std::clamp(slot - 3, 2.0, 4.0);
    const QEasingCurve ease(QEasingCurve::OutCubic);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // Easing out lifts quiet levels: 0.5 becomes 0.875, which is 22.5 px high in the wide form
        // and about 16.9 px in the compact one. Silence still leaves bars of 5 or 2 px.
        const double eased = ease.valueForProgress(std::clamp(values[i], 0.0, 1.0));
        const double h = compact ? 17 * eased + 2 : 20 * eased + 5;
        bars.emplace_back(double(i) * slot + (slot - barWidth) / 2, (height - h) / 2, barWidth, h);
    }
    return bars;
}

} // namespace velmina
