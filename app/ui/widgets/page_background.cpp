/*
 * Fills the widget's whole rectangle with the theme's body colour at each paint.
 */
#include "ui/widgets/page_background.h"

#include "theme/velmina_colors.h"

#include <QtGui/QPainter>

namespace velmina {

void PageBackground::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), VelminaColors::of(this).bgBody);
}

} // namespace velmina
