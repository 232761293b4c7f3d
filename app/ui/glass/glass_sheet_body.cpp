#include "ui/glass/glass_sheet_body.h"

#include "ui/glass/glass_surface.h"

#include <QtWidgets/QScrollArea>
#include <QtWidgets/QVBoxLayout>

namespace velmina {

QVBoxLayout *glassSheetBody(QWidget *sheet, const GlassSheetBodyOptions &options)
{
    auto *outer = new QVBoxLayout(sheet);
    outer->setContentsMargins(0, 0, 0, 0);
    GlassSurfaceOptions glass;
    glass.borderRadius = CornerRadii{options.radius, options.radius, 0, 0};
    glass.thickMaterial = options.thickMaterial;
    auto *surface = new VelminaGlassSurface(glass, sheet);
    outer->addWidget(surface);
    auto *column = new QVBoxLayout(surface);
    column->setContentsMargins(options.margins);
    column->setSpacing(options.spacing);
    return column;
}

void keepSheetScrollClear(QScrollArea *scroll)
{
    scroll->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    if (QWidget *content = scroll->widget())
        content->setAutoFillBackground(false);
}

} // namespace velmina
