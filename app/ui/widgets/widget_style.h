#pragma once

#include "theme/text_style.h"
#include "ui/icons/velmina_icons.h"

#include <QtGui/QColor>

class QLabel;
class QToolButton;
class QWidget;

namespace velmina {

// Sets the label's font (at the window's text scale) and text colour.
void applyTextStyle(QLabel *label, const TextStyle &style);

// A plain-text label; outside text is never read as markup.
QLabel *plainLabel(const QString &text, QWidget *parent = nullptr);

// A flat icon button of at least `minSide` on each side.
QToolButton *makeIconButton(const VelminaIcon &icon, int iconSize, const QColor &color, const QString &tooltip,
                            int minSide = 44, QWidget *parent = nullptr);

} // namespace velmina
