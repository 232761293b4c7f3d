/*
 * Gives a scroll area's vertical bar a style sheet whose handle colour comes from the area's
 * theme.
 */
#include "ui/widgets/thin_scroll_bar.h"

#include "theme/velmina_colors.h"
#include "ui/widgets/widget_style.h"

#include <QtWidgets/QScrollArea>
#include <QtWidgets/QScrollBar>

namespace velmina {

void styleThinScrollBar(QScrollArea *scroll)
{
    whenThemed(scroll, [](QWidget *w) {
        QColor handle = VelminaColors::of(w).textSec;
        handle.setAlphaF(0.35f);
        // Line buttons of height 0 take the arrows away, and the minimum of 32 keeps the handle
        // easy to grab in long content. HexArgb writes the alpha into the colour's text; a plain
        // name would lose the 35 %.
        static_cast<QScrollArea *>(w)->verticalScrollBar()->setStyleSheet(
            QStringLiteral("QScrollBar:vertical{width:8px;background:transparent;margin:4px 2px 4px 0;}"
                           "QScrollBar::handle:vertical{background:%1;border-radius:3px;min-height:32px;}"
                           "QScrollBar::add-line:vertical,QScrollBar::sub-line:vertical{height:0;}"
                           "QScrollBar::add-page:vertical,QScrollBar::sub-page:vertical{background:transparent;}")
                .arg(handle.name(QColor::HexArgb)));
    });
}

} // namespace velmina
