/*
 * Fills its whole rectangle with the raised colour while the flag is on, and schedules a repaint
 * only when the flag changes.
 */
#include "ui/composer/composer_area_box.h"

#include "theme/velmina_colors.h"

#include <QtGui/QPainter>

namespace velmina {

void ComposerAreaBox::setAttachedFill(bool on)
{
    if (on == m_fill)
        return;
    m_fill = on;
    setProperty("attachedSurface", on);
    update();
}

void ComposerAreaBox::paintEvent(QPaintEvent *)
{
    if (m_fill)
        QPainter(this).fillRect(rect(), VelminaColors::of(this).raised());
}

} // namespace velmina
