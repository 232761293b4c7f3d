/*
 * Makes the posts section's small controls and fills their look from the theme. PostsDesign::of()
 * takes the colours from the theme around a widget and leaves the sizes at the struct's defaults.
 * The text button and the chip set their font and style sheet in a whenThemed() callback, while
 * the row button and the centred box use no theme values and are set up once.
 */
#include "ui/posts/posts_design.h"

#include "theme/theme_scope.h"
#include "theme/media_settings.h"
#include "theme/velmina_theme.h"
#include "ui/widgets/widget_style.h"

#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>
#include <cmath>

namespace velmina {

// The result is a snapshot by value, so a caller that follows the theme has to ask again, as the
// chip's callback does.
PostsDesign PostsDesign::of(const QWidget *widget)
{
    const VelminaTheme &theme = themeOf(widget);
    const VelminaColors &colors = VelminaColors::of(widget);
    PostsDesign design;
    design.chip.background = colors.surface;
    design.chip.selected = theme.scheme.primary;
    design.chip.check = theme.scheme.onPrimary;
    design.chip.label = theme.scheme.onSurface;
    design.chip.selectedLabel = theme.scheme.onPrimary;
    design.textField.fill = theme.components.input.fill;
    design.appBarBackground = theme.scaffoldBackground;
    return design;
}

QPushButton *makePostsTextButton(const QString &label, std::function<void()> onPressed, QWidget *parent)
{
    auto *button = new QPushButton(label, parent);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // The text button's metrics hold no colours, so the defaults are enough here and are copied
    // into the callback.
    const PostsDesign::TextButton metrics;
    button->setMinimumSize(metrics.minimumSize.toSize());
    // An empty function is not connected, since calling one would throw std::bad_function_call on
    // the click.
    if (onPressed)
        QObject::connect(button, &QPushButton::clicked, button, [run = std::move(onPressed)] { run(); });
    whenThemed(button, [metrics](QWidget *widget) {
        const VelminaTheme &theme = themeOf(widget);
        QFont font = widget->font();
        // Computed from the metric and not from the font's current size, so repeated runs do not
        // add up. At a text scale of 1.3 a label of 14 gives 18.2, rounded to 18.
        font.setPixelSize(static_cast<int>(std::lround(metrics.labelSize * textScaleOf(widget))));
        font.setWeight(static_cast<QFont::Weight>(metrics.labelWeight));
        widget->setFont(font);
        const auto css = [](const QColor &c) {
            // Written as rgba() so that a translucent theme colour keeps its alpha, which
            // QColor::name() drops by default.
            return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
        };
        // A scheme may leave onSurfaceVariant unset; an invalid colour falls back to onSurface.
        const QColor muted = theme.scheme.onSurfaceVariant.isValid() ? theme.scheme.onSurfaceVariant : theme.scheme.onSurface;
        // Only the top and left margins are read, and the style sheet applies them to the opposite
        // sides too: the defaults give 10px above and below and 12px at the sides.
        widget->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;padding:%1px %2px;color:%3;}"
                                             "QPushButton:disabled{color:%4;}")
                                  .arg(metrics.padding.top())
                                  .arg(metrics.padding.left())
                                  .arg(css(theme.scheme.primary), css(muted)));
    });
    return button;
}

QPushButton *makePostsChip(const QString &label, QWidget *parent)
{
    auto *chip = new QPushButton(label, parent);
    chip->setCheckable(true);
    chip->setCursor(Qt::PointingHandCursor);
    chip->setAccessibleName(label);
    // Fixed both ways, so a chip keeps the size of its label and is not stretched by the row it
    // stands in.
    chip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    whenThemed(chip, [](QWidget *widget) {
        const PostsDesign::Chip look = PostsDesign::of(widget).chip;
        QFont font = widget->font();
        font.setPixelSize(static_cast<int>(std::lround(look.labelSize * textScaleOf(widget))));
        font.setWeight(static_cast<QFont::Weight>(look.labelWeight));
        widget->setFont(font);
        const auto css = [](const QColor &c) {
            return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
        };
        // The border is 1px in both states and only changes colour, so checking a chip does not
        // move its neighbours. The side padding is the metric plus 4, which makes 7px by 12px with
        // the defaults.
        widget->setStyleSheet(QStringLiteral("QPushButton{border:1px solid %1;border-radius:%2px;padding:%3px %4px;"
                                             "background:transparent;color:%5;}"
                                             "QPushButton:checked{border-color:%6;background:%6;color:%7;}")
                                  .arg(css(VelminaColors::of(widget).border))
                                  .arg(look.radius)
                                  .arg(look.padding.top())
                                  .arg(look.padding.left() + 4)
                                  .arg(css(look.label), css(look.selected), css(look.selectedLabel)));
    });
    return chip;
}

// The row is returned without a parent, so the caller owns it until it is placed in a layout or
// given one.
QPushButton *makePostsRowButton(const QString &objectName)
{
    auto *row = new QPushButton;
    row->setObjectName(objectName);
    row->setFlat(true);
    row->setCursor(Qt::PointingHandCursor);
    row->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;text-align:left;}"));
    return row;
}

// Equal stretches above and below share the spare height. The box's layout makes it the parent of
// the inner widget, which is then deleted with it; the box itself is the caller's to place.
QWidget *centredPostsBox(QWidget *inner)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->addStretch(1);
    column->addWidget(inner, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return box;
}

} // namespace velmina
