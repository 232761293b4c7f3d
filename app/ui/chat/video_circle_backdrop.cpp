/*
 * Fills its widget with one colour, blended between an old veil and a new one by a clock-driven
 * tween. setVeil() sets both ends and restarts the tween, whose value changes ask for repaints;
 * paintEvent() fills with shown(), which works out the blend anew at each call.
 */
#include "ui/chat/video_circle_backdrop.h"

#include "ui/glass/clock_tween.h"

#include <QtGui/QPainter>

namespace velmina {

VideoCircleBackdrop::VideoCircleBackdrop(QWidget *parent, Clock &clock)
    : QWidget(parent)
    , m_mix(new ClockTween(clock, 1, QEasingCurve::OutCubic, this))
{
    setObjectName(QStringLiteral("video_circle_backdrop"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QObject::connect(m_mix, &ClockTween::valueChanged, this, [this] { update(); });
}

void VideoCircleBackdrop::setVeil(QColor veil, Duration fade)
{
    if (veil == m_to)
        return;
    // Read before m_to and the tween change, so a veil replaced halfway fades on from the blended
    // colour instead of jumping. The first veil has no valid predecessor and starts from itself.
    m_from = m_to.isValid() ? shown() : veil;
    m_to = veil;
    m_mix->animateTo(0, Duration::zero());
    m_mix->animateTo(1, fade);
    update();
}

QColor VideoCircleBackdrop::shown() const
{
    const double t = m_mix->value();
    const auto mix = [t](float a, float b) { return a + (b - a) * float(t); };
    return QColor::fromRgbF(mix(m_from.redF(), m_to.redF()), mix(m_from.greenF(), m_to.greenF()),
                            mix(m_from.blueF(), m_to.blueF()), mix(m_from.alphaF(), m_to.alphaF()));
}

void VideoCircleBackdrop::paintEvent(QPaintEvent *) { QPainter(this).fillRect(rect(), shown()); }

} // namespace velmina
