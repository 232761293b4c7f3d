/*
 * Holds the motion, contrast and text size settings and answers for a widget by looking up the
 * nearest settings object on every call. Setters emit changed only on a real difference, and the
 * free functions fall back to neutral values when the lookup finds nothing.
 */
#include "theme/media_settings.h"

#include "theme/attached.h"

#include <algorithm>

namespace velmina {

double TextScaler::factor() const
{
    // The product is clamped, not its parts: 2.0 * 0.5 * 1.0 stays 1.0, while 1.5 * 1.5 * 1.5 =
    // 3.375 becomes 2.4.
    return std::clamp(systemScale * appFontScale * zoom, 0.7, 2.4);
}

MediaSettings::MediaSettings(QWidget *host)
    : QObject(host)
{
}

MediaSettings *MediaSettings::nearest(const QWidget *widget)
{
    return nearestAttached<MediaSettings>(widget);
}

void MediaSettings::setReducedMotion(bool on)
{
    if (m_reducedMotion == on)
        return;
    m_reducedMotion = on;
    Q_EMIT changed();
}

void MediaSettings::setHighContrast(bool on)
{
    if (m_highContrast == on)
        return;
    m_highContrast = on;
    Q_EMIT changed();
}

void MediaSettings::setTextScaler(const TextScaler &scaler)
{
    if (m_scaler == scaler)
        return;
    m_scaler = scaler;
    Q_EMIT changed();
}

Duration reducedMotionDuration(const QWidget *widget, Duration duration)
{
    const MediaSettings *media = MediaSettings::nearest(widget);
    return media && media->reducedMotion() ? Duration::zero() : duration;
}

bool highContrastOf(const QWidget *widget)
{
    const MediaSettings *media = MediaSettings::nearest(widget);
    return media && media->highContrast();
}

TextScaler textScalerOf(const QWidget *widget)
{
    const MediaSettings *media = MediaSettings::nearest(widget);
    return media ? media->textScaler() : TextScaler{};
}

} // namespace velmina
