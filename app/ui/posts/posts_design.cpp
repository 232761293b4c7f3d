#include "ui/posts/posts_design.h"

#include "theme/theme_scope.h"
#include "theme/velmina_theme.h"

namespace velmina {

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

} // namespace velmina
