#pragma once

#include "theme/text_style.h"
#include "theme/velmina_icons.h"

#include <QtGui/QColor>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QToolButton;
class QWidget;

namespace velmina {

// Runs `apply` now and again whenever the widget may see another theme
// (it is polished, moved to another parent or its palette changes), so a
// view built before it joins the window still takes the window's colours.
void whenThemed(QWidget *widget, std::function<void(QWidget *)> apply);

// Sets the label's font (at the window's text scale) and text colour once.
void setTextStyle(QLabel *label, const TextStyle &style);

// Sets the label's font (at the window's text scale) and text colour, from
// the style the function gives for the label's place; kept up to date.
void applyTextStyle(QLabel *label, std::function<TextStyle(const QWidget *)> style);

// A plain-text label; outside text is never read as markup.
QLabel *plainLabel(const QString &text, QWidget *parent = nullptr);
// The body font at `size` and `weight`, in the main or the secondary text
// colour of the theme the widget sees.
std::function<TextStyle(const QWidget *)> bodyTextStyle(double size, int weight, bool secondary);
// A plain-text label in that style; wrapped when asked.
QLabel *bodyTextLabel(const QString &text, double size, int weight, bool secondary, bool wrap = false);
// A plain-text label that wraps, centred, in the style the function gives.
QLabel *centredLabel(const QString &text, std::function<TextStyle(const QWidget *)> style,
                     Qt::Alignment alignment = Qt::AlignHCenter | Qt::AlignTop);

// A stadium-shaped button 40 high outlined in the theme's border, its text
// in the theme's label font and the accent colour, drawn in the theme it
// sees at each paint.
QPushButton *makeOutlinedButton(const QString &text, QWidget *parent = nullptr);
// What a choice box stands on: a page (it is raised above it) or a raised
// surface such as a dialog (it takes the input fields' fill, so that it
// still reads as a control there).
enum class ChoiceBoxOn { page, raised };

// A drop-down choice in the form look: filled, no outline, 18 px corners,
// 48 high, its text in the body font at 15 px, in the colours of the theme
// it sees. A box styled this way hears no palette change of its own, so it
// also follows `page`, the view it stands on, when one is given.
void styleChoiceBox(QComboBox *box, QWidget *page = nullptr, ChoiceBoxOn on = ChoiceBoxOn::page);
// A flat icon button of at least `minSide` on each side.
QToolButton *makeIconButton(const VelminaIcon &icon, int iconSize, const QColor &color, const QString &tooltip,
                            int minSide = 44, QWidget *parent = nullptr);
// The same in the secondary text colour of whatever theme the button sees.
QToolButton *makeThemedIconButton(const VelminaIcon &icon, int iconSize, const QString &tooltip, int minSide = 44,
                                  QWidget *parent = nullptr);
// A page's "Назад" in the bar: takes the page off its navigator (which may
// ask the page first).
QToolButton *makePageBackButton(QWidget *page, const QString &objectName = {});
// A label showing the icon in the colour the function picks from the theme
// the label sees, drawn again when that theme changes.
QLabel *themedIconLabel(const VelminaIcon &icon, int iconSize, QColor (*color)(const QWidget *),
                        QWidget *parent = nullptr);

} // namespace velmina
